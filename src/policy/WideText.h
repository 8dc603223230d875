// Narrow texts from the wide texts of system interfaces (WMI hands out
// UTF-16); everything else in the library stays in the ANSI code page.
#ifndef ORVA_POLICY_WIDETEXT_H
#define ORVA_POLICY_WIDETEXT_H

#include <windows.h>

#include <cstddef>
#include <string>

// text[0, length) in codePage; characters the code page cannot hold become
// its default character. Embedded zero characters are kept.
std::string narrowFromWide(const wchar_t* text, std::size_t length, UINT codePage = CP_ACP);

#endif
