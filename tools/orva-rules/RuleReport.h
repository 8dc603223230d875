// What reading a rule file gives: its status as the library's load sees it
// and the model the library would go on with.
#ifndef ORVA_RULES_RULEREPORT_H
#define ORVA_RULES_RULEREPORT_H

#include "store/OrvaAdDataModel.h"

#include <memory>
#include <string>

enum class ReportStatus {
    Complete,  // every member read
    Partial,   // reading stopped in a member; the members before it are kept
    Refused,   // header, library version or preamble not accepted: no model
    Missing,   // no such file
    Unreadable // there, but not a file that can be read (a folder, no access)
};

struct RuleFileReport {
    ReportStatus m_status = ReportStatus::Missing;
    std::string m_stoppedIn; // Partial: the member where reading stopped
    std::string m_reason;    // Refused and Unreadable: why
    // Complete and Partial: the model read; otherwise the initial model, the
    // one the library keeps when it cannot read the file.
    std::unique_ptr<OrvaAdDataModel> m_model;
};

RuleFileReport readRuleFileReport(const std::string& path);

const char* statusName(ReportStatus status);

// The exit status of show and check: 0 complete, 1 partial, 2 otherwise.
int statusExitCode(ReportStatus status);

#endif
