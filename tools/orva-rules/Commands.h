// The orva-rules command line: show, import, explain and check.
#ifndef ORVA_RULES_COMMANDS_H
#define ORVA_RULES_COMMANDS_H

#include <iosfwd>
#include <string>
#include <vector>

// Exit statuses beyond those of show and check (0 complete, 1 partial,
// 2 refused, missing or unreadable).
const int kExitUsage = 64;     // a command line that does not parse
const int kExitBadInput = 65;  // JSON that cannot become a rule file
const int kExitCannotWrite = 73;

// Runs one command line (args without the program's name). Texts on the
// command line are in argumentCodepage (UTF-8 on Windows, where they are
// read in Unicode, whatever the ANSI code page), the human-readable output
// in outputCodepage; JSON is UTF-8.
int runOrvaRules(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
                 unsigned argumentCodepage, unsigned outputCodepage);

#endif
