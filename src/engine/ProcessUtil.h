// The image path and file name of the process behind a window, and the debug
// privilege that lets the path lookup open processes of other users.
#ifndef ORVA_ENGINE_PROCESSUTIL_H
#define ORVA_ENGINE_PROCESSUTIL_H

#include "util/PathText.h"
#include "util/ProcessImage.h"

#include <cstdint>
#include <string>

// Enables SeDebugPrivilege in the host's token; true only when the token
// holds the privilege and it is now enabled.
bool enableDebugPrivilege();

// processImagePath with the debug privilege enabled first (it stays enabled
// for the whole host process).
std::string getProcessImagePath(std::uint32_t pid);

#endif
