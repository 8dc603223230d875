#include "store/OrvaAdDataUtil.h"

#include "store/RuleFile.h"

#include <chrono>
#include <cstdio>
#include <thread>

OrvaAdDataUtil::OrvaAdDataUtil()
    : m_model(std::make_shared<OrvaAdDataModel>())
{
}

void OrvaAdDataUtil::setDataFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_fileMutex);
    m_dataFile = path;
}

std::string OrvaAdDataUtil::dataFile() const
{
    std::lock_guard<std::mutex> lock(m_fileMutex);
    return m_dataFile;
}

std::shared_ptr<OrvaAdDataModel> OrvaAdDataUtil::getModel() const
{
    return std::atomic_load(&m_model);
}

RuleFileReport OrvaAdDataUtil::load()
{
    try {
        RuleFileReading reading = readRuleFile(dataFile());
        if (reading.m_model)
            std::atomic_store(&m_model, std::shared_ptr<OrvaAdDataModel>(std::move(reading.m_model)));
        return reading.m_report;
    } catch (const std::exception&) {
        // Out of memory while reading: the store goes on with what it holds.
        RuleFileReport report;
        report.m_status = RuleFileStatus::Missing;
        return report;
    }
}

namespace {

// A scanner or backup tool usually lets go of the file within a few hundred
// milliseconds; a save waits that long for the atomic replace.
const int kReplaceAttempts = 8;
const std::chrono::milliseconds kReplacePause(40);

// The temporary file, written in full. A stale one left by an earlier run
// may be read-only or a folder; it is cleared and tried once more. Any other
// failure (a full disk, a missing folder) would only fail again.
FileError writeTemporary(const std::string& temporary, const std::string& bytes)
{
    FileError error = writeFileDurably(temporary, bytes);
    if (isAccessRefused(error) && clearPath(temporary))
        error = writeFileDurably(temporary, bytes);
    return error;
}

FileError replaceWithRetries(const std::string& temporary, const std::string& target)
{
    FileError error = replaceFile(temporary, target);
    for (int attempt = 1; attempt < kReplaceAttempts && isAccessRefused(error); ++attempt) {
        std::this_thread::sleep_for(kReplacePause);
        error = replaceFile(temporary, target);
    }
    return error;
}

RuleSaveReport saved(RuleSaveStatus status)
{
    RuleSaveReport report;
    report.m_status = status;
    return report;
}

RuleSaveReport failed(FileError error, const std::string& detail = std::string())
{
    RuleSaveReport report;
    report.m_status = RuleSaveStatus::Failed;
    report.m_error = error;
    report.m_detail = detail;
    return report;
}

RuleSaveReport writeRuleFile(const std::string& target, const std::string& bytes)
{
    const std::string temporary = target + ".tmp";
    FileError error = writeTemporary(temporary, bytes);
    if (error == 0) {
        error = replaceWithRetries(temporary, target);
        if (error == 0)
            return saved(RuleSaveStatus::Replaced);
        std::remove(temporary.c_str());
    }
    // A missing folder or a full disk would fail in place as well, and a
    // failed write there would cut the file that is still whole.
    if (!isAccessRefused(error))
        return failed(error);
    // The rule file is held open (or the temporary file is in the way for
    // good): overwriting it in place keeps the changes.
    error = writeFileInPlace(target, bytes);
    return error == 0 ? saved(RuleSaveStatus::WrittenInPlace) : failed(error);
}

} // namespace

RuleSaveReport OrvaAdDataUtil::save()
{
    std::lock_guard<std::mutex> lock(m_fileMutex);
    if (m_dataFile.empty())
        return saved(RuleSaveStatus::NoDataFile);
    try {
        return writeRuleFile(m_dataFile, encodeRuleFile(*getModel()->snapshot()));
    } catch (const std::exception& e) {
        // Out of memory while encoding: the file and the model stay as they were.
        return failed(0, e.what());
    }
}

OrvaAdDataUtil& ruleStore()
{
    return boost::serialization::singleton<OrvaAdDataUtil>::get_mutable_instance();
}
