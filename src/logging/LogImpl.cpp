#include "logging/LogImpl.h"

#include "util/TextUtil.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <vector>

namespace {

const char kHeadBanner[] =
    "=============================================================\n"
    "\tLumenor log file\n"
    "\tSubject:\t%s\n"
    "\t%s-Time:\t%s\n"
    "\tApplication:\t%s\n"
    "\tPID: %d (0x%04x) Version: %s\n"
    "=============================================================\n";

const char kTailBanner[] =
    "=============================================================\n"
    "\t%s %s-Time: %s\n"
    "\tPID: %d (0x%04x)\n"
    "=============================================================\n";

const char* const kLevelCodes[] = {"UNK", "CRT", "ERR", "WAN", "INF", "VBS", "DBG", "PRF", "TRC", "SPK"};

std::size_t name_start(const std::string& path)
{
    const std::string::size_type separator = path.find_last_of("/\\");
    return separator == std::string::npos ? 0 : separator + 1;
}

// The path without the last extension of its name part; a dot in a folder
// name is not an extension.
std::string without_extension(const std::string& path)
{
    const std::string::size_type dot = path.rfind('.');
    if (dot == std::string::npos || dot < name_start(path))
        return path;
    return path.substr(0, dot);
}

} // namespace

std::size_t log_vformat(char* out, std::size_t size, const char* format, va_list args)
{
    if (!out || size == 0)
        return 0;
    const int written = std::vsnprintf(out, size, format, args);
    out[size - 1] = '\0';
    if (written < 0)
        return std::strlen(out);
    return static_cast<std::size_t>(written) < size ? static_cast<std::size_t>(written) : size - 1;
}

std::size_t log_vformat(wchar_t* out, std::size_t size, const wchar_t* format, va_list args)
{
    if (!out || size == 0)
        return 0;
    // The Microsoft form: %s takes a wide text, as in the facade's L"%s".
    _vsnwprintf(out, size, format, args);
    out[size - 1] = L'\0';
    return std::wcslen(out);
}

std::size_t log_format(char* out, std::size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::size_t length = log_vformat(out, size, format, args);
    va_end(args);
    return length;
}

std::size_t log_format(wchar_t* out, std::size_t size, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::size_t length = log_vformat(out, size, format, args);
    va_end(args);
    return length;
}

std::wstring log_to_wide(const char* text)
{
    if (!text)
        return std::wstring();
    const std::size_t length = std::mbstowcs(nullptr, text, 0);
    if (length == static_cast<std::size_t>(-1)) {
        std::wstring bytes;
        for (const char* p = text; *p; ++p)
            bytes += static_cast<wchar_t>(static_cast<unsigned char>(*p));
        return bytes;
    }
    std::vector<wchar_t> wide(length + 1);
    std::mbstowcs(wide.data(), text, length + 1);
    return std::wstring(wide.data(), length);
}

std::string log_to_multibyte(const wchar_t* text)
{
    if (!text)
        return std::string();
    const std::size_t length = std::wcstombs(nullptr, text, 0);
    if (length == static_cast<std::size_t>(-1)) {
        std::string narrow;
        for (const wchar_t* p = text; *p; ++p)
            narrow += *p < 0x80 ? static_cast<char>(*p) : '?';
        return narrow;
    }
    std::vector<char> narrow(length + 1);
    std::wcstombs(narrow.data(), text, length + 1);
    return std::string(narrow.data(), length);
}

const char* log_level_code(std::uint32_t level)
{
    if (level <= 1)
        return "CRT";
    if (level > 0x80000000u)
        return "UNK";
    unsigned k = 0;
    while ((std::uint32_t(1) << k) < level)
        ++k;
    const unsigned index = k + 1;
    return index < sizeof kLevelCodes / sizeof kLevelCodes[0] ? kLevelCodes[index] : "UNK";
}

std::size_t format_head_banner(char* out, std::size_t size, const std::string& title, bool created,
                               const char* stamp, const std::string& application, unsigned long pid,
                               const std::string& version)
{
    return log_format(out, size, kHeadBanner, title.c_str(), created ? "Created" : "Continued", stamp,
                      application.c_str(), static_cast<int>(pid), static_cast<unsigned>(pid), version.c_str());
}

std::size_t format_tail_banner(char* out, std::size_t size, const std::string& title, bool end, const char* stamp,
                               unsigned long pid)
{
    return log_format(out, size, kTailBanner, title.c_str(), end ? "End" : "Continue", stamp,
                      static_cast<int>(pid), static_cast<unsigned>(pid));
}

std::string backup_name_for(const std::string& file, const char* stamp)
{
    return without_extension(file) + "_" + (stamp ? stamp : "") + ".log";
}

std::string backup_pattern_for(const std::string& file)
{
    return without_extension(file.substr(name_start(file))) + "_*.log";
}

int prune_choice(std::size_t count, std::int32_t maxcount)
{
    if (maxcount <= 0 || count == 0 || count < static_cast<std::size_t>(maxcount))
        return -1;
    return count >= 2 ? 1 : 0;
}

void prune_backups(const std::string& file, std::int32_t maxcount)
{
    std::string folder;
    dir_of(folder, file, '/');
    if (folder.empty())
        folder = "./";
    const std::string pattern = backup_pattern_for(file);
    if (folder.size() + 1 + pattern.size() >= kLogPathSize)
        return; // a search the system cannot take finds nothing to prune
    std::vector<std::string> backups;
    list_files(folder, pattern, backups, true);
    std::sort(backups.begin(), backups.end());
    const int doomed = prune_choice(backups.size(), maxcount);
    if (doomed >= 0)
        DeleteFileA(backups[static_cast<std::size_t>(doomed)].c_str());
}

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
    // A backslash would make the rest a name inside a kernel namespace.
    std::replace(path.begin(), path.end(), '\\', '_');
    std::replace(path.begin(), path.end(), '/', '_');
    const std::string prefix = "Orva_Logger_Mutex_";
    // A path too long for the name keeps its end, where the file's own name
    // lies; two files that then share a lock only take turns needlessly.
    const std::size_t room = Log_Win32_Process_Mutex::kNameSize - 1 - prefix.size();
    if (path.size() > room)
        path.erase(0, path.size() - room);
    return prefix + path;
}
