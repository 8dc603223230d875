// Byte-wise text helpers shared by the rule operations, the judging code and
// the process watcher. Texts are narrow strings in the ANSI code page and are
// treated as plain byte sequences.
#ifndef ORVA_UTIL_TEXTUTIL_H
#define ORVA_UTIL_TEXTUTIL_H

#include <string>
#include <vector>

// Lower-cases A-Z to a-z byte by byte under the global locale (the classic
// one unless the host installs another); other bytes are copied unchanged.
std::string toLowerAscii(const std::string& text);

// Cuts text (up to its first zero byte) at every character of delimiters;
// runs of delimiters and delimiters at either end produce no empty pieces.
std::vector<std::string> splitString(const std::string& text, const char* delimiters);

// Replaces every occurrence of what by with, scanning left to right without
// overlap and without rescanning inserted text. An empty what changes nothing.
void replaceAll(std::string& text, const std::string& what, const std::string& with);

#endif
