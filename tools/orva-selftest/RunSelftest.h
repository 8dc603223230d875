// One run of the self-test: the environment report, the self-test's own
// folder, the host of the live checks in it (inside a job, so that no
// program of the run outlives it), and the removal of the folder.
#ifndef ORVA_SELFTEST_RUNSELFTEST_H
#define ORVA_SELFTEST_RUNSELFTEST_H

#include "Report.h"

#include <string>

struct SelftestOptions {
    bool keep = false;
    std::string hostDir; // empty: no host folder to look at
    std::string workDir; // where its programs are copied and run; empty: the temporary folder
};

SelftestReport runSelftest(const SelftestOptions& options);

#endif
