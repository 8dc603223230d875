// The system's own folders, and whether a program runs from a place that
// ordinary users cannot write. A program chooses its own name and can be
// copied into any folder a user may write, so only its place can make a
// name or a folder's name count for an exemption.
#ifndef ORVA_POLICY_SYSTEMPLACES_H
#define ORVA_POLICY_SYSTEMPLACES_H

#include "util/CodePageBytes.h"

#include <string>
#include <vector>

// Full folder paths as the system names them (letter case and a trailing
// backslash do not matter).
struct SystemPlaces {
    std::string m_windowsDirectory;              // GetWindowsDirectory
    std::vector<std::string> m_systemDirectories; // the system and WOW64 directories
    std::vector<std::string> m_programFiles;      // both program-files folders
    std::string m_programData;
    // Folders inside the system's folders that ordinary users may write
    // (create files in): nothing in them counts as the system's own.
    std::vector<std::string> m_userWritable;
};

// The folders inside a Windows directory at windowsDirectory (and its
// System32 and SysWOW64) where, on a default installation, ordinary users
// may create files.
std::vector<std::string> userWritableSystemFolders(const std::string& windowsDirectory);

// The places of a default installation on drive C:, for judging rules away
// from the machine they are meant for.
SystemPlaces typicalSystemPlaces();

// The folders of path's folder chain, folded: "C:\Windows\x.exe" gives
// c:, windows, x.exe. Cut at backslashes that begin a character; empty
// pieces dropped, so a doubled backslash is one.
std::vector<std::string> pathPieces(const std::string& path, const CodePageBytes& bytes = ansiCodePageBytes());

// True when path lies inside folder (at any depth), both as folded pieces.
bool isInsideFolder(const std::vector<std::string>& path, const std::vector<std::string>& folder);

// Where a program's file lies, as far as exemptions care.
enum class PlaceKind {
    UserWritable,  // anywhere else: a folder an ordinary user may write
    SystemFolder,  // the Windows, system or WOW64 directory, outside their user-writable folders
    ProgramFiles   // one of the program-files folders
};

PlaceKind judgePlace(const std::string& imagePath, const SystemPlaces& places,
                     const CodePageBytes& bytes = ansiCodePageBytes());

// Ordinary users cannot put a program there: the system folders (outside
// their user-writable folders) and the program-files folders.
bool isProtectedPlace(const std::string& imagePath, const SystemPlaces& places,
                      const CodePageBytes& bytes = ansiCodePageBytes());

// True when imagePath lies in the folder folderName right inside one of the
// program-files folders or the program-data folder.
bool isInstalledFolder(const std::string& imagePath, const std::string& folderName, const SystemPlaces& places,
                       const CodePageBytes& bytes = ansiCodePageBytes());

#ifdef _WIN32
// The places of this system, read once (the first call) and kept.
const SystemPlaces& systemPlaces();
// The same, read afresh.
SystemPlaces readSystemPlaces();
#endif

#endif
