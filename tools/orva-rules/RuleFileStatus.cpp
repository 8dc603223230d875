#include "RuleFileStatus.h"

#include <filesystem>
#include <system_error>

RuleFileShown showRuleFile(const std::string& path)
{
    RuleFileShown shown;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        shown.m_notAFile = true;
        shown.m_report.m_status = RuleFileStatus::Missing;
    } else {
        RuleFileReading reading = readRuleFile(path);
        shown.m_report = reading.m_report;
        shown.m_model = std::move(reading.m_model);
    }
    if (!shown.hasModel() || !shown.m_model)
        shown.m_model.reset(new OrvaAdDataModel);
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
    return file.m_report.m_member;
}

std::string refusalReason(const RuleFileShown& file)
{
    if (file.m_notAFile)
        return "not a file";
    if (file.m_report.m_status != RuleFileStatus::Refused)
        return "";
    return ruleFileRefusalName(file.m_report.m_refusal);
}

int statusExitCode(const RuleFileShown& file)
{
    switch (file.m_report.m_status) {
    case RuleFileStatus::Complete: return 0;
    case RuleFileStatus::Partial: return 1;
    default: return 2;
    }
}
