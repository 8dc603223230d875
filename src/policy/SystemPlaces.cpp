/*
 * Judges by a program's path alone whether it lies where ordinary users cannot write; the disk and
 * its access rights are not consulted. Both path and folder are cut into lower-cased pieces by
 * pathPieces and compared in isInsideFolder, on which every judgement here rests. The folders come
 * in through SystemPlaces, so the same rules serve a live machine and the fixed set of
 * typicalSystemPlaces.
 */
#include "policy/SystemPlaces.h"

#include "util/TextUtil.h"

#include <algorithm>

namespace {

// On a default installation ordinary users may create files in these
// folders of the Windows directory (the print spooler's colour profiles,
// the task scheduler's folders, temporary and tracing folders and the
// like), so a program found there may be anyone's.
const char* const kUserWritableInWindows[] = {
    "Tasks",
    "Temp",
    "tracing",
    "Registration\\CRMLog",
    "debug\\WIA",
    "PLA\\Reports",
    "PLA\\Rules",
    "PLA\\Templates",
    "System32\\FxsTmp",
    "System32\\com\\dmp",
    "System32\\Microsoft\\Crypto\\RSA\\MachineKeys",
    "System32\\spool\\drivers\\color",
    "System32\\spool\\PRINTERS",
    "System32\\spool\\SERVERS",
    "System32\\Tasks",
    "System32\\Tasks_Migrated",
    "SysWOW64\\FxsTmp",
    "SysWOW64\\com\\dmp",
    "SysWOW64\\Tasks",
};

bool insideAny(const std::vector<std::string>& path, const std::vector<std::string>& folders,
               const CodePageBytes& bytes)
{
    return std::any_of(folders.begin(), folders.end(),
                       [&](const std::string& folder) { return isInsideFolder(path, pathPieces(folder, bytes)); });
}

} // namespace

std::vector<std::string> userWritableSystemFolders(const std::string& windowsDirectory)
{
    std::string root = windowsDirectory;
    while (!root.empty() && root.back() == '\\')
        root.pop_back();
    std::vector<std::string> folders;
    for (const char* folder : kUserWritableInWindows)
        folders.push_back(root + "\\" + folder);
    return folders;
}

SystemPlaces typicalSystemPlaces()
{
    SystemPlaces places;
    places.m_windowsDirectory = "C:\\Windows";
    places.m_systemDirectories = {"C:\\Windows\\System32", "C:\\Windows\\SysWOW64"};
    places.m_programFiles = {"C:\\Program Files", "C:\\Program Files (x86)"};
    places.m_programData = "C:\\ProgramData";
    places.m_userWritable = userWritableSystemFolders(places.m_windowsDirectory);
    return places;
}

std::vector<std::string> pathPieces(const std::string& path, const CodePageBytes& bytes)
{
    return splitString(toLowerAscii(path), "\\", bytes);
}

bool isInsideFolder(const std::vector<std::string>& path, const std::vector<std::string>& folder)
{
    // Whole pieces are compared, so C:\WindowsOld\x.exe is not inside C:\Windows, and the folder
    // itself is not inside itself. An empty folder, such as a place that could not be read, holds
    // nothing instead of everything. The size test must come before std::equal, which would
    // otherwise read past the end of a shorter path.
    return !folder.empty() && path.size() > folder.size() && std::equal(folder.begin(), folder.end(), path.begin());
}

PlaceKind judgePlace(const std::string& imagePath, const SystemPlaces& places, const CodePageBytes& bytes)
{
    const std::vector<std::string> path = pathPieces(imagePath, bytes);
    if (insideAny(path, places.m_programFiles, bytes))
        return PlaceKind::ProgramFiles;
    const bool system = isInsideFolder(path, pathPieces(places.m_windowsDirectory, bytes)) ||
                        insideAny(path, places.m_systemDirectories, bytes);
    // The exceptions win over the system folders: C:\Windows\System32\Tasks\a.exe is inside
    // C:\Windows but falls through to UserWritable. An empty path has no pieces and ends there
    // too, so what cannot be placed gets no exemption.
    if (system && !insideAny(path, places.m_userWritable, bytes))
        return PlaceKind::SystemFolder;
    return PlaceKind::UserWritable;
}

bool isProtectedPlace(const std::string& imagePath, const SystemPlaces& places, const CodePageBytes& bytes)
{
    return judgePlace(imagePath, places, bytes) != PlaceKind::UserWritable;
}

bool isInstalledFolder(const std::string& imagePath, const std::string& folderName, const SystemPlaces& places,
                       const CodePageBytes& bytes)
{
    const std::vector<std::string> path = pathPieces(imagePath, bytes);
    std::vector<std::string> roots = places.m_programFiles;
    roots.push_back(places.m_programData);
    const std::string name = toLowerAscii(folderName);
    return std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
        std::vector<std::string> folder = pathPieces(root, bytes);
        // Without this, an unread root would leave the name as the whole folder, and a relative
        // path beginning with that name would count as installed.
        if (folder.empty())
            return false;
        folder.push_back(name);
        return isInsideFolder(path, folder);
    });
}
