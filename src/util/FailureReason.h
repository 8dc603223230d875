// The text a caught failure is logged with.
#ifndef ORVA_UTIL_FAILUREREASON_H
#define ORVA_UTIL_FAILUREREASON_H

#include <exception>
#include <string>

// What a failure says, whatever was thrown: a host event may throw anything.
std::string reasonOf(std::exception_ptr failure);

#endif
