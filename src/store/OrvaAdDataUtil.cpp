#include "store/OrvaAdDataUtil.h"

#include "store/RuleFile.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <string>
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

std::string temporaryFileOf(const std::string& ruleFile) { return ruleFile + ".tmp"; }
std::string damagedFileOf(const std::string& ruleFile, int age)
{
    return ruleFile + ".damaged" + (age > 0 ? "." + std::to_string(age) : std::string());
}

namespace {

// A file that exists but could not be read in full holds rules that would
// be lost at the next save; a missing one holds none.
bool isDamage(RuleFileStatus status) { return status == RuleFileStatus::Partial || status == RuleFileStatus::Refused; }

// The rules at path, or, when that file is not complete, those of the
// temporary file of an unfinished save if that one is.
RuleFileReading readRules(const std::string& path)
{
    RuleFileReading reading = readRuleFile(path);
    if (reading.m_report.m_status == RuleFileStatus::Complete || path.empty())
        return reading;
    RuleFileReading temporary = readRuleFile(temporaryFileOf(path));
    if (temporary.m_report.m_status != RuleFileStatus::Complete)
        return reading;
    reading.m_model = std::move(temporary.m_model);
    reading.m_report.m_fromTemporary = true;
    return reading;
}

} // namespace

RuleFileReport OrvaAdDataUtil::load()
{
    std::lock_guard<std::mutex> lock(m_fileMutex);
    RuleFileReading reading;
    try {
        reading = readRules(m_dataFile);
    } catch (const std::bad_alloc&) {
        reading = ruleFileRefusedForMemory();
    }
    m_keepDamaged = isDamage(reading.m_report.m_status);
    m_temporaryHoldsRules = reading.m_report.m_fromTemporary;
    if (reading.m_model)
        std::atomic_store(&m_model, std::shared_ptr<OrvaAdDataModel>(std::move(reading.m_model)));
    m_lastLoad = reading.m_report;
    return reading.m_report;
}

RuleFileReport OrvaAdDataUtil::lastLoad() const
{
    std::lock_guard<std::mutex> lock(m_fileMutex);
    return m_lastLoad;
}

namespace {

// A scanner or backup tool usually lets go of the file within a few hundred
// milliseconds; a save waits that long for the atomic replace.
const int kReplaceAttempts = 8;
const std::chrono::milliseconds kReplacePause(40);

// Writes a file of the store's own beside the rule file. A stale one left by
// an earlier run may be read-only or a folder; it is cleared and tried once
// more. Any other failure (a full disk, a missing folder) would only fail
// again.
template <class Write>
FileError writeBeside(const std::string& path, Write write)
{
    FileError error = write();
    if (isAccessRefused(error) && clearPath(path))
        error = write();
    return error;
}

FileError writeTemporary(const std::string& temporary, const std::string& bytes)
{
    return writeBeside(temporary, [&] { return writeFileDurably(temporary, bytes); });
}

// Moves each kept damaged copy one age on, the oldest copy giving way, so
// that the newest name is free. Only files move: something else standing at
// a copy's name (another program's folder) is not the store's to move.
FileError ageDamagedCopies(const std::string& ruleFile)
{
    for (int age = kDamagedCopies - 1; age > 0; --age) {
        const std::string younger = damagedFileOf(ruleFile, age - 1);
        if (!regularFileExists(younger))
            continue;
        const std::string older = damagedFileOf(ruleFile, age);
        if (const FileError error = writeBeside(older, [&] { return replaceFile(younger, older); }))
            return error;
    }
    return 0;
}

// Copies the damaged rule file aside as the newest damaged copy. A rule
// file that is gone meanwhile leaves nothing to keep.
FileError keepDamagedCopy(const std::string& ruleFile)
{
    if (!fileExists(ruleFile))
        return 0;
    if (const FileError error = ageDamagedCopies(ruleFile))
        return error;
    const std::string damaged = damagedFileOf(ruleFile);
    return writeBeside(damaged, [&] { return copyFileDurably(ruleFile, damaged); });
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

} // namespace

RuleSaveReport OrvaAdDataUtil::writeFile(const std::string& bytes)
{
    const std::string temporary = temporaryFileOf(m_dataFile);
    // The temporary file is the one whole copy of the rules: the rule file
    // is mended in place, and only then is that copy let go.
    if (m_temporaryHoldsRules)
        return writeInPlace(temporary, bytes);
    // Without a whole copy beside it, a write in place that stopped early
    // would leave no whole rules at all; a missing folder or a full disk
    // would fail there as well.
    FileError error = writeTemporary(temporary, bytes);
    if (error != 0)
        return failed(error);
    error = replaceWithRetries(temporary, m_dataFile);
    if (error == 0)
        return saved(RuleSaveStatus::Replaced);
    if (!isAccessRefused(error)) {
        removeFile(temporary);
        return failed(error);
    }
    // The rule file is held open so that it cannot be replaced: it is
    // overwritten in place, and the temporary file stays until the rule file
    // is whole on disk.
    return writeInPlace(temporary, bytes);
}

RuleSaveReport OrvaAdDataUtil::writeInPlace(const std::string& temporary, const std::string& bytes)
{
    bool changed = false;
    const FileError error = writeFileInPlace(m_dataFile, bytes, &changed);
    if (error != 0) {
        // A rule file the write changed may be torn: the temporary file
        // holds the rules from now on. One left as it was needs no copy,
        // unless the temporary file held the rules already.
        if (changed)
            m_temporaryHoldsRules = true;
        else if (!m_temporaryHoldsRules)
            removeFile(temporary);
        return failed(error);
    }
    m_temporaryHoldsRules = false;
    removeFile(temporary);
    return saved(RuleSaveStatus::WrittenInPlace);
}

RuleSaveReport OrvaAdDataUtil::save()
{
    std::lock_guard<std::mutex> lock(m_fileMutex);
    if (m_dataFile.empty())
        return saved(RuleSaveStatus::NoDataFile);
    std::string& bytes = m_buffer;
    try {
        encodeRuleFileInto(*getModel(), bytes);
    } catch (const std::exception& e) {
        // Out of memory while encoding: the file and the model stay as they were.
        return failed(0, e.what());
    }
    if (m_keepDamaged) {
        // The damaged file must not be the one copy that a write overwrites.
        const FileError error = keepDamagedCopy(m_dataFile);
        if (error != 0)
            return failed(error);
        m_keepDamaged = false;
    }
    return writeFile(bytes);
}

OrvaAdDataUtil& ruleStore()
{
    return boost::serialization::singleton<OrvaAdDataUtil>::get_mutable_instance();
}
