/*
 * Opens the file, asks the system for the final name of that handle and strips the name's prefix;
 * a failure at either call gives an empty string, which callers must take as unknown.
 */
#include "policy/ResolvedPath.h"

#include "util/WinHandle.h"

#include <windows.h>

#include <vector>

namespace {

const char kLocalPrefix[] = "\\\\?\\";
const char kUncPrefix[] = "\\\\?\\UNC\\";

bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

} // namespace

std::string win32PathOfFinalName(const std::string& finalName)
{
    // The longer prefix goes first, since it also begins with the shorter one: tested the other
    // way round, "\\?\UNC\server\x" would become "UNC\server\x".
    if (startsWith(finalName, kUncPrefix))
        return "\\\\" + finalName.substr(std::char_traits<char>::length(kUncPrefix));
    if (startsWith(finalName, kLocalPrefix))
        return finalName.substr(std::char_traits<char>::length(kLocalPrefix));
    return finalName;
}

std::string resolvedFilePath(const std::string& path)
{
    if (path.empty())
        return std::string();
    // No access beyond the file's attributes, and every sharing allowed: a
    // running program's file is open, and opening it must disturb nothing.
    const UniqueHandle file(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file)
        return std::string();
    std::vector<char> name(MAX_PATH + 1);
    // The second attempt is for a name longer than MAX_PATH; if a rename makes it outgrow the new
    // buffer too, the result is empty.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length = GetFinalPathNameByHandleA(file.get(), name.data(), static_cast<DWORD>(name.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return std::string();
        // On success length leaves out the terminating null, so it is below the buffer's size.
        if (length < name.size())
            return win32PathOfFinalName(std::string(name.data(), length));
        name.resize(length + 1); // too small: length is the size needed
    }
    return std::string();
}
