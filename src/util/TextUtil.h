// Text helpers shared by the rule operations, the judging code and the
// process watcher. Texts are narrow strings in the ANSI code page: folding
// goes byte by byte, splitting and replacing go by whole characters.
#ifndef ORVA_UTIL_TEXTUTIL_H
#define ORVA_UTIL_TEXTUTIL_H

#include "util/CodePageBytes.h"

#include <string>
#include <vector>

// Lower-cases A-Z to a-z byte by byte under the global locale (the classic
// one unless the host installs another); other bytes are copied unchanged.
// A second byte in A-Z of a double-byte character is lowered too: rule
// files hold texts folded so, and every text compared with them is folded
// alike. Lead bytes never change, so a folded text keeps its characters'
// boundaries.
std::string toLowerAscii(const std::string& text);

// Cuts text (up to its first zero byte) at every character that is one of
// the single bytes of delimiters; runs of delimiters and delimiters at
// either end produce no empty pieces. The second byte of a double-byte
// character is never a delimiter.
std::vector<std::string> splitString(const std::string& text, const char* delimiters,
                                     const CodePageBytes& bytes = ansiCodePageBytes());

// Replaces every occurrence of what that begins at a character of text by
// with, scanning left to right without overlap and without rescanning
// inserted text. An empty what changes nothing.
void replaceAll(std::string& text, const std::string& what, const std::string& with,
                const CodePageBytes& bytes = ansiCodePageBytes());

#endif
