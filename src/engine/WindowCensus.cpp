// Stand-in until the census lands: an empty desktop.
#include "engine/WindowCensus.h"

WindowSnapshot takeWindowSnapshot()
{
    return WindowSnapshot();
}
