#include "engine/CensusWindowTest.h"

#include "engine/WindowCensus.h"

namespace {

// No image name, so no image exclusion, and no process opened.
ProcessImage noImage(std::uint32_t) { return ProcessImage(); }

} // namespace

bool censusWouldTakeWindow(HWND window)
{
    CensusCandidate candidate;
    return screenTopLevelWindow(window, candidate, &noImage) == CensusSkip::None;
}
