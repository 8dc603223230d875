// The suspect-popup test for one new top-level window: an embedded browser
// control, a title that contains a suspected-window rule, or a small window
// in a corner of the work area of its monitor, tried in that order.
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

// The window text, at most 127 bytes, read without waiting on the window's
// thread (see titleReadWay): another process's hung window still gives its
// title at once, and a hung window of this process reads as the empty title
// after kTitleReadTimeoutMs.
std::string readWindowTitle(HWND window);
const unsigned kTitleReadTimeoutMs = 1000;

// How a window's title is read.
enum class TitleReadWay {
    // The system keeps the text of another process's window: reading it
    // sends no message, so the window's thread need not answer.
    SystemCopy,
    // A window of this process is asked with a bounded WM_GETTEXT, since
    // the plain read would send it the message without a bound.
    BoundedRequest
};
TitleReadWay titleReadWay(DWORD windowProcess, DWORD ownProcess);

// Where a window sits, for the corner test.
enum class CornerVerdict {
    TooLarge,     // more than a quarter of its monitor's work area
    NotInCorner,
    TopRight,
    BottomLeft,
    BottomRight
};

// The corner margin in pixels for a screen DPI: 35 at 96 dpi, scaled.
int cornerMarginForDpi(int dpi);
bool exceedsQuarterOfWorkArea(const RECT& window, const RECT& workArea);
// The whole geometric decision, on screen coordinates (of the virtual
// screen, so negative left of the primary monitor). workArea is the work
// area of the monitor the window mostly lies on; every distance is taken
// from its edges.
CornerVerdict judgeCornerPopup(const RECT& window, const RECT& workArea, int dpi);
// The label the host receives for a corner, in code page 936; null otherwise.
const char* cornerLabel(CornerVerdict verdict);

#endif
