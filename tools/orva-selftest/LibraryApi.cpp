/*
 * Loads a DLL, fills a table of function pointers from its exports, and works out the paths of the
 * running executable, its folder and the library beside it. LoadedLibrary::load has to return true
 * before the pointers from api() are called. They point into the loaded module, so they hold only
 * while the LoadedLibrary object lives.
 */
#include "LibraryApi.h"

#include "SelftestNames.h"
#include "util/PathText.h"

namespace {

// Function is deduced from the table's field, so the signature comes from the header;
// GetProcAddress knows only the name and cannot check it. Of several missing names the first is
// kept.
template <class Function>
bool lookUp(HMODULE module, const char* name, Function& function, std::string& missing)
{
    // Through the generic function pointer type, which any function
    // pointer converts to and from without a warning.
    function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    if (!function && missing.empty())
        missing = name;
    return function != nullptr;
}

} // namespace

LoadedLibrary::~LoadedLibrary()
{
    if (m_module)
        FreeLibrary(m_module);
}

bool LoadedLibrary::load(const std::string& path, std::string& error)
{
    // The folder of the DLL comes first for its own dependencies, so that
    // the copy beside the self-test is the one that runs.
    m_module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!m_module) {
        error = "LoadLibrary failed, error " + std::to_string(GetLastError());
        return false;
    }
    std::string missing;
    lookUp(m_module, "OrvaInit", m_api.init, missing);
    lookUp(m_module, "OrvaStart", m_api.start, missing);
    lookUp(m_module, "OrvaStop", m_api.stop, missing);
    lookUp(m_module, "OrvaRegBlockEvent", m_api.regBlockEvent, missing);
    lookUp(m_module, "OrvaRegSuspectEvent", m_api.regSuspectEvent, missing);
    lookUp(m_module, "OrvaInsertClientAdData", m_api.insertClientAdData, missing);
    lookUp(m_module, "OrvaInsertClientAdWhiteData", m_api.insertClientAdWhiteData, missing);
    lookUp(m_module, "OrvaSetSuspectedRules", m_api.setSuspectedRules, missing);
    lookUp(m_module, "OrvaSetBlockType", m_api.setBlockType, missing);
    lookUp(m_module, "OrvaSaveAdData", m_api.saveAdData, missing);
    lookUp(m_module, "OrvaRegAuditEvent", m_api.regAuditEvent, missing);
    lookUp(m_module, "OrvaSetAuditMode", m_api.setAuditMode, missing);
    // On this failure the module stays in m_module, and the destructor frees it.
    if (!missing.empty()) {
        error = "the library exports no " + missing;
        return false;
    }
    return true;
}

std::string ownPath()
{
    char buffer[MAX_PATH * 2] = {0};
    // A null module asks for the executable itself; the returned length leaves out the closing
    // zero.
    const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    return std::string(buffer, length);
}

std::string ownDirectory()
{
    return splitPath(ownPath()).m_folder;
}

std::string libraryBesideSelf()
{
    return ownDirectory() + "\\" + kLibraryFile;
}
