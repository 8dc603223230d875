// What the self-test's token allows: elevation, integrity level and the
// debug privilege, which the library needs to read the image paths of
// programs of other users and of elevated programs.
#ifndef ORVA_SELFTEST_TOKENFACTS_H
#define ORVA_SELFTEST_TOKENFACTS_H

#include <string>

// "yes", "no", or "unknown" when the token cannot tell.
std::string elevationState();

// "low", "medium", "medium-plus", "high", "system", "untrusted", or the
// number of the level; "unknown" when the token cannot tell.
std::string integrityLevel();
// The name of a mandatory integrity level's number.
std::string integrityLevelName(unsigned long rid);

// "enabled", "held but not enabled", "not held", or "unknown".
std::string debugPrivilegeState();

#endif
