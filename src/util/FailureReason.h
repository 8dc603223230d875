// The text a caught failure, or a failed system call, is logged with.
#ifndef ORVA_UTIL_FAILUREREASON_H
#define ORVA_UTIL_FAILUREREASON_H

#include <exception>
#include <string>

// What a failure says, whatever was thrown: a host event may throw anything.
std::string reasonOf(std::exception_ptr failure);

#ifdef _WIN32
// The system's own text for a Win32 error, in the ANSI code page as the log
// is, without its line end; "错误码<n>" when the system has none.
std::string systemErrorText(unsigned long error);
#endif

#endif
