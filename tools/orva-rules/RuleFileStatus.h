// A rule file as the tool reports it: the store's own reading of it, with
// the words administrators see.
#ifndef ORVA_RULES_RULEFILESTATUS_H
#define ORVA_RULES_RULEFILESTATUS_H

#include "store/OrvaAdDataModel.h"
#include "store/RuleFile.h"

#include <memory>
#include <string>

struct RuleFileShown {
    RuleFileReport m_report;
    // Set when the path is there but names no file (a folder): the store
    // reads that as missing, the tool says so.
    bool m_notAFile = false;
    // Complete and partial: the model read; otherwise the initial model, the
    // one the library keeps when it cannot read the file.
    // Shared: the library's load leaves it in its store.
    std::shared_ptr<OrvaAdDataModel> m_model;

    bool hasModel() const
    {
        return m_report.m_status == RuleFileStatus::Complete || m_report.m_status == RuleFileStatus::Partial;
    }
};

RuleFileShown showRuleFile(const std::string& path);

// The file as the library's load at start-up takes it: from the whole
// temporary file of an unfinished save beside it when the file itself is
// not whole (m_report.m_fromTemporary then says so, m_report describing the
// file itself). Reads only.
RuleFileShown loadRuleFileAsLibrary(const std::string& path);

// Partial: the member where reading stopped, by its JSON field name.
std::string stoppedInField(const RuleFileShown& file);
// Refused: "header", "library version" or "preamble"; a folder: "not a file".
std::string refusalReason(const RuleFileShown& file);

// "blockType 0, 2 folder rules, 1 white-list, 1 suspected, 0 client
// black-list, 1 client white-list entries": what a read file holds.
std::string ruleCountsText(const OrvaAdDataModel& model);

// The exit status of show and check: 0 complete, 1 partial, 2 otherwise.
int statusExitCode(const RuleFileShown& file);

#endif
