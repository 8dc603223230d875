// The programs the self-test starts are copies of itself in a child mode:
// the host of the library, the windows and programs the library must find,
// a program that holds the rule file open and one that logs through the
// library beside another.
#ifndef ORVA_SELFTEST_CHILDMODES_H
#define ORVA_SELFTEST_CHILDMODES_H

#include <string>
#include <vector>

// args: the mode and its arguments (what follows kChildArgument). The
// process's exit status; 64 for an unknown mode or missing arguments.
int runChildMode(const std::vector<std::string>& args);

#endif
