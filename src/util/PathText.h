// Splitting a Windows path at its last backslash. Only the backslash
// separates: these paths come from the system (image paths, module names)
// or are compared with what it gives, and it writes no other separator. A
// backslash that is the second byte of a double-byte character (運 is
// DF 5C in code page 936) separates nothing.
#ifndef ORVA_UTIL_PATHTEXT_H
#define ORVA_UTIL_PATHTEXT_H

#include "util/CodePageBytes.h"

#include <string>

struct PathParts {
    bool m_hasFolder = false; // the path has a backslash
    std::string m_folder;     // before the last backslash; empty without one
    std::string m_name;       // after the last backslash; the whole path without one
};

PathParts splitPath(const std::string& path, const CodePageBytes& bytes = ansiCodePageBytes());

// The file name of an image path: the text after the last backslash; empty
// when there is none, since a bare name is no image path.
std::string fileNameFromPath(const std::string& path, const CodePageBytes& bytes = ansiCodePageBytes());

#endif
