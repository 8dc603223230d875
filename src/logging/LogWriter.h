// The process-wide file logger as the rest of the library sees it.
#ifndef ORVA_LOGGING_LOGWRITER_H
#define ORVA_LOGGING_LOGWRITER_H

#include <string>

// Builds the logger configuration for logPath (title "Vantic Logging File",
// mode 0, level 15) and creates the process-wide file logger, once per
// process. Returns the logger's status (0 on success); init ignores it.
int setupFileLogger(const std::string& logPath);

#endif
