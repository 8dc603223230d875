// Splitting a Windows path at its last backslash. Only the backslash
// separates: these paths come from the system (image paths, module names)
// or are compared with what it gives, and it writes no other separator.
#ifndef ORVA_UTIL_PATHTEXT_H
#define ORVA_UTIL_PATHTEXT_H

#include <string>

struct PathParts {
    bool m_hasFolder = false; // the path has a backslash
    std::string m_folder;     // before the last backslash; empty without one
    std::string m_name;       // after the last backslash; the whole path without one
};

PathParts splitPath(const std::string& path);

// The file name of an image path: the text after the last backslash; empty
// when there is none, since a bare name is no image path.
std::string fileNameFromPath(const std::string& path);

#endif
