#include "engine/CensusWindowCheck.h"

#include "engine/WindowCensus.h"
#include "store/OrvaAdDataUtil.h"

namespace {

// No image name, so no image exclusion, and no process opened.
ProcessImage noImage(std::uint32_t) { return ProcessImage(); }

} // namespace

bool censusWouldTakeWindow(HWND window)
{
    CensusCandidate candidate;
    const CensusFilter filter = censusFilterFor(ruleStore().getModel()->getBlockType());
    return screenTopLevelWindow(window, candidate, &noImage, filter) == CensusSkip::None;
}
