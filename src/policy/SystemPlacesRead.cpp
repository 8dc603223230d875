// Reading the system's own folders: from the system itself, not from the
// environment of whoever started the host.
#include "policy/SystemPlaces.h"

#include "policy/WideText.h"
#include "util/WinHandle.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cwchar>

namespace {

typedef UINT(WINAPI* DirectoryCall)(LPSTR, UINT);

std::string directoryOf(DirectoryCall call)
{
    char path[MAX_PATH + 1] = {};
    const UINT length = call(path, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::string(path, length) : std::string();
}

std::string knownFolder(REFKNOWNFOLDERID folder)
{
    ScopedCoTaskText text;
    if (FAILED(SHGetKnownFolderPath(folder, 0, nullptr, text.receive())) || !text.get())
        return std::string();
    return narrowFromWide(text.get(), std::wcslen(text.get()));
}

// A registry key, closed where it was opened.
class RegistryKey
{
public:
    RegistryKey() = default;
    ~RegistryKey() { if (m_key) RegCloseKey(m_key); }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    HKEY* receive() { return &m_key; }
    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// A 32-bit program is shown "Program Files (x86)" for both program-files
// folders; the 64-bit system's own one is in the 64-bit registry view.
std::string nativeProgramFiles()
{
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.receive()) != ERROR_SUCCESS)
        return std::string();
    wchar_t path[MAX_PATH + 1] = {};
    DWORD size = sizeof path - sizeof path[0];
    DWORD type = 0;
    if (RegQueryValueExW(key.get(), L"ProgramW6432Dir", nullptr, &type, reinterpret_cast<BYTE*>(path), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return std::string();
    return narrowFromWide(path, std::wcslen(path));
}

void addOnce(std::vector<std::string>& folders, const std::string& folder)
{
    if (folder.empty())
        return;
    for (const std::string& known : folders)
        if (pathPieces(known) == pathPieces(folder))
            return;
    folders.push_back(folder);
}

} // namespace

SystemPlaces readSystemPlaces()
{
    SystemPlaces places;
    // The system's shared Windows directory, not a terminal-server user's
    // private one.
    places.m_windowsDirectory = directoryOf(&GetSystemWindowsDirectoryA);
    addOnce(places.m_systemDirectories, directoryOf(&GetSystemDirectoryA));
    addOnce(places.m_systemDirectories, directoryOf(&GetSystemWow64DirectoryA));
    addOnce(places.m_programFiles, knownFolder(FOLDERID_ProgramFiles));
    addOnce(places.m_programFiles, knownFolder(FOLDERID_ProgramFilesX86));
    addOnce(places.m_programFiles, nativeProgramFiles());
    places.m_programData = knownFolder(FOLDERID_ProgramData);
    places.m_userWritable = userWritableSystemFolders(places.m_windowsDirectory);
    return places;
}

const SystemPlaces& systemPlaces()
{
    // The folders do not move while the system runs.
    static const SystemPlaces places = readSystemPlaces();
    return places;
}
