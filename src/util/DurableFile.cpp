#include "util/DurableFile.h"

#include <cstdio>
#include <memory>

#ifdef _WIN32
#  include "util/WinHandle.h"
#  include <windows.h>
#else
#  include <cerrno>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { if (f) std::fclose(f); }
};
typedef std::unique_ptr<std::FILE, FileCloser> FilePtr;

#ifdef _WIN32

FileError lastError()
{
    const DWORD error = GetLastError();
    return error != 0 ? error : ERROR_WRITE_FAULT;
}

// Writes bytes at the start of the open file, cuts it there and flushes it.
FileError writeWhole(HANDLE file, const std::string& bytes)
{
    const char* data = bytes.data();
    std::string::size_type left = bytes.size();
    while (left > 0) {
        const DWORD chunk = left > 0x100000 ? 0x100000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr) || written != chunk)
            return lastError();
        data += chunk;
        left -= chunk;
    }
    if (!SetEndOfFile(file) || !FlushFileBuffers(file))
        return lastError();
    return 0;
}

#else

FileError lastError() { return errno != 0 ? static_cast<FileError>(errno) : EIO; }

FileError writeWhole(const std::string& path, const std::string& bytes)
{
    errno = 0;
    FilePtr f(std::fopen(path.c_str(), "wb"));
    if (!f)
        return lastError();
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
    ok = ok && std::fflush(f.get()) == 0;
    ok = ok && fsync(fileno(f.get())) == 0;
    FileError error = ok ? 0 : lastError();
    // fclose reports write errors that buffering held back.
    if (std::fclose(f.release()) != 0 && error == 0)
        error = lastError();
    return error;
}

#endif

} // namespace

FileError writeFileDurably(const std::string& path, const std::string& bytes)
{
#ifdef _WIN32
    FileError error = 0;
    {
        UniqueHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            return lastError();
        error = writeWhole(file.get(), bytes);
    }
#else
    const FileError error = writeWhole(path, bytes);
#endif
    if (error != 0)
        std::remove(path.c_str());
    return error;
}

FileError replaceFile(const std::string& from, const std::string& to)
{
#ifdef _WIN32
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return lastError();
#else
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : lastError();
#endif
}

FileError writeFileInPlace(const std::string& path, const std::string& bytes)
{
#ifdef _WIN32
    // Opening an existing file (rather than creating it anew) keeps its
    // attributes and lets every sharing mode that allows writing through.
    UniqueHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return lastError();
    return writeWhole(file.get(), bytes);
#else
    return writeWhole(path, bytes);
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
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return RemoveDirectoryA(path.c_str()) != 0;
    return DeleteFileA(path.c_str()) != 0;
#else
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        chmod(path.c_str(), S_IRUSR | S_IWUSR);
    return std::remove(path.c_str()) == 0;
#endif
}

bool readFileBytes(const std::string& path, std::string& bytes)
{
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return false;
    bytes.clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0)
        bytes.append(buffer, n);
    return std::ferror(f.get()) == 0;
}
