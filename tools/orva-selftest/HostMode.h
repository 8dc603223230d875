// The self-test's host of the library: run from the self-test's own folder,
// it loads the DLL beside it, hands over the self-test's rules, starts the
// monitoring, runs the live checks and writes their results to a file.
#ifndef ORVA_SELFTEST_HOSTMODE_H
#define ORVA_SELFTEST_HOSTMODE_H

#include <string>

// The process's exit status: 0 once the results are written.
int runHostMode(const std::string& resultsFile);

#endif
