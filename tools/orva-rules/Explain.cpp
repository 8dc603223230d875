/*
 * Decides how the library's rules treat one image path and puts that decision into words.
 * explainProcess does the deciding: it judges the process, tests the window texts if some were
 * given, and stores both results in an Explanation. The other functions only read that
 * Explanation, so it can be filled once and then worded as a verdict, a reason, a rule and a
 * window finding. Rule texts stay in the code page of the rule file until the caller's TextDisplay
 * converts them while a sentence is built.
 */
#include "Explain.h"

#include "detection/WindowTextRules.h"
#include "store/OrvaAdDataModel.h"
#include "util/PathText.h"

namespace {

std::string quoted(const std::string& text, const TextDisplay& display)
{
    return "\"" + display(text) + "\"";
}

// Beside the DLL the rules are judged at this system's folders; prepared
// centrally, at those of a default installation.
const SystemPlaces& judgingPlaces()
{
#ifdef _WIN32
    return systemPlaces();
#else
    // Static, because the function returns a reference: the object has to outlive the call, and it
    // is built just once.
    static const SystemPlaces places = typicalSystemPlaces();
    return places;
#endif
}

std::string windowMatch(const WindowFinding& window, const TextDisplay& display)
{
    // What m_text holds depends on the code: the class of the window for SUSPECT_BROWSER,
    // otherwise the suspected rule that matched. Call this only for a match; an unmatched result
    // would fall through to the last sentence and be described as a title rule.
    if (window.m_match.m_code == SUSPECT_BROWSER) {
        std::string text = "a window of class " + quoted(window.m_match.m_text, display) +
                           " is a suspected pop-up (code 1): its class holds \"" + kBrowserKeyword + "\"";
        if (window.m_blocksProcess)
            text += "; since the path runs through the folder " + quoted(window.m_folderKey, display) +
                    " of the folder rules, it blocks the program";
        return text;
    }
    return "a window with this title is a suspected pop-up (code 0): suspected rule " +
           quoted(window.m_match.m_text, display);
}

} // namespace

Explanation explainProcess(const OrvaAdDataModel& model, const std::string& imagePath, const std::string* title,
                           const std::string* className, const CodePageBytes& bytes)
{
    Explanation explanation;
    explanation.m_processName = fileNameFromPath(imagePath, bytes);
    // The name cut from the path is passed along with the full path, and the folder lookup below
    // gets the same two, so both decisions concern the same program.
    explanation.m_judgement = judgeProcessRules(model, explanation.m_processName, imagePath, true, judgingPlaces(), bytes);

    // The pointers are tested, not the texts: an empty title or class that was given still counts
    // as asked.
    explanation.m_windowAsked = title || className;
    if (!explanation.m_windowAsked)
        return explanation;
    // Without a class there is no browser test, without a title no title test.
    const bool browser = className && containsBrowserKeyword(*className, bytes);
    // A null title becomes an empty rule list, so there is no title rule to find, whatever the
    // empty title passed beside it would match.
    const std::vector<std::string> rules = title ? model.getSuspectedList() : std::vector<std::string>();
    WindowFinding& window = explanation.m_window;
    matchSuspectTexts(browser, className ? *className : std::string(), title ? *title : std::string(), rules,
                      window.m_match, bytes);
    // A browser window blocks an undecided process that runs from any folder
    // of the folder rules.
    if (window.m_match.m_matched && window.m_match.m_code == SUSPECT_BROWSER &&
        explanation.m_judgement.m_verdict == ProcessVerdict::Undecided) {
        // An undecided program can still run from a folder of the rules. With a rule of type 0
        // that lists only a.exe, b.exe in that folder is covered neither by the type nor by a
        // name, so its judgement stays undecided, and only the browser window makes the folder
        // count.
        const FolderRuleMatch folder =
            findAdFolderRule(model.getAdDataList(), explanation.m_processName, imagePath, true, bytes);
        window.m_blocksProcess = folder.m_matched;
        window.m_folderKey = folder.m_key;
    }
    return explanation;
}

// The judgement of the process comes first, and the window is consulted only when that gives code
// 0. m_blocksProcess is set for undecided programs alone, so an exempt program, or one seen while
// blocking is off, keeps code 0 even if a browser window matched.
BlockReason explainBlockReason(const Explanation& explanation)
{
    const BlockReason reason = blockReasonOf(explanation.m_judgement);
    if (reason.m_code == 0 && explanation.m_window.m_blocksProcess)
        return browserBlockReason(explanation.m_window.m_folderKey);
    return reason;
}

const char* verdictWord(ProcessVerdict verdict)
{
    // There is no default here, so a compiler that checks switches can point out a verdict added
    // later. A new word must also join the list in summaryLine, which prints only the words it
    // knows.
    switch (verdict) {
    case ProcessVerdict::BlockingOff: return "off";
    case ProcessVerdict::SystemWhiteListed:
    case ProcessVerdict::LocalWhiteListed: return "exempt";
    case ProcessVerdict::BlockedByWhiteMode:
    case ProcessVerdict::BlockedByBlackList: return "blocked";
    case ProcessVerdict::NotJudgedYet:
    case ProcessVerdict::Undecided: return "undecided";
    }
    return "undecided";
}

std::string explainReason(const Explanation& explanation, const TextDisplay& display)
{
    const ProcessJudgement& j = explanation.m_judgement;
    // The rule is looked at before the verdict because it says more: a blocked program may owe
    // that to a folder rule, a client entry or the mode. m_key is the folder concerned, m_entry
    // the listed text that matched.
    switch (j.m_rule) {
    case DecidingRule::WhiteListEntry:
        return "the process name " + quoted(j.m_entry, display) + " is on the white list, in a folder ordinary users cannot write";
    case DecidingRule::BuiltinWhiteFolder:
        return "its software folder " + quoted(j.m_key, display) + " is a built-in white folder, at its real place";
    case DecidingRule::ClientWhiteListEntry:
        return "its software folder " + quoted(j.m_key, display) + " is that of the client white-list entry " +
               quoted(j.m_entry, display);
    case DecidingRule::FolderRuleOfKind:
        return "the path runs through the folder " + quoted(j.m_key, display) +
               ", whose folder rule (type 1) covers every program in it";
    case DecidingRule::FolderRuleName:
        return "the path runs through the folder " + quoted(j.m_key, display) + ", whose folder rule lists " +
               quoted(j.m_entry, display);
    case DecidingRule::ClientBlackListEntry:
        return "the path is on the client black list";
    case DecidingRule::None:
        break;
    }
    // Reached only when no single rule decided, so the mode of the rule file is the reason.
    switch (j.m_verdict) {
    case ProcessVerdict::BlockingOff: return "blocking is off (blockType -1): nothing is judged";
    case ProcessVerdict::BlockedByWhiteMode: return "white-list mode (blockType 1) and the program is not exempt";
    default: return "black-list mode and no rule matched: each new window of the program is tested";
    }
}

// The word before the first colon is the field of the JSON form that holds the rule, so an
// administrator can look it up there; built-in folders have no such field. A folder rule that
// lists the program gives folder and name, as in "folderRules: games: a.exe".
std::string explainRule(const Explanation& explanation, const TextDisplay& display)
{
    const ProcessJudgement& j = explanation.m_judgement;
    switch (j.m_rule) {
    case DecidingRule::WhiteListEntry: return "whiteList: " + display(j.m_entry);
    case DecidingRule::BuiltinWhiteFolder: return "built-in white folder: " + display(j.m_key);
    case DecidingRule::ClientWhiteListEntry: return "clientWhiteList: " + display(j.m_entry);
    case DecidingRule::FolderRuleOfKind: return "folderRules: " + display(j.m_key);
    case DecidingRule::FolderRuleName: return "folderRules: " + display(j.m_key) + ": " + display(j.m_entry);
    case DecidingRule::ClientBlackListEntry: return "clientBlackList: " + display(j.m_entry);
    case DecidingRule::None: break;
    }
    switch (j.m_verdict) {
    case ProcessVerdict::BlockingOff: return "blockType: -1";
    case ProcessVerdict::BlockedByWhiteMode: return "blockType: 1";
    // An undecided program has no rule to name; the table shows "-" for this empty text.
    default: return "";
    }
}

std::string explainWindow(const Explanation& explanation, const TextDisplay& display)
{
    if (!explanation.m_window.m_match.m_matched)
        return "";
    std::string text = windowMatch(explanation.m_window, display);
    // Only the windows of undecided programs are tested.
    if (explanation.m_judgement.m_verdict != ProcessVerdict::Undecided)
        text += std::string(" (the library tests no window of this program: it is ") +
                verdictWord(explanation.m_judgement.m_verdict) + ")";
    return text;
}
