// The folder the self-test copies its programs to and starts them from:
// the temporary folder, or the one --work-dir names, since locked-down
// school images often forbid running programs from the temporary folder.
// A program that cannot be started there says nothing about the library.
#ifndef ORVA_SELFTEST_WORKFOLDER_H
#define ORVA_SELFTEST_WORKFOLDER_H

#include "CheckResult.h"

#include <string>

// The folder the self-test's own folder is made in: workDir when given,
// else the temporary folder (long form). False with the reason in error.
bool workFolderBase(const std::string& workDir, std::string& base, std::string& error);

// The system's text for an error code, without its line end; "" when it
// has none.
std::string systemErrorText(unsigned long error);

// A check whose program (what, e.g. "the corner pop-up") the system would
// not start from folder: not available, naming the folder, the error and
// the remedy (--work-dir), never a failure of the library.
CheckResult couldNotStartInWorkFolder(const std::string& check, const std::string& what, const std::string& folder,
                                      unsigned long error);

// The run's error when not even the host of the checks starts there.
std::string hostNotStartedText(const std::string& exe, const std::string& folder, unsigned long error);

#endif
