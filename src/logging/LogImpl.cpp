#include "logging/LogImpl.h"

#include "util/TextUtil.h"

#include <windows.h>

#include <clocale>

void apply_log_locale(const std::string& locale)
{
    if (locale.empty() || locale == "skip")
        return;
    if (locale == "null")
        std::setlocale(LC_ALL, nullptr);
    else if (locale == "empty")
        std::setlocale(LC_ALL, "");
    else
        std::setlocale(LC_ALL, locale.c_str());
}

std::string log_lock_name(const std::string& file)
{
    // One file has many spellings: relative or full, either separator,
    // any letter case. The full path in lower case names it once.
    std::string full(kLogPathSize, '\0');
    DWORD length = GetFullPathNameA(file.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    if (length >= full.size()) {
        full.resize(length);
        length = GetFullPathNameA(file.c_str(), length, &full[0], nullptr);
    }
    std::string path = toLowerAscii(length > 0 && length < full.size() ? full.substr(0, length) : file);
    // A backslash would make the rest a name inside a kernel namespace. The
    // second byte of a double-byte character is part of its character (the
    // system reads the name in the ANSI code page) and stays.
    replaceAll(path, "\\", "_");
    replaceAll(path, "/", "_");
    const std::string prefix = "Orva_Logger_Mutex_";
    // A path too long for the name keeps its end, where the file's own name
    // lies; two files that then share a lock only take turns needlessly.
    const std::size_t room = Log_Win32_Process_Mutex::kNameSize - 1 - prefix.size();
    if (path.size() > room)
        path.erase(0, path.size() - room);
    return prefix + path;
}
