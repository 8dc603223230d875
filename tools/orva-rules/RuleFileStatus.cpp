/*
 * Reads a rule file for the tool and words the outcome for administrators. Two readers fill a
 * RuleFileShown, one from the file alone and one through the library's own store, and the
 * remaining functions turn its report or model into texts and an exit status. A folder is caught
 * before either reader opens the path.
 */
#include "RuleFileStatus.h"

#include "store/OrvaAdDataUtil.h"

#include <filesystem>
#include <system_error>

RuleFileShown showRuleFile(const std::string& path)
{
    RuleFileShown shown;
    std::error_code error;
    // The overload with an error_code does not throw: a path that cannot be examined gives false
    // and goes on to readRuleFile, whose report then describes it.
    if (std::filesystem::is_directory(path, error)) {
        shown.m_notAFile = true;
        shown.m_report.m_status = RuleFileStatus::Missing;
    } else {
        RuleFileReading reading = readRuleFile(path);
        shown.m_report = reading.m_report;
        shown.m_model = std::move(reading.m_model);
    }
    // A missing or refused file gets a fresh model in place of whatever the reading left, so
    // callers can use m_model without a null test.
    if (!shown.hasModel() || !shown.m_model)
        shown.m_model.reset(new OrvaAdDataModel);
    return shown;
}

RuleFileShown loadRuleFileAsLibrary(const std::string& path)
{
    RuleFileShown shown;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        shown.m_notAFile = true;
        shown.m_report.m_status = RuleFileStatus::Missing;
        shown.m_model.reset(new OrvaAdDataModel);
        return shown;
    }
    OrvaAdDataUtil store;
    store.setDataFile(path);
    shown.m_report = store.load();
    // The store is local and ends with this function; the shared pointer keeps the model alive for
    // the caller.
    shown.m_model = store.getModel();
    return shown;
}

std::string stoppedInField(const RuleFileShown& file)
{
    // The model's members under the names the JSON form gives them.
    static const char* const names[][2] = {
        {"m_adDataList", "folderRules"},         {"m_adWhiteList", "whiteList"},
        {"m_suspectedList", "suspectedRules"},   {"m_adClientList", "clientBlackList"},
        {"m_adClientWhiteList", "clientWhiteList"}, {"m_adBlockVersion", "adBlockVersion"},
        {"m_adSuspectVersion", "adSuspectVersion"}, {"m_blockType", "blockType"},
    };
    for (const auto& name : names)
        if (file.m_report.m_member == name[0])
            return name[1];
    // A member without an entry in the table is returned under its own name.
    return file.m_report.m_member;
}

std::string refusalReason(const RuleFileShown& file)
{
    // Tested before the status, because a folder is recorded as Missing and would otherwise get
    // the empty reason.
    if (file.m_notAFile)
        return "not a file";
    if (file.m_report.m_status != RuleFileStatus::Refused)
        return "";
    return ruleFileRefusalName(file.m_report.m_refusal);
}

std::string ruleCountsText(const OrvaAdDataModel& m)
{
    return "blockType " + std::to_string(m.getBlockType()) + ", " + std::to_string(m.getAdDataList().size()) +
           " folder rules, " + std::to_string(m.getAdWhiteList().size()) + " white-list, " +
           std::to_string(m.getSuspectedList().size()) + " suspected, " +
           std::to_string(m.getClientBlackList().size()) + " client black-list, " +
           std::to_string(m.getClientWhiteList().size()) + " client white-list entries";
}

int statusExitCode(const RuleFileShown& file)
{
    switch (file.m_report.m_status) {
    case RuleFileStatus::Complete: return 0;
    case RuleFileStatus::Partial: return 1;
    // Missing and refused files both end here, and so do folders.
    default: return 2;
    }
}
