// The census's test of one top-level window, without its process: whether a
// window of a process that is being blocked still counts as shown.
#ifndef ORVA_ENGINE_CENSUSWINDOWTEST_H
#define ORVA_ENGINE_CENSUSWINDOWTEST_H

#include <windows.h>

// Visible, not minimised, enabled, of a pop-up's size and shape and of no
// excluded class, as the census takes a window; the process's image is not
// looked at (a blocked process is judged already).
bool censusWouldTakeWindow(HWND window);

#endif
