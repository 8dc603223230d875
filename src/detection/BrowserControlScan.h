// Whether a window is, or holds anywhere among its descendants, an embedded
// web-browser control: a window whose class name contains
// "internet explorer" in any ASCII letter case.
#ifndef ORVA_DETECTION_BROWSERCONTROLSCAN_H
#define ORVA_DETECTION_BROWSERCONTROLSCAN_H

#include "detection/WindowTextRules.h"

#include <windows.h>

// True when the window's own class matches (nothing is logged then) or a
// descendant's does; the first matching descendant met is logged and ends
// the walk.
bool hasBrowserControl(HWND window);

#endif
