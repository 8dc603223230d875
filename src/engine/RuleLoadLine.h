// The log line of a load of the rule file that did not find it whole.
#ifndef ORVA_ENGINE_RULELOADLINE_H
#define ORVA_ENGINE_RULELOADLINE_H

#include "store/RuleFile.h"

#include <string>

// The line for the load of path that gave report: its path, its status and
// the member where reading stopped or the reason it was refused, and where
// the rules came from instead. Empty for a complete file and for a missing
// one (a first start has none).
std::string ruleLoadLine(const std::string& path, const RuleFileReport& report);

#endif
