// Writing a file so that a failure at any step leaves the previous version
// in place: the bytes go to a temporary file beside the target, reach the
// disk, and only then replace the target. Each step gives the system's error
// code of its failure (GetLastError on Windows, errno elsewhere), 0 when it
// succeeded.
#ifndef ORVA_UTIL_DURABLEFILE_H
#define ORVA_UTIL_DURABLEFILE_H

#include <string>

typedef unsigned long FileError;

// Writes bytes exactly (binary) to path, flushed to the disk. A partly
// written file is removed.
FileError writeFileDurably(const std::string& path, const std::string& bytes);

// Moves from over to, replacing an existing to in one step.
FileError replaceFile(const std::string& from, const std::string& to);

// Overwrites path with bytes through the file itself (created if missing):
// unlike a replace, this works while another program holds the file open
// without letting it be deleted, so long as it lets it be written.
FileError writeFileInPlace(const std::string& path, const std::string& bytes);

// Whether error says the file is there but access to it was refused: held
// open by another program (a scanner, a backup tool), read-only, or a folder
// in its place. Unlike a missing folder or a full disk, this may pass once
// the program lets go, or by another way of writing.
bool isAccessRefused(FileError error);

// Removes what stands at path, a file (read-only too) or an empty folder.
// True when nothing is left there.
bool clearPath(const std::string& path);

// Reads the whole file as bytes; false when it cannot be opened or read.
bool readFileBytes(const std::string& path, std::string& bytes);

#endif
