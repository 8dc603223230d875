// The path of a program's file as the system resolves it: symbolic links,
// junctions and substituted drives followed. Whoever starts a program
// chooses the path it is started through; the file it runs from is where
// it really is.
#ifndef ORVA_POLICY_RESOLVEDPATH_H
#define ORVA_POLICY_RESOLVEDPATH_H

#include <string>

// The Win32 path in a final path name as GetFinalPathNameByHandle gives it:
// "\\?\C:\x" is C:\x and "\\?\UNC\server\share\x" is \\server\share\x; any
// other text is kept as it is.
std::string win32PathOfFinalName(const std::string& finalName);

#ifdef _WIN32
// The resolved path of the file at path; empty when it cannot be opened
// (gone, or not to be read by this process).
std::string resolvedFilePath(const std::string& path);
#endif

#endif
