/*
 * Searches lower-cased texts through findAtCharacter and turns the first hit into a SuspectResult,
 * where a browser control outranks the title rules.
 */
#include "detection/WindowTextRules.h"

#include "util/CharacterText.h"
#include "util/TextUtil.h"

// Must stay in lower case: only the class name is folded before the search, so a capital here
// would never match.
const char kBrowserKeyword[] = "internet explorer";

bool containsBrowserKeyword(const std::string& className, const CodePageBytes& bytes)
{
    return findAtCharacter(toLowerAscii(className), kBrowserKeyword, bytes) != std::string::npos;
}

int findTitleRule(const std::string& title, const std::vector<std::string>& rules, const CodePageBytes& bytes)
{
    // Folding keeps every lead byte, so the folded title has the title's
    // character boundaries.
    const std::string foldedTitle = toLowerAscii(title);
    for (size_t i = 0; i < rules.size(); ++i) {
        // With the rules "Promo" and "Special Offer", the title "SPECIAL OFFER today" misses at
        // index 0 and returns 1.
        if (findAtCharacter(foldedTitle, toLowerAscii(rules[i]), bytes) != std::string::npos)
            return static_cast<int>(i);
    }
    return -1;
}

bool matchSuspectTexts(bool browserControl, const std::string& className, const std::string& title,
                       const std::vector<std::string>& rules, SuspectResult& result, const CodePageBytes& bytes)
{
    // Without a match, m_code and m_text keep whatever the caller left in them.
    result.m_matched = false;
    if (browserControl) {
        result.m_matched = true;
        result.m_code = SUSPECT_BROWSER;
        result.m_text = className;
        return true;
    }
    const int rule = findTitleRule(title, rules, bytes);
    if (rule < 0)
        return false;
    result.m_matched = true;
    result.m_code = SUSPECT_TITLE_RULE;
    result.m_text = rules[rule];
    return true;
}
