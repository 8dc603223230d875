// The suspect-popup tests that look only at a window's texts: the browser
// keyword in a class name and the suspected-window rules in a title. The
// library's window check and the administrators' rule tool both decide here.
#ifndef ORVA_DETECTION_WINDOWTEXTRULES_H
#define ORVA_DETECTION_WINDOWTEXTRULES_H

#include "detection/PopupResult.h"
#include "util/CodePageBytes.h"

#include <string>
#include <vector>

extern const char kBrowserKeyword[]; // "internet explorer"

// The class-name test alone, folded byte by byte (ASCII letters only); the
// keyword counts only where it begins a character of the class name.
bool containsBrowserKeyword(const std::string& className, const CodePageBytes& bytes = ansiCodePageBytes());

// The index of the first rule, in list order, contained in the title once
// both are folded (ASCII letters only) and beginning at one of the title's
// characters, never at a character's second byte (the rule 奖, BD B1, is
// not in 保存到本地, whose bytes hold B5 BD B1 BE); -1 when none is. An empty
// rule is contained in every title.
int findTitleRule(const std::string& title, const std::vector<std::string>& rules,
                  const CodePageBytes& bytes = ansiCodePageBytes());

// The text tests in the order the window check runs them: an embedded
// browser first (browserControl: whether the window or a descendant has a
// class with the keyword; the result names className), then the title rules
// (the result names the rule as stored). Fills result as the window check
// does and returns m_matched.
bool matchSuspectTexts(bool browserControl, const std::string& className, const std::string& title,
                       const std::vector<std::string>& rules, SuspectResult& result,
                       const CodePageBytes& bytes = ansiCodePageBytes());

#endif
