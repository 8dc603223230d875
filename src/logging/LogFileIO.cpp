/*
 * Sends text and bytes to disk through one C stream per object, opened so that other processes can
 * have the file open as well. A write first moves to the end of the file; backup copies the file
 * under its stored name and then empties it through the same stream, so a rotation needs no
 * reopening. The lock and configuration pointers are only stored here. The free functions share no
 * state with the stream. Error numbers come from two sets: the C runtime's in open and list_files,
 * the system's in backup and make_dirs.
 */
#include "logging/LogFileIO.h"

#include "logging/LogPath.h"
#include "util/CharacterText.h"

#include <windows.h>

#include <io.h>
#include <share.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

namespace {

bool is_existing_folder(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so the directory test alone would take a missing
    // path for a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The plus sign in the append modes permits reading, which open needs to look at the last byte.
const char* access_text(std::int32_t mode)
{
    switch (mode) {
    case 1: return "a+b";
    case 2: return "wt";
    case 3: return "wb";
    default: return "a+t";
    }
}

// Where the scan for folder prefixes begins: after the two backslashes of a
// UNC start, after "C:\" of a drive start.
std::size_t prefix_scan_start(const std::string& path)
{
    if (path.size() > 2 && has_leading_pair(path))
        return 2;
    // "C:\logs" starts at 3, so "C:" is never offered as a folder; a bare "C:" starts at its end,
    // 2, and yields itself.
    if (path.size() > 1 && path[1] == ':')
        return path.size() < 3 ? path.size() : 3;
    return 0;
}

} // namespace

Log_IO_FILE::~Log_IO_FILE()
{
    close();
}

// The members change only after the new stream is ready, so a failed open leaves the earlier
// stream, name and lock in use.
std::int32_t Log_IO_FILE::open(const char* name, Log_Mutex* lock, std::int32_t mode, std::int32_t /*spare*/)
{
    if (!name)
        return EINVAL;
    // Cleared so that a value left by an earlier call is not reported as the reason for this
    // failure.
    errno = 0;
    std::FILE* stream = _fsopen(name, access_text(mode), _SH_DENYNO);
    if (!stream)
        return errno ? errno : EINVAL;
    std::fseek(stream, 0, SEEK_END);
    if (mode == 0 && std::ftell(stream) > 0) {
        // New output starts on a line of its own.
        std::fseek(stream, -1, SEEK_END);
        const int last = std::fgetc(stream);
        // C requires a reposition between reading and writing on an update stream.
        std::fseek(stream, 0, SEEK_END);
        if (last != '\n')
            std::fputs("\n", stream);
    }
    std::fseek(stream, 0, SEEK_END);
    // A stream opened earlier by this object is not left open unowned.
    close();
    m_stream = stream;
    m_lock = lock;
    m_name = name;
    return 0;
}

std::int32_t Log_IO_FILE::close()
{
    if (m_stream) {
        std::fclose(m_stream);
        m_stream = nullptr;
    }
    return 0;
}

std::size_t Log_IO_FILE::write(const void* bytes, std::size_t length)
{
    if (!m_stream || !bytes)
        return 0;
    // In the two write modes the stream does not seek the end by itself; this puts the bytes
    // behind text another handle has added.
    std::fseek(m_stream, 0, SEEK_END);
    return std::fwrite(bytes, 1, length, m_stream);
}

int Log_IO_FILE::write_text_w(const wchar_t* text)
{
    if (!m_stream || !text)
        return 0;
    std::fseek(m_stream, 0, SEEK_END);
    // A text stream converts the wide characters to multibyte by the current C locale, while a
    // binary one stores them unconverted.
    return std::fputws(text, m_stream);
}

int Log_IO_FILE::write_text(const char* text)
{
    if (!m_stream || !text)
        return 0;
    std::fseek(m_stream, 0, SEEK_END);
    return std::fputs(text, m_stream);
}

std::int32_t Log_IO_FILE::truncate()
{
    if (!m_stream)
        return -1;
    // Buffered text must not land behind the cut later on.
    std::fflush(m_stream);
    const int result = _chsize(_fileno(m_stream), 0);
    std::fseek(m_stream, 0, SEEK_SET);
    return result;
}

void Log_IO_FILE::flush()
{
    if (m_stream)
        std::fflush(m_stream);
}

std::uint32_t Log_IO_FILE::size()
{
    if (!m_stream)
        return 0;
    // The length of the file itself, which another process may have
    // written, with this stream's buffered text in it; asking the system
    // once costs less than moving to the end and back, and leaves the
    // position alone.
    std::fflush(m_stream);
    LARGE_INTEGER length;
    if (!GetFileSizeEx(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(m_stream))), &length))
        return 0;
    return static_cast<std::uint32_t>(length.QuadPart);
}

std::int32_t Log_IO_FILE::backup(const char* new_name)
{
    if (!new_name)
        return ERROR_INVALID_PARAMETER;
    // The log's own name, in any letter case, means that no copy is wanted and the file is just
    // emptied.
    if (_stricmp(new_name, m_name.c_str()) != 0) {
        if (m_stream)
            std::fflush(m_stream); // the copy holds every line written so far
        // FALSE replaces an existing backup of that name. If the copy fails, the return below
        // comes before the truncation, so the log keeps its text.
        if (!CopyFileA(m_name.c_str(), new_name, FALSE)) {
            const DWORD error = GetLastError();
            return error ? static_cast<std::int32_t>(error) : ERROR_GEN_FAILURE;
        }
    }
    if (m_stream) {
        std::rewind(m_stream);
        truncate();
    }
    return 0;
}

Log_IO& Log_IO_FILE::set_lock(Log_Mutex* lock)
{
    m_lock = lock;
    return *this;
}

Log_IO& Log_IO_FILE::set_cfg(Log_Cfg* cfg)
{
    m_cfg = cfg;
    return *this;
}

// "C:\a\b" gives "C:\a" and "C:\a\b". For "\\srv\share\d" the separator after srv only sets
// serverSkipped, so the list is "\\srv\share" and the full path. An empty path or a lone separator
// gives an empty list.
std::vector<std::string> make_dirs_prefixes(const std::string& path)
{
    std::vector<std::string> prefixes;
    const bool unc = path.size() > 2 && has_leading_pair(path);
    bool serverSkipped = !unc;
    const std::size_t scanStart = prefix_scan_start(path);
    std::size_t length = 0;
    for (std::size_t i = 0; i <= path.size(); i += length) {
        const bool end = i == path.size();
        // Steps by whole characters, because the second byte of a double-byte character can equal
        // a backslash and must not split a folder name.
        length = end ? 1 : characterLength(path, i, ansiCodePageBytes());
        if (i < scanStart || (!end && (length != 1 || !is_path_separator(path[i]))))
            continue;
        // "\\server" and a lone leading separator name no folder to make.
        if (i > 0) {
            if (serverSkipped)
                prefixes.push_back(path.substr(0, i));
            serverSkipped = true;
        }
        // A trailing separator ends the scan here; otherwise "a/b/" would follow "a/b" in the
        // list.
        if (end || i + 1 == path.size())
            break;
    }
    return prefixes;
}

std::int32_t make_dirs(const std::string& path, bool fail_if_exists, bool several_levels)
{
    if (!path.empty() && is_existing_folder(path))
        return fail_if_exists ? -1 : 0;
    const std::vector<std::string> prefixes = make_dirs_prefixes(path);
    if (prefixes.empty())
        return -1;
    if (!several_levels && prefixes.size() >= 2)
        return -1;
    // Parents come before their children, as CreateDirectoryA makes one level at a time. Folders
    // already made stay when a later one fails.
    for (const std::string& prefix : prefixes) {
        if (is_existing_folder(prefix))
            continue;
        if (prefix.size() >= kLogPathSize)
            return ERROR_FILENAME_EXCED_RANGE;
        if (!CreateDirectoryA(prefix.c_str(), nullptr))
            return static_cast<std::int32_t>(GetLastError());
    }
    return 0;
}

std::int32_t list_files(const std::string& folder, const std::string& pattern, std::vector<std::string>& out,
                        bool subfolders)
{
    const std::string search = folder + "/" + pattern;
    struct _finddata_t entry;
    errno = 0;
    const intptr_t find = _findfirst(search.c_str(), &entry);
    if (find == -1)
        return errno ? errno : ENOENT;
    do {
        // Following these two entries would recurse without end. In a do loop, continue still
        // evaluates the condition, so the search advances.
        if (std::strcmp(entry.name, ".") == 0 || std::strcmp(entry.name, "..") == 0)
            continue;
        std::string full = folder + "/" + entry.name;
        normalize_path(full, '/');
        if (entry.attrib & _A_SUBDIR) {
            if (subfolders && list_files(full, pattern, out, true) != 0)
                break;
        } else {
            out.push_back(full);
        }
    } while (_findnext(find, &entry) == 0);
    _findclose(find);
    return 0;
}

std::string file_version(const std::string& path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0)
        return std::string();
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data()))
        return std::string();
    // Matches the layout of the Translation value, an array of 16-bit pairs whose total size in
    // bytes is returned in length.
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* pairs = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&pairs), &length) ||
        !pairs)
        return std::string();
    std::string version;
    // Each translation that has the string overwrites the previous one, so the last match is
    // returned.
    for (UINT i = 0; i < length / sizeof(Translation); ++i) {
        char query[80];
        // Language 0x0804 with code page 0x04b0 gives "\StringFileInfo\080404b0\FileVersion", 36
        // characters, well within the buffer.
        std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", pairs[i].language, pairs[i].codePage,
                      "FileVersion");
        char* value = nullptr;
        UINT valueLength = 0;
        // value points into block, so the text is copied out before block is freed; strnlen stops
        // at the terminator or at the reported length.
        if (VerQueryValueA(block.data(), query, reinterpret_cast<void**>(&value), &valueLength) && value)
            version.assign(value, strnlen(value, valueLength));
    }
    return version;
}
