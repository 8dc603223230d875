// The suspect-popup test for one new top-level window: an embedded browser
// control, a title that contains a suspected-window rule, or a small window
// in a corner of the work area, tried in that order.
#ifndef ORVA_DETECTION_POPUPCHECK_H
#define ORVA_DETECTION_POPUPCHECK_H

#include "detection/PopupResult.h"
#include "detection/WindowTextRules.h"

#include <windows.h>

#include <string>
#include <vector>

// Fills result (m_matched false on entry; code and text only on a match) and
// returns m_matched. Each match is logged at level 2.
bool checkSuspectWindow(const HWND& window, SuspectResult& result);

// The window text, at most 127 bytes. Asked for with a bounded request so
// that a window whose thread does not answer cannot stall the caller: such a
// window reads as the empty title.
std::string readWindowTitle(HWND window);
const unsigned kTitleReadTimeoutMs = 1000;

// Where a window sits, for the corner test.
enum class CornerVerdict {
    TooLarge,     // more than a quarter of the work area
    NotInCorner,
    TopRight,
    BottomLeft,
    BottomRight
};

// The corner margin in pixels for a screen DPI: 35 at 96 dpi, scaled.
int cornerMarginForDpi(int dpi);
bool exceedsQuarterOfWorkArea(const RECT& window, const RECT& workArea);
// The whole geometric decision, on screen coordinates.
CornerVerdict judgeCornerPopup(const RECT& window, const RECT& workArea, int dpi);
// The label the host receives for a corner, in code page 936; null otherwise.
const char* cornerLabel(CornerVerdict verdict);

#endif
