// Writing a file so that a failure at any step leaves the previous version
// in place: the bytes go to a temporary file beside the target, reach the
// disk, and only then replace the target.
#ifndef ORVA_UTIL_DURABLEFILE_H
#define ORVA_UTIL_DURABLEFILE_H

#include <string>

// Writes bytes exactly (binary) to path, flushed to the disk. False on any
// failure; a partly written file is removed.
bool writeFileDurably(const std::string& path, const std::string& bytes);

// Moves from over to, replacing an existing to in one step.
bool replaceFile(const std::string& from, const std::string& to);

// Reads the whole file as bytes; false when it cannot be opened or read.
bool readFileBytes(const std::string& path, std::string& bytes);

#endif
