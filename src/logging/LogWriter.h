// The process-wide file logger as the rest of the library sees it.
#ifndef ORVA_LOGGING_LOGWRITER_H
#define ORVA_LOGGING_LOGWRITER_H

#include "logging/LogImpl.h"

#include <cstdint>
#include <string>

typedef Log_Impl_T<Log_File_Output, Log_Win32_Process_Mutex, Log_Cfg_Default> Log_Impl;

// The single logger of the process; null until initLogger creates it.
Log_Impl* processLogger();

// Creates and opens the process-wide logger once per process from cfg (or
// the built-in defaults), overlaid with the INI section when one is given.
// 0, or the error of a file that did not open; a later call changes nothing
// and returns 0.
std::int32_t initLogger(const Log_Cfg_Default* cfg, const char* ini_path, const char* section);

// Ends the process-wide logger (its "End" banner, its file and its lock),
// for a library that is being unloaded; a later initLogger creates a new
// one. No other thread may log meanwhile.
void closeLogger();

// Name of the lock that serialises the logger's creation, made once per load.
const std::string& log_singleton_lock_name();

// Builds the logger configuration for logPath (title "Vantic Logging File",
// mode 0, level 15) and creates the process-wide file logger, once per
// process. Returns the logger's status (0 on success); init ignores it.
int setupFileLogger(const std::string& logPath);

#endif
