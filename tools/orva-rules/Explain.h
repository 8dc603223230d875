// Why the library would judge a program as it does: the library's own rule
// decisions on one image path (and a window's title and class), with the
// rule that decided.
#ifndef ORVA_RULES_EXPLAIN_H
#define ORVA_RULES_EXPLAIN_H

#include "detection/PopupResult.h"
#include "policy/ProcessRules.h"
#include "util/CodePageBytes.h"

#include <functional>
#include <string>

class OrvaAdDataModel;

struct WindowFinding {
    SuspectResult m_match;       // the suspected-window test on the texts given
    bool m_blocksProcess = false; // a browser window in a folder of the folder rules
    std::string m_folderKey;     // that folder
};

struct Explanation {
    std::string m_processName; // the file name of the path
    ProcessJudgement m_judgement;
    bool m_windowAsked = false;
    WindowFinding m_window;
};

// title and className may be null (not given). The process is judged as one
// that shows windows, as the window census sees it; its name is the part of
// the path after the last backslash, as the census takes it. The texts are
// in the code page whose bytes are given: paths are split and rules found
// by its characters.
Explanation explainProcess(const OrvaAdDataModel& model, const std::string& imagePath, const std::string* title,
                           const std::string* className, const CodePageBytes& bytes);

// Why the library would block the program, as its reason event says (code
// 0 when it would not): the process's judgement, else a browser window in a
// folder of the folder rules.
BlockReason explainBlockReason(const Explanation& explanation);

// "off", "exempt", "blocked" or "undecided".
const char* verdictWord(ProcessVerdict verdict);

// Turns a text of the rule file into the output's encoding.
typedef std::function<std::string(const std::string&)> TextDisplay;

// One sentence on why, and the rule that decided ("" when no single rule did).
std::string explainReason(const Explanation& explanation, const TextDisplay& display);
std::string explainRule(const Explanation& explanation, const TextDisplay& display);
// The window's finding in one sentence ("" when nothing matched).
std::string explainWindow(const Explanation& explanation, const TextDisplay& display);

#endif
