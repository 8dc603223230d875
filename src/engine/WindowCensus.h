// The census of the desktop's qualifying top-level windows.
#ifndef ORVA_ENGINE_WINDOWCENSUS_H
#define ORVA_ENGINE_WINDOWCENSUS_H

#include "engine/ProcessRecord.h"

WindowSnapshot takeWindowSnapshot();

#endif
