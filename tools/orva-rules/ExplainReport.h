// explain over many paths: one result per path, as a table for people or
// one JSON object, and the exit status that tells whether any was blocked.
#ifndef ORVA_RULES_EXPLAINREPORT_H
#define ORVA_RULES_EXPLAINREPORT_H

#include "Explain.h"

#include <nlohmann/json.hpp>

#include <iosfwd>
#include <string>
#include <vector>

// The version of explain's JSON form: raised when a member changes its
// meaning or goes, not when one is added.
const int kExplainFormatVersion = 1;

// explain's exit status beyond the usage error and a FILE that is no file.
const int kExplainNoneBlocked = 0;
const int kExplainSomeBlocked = 1;

// One path as the command line or standard input gave it.
struct ExplainedPath {
    std::string m_shown;     // the path as given, in the output's encoding
    bool m_judged = false;   // false: the text has no form in the file's code page
    Explanation m_explanation;
};

// What one path's line of the table or its JSON object says.
struct ExplainedTexts {
    std::string m_verdict; // "blocked", ... or "not judged"
    std::string m_rule;
    std::string m_reason;
    std::string m_window; // "" when no window was asked about or nothing matched
};

ExplainedTexts explainedTexts(const ExplainedPath& path, unsigned fileCodepage, const TextDisplay& display);

// A table: verdict, path, rule and reason (and the window's finding when a
// title or class was given), one line per path, then one summary line.
void printExplainTable(const std::vector<ExplainedPath>& paths, bool windowAsked, unsigned fileCodepage,
                       const TextDisplay& display, std::ostream& out);

// The JSON form: formatVersion, file and its status, results (path,
// verdict, reason, rule, and window when one matched; error and a null
// verdict for a path that was not judged) and summary.
nlohmann::ordered_json explainJson(const std::vector<ExplainedPath>& paths, const std::string& fileShown,
                                   const std::string& fileStatus, unsigned fileCodepage, const TextDisplay& display);

// 65 (bad input) when a path could not be judged, else 1 when any was
// blocked, else 0: a script learns whether the list is free of blocked
// programs without reading the output.
int explainExitStatus(const std::vector<ExplainedPath>& paths);

#endif
