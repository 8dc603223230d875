/*
 * Turns a path into a report: the file system tells missing and unreadable files apart first, and
 * decodeRuleFile judges the bytes of the rest. Each way out carries a model, so that a caller
 * needs no null test on m_model: the decoded one for complete and partial files, a fresh one
 * otherwise. The status then yields the printed word and the exit status.
 */
#include "RuleReport.h"

#include "store/RuleFile.h"
#include "util/DurableFile.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

RuleFileReport withoutModel(ReportStatus status, const std::string& reason = std::string())
{
    RuleFileReport report;
    report.m_status = status;
    report.m_reason = reason;
    report.m_model.reset(new OrvaAdDataModel);
    return report;
}

} // namespace

RuleFileReport readRuleFileReport(const std::string& path)
{
    std::error_code error;
    const fs::file_status file = fs::status(path, error);
    // Comes before the test of error: a missing path can set error as well, and would then be
    // reported as unreadable.
    if (file.type() == fs::file_type::not_found)
        return withoutModel(ReportStatus::Missing);
    if (fs::is_directory(file))
        return withoutModel(ReportStatus::Unreadable, "is a folder");
    std::string bytes;
    if (error || !readFileBytes(path, bytes))
        return withoutModel(ReportStatus::Unreadable, "cannot be read");

    RuleFileReading reading = decodeRuleFile(bytes);
    // A reading without a model counts as refused whatever its status, which keeps m_model
    // non-null below.
    if (reading.m_status == RuleFileStatus::Refused || !reading.m_model)
        return withoutModel(ReportStatus::Refused);
    RuleFileReport report;
    report.m_status = reading.m_status == RuleFileStatus::Complete ? ReportStatus::Complete : ReportStatus::Partial;
    report.m_model = std::move(reading.m_model);
    return report;
}

const char* statusName(ReportStatus status)
{
    switch (status) {
    case ReportStatus::Complete: return "complete";
    case ReportStatus::Partial: return "partial";
    case ReportStatus::Refused: return "refused";
    case ReportStatus::Missing: return "missing";
    case ReportStatus::Unreadable: return "unreadable";
    }
    return "unreadable";
}

int statusExitCode(ReportStatus status)
{
    switch (status) {
    case ReportStatus::Complete: return 0;
    case ReportStatus::Partial: return 1;
    default: return 2;
    }
}
