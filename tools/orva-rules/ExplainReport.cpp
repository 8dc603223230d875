/*
 * Renders explained paths as an aligned table or as one JSON object, and derives the exit status
 * from the same list. Both forms take their wording from explainedTexts and their closing sentence
 * from summaryLine, so they cannot differ in what they say of a path. For each path m_judged is
 * tested first, because an unjudged path carries no judgement to read. Whether a program counts as
 * blocked is taken from explainBlockReason, not from the verdict word.
 */
#include "ExplainReport.h"

#include "Commands.h"
#include "Explain.h"

#include <algorithm>
#include <map>
#include <ostream>

using nlohmann::ordered_json;

namespace {

const char kNotJudged[] = "not judged";

std::string notJudgedReason(unsigned fileCodepage)
{
    return "the path cannot be written in code page " + std::to_string(fileCodepage) +
           ", so no program of the rule file's machines has it";
}

// Blocked by its path, or by the embedded browser of the window asked
// about: whatever the library would end gives the code of its events.
bool blocked(const ExplainedPath& path)
{
    // m_judged has to come first: without it the default Explanation of an unjudged path would be
    // read as if it were a result.
    return path.m_judged && explainBlockReason(path.m_explanation).m_code != 0;
}

// "3 paths: 1 blocked, 2 undecided", the verdicts in a fixed order.
std::string summaryLine(const std::vector<ExplainedPath>& paths)
{
    std::map<std::string, size_t> counts;
    for (const ExplainedPath& path : paths)
        ++counts[path.m_judged ? verdictWord(path.m_explanation.m_judgement.m_verdict) : kNotJudged];
    std::string line = std::to_string(paths.size()) + (paths.size() == 1 ? " path" : " paths");
    const char* sep = ": ";
    // This list fixes the order and must hold each word that verdictWord can return; a word left
    // out would still count in the total but not be shown.
    for (const char* verdict : {"blocked", "exempt", "undecided", "off", kNotJudged}) {
        if (!counts.count(verdict))
            continue;
        line += sep + std::to_string(counts[verdict]) + " " + verdict;
        // The colon stands only before the first count, commas before the later ones. An empty
        // list of paths gives just "0 paths".
        sep = ", ";
    }
    return line;
}

std::string padded(const std::string& text, size_t width)
{
    // The size is compared before the subtraction, which is unsigned and would wrap to a huge
    // count for a text longer than the column.
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

} // namespace

ExplainedTexts explainedTexts(const ExplainedPath& path, unsigned fileCodepage, const TextDisplay& display)
{
    ExplainedTexts texts;
    // An unjudged path gets only a verdict and a reason; rule and window stay empty.
    if (!path.m_judged) {
        texts.m_verdict = kNotJudged;
        texts.m_reason = notJudgedReason(fileCodepage);
        return texts;
    }
    texts.m_verdict = verdictWord(path.m_explanation.m_judgement.m_verdict);
    texts.m_rule = explainRule(path.m_explanation, display);
    texts.m_reason = explainReason(path.m_explanation, display);
    texts.m_window = explainWindow(path.m_explanation, display);
    return texts;
}

void printExplainTable(const std::vector<ExplainedPath>& paths, bool windowAsked, unsigned fileCodepage,
                       const TextDisplay& display, std::ostream& out)
{
    std::vector<ExplainedTexts> rows;
    // The starting widths are the lengths of the headings VERDICT, PATH and RULE, so a column is
    // never narrower than its heading. One "undecided" row widens the first column from 7 to 9.
    // The rows are collected before anything is printed because the widths depend on all of them.
    size_t verdictWidth = 7, pathWidth = 4, ruleWidth = 4;
    for (const ExplainedPath& path : paths) {
        rows.push_back(explainedTexts(path, fileCodepage, display));
        verdictWidth = std::max(verdictWidth, rows.back().m_verdict.size());
        pathWidth = std::max(pathWidth, path.m_shown.size());
        ruleWidth = std::max(ruleWidth, rows.back().m_rule.size());
    }
    out << padded("VERDICT", verdictWidth) << "  " << padded("PATH", pathWidth) << "  " << padded("RULE", ruleWidth)
        << "  REASON" << (windowAsked ? "; WINDOW" : "") << "\n";
    // One row was added per path, in order, so rows[i] belongs to paths[i].
    for (size_t i = 0; i < rows.size(); ++i) {
        const ExplainedTexts& row = rows[i];
        out << padded(row.m_verdict, verdictWidth) << "  " << padded(paths[i].m_shown, pathWidth) << "  "
            << padded(row.m_rule.empty() ? "-" : row.m_rule, ruleWidth) << "  " << row.m_reason;
        if (windowAsked)
            out << "; " << (row.m_window.empty() ? "no window rule matches" : row.m_window);
        out << "\n";
    }
    out << summaryLine(paths) << "\n";
}

// The object is an ordered_json, so members appear in the order they are assigned here. The
// library expects strings in UTF-8 and by default throws when it writes out an invalid one, so
// display must produce UTF-8 for this form.
ordered_json explainJson(const std::vector<ExplainedPath>& paths, const std::string& fileShown,
                         const std::string& fileStatus, unsigned fileCodepage, const TextDisplay& display)
{
    ordered_json object;
    object["formatVersion"] = kExplainFormatVersion;
    object["file"] = fileShown;
    object["status"] = fileStatus;
    ordered_json results = ordered_json::array();
    size_t blockedCount = 0;
    for (const ExplainedPath& path : paths) {
        const ExplainedTexts texts = explainedTexts(path, fileCodepage, display);
        ordered_json result;
        result["path"] = path.m_shown;
        if (!path.m_judged) {
            // A null verdict marks the path as unjudged, and the error takes the place of reason
            // and rule. The continue also keeps the path out of the blocked count.
            result["verdict"] = nullptr;
            result["error"] = texts.m_reason;
            results.push_back(result);
            continue;
        }
        // An undecided program whose browser window blocks it is counted here too, although its
        // verdict remains "undecided".
        blockedCount += blocked(path) ? 1 : 0;
        result["verdict"] = texts.m_verdict;
        result["reason"] = texts.m_reason;
        result["rule"] = texts.m_rule;
        // The code the library's reason and audit events give for the program.
        const BlockReason reason = explainBlockReason(path.m_explanation);
        // Code 0 means that nothing blocks the program, so the member is left out instead of being
        // written as 0.
        if (reason.m_code != 0)
            result["reasonCode"] = reason.m_code;
        const SuspectResult& match = path.m_explanation.m_window.m_match;
        // m_matched is also false when no title or class was given, so a missing window member
        // does not tell the two cases apart.
        if (match.m_matched)
            result["window"] = {{"code", match.m_code}, {"text", display(match.m_text)}};
        results.push_back(result);
    }
    object["results"] = results;
    object["summary"] = {{"paths", paths.size()},
                         {"blocked", blockedCount},
                         {"notJudged", std::count_if(paths.begin(), paths.end(),
                                                     [](const ExplainedPath& p) { return !p.m_judged; })},
                         {"text", summaryLine(paths)}};
    return object;
}

int explainExitStatus(const std::vector<ExplainedPath>& paths)
{
    // An unjudged path outweighs a blocked one: of three paths with one blocked and one not judged
    // the status is 65, not 1. An empty list gives 0, since any_of finds nothing in it.
    if (std::any_of(paths.begin(), paths.end(), [](const ExplainedPath& p) { return !p.m_judged; }))
        return kExitBadInput;
    return std::any_of(paths.begin(), paths.end(), blocked) ? kExplainSomeBlocked : kExplainNoneBlocked;
}
