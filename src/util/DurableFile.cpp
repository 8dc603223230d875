/*
 * Writes, copies, replaces and removes files in steps that each report a system error code. The
 * writers open a handle, send the bytes through writeParts in bounded parts, and end in finish,
 * which sets the file's end and flushes it. The two platform blocks supply the same helpers over
 * Win32 and POSIX, so the code after them is written once. Before a part is written, and before a
 * flush, cut, replace or removeFile, atStep asks one process-wide seam, whose error code stands in
 * for the step. Seam and part size are shared without a lock, so set them before other threads
 * write.
 */
#include "util/DurableFile.h"

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#ifdef _WIN32
#  include "util/WinHandle.h"
#  include <windows.h>
#else
#  include <cerrno>
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { if (f) std::fclose(f); }
};
typedef std::unique_ptr<std::FILE, FileCloser> FilePtr;

// Parts of at most 1 MiB: a single write of many megabytes can fail on
// some systems for lack of kernel memory.
const std::size_t kChunk = 0x100000;

// A function-local static is built on first use, so the seam exists even for a caller that runs
// during static initialisation.
DurableSeam& durableSeam()
{
    static DurableSeam seam;
    return seam;
}

// Must never be 0: writeParts would then take parts of no bytes and never finish. setDurableSeam
// turns 0 into kChunk for this reason.
std::size_t& partSize()
{
    static std::size_t size = kChunk;
    return size;
}

FileError atStep(DurableStep step, const std::string& path)
{
    const DurableSeam& seam = durableSeam();
    // An empty std::function tests false, and calling one would throw, so an unset seam counts as
    // 0: go ahead.
    return seam ? seam(step, path) : 0;
}

#ifdef _WIN32

FileError lastError()
{
    const DWORD error = GetLastError();
    // A short write can come from a call that itself succeeded and left no error. Returning 0
    // would then read as success, so a general write fault takes its place.
    return error != 0 ? error : ERROR_WRITE_FAULT;
}

typedef UniqueHandle WriteHandle;

// A new file in place of any old one, shared with nobody while it is written.
WriteHandle openNew(const std::string& path)
{
    return WriteHandle(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                   nullptr));
}

// Opening an existing file (rather than creating it anew) keeps its
// attributes and lets every sharing mode that allows writing through.
WriteHandle openExisting(const std::string& path)
{
    // OPEN_ALWAYS leaves the old bytes in the file, so the caller has to cut it with cutToNothing
    // before writing.
    return WriteHandle(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

FileError writePart(const WriteHandle& file, const char* data, std::size_t size)
{
    DWORD written = 0;
    // A count below size is a failure here, not a reason to go on with the rest.
    if (!WriteFile(file.get(), data, static_cast<DWORD>(size), &written, nullptr) || written != size)
        return lastError();
    return 0;
}

FileError endAndFlush(const WriteHandle& file)
{
    // SetEndOfFile cuts at the current position, just behind the last byte written. It comes
    // before the flush so that the new length reaches the disk too.
    return SetEndOfFile(file.get()) && FlushFileBuffers(file.get()) ? 0 : lastError();
}

FileError cutToNothing(const WriteHandle& file)
{
    // A move to offset 0 returns 0 when it works, so INVALID_SET_FILE_POINTER can only mean
    // failure here. The move comes first because SetEndOfFile cuts at the current position.
    if (SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(file.get()))
        return lastError();
    return 0;
}

#else

// The helpers below set errno to 0 before their calls, so a failure that sets none, such as a
// write that takes no bytes, comes out as EIO and not as an older error.
FileError lastError() { return errno != 0 ? static_cast<FileError>(errno) : EIO; }

// Owns a file descriptor.
class WriteHandle {
public:
    explicit WriteHandle(int fd) : m_fd(fd) {}
    // The source is left with -1, which its destructor skips, so the descriptor is closed only
    // once.
    WriteHandle(WriteHandle&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    WriteHandle(const WriteHandle&) = delete;
    WriteHandle& operator=(const WriteHandle&) = delete;
    ~WriteHandle()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    explicit operator bool() const { return m_fd >= 0; }
    int get() const { return m_fd; }

private:
    int m_fd;
};

WriteHandle openNew(const std::string& path)
{
    errno = 0;
    return WriteHandle(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666));
}

WriteHandle openExisting(const std::string& path)
{
    errno = 0;
    return WriteHandle(open(path.c_str(), O_WRONLY | O_CREAT, 0666));
}

FileError writePart(const WriteHandle& file, const char* data, std::size_t size)
{
    // write may take fewer bytes than asked: if 60 of 100 are taken, data moves on by 60 and the
    // next round asks for the remaining 40.
    while (size > 0) {
        errno = 0;
        const ssize_t written = write(file.get(), data, size);
        if (written <= 0)
            return lastError();
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

FileError endAndFlush(const WriteHandle& file)
{
    errno = 0;
    // Moving by 0 from the current position only reads it: the file is cut there, behind the last
    // byte written.
    const off_t end = lseek(file.get(), 0, SEEK_CUR);
    if (end < 0 || ftruncate(file.get(), end) != 0 || fsync(file.get()) != 0)
        return lastError();
    return 0;
}

FileError cutToNothing(const WriteHandle& file)
{
    errno = 0;
    // ftruncate does not move the file position, so it is set to the start separately; writing
    // from a later offset would leave zeros in front.
    return ftruncate(file.get(), 0) == 0 && lseek(file.get(), 0, SEEK_SET) == 0 ? 0 : lastError();
}

#endif

// Writes size bytes at the file's position, a part at a time.
FileError writeParts(const WriteHandle& file, const std::string& path, const char* data, std::size_t size)
{
    // With parts of 1 MiB, 2.5 MiB go out as 1, 1 and 0.5, and the seam is asked before each.
    // Empty input skips the loop, so an empty file has a Flush step but no WriteChunk.
    while (size > 0) {
        const std::size_t part = size > partSize() ? partSize() : size;
        FileError error = atStep(DurableStep::WriteChunk, path);
        if (error == 0)
            error = writePart(file, data, part);
        if (error != 0)
            return error;
        data += part;
        size -= part;
    }
    return 0;
}

FileError finish(const WriteHandle& file, const std::string& path)
{
    const FileError error = atStep(DurableStep::Flush, path);
    return error != 0 ? error : endAndFlush(file);
}

// The handle is closed by the time this returns, and writeFileDurably counts on that: on Windows
// openNew shares the file with nobody, so it could not be removed while still open.
FileError writeNewFile(const std::string& path, const std::string& bytes)
{
    WriteHandle file = openNew(path);
    if (!file)
        return lastError();
    const FileError error = writeParts(file, path, bytes.data(), bytes.size());
    return error != 0 ? error : finish(file, path);
}

// Copies what from holds into the new file path.
FileError copyInto(const std::string& from, const std::string& path)
{
    FilePtr source(std::fopen(from.c_str(), "rb"));
    if (!source)
        return lastError();
    WriteHandle file = openNew(path);
    if (!file)
        return lastError();
    std::vector<char> buffer(kChunk);
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), source.get())) > 0) {
        const FileError error = writeParts(file, path, buffer.data(), n);
        if (error != 0)
            return error;
    }
    // fread gives 0 at the end and on an error alike. Asking here keeps a source that was only
    // partly read from being finished as a whole copy.
    if (std::ferror(source.get()))
        return lastError();
    return finish(file, path);
}

} // namespace

void setDurableSeam(DurableSeam seam, std::size_t size)
{
    durableSeam() = std::move(seam);
    partSize() = size > 0 ? size : kChunk;
}

FileError writeFileDurably(const std::string& path, const std::string& bytes)
{
    const FileError error = writeNewFile(path, bytes);
    if (error != 0)
        std::remove(path.c_str());
    return error;
}

FileError copyFileDurably(const std::string& from, const std::string& to)
{
    const FileError error = copyInto(from, to);
    if (error != 0)
        std::remove(to.c_str());
    return error;
}

FileError replaceFile(const std::string& from, const std::string& to)
{
    if (const FileError error = atStep(DurableStep::Replace, to))
        return error;
#ifdef _WIN32
    // MOVEFILE_COPY_ALLOWED is left out, so a move to another volume fails instead of turning into
    // a copy that could stop halfway. rename below likewise fails between two file systems.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return lastError();
#else
    errno = 0;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : lastError();
#endif
}

FileError writeFileInPlace(const std::string& path, const std::string& bytes, bool* changed)
{
    if (changed)
        *changed = false;
    WriteHandle file = openExisting(path);
    if (!file)
        return lastError();
    // Set before the cut, so true means the old content may be gone, not that it is: a seam that
    // fails Truncate leaves the bytes whole with changed true.
    if (changed)
        *changed = true;
    FileError error = atStep(DurableStep::Truncate, path);
    if (error == 0)
        error = cutToNothing(file);
    if (error == 0)
        error = writeParts(file, path, bytes.data(), bytes.size());
    return error != 0 ? error : finish(file, path);
}

bool fileExists(const std::string& path)
{
#ifdef _WIN32
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    struct stat info;
    // stat follows symbolic links, so a link whose target is missing counts as nothing there.
    return stat(path.c_str(), &info) == 0;
#endif
}

bool regularFileExists(const std::string& path)
{
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
#else
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
#endif
}

FileError removeFile(const std::string& path)
{
    if (const FileError error = atStep(DurableStep::Remove, path))
        return error;
#ifdef _WIN32
    // A missing folder on the way gives ERROR_PATH_NOT_FOUND, which is reported as a failure;
    // ENOENT in the other branch covers both cases and gives 0.
    if (DeleteFileA(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND)
        return 0;
    return lastError();
#else
    errno = 0;
    if (std::remove(path.c_str()) == 0 || errno == ENOENT)
        return 0;
    return lastError();
#endif
}

bool isAccessRefused(FileError error)
{
#ifdef _WIN32
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
#else
    return error == EBUSY || error == EACCES || error == EPERM || error == EISDIR;
#endif
}

bool clearPath(const std::string& path)
{
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    // Windows refuses to delete a read-only file, so the attributes are cleared first. The result
    // is not checked, since the removal that follows decides.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return RemoveDirectoryA(path.c_str()) != 0;
    return DeleteFileA(path.c_str()) != 0;
#else
    struct stat info;
    // lstat looks at a link itself, so one whose target is missing is still found and removed.
    if (lstat(path.c_str(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        chmod(path.c_str(), S_IRUSR | S_IWUSR);
    // std::remove takes a file or an empty folder; a folder with something in it fails and gives
    // false.
    return std::remove(path.c_str()) == 0;
#endif
}

bool readFileBytes(const std::string& path, std::string& bytes)
{
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return false;
    // Cleared only once the file is open: a failed open leaves bytes as it was, while a read error
    // leaves what was read so far.
    bytes.clear();
    // The whole size at once: growing by doubling would need half as much
    // again, which a large file may not find in a 32-bit process.
    if (std::fseek(f.get(), 0, SEEK_END) == 0) {
        // Only a hint for reserve. Where ftell fails, as for a size that does not fit in a long,
        // the string grows as it is read, and the loop below decides the length.
        const long size = std::ftell(f.get());
        if (size > 0)
            bytes.reserve(static_cast<std::size_t>(size));
        std::rewind(f.get());
    }
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0)
        bytes.append(buffer, n);
    return std::ferror(f.get()) == 0;
}
