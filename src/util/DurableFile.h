// Writing a file so that a failure at any step leaves the previous version
// in place: the bytes go to a temporary file beside the target, reach the
// disk, and only then replace the target. Each step gives the system's error
// code of its failure (GetLastError on Windows, errno elsewhere), 0 when it
// succeeded.
#ifndef ORVA_UTIL_DURABLEFILE_H
#define ORVA_UTIL_DURABLEFILE_H

#include <cstddef>
#include <functional>
#include <string>

typedef unsigned long FileError;

// The steps of a write that change what is on disk, for the seam below.
enum class DurableStep {
    Truncate,    // an existing file is cut to nothing before it is written in place
    WriteChunk,  // the next part (at most 1 MiB) of the bytes
    Flush,       // the end is set and the file flushed to the disk
    Replace,     // one file moved over another
    Remove       // a file removed
};

// Called before every step with the step and the file it changes (for a
// replace: the target). It returns 0 to let the step run, or an error code
// that the step then fails with; it may also throw, which ends the write
// there as the end of the process would, with nothing undone. Tests set it
// to stop a save before each step in turn, with parts of partSize bytes (0:
// the usual 1 MiB) so that small files take several; unset, every step runs.
typedef std::function<FileError(DurableStep step, const std::string& path)> DurableSeam;
void setDurableSeam(DurableSeam seam, std::size_t partSize = 0);

// Writes bytes exactly (binary) to path, flushed to the disk. A partly
// written file is removed.
FileError writeFileDurably(const std::string& path, const std::string& bytes);

// Moves from over to, replacing an existing to in one step.
FileError replaceFile(const std::string& from, const std::string& to);

// Overwrites path with bytes through the file itself (created if missing):
// unlike a replace, this works while another program holds the file open
// without letting it be deleted, so long as it lets it be written. The file
// is cut to nothing first, so that a write that stops early leaves a start
// of the new bytes, never new bytes followed by old ones. changed, when
// given, tells whether the file was opened for the write: a failure before
// that left it as it was.
FileError writeFileInPlace(const std::string& path, const std::string& bytes, bool* changed = nullptr);

// Copies the file from to the file to (replaced if there), flushed to the
// disk, a part at a time, so that a file too large to be held in memory is
// copied too. A partly written copy is removed.
FileError copyFileDurably(const std::string& from, const std::string& to);

// Whether something (a file or a folder) stands at path.
bool fileExists(const std::string& path);
// Whether a file (not a folder) stands at path.
bool regularFileExists(const std::string& path);

// Removes the file at path; 0 also when there was none.
FileError removeFile(const std::string& path);

// Whether error says the file is there but access to it was refused: held
// open by another program (a scanner, a backup tool), read-only, or a folder
// in its place. Unlike a missing folder or a full disk, this may pass once
// the program lets go, or by another way of writing.
bool isAccessRefused(FileError error);

// Removes what stands at path, a file (read-only too) or an empty folder.
// True when nothing is left there.
bool clearPath(const std::string& path);

// Reads the whole file as bytes; false when it cannot be opened or read.
// Throws std::bad_alloc when the bytes do not fit in memory.
bool readFileBytes(const std::string& path, std::string& bytes);

#endif
