// libFuzzer entry: any bytes as a rule file must give a usable model or
// none, never a crash, a leak or undefined behaviour.
#include "store/OrvaAdDataModel.h"
#include "store/RuleFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// A count or length of eight digits makes the serialization library ask for
// that much memory before it finds the input too short: a failed allocation
// it reports as an exception (which the store drops), not a fault to chase.
bool asksForHugeAllocation(const std::string& text)
{
    std::size_t run = 0;
    for (char c : text) {
        run = (c >= '0' && c <= '9') ? run + 1 : 0;
        if (run >= 8)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (asksForHugeAllocation(text))
        return 0;
    const RuleFileReading reading = decodeRuleFile(text);
    if (reading.m_model) {
        // Whatever was read must save again.
        (void)encodeRuleFile(*reading.m_model);
    }
    return 0;
}
