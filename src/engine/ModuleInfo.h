// Where the host's executable lies: the log and rule folders sit beside it.
#ifndef ORVA_ENGINE_MODULEINFO_H
#define ORVA_ENGINE_MODULEINFO_H

#include <string>

// Folder, file name and base name of the host process's main executable.
std::string moduleDirectory();
std::string moduleFileName();
std::string moduleBaseName();

// The same rules applied to a given module path, for the helpers above.
std::string directoryOfModulePath(const std::string& path); // before the last backslash, or all
std::string fileNameOfModulePath(const std::string& path);  // after the last backslash, or all
std::string baseNameOfFileName(const std::string& fileName); // before the last dot, or all

// Paths that init derives from the folder and the base name.
std::string logFilePath(const std::string& directory, const std::string& baseName);
std::string ruleFilePath(const std::string& directory);

#endif
