/*
 * Finds the image path of a process from its id or an open handle. processImagePath opens the
 * process with limited rights and passes the handle to imagePathOfProcess, which tries the
 * full-name query, then the module-name query, then the latter again on a handle with more rights.
 * Both queries start with MAX_PATH bytes and retry once at the longest size. Failure ends in an
 * empty string.
 */
#ifndef PSAPI_VERSION
#define PSAPI_VERSION 2 // K32GetModuleFileNameExA from kernel32
#endif
#include "util/ProcessImage.h"

#include "util/WinHandle.h"

#include <psapi.h>

#include <cstring>
#include <vector>

namespace {

// The longest a Win32 path can be, with its terminating zero.
const DWORD kLongestPath = 32768;

} // namespace

std::string queryFullImageName(HANDLE process)
{
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        DWORD size = static_cast<DWORD>(buffer.size());
        if (QueryFullProcessImageNameA(process, 0, buffer.data(), &size))
            return std::string(buffer.data(), size < buffer.size() ? size : buffer.size());
        // Another error would not be cured by more room, and beyond kLongestPath there is no
        // larger size to try.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || buffer.size() >= kLongestPath)
            return std::string();
        buffer.assign(kLongestPath, 0);
    }
}

std::string queryMainModuleFileName(HANDLE process)
{
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        if (!K32GetModuleFileNameExA(process, nullptr, buffer.data(), size))
            return std::string();
        // A path that fills the buffer may have been cut, and may come back
        // without its terminating zero.
        const void* end = std::memchr(buffer.data(), 0, size);
        const std::size_t length = end ? static_cast<const char*>(end) - buffer.data() : size;
        // One byte to spare shows the path is whole: in 260 bytes a length of 258 is accepted,
        // while 259 may have been cut and is asked for again.
        if (length + 1 < size || size >= kLongestPath)
            return std::string(buffer.data(), length);
        buffer.assign(kLongestPath, 0);
    }
}

std::string imagePathOfProcess(HANDLE process)
{
    std::string path = queryFullImageName(process);
    if (path.empty())
        path = queryMainModuleFileName(process);
    if (path.empty()) {
        UniqueHandle readable(OpenProcess(kProcessQueryAccess, FALSE, GetProcessId(process)));
        if (readable)
            path = queryMainModuleFileName(readable.get());
    }
    return path;
}

std::string processImagePath(std::uint32_t pid)
{
    UniqueHandle process(OpenProcess(kProcessLimitedAccess, FALSE, pid));
    if (!process)
        return std::string();
    return imagePathOfProcess(process.get());
}
