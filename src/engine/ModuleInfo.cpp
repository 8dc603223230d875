#include "engine/ModuleInfo.h"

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

std::string directoryOfModulePath(const std::string& path)
{
    const std::string::size_type slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(0, slash);
}

std::string fileNameOfModulePath(const std::string& path)
{
    const std::string::size_type slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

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
