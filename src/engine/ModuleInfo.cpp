#include "engine/ModuleInfo.h"

#include "util/PathText.h"

#include <windows.h>

namespace {

std::string mainModulePath()
{
    char buffer[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    // A name of MAX_PATH bytes or more arrives cut and may lack its zero.
    buffer[MAX_PATH - 1] = '\0';
    return buffer;
}

} // namespace

// Unlike an image path's file name, a module path without a backslash is
// kept whole, as both its folder and its name: the system gives the
// module's full path, so this only settles what a bare text yields, and
// init keeps a folder and a name to build the log and rule paths on.
std::string directoryOfModulePath(const std::string& path)
{
    const PathParts parts = splitPath(path);
    return parts.m_hasFolder ? parts.m_folder : path;
}

std::string fileNameOfModulePath(const std::string& path) { return splitPath(path).m_name; }

std::string baseNameOfFileName(const std::string& fileName)
{
    const std::string::size_type dot = fileName.rfind('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

std::string moduleDirectory() { return directoryOfModulePath(mainModulePath()); }
std::string moduleFileName() { return fileNameOfModulePath(mainModulePath()); }
std::string moduleBaseName() { return baseNameOfFileName(moduleFileName()); }

std::string logFilePath(const std::string& directory, const std::string& baseName)
{
    return directory + "\\log\\" + baseName + ".OrvaAdBlock.log";
}

std::string ruleFilePath(const std::string& directory)
{
    return directory + "\\data\\OrvaAdData.db";
}
