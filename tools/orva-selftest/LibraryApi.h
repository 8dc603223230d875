// The library as a host of its C interface reaches it: OrvaAdBlock.dll
// loaded by its full path, its functions looked up by their plain names.
#ifndef ORVA_SELFTEST_LIBRARYAPI_H
#define ORVA_SELFTEST_LIBRARYAPI_H

#include "OrvaAdBlockC.h"

#include <string>

// The functions of the C interface the self-test calls.
struct OrvaApi {
    decltype(&OrvaInit) init = nullptr;
    decltype(&OrvaStart) start = nullptr;
    decltype(&OrvaStop) stop = nullptr;
    decltype(&OrvaRegBlockEvent) regBlockEvent = nullptr;
    decltype(&OrvaRegSuspectEvent) regSuspectEvent = nullptr;
    decltype(&OrvaInsertClientAdData) insertClientAdData = nullptr;
    decltype(&OrvaInsertClientAdWhiteData) insertClientAdWhiteData = nullptr;
    decltype(&OrvaSetSuspectedRules) setSuspectedRules = nullptr;
    decltype(&OrvaSetBlockType) setBlockType = nullptr;
    decltype(&OrvaSaveAdData) saveAdData = nullptr;
    decltype(&OrvaRegAuditEvent) regAuditEvent = nullptr;
    decltype(&OrvaSetAuditMode) setAuditMode = nullptr;
};

// OrvaAdBlock.dll, freed when its owner goes. (A library whose threads
// still run stays loaded for them.)
class LoadedLibrary
{
public:
    LoadedLibrary() = default;
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    // Loads the DLL at path and looks up every function of OrvaApi; false
    // with the reason in error (the system's error, or the missing name).
    bool load(const std::string& path, std::string& error);
    const OrvaApi& api() const { return m_api; }

private:
    HMODULE m_module = nullptr;
    OrvaApi m_api;
};

// The folder of the running executable, without a trailing backslash.
std::string ownDirectory();
// The running executable's full path.
std::string ownPath();
// OrvaAdBlock.dll beside the running executable.
std::string libraryBesideSelf();

#endif
