/*
 * Builds the private folder in which the live checks run, and takes it down again. make fills it
 * from the files beside the running program, using copyProgram for the main folder and its two
 * subfolders, and remembers the path in m_path. remove works from that path through removeTree and
 * removeEntries, which call each other for nested folders. Two path helpers for callers stand
 * apart from the class.
 */
#include "SelftestFolder.h"

#include "LibraryApi.h"
#include "SelftestNames.h"

#include <windows.h>

namespace {

// The C++ runtime a MinGW build with the shared runtime needs beside each
// program; whichever of them sits beside the self-test is copied.
const char* const kRuntimeDlls[] = {"libstdc++-6.dll", "libgcc_s_dw2-1.dll", "libgcc_s_seh-1.dll",
                                    "libwinpthread-1.dll"};
const char kCopyName[] = "orva-selftest.exe";

bool exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A directory search, closed with FindClose.
class FileSearch
{
public:
    FileSearch(const std::string& pattern, WIN32_FIND_DATAA& entry) : m_search(FindFirstFileA(pattern.c_str(), &entry)) {}
    ~FileSearch()
    {
        if (valid())
            FindClose(m_search);
    }
    FileSearch(const FileSearch&) = delete;
    FileSearch& operator=(const FileSearch&) = delete;
    bool valid() const { return m_search != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_search; }

private:
    HANDLE m_search;
};

// Declared ahead because removeEntries calls it for each subfolder, while removeTree calls
// removeEntries first.
bool removeTree(const std::string& folder);

// Removes what folder holds; its search is closed before the folder goes.
void removeEntries(const std::string& folder)
{
    WIN32_FIND_DATAA entry;
    FileSearch search(folder + "\\*", entry);
    if (!search.valid())
        return;
    do {
        const std::string name = entry.cFileName;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // The result is not needed here: anything left inside keeps the parent from being
            // removed, so the failure shows in the outermost removeTree.
            removeTree(path);
        } else {
            // DeleteFileA refuses a read-only file, so the attributes are reset first.
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path.c_str());
        }
    } while (FindNextFileA(search.get(), &entry));
}

bool removeTree(const std::string& folder)
{
    removeEntries(folder);
    // A folder that is already gone counts as removed, which lets remove be called again without
    // harm.
    return RemoveDirectoryA(folder.c_str()) || !exists(folder);
}

} // namespace

std::string withoutTrailingBackslash(const std::string& path)
{
    if (path.empty())
        return path;
    const char* begin = path.c_str();
    // CharPrevA steps back by a whole character, so for a path ending in \xdf\x5c under code page
    // 936 it points at \xdf and nothing is cut. Only one backslash goes: "C:\" becomes "C:".
    const char* last = CharPrevA(begin, begin + path.size());
    if (*last == '\\' && last + 1 == begin + path.size())
        return path.substr(0, path.size() - 1);
    return path;
}

std::string longPathOf(const std::string& path)
{
    char buffer[MAX_PATH * 2] = {0};
    const DWORD length = GetLongPathNameA(path.c_str(), buffer, sizeof buffer);
    // The call returns 0 on failure, and the size it needs when the buffer is too small; in both
    // cases the path comes back as it was given.
    return length > 0 && length < sizeof buffer ? std::string(buffer, length) : path;
}

// Copies the running program into toFolder under the name exeName; from is used only to find the
// runtime DLLs. CreateDirectoryA makes one level, so the parent must exist. An existing folder is
// accepted and files of the same name are overwritten.
bool SelftestFolder::copyProgram(const std::string& from, const std::string& toFolder, const std::string& exeName,
                                 std::string& error)
{
    if (!CreateDirectoryA(toFolder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        error = "could not make " + toFolder + ", error " + std::to_string(GetLastError());
        return false;
    }
    if (!CopyFileA(ownPath().c_str(), (toFolder + "\\" + exeName).c_str(), FALSE)) {
        error = "could not copy the self-test to " + toFolder + ", error " + std::to_string(GetLastError());
        return false;
    }
    for (const char* runtime : kRuntimeDlls) {
        const std::string source = from + "\\" + runtime;
        if (exists(source) && !CopyFileA(source.c_str(), (toFolder + "\\" + runtime).c_str(), FALSE)) {
            error = "could not copy " + source + ", error " + std::to_string(GetLastError());
            return false;
        }
    }
    return true;
}

bool SelftestFolder::make(const std::string& base, std::string& error)
{
    const std::string from = ownDirectory();
    const std::string library = from + "\\" + kLibraryFile;
    if (!exists(library)) {
        error = std::string(kLibraryFile) + " is not beside the self-test (" + from + ")";
        return false;
    }
    // The process id and the tick count keep the folders of different runs apart. m_path is set
    // before anything is made, so remove can clear up after a make that failed halfway.
    m_path = base + "\\orva-selftest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
    // The main folder comes first, since the other two lie inside it.
    if (!copyProgram(from, m_path, kCopyName, error) ||
        !copyProgram(from, m_path + "\\" + kBlockedFolder, kBlockedProgram, error) ||
        !copyProgram(from, m_path + "\\" + kSharedFolder, kCopyName, error))
        return false;
    // The DLL goes only to the two folders that act as hosts; the program in kBlockedFolder gets
    // none.
    for (const std::string& folder : {m_path, m_path + "\\" + kSharedFolder}) {
        if (!CopyFileA(library.c_str(), (folder + "\\" + kLibraryFile).c_str(), FALSE)) {
            error = "could not copy " + library + ", error " + std::to_string(GetLastError());
            return false;
        }
    }
    // The library saves its rules only where the host has made "data"; the
    // second host's folder has none on purpose (see the shared-log check).
    if (!CreateDirectoryA((m_path + "\\data").c_str(), nullptr)) {
        error = "could not make " + m_path + "\\data, error " + std::to_string(GetLastError());
        return false;
    }
    return true;
}

std::string SelftestFolder::hostExe() const
{
    return m_path + "\\" + kCopyName;
}

bool SelftestFolder::remove()
{
    if (m_path.empty())
        return true;
    // Up to 30 tries with 100 ms after each, so about 3 s besides the deleting itself. Each try
    // starts over and deletes whatever can be deleted by then.
    for (int attempt = 0; attempt < 30; ++attempt) {
        if (removeTree(m_path))
            return true;
        Sleep(100);
    }
    return false;
}
