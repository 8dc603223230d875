// Converting texts between a Windows code page and UTF-8. Rule files hold
// the machine's ANSI code page (936 on the machines served); JSON is UTF-8.
#ifndef ORVA_RULES_CODEPAGE_H
#define ORVA_RULES_CODEPAGE_H

#include <string>

const unsigned kUtf8Codepage = 65001;
const unsigned kDefaultRuleCodepage = 936;

// Converts text from one code page to the other (kUtf8Codepage for UTF-8).
// False, with out unspecified, when text is not valid in from, when a
// character has no exact form in to, or when the system knows no such code
// page: nothing is ever replaced by a look-alike or a default character.
bool convertCodepage(const std::string& text, unsigned from, unsigned to, std::string& out);

// Whether text has the same bytes in both code pages, so that converting it
// is a copy: text of ASCII alone, between code pages that write ASCII as
// ASCII (UTF-8 and the ANSI code pages of Windows do; a code page that
// shifts with escape sequences, or EBCDIC, does not). An import meets
// hundreds of thousands of such texts.
bool convertsAsIs(const std::string& text, unsigned from, unsigned to);

#ifdef _WIN32
// UTF-16 from the system (the command line) as UTF-8; false for a text that
// is not valid UTF-16 (a lone surrogate).
bool wideToUtf8(const std::wstring& wide, std::string& out);
#endif

#endif
