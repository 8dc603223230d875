// The census's test of one top-level window, without its process: whether a
// window of a process that is being blocked still counts as shown.
#ifndef ORVA_ENGINE_CENSUSWINDOWCHECK_H
#define ORVA_ENGINE_CENSUSWINDOWCHECK_H

#include <windows.h>

// A window the census takes in the blocking mode of the moment (visible,
// not minimised, enabled, of a pop-up's size and shape and of no excluded
// class; in white-list mode every visible window of a usable size on
// screen); the process's image is not looked at (a blocked process is
// judged already).
bool censusWouldTakeWindow(HWND window);

#endif
