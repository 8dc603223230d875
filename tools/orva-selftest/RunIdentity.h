// Which PC, which user, when and which build of the library a report is
// of, so that reports collected from a school's PCs can be told apart and
// matched to the DLL that was deployed.
#ifndef ORVA_SELFTEST_RUNIDENTITY_H
#define ORVA_SELFTEST_RUNIDENTITY_H

#include <string>

struct RunIdentity {
    std::string computer;        // the computer's name; texts in the ANSI code page
    std::string user;            // DOMAIN\user (or the PC's name for a local account)
    std::string timeUtc;         // when the run began: 2026-12-26T05:30:00Z
    std::string libraryPath;     // the full path of the DLL checked
    std::string libraryVersion;  // its version resource's file version; "" when it has none
    std::string librarySha256;   // "" when it cannot be read
    std::string libraryProblem;  // why the version or hash is missing, if one is
    std::string selftestVersion; // this program's own
};

RunIdentity gatherRunIdentity(const std::string& libraryPath);

// "1.0.0.0" from a version resource's fixed part.
std::string fileVersionText(unsigned long versionMs, unsigned long versionLs);

// "2026-12-26T05:30:00Z".
std::string utcTimeText(int year, int month, int day, int hour, int minute, int second);

#endif
