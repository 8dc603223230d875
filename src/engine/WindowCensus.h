// The census of the desktop's top-level windows: the ones that could be an
// advertisement pop-up or the window of an unwanted program, grouped by the
// process that owns them.
#ifndef ORVA_ENGINE_WINDOWCENSUS_H
#define ORVA_ENGINE_WINDOWCENSUS_H

#include "engine/ProcessLookupCache.h"
#include "policy/ProcessRecord.h"
#include "policy/SystemPlaces.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

// Which windows the census takes. The pop-up tests look only at windows of
// a pop-up's size and shape and leave the shell's, tooltips' and shadows'
// windows out; a lockdown (white-list mode) ends every program that is not
// exempt and shows a window, so there every visible window a person can use
// on screen counts, whatever its class, style bits or shape.
enum class CensusFilter { PopUps, Lockdown };

// The filter for a blocking mode: Lockdown in white-list mode.
CensusFilter censusFilterFor(int blockingMode);

class StopSignal;

// How the census learns the image of a window's process.
typedef std::function<ProcessImage(std::uint32_t)> ProcessImageLookup;

// Opens the process and reads its path afresh (getProcessImagePath).
ProcessImage lookUpProcessImage(std::uint32_t pid);

// Runs before each window of a census is looked at: a long census of a
// crowded desktop lets more urgent work of its thread in between.
typedef std::function<void()> CensusInterlude;

struct CensusCandidate;
// Runs for each window the census takes, as it takes it, with its process:
// a caller may act on a new window before the census of the whole desktop
// is over.
typedef std::function<void(HWND, const CensusCandidate&)> CensusTaken;

// A fresh snapshot of every process with at least one qualifying window,
// each window's process looked up afresh. Once stop (if given) is asked
// for, the census ends before the next window: what it gives then is not
// the whole desktop, and the caller that asked for the stop drops it.
WindowSnapshot takeWindowSnapshot(const CensusInterlude& interlude = CensusInterlude(),
                                  CensusFilter filter = CensusFilter::PopUps, const StopSignal* stop = nullptr,
                                  const CensusTaken& taken = CensusTaken());
// The same snapshot, with each process looked up through processes, which
// keeps what it learnt for the next pass and forgets the processes that no
// window of this pass needed.
WindowSnapshot takeWindowSnapshot(ProcessLookupCache& processes, const CensusInterlude& interlude = CensusInterlude(),
                                  CensusFilter filter = CensusFilter::PopUps, const StopSignal* stop = nullptr,
                                  const CensusTaken& taken = CensusTaken());
// Why the census leaves a window out, in the order the tests run.
enum class CensusSkip {
    None,              // the window qualifies
    NullHandle,
    Hidden,
    Minimised,
    Disabled,
    EmptyRectangle,    // width or height zero
    TooSmall,          // under 40000 square pixels
    TooWide,           // width / height above 10
    TooTall,           // height / width above 3
    ExcludedClass,     // shell, tooltip or shadow window
    HostProcess,       // a window of the process the census runs in
    ExcludedImage,     // the shell, the task manager or the system browser
    OwnerRecorded      // an owned pop-up whose owner is already in the record
};
const char* censusSkipName(CensusSkip skip);

// The size and shape limits on a window rectangle's width and height.
CensusSkip judgeWindowShape(int width, int height);

// The smallest part of a window on screen that a person can use: an icon's
// size.
const int kUsableWindowSide = 16;

// The lockdown's test of a shown window: its rectangle against the
// screen's (the virtual screen, all monitors) and the size the system gives
// a minimised window (SM_CXMINIMIZED, SM_CYMINIMIZED). Minimised when none
// of it is on screen (minimised windows are placed off screen), or when it
// has the WS_MINIMIZE bit and no more than a minimised window's size (where
// the system shows minimised windows as caption bars); TooSmall when less
// than kUsableWindowSide by kUsableWindowSide of it is on screen; else None.
// The WS_MINIMIZE bit alone, which a program may set on a window it shows at
// full size, decides nothing.
CensusSkip judgeLockdownWindow(bool minimiseBit, const RECT& window, const RECT& screen, const SIZE& minimised);

// Built-in exclusions; letter case counts.
bool isExcludedWindowClass(const std::string& className);
bool isExcludedImageName(const std::string& fileName);
// Any program may take the shell's, the task manager's or the browser's
// name: the name leaves its windows out only for a program in a place
// ordinary users cannot write.
bool isExcludedImage(const std::string& fileName, const std::string& imagePath, const SystemPlaces& places);

// A window that passed every test before the grouping, with its process.
struct CensusCandidate {
    DWORD pid = 0;
    std::string name;
    std::string path;
};

// Every test of one window except the grouping, in the census's order: the
// cheap ones first, the process lookup last. Fills candidate when None.
CensusSkip screenTopLevelWindow(HWND window, CensusCandidate& candidate,
                                const ProcessImageLookup& lookup = &lookUpProcessImage,
                                CensusFilter filter = CensusFilter::PopUps);

// The qualifying windows the new-window hook reported, by process, with the
// process's image as the screen of the first of them found it.
struct ReportedProcess {
    CensusCandidate candidate;
    std::vector<HWND> windows;
};
typedef std::map<std::uint32_t, ReportedProcess> ReportedWindows;

// The records of the reported processes with their reported windows added,
// as the census adds a window: each to the kept record of its process (of
// the same image; a record of another image is of an earlier process that
// had the id), or to a new record. Only the reported windows are read, not
// the process's other windows nor the rest of the desktop.
WindowSnapshot recordsWithReportedWindows(const WindowSnapshot& kept, const ReportedWindows& reported);

// Adds a qualifying window to the record of its process. parent is
// GetParent of the window (the owner of a pop-up) and top its topmost child.
// An owned pop-up whose owner the record already holds is left out; a
// recorded handle that turns out to be the window's own child is replaced.
CensusSkip addWindowToRecord(ProcessRecord& record, HWND window, HWND parent, HWND top);

#endif
