// libFuzzer entry: any bytes as a rule file must give a usable model or
// none, never a crash, a leak, undefined behaviour or a large allocation
// (run with -malloc_limit_mb, which reports one as a finding).
#include "store/OrvaAdDataModel.h"
#include "store/RuleFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool holdsEmptyText(const std::vector<std::string>& list)
{
    for (const std::string& text : list)
        if (text.empty())
            return true;
    return false;
}

// A model read from a file holds no empty path or name, and what it holds
// saves (to the bytes the archive itself gives) and reads back to the same
// bytes.
void checkModel(const OrvaAdDataModel& model)
{
    if (holdsEmptyText(model.getAdWhiteList()) || holdsEmptyText(model.getClientBlackList()) ||
        holdsEmptyText(model.getClientWhiteList()))
        std::abort();
    for (const auto& entry : model.getAdDataList())
        if (holdsEmptyText(entry.second.m_processNames))
            std::abort();
    const std::string saved = encodeRuleFile(model);
    if (saved != encodeRuleFileByArchive(model))
        std::abort();
    const RuleFileReading again = decodeRuleFile(saved);
    if (again.m_report.m_status != RuleFileStatus::Complete || encodeRuleFile(*again.m_model) != saved)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const RuleFileReading reading = decodeRuleFile(text);
    if (reading.m_model)
        checkModel(*reading.m_model);
    return 0;
}
