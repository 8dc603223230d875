#include "engine/WindowCensus.h"

#include "engine/ProcessUtil.h"
#include "policy/ProcessRules.h"
#include "policy/SystemPlaces.h"
#include "util/StopSignal.h"
#include "util/WinHandle.h"
#include "util/WindowClass.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace {

const int kClassNameBufferSize = 512;
const std::int64_t kMinimumArea = 40000;
const int kMaximumWidthToHeight = 10;
const int kMaximumHeightToWidth = 3;

const char* const kExcludedClasses[] = {
    "Windows.UI.Core.CoreWindow", "Windows.UI.Core.AppWindow", "ApplicationFrameWindow",
    "tooltips_class32", "tooltips_class64", "SysShadow"};
const char* const kExcludedImages[] = {"explorer.exe", "Taskmgr.exe", "msedge.exe"};

template <size_t N>
bool inList(const char* const (&list)[N], const std::string& text)
{
    for (const char* entry : list)
        if (text == entry)
            return true;
    return false;
}

bool contains(const std::vector<HWND>& windows, HWND window)
{
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

} // namespace

const char* censusSkipName(CensusSkip skip)
{
    switch (skip) {
    case CensusSkip::None: return "qualifies";
    case CensusSkip::NullHandle: return "null handle";
    case CensusSkip::Hidden: return "hidden";
    case CensusSkip::Minimised: return "minimised";
    case CensusSkip::Disabled: return "disabled";
    case CensusSkip::EmptyRectangle: return "empty rectangle";
    case CensusSkip::TooSmall: return "too small";
    case CensusSkip::TooWide: return "too wide";
    case CensusSkip::TooTall: return "too tall";
    case CensusSkip::ExcludedClass: return "excluded class";
    case CensusSkip::HostProcess: return "host process";
    case CensusSkip::ExcludedImage: return "excluded image";
    case CensusSkip::OwnerRecorded: return "owner recorded";
    }
    return "?";
}

CensusSkip judgeWindowShape(int width, int height)
{
    if (width == 0 || height == 0)
        return CensusSkip::EmptyRectangle;
    // The product in 64 bits: a huge rectangle must not wrap into a small one.
    if (static_cast<std::int64_t>(width) * height < kMinimumArea)
        return CensusSkip::TooSmall;
    if (width / height > kMaximumWidthToHeight)
        return CensusSkip::TooWide;
    if (height / width > kMaximumHeightToWidth)
        return CensusSkip::TooTall;
    return CensusSkip::None;
}

bool isExcludedWindowClass(const std::string& className)
{
    return inList(kExcludedClasses, className);
}

bool isExcludedImageName(const std::string& fileName)
{
    return inList(kExcludedImages, fileName);
}

bool isExcludedImage(const std::string& fileName, const std::string& imagePath, const SystemPlaces& places)
{
    return isExcludedImageName(fileName) && isProtectedPlace(imagePath, places);
}

CensusFilter censusFilterFor(int blockingMode)
{
    return blockingMode == kWhiteListMode ? CensusFilter::Lockdown : CensusFilter::PopUps;
}

CensusSkip judgeLockdownWindow(bool minimiseBit, const RECT& window, const RECT& screen, const SIZE& minimised)
{
    // In 64 bits: a window may lie anywhere, even near the ends of int.
    const std::int64_t width = std::min<std::int64_t>(window.right, screen.right) -
                               std::max<std::int64_t>(window.left, screen.left);
    const std::int64_t height = std::min<std::int64_t>(window.bottom, screen.bottom) -
                                std::max<std::int64_t>(window.top, screen.top);
    if (width <= 0 || height <= 0)
        return CensusSkip::Minimised;
    const std::int64_t fullWidth = static_cast<std::int64_t>(window.right) - window.left;
    const std::int64_t fullHeight = static_cast<std::int64_t>(window.bottom) - window.top;
    if (minimiseBit && fullWidth <= minimised.cx && fullHeight <= minimised.cy)
        return CensusSkip::Minimised;
    if (width < kUsableWindowSide || height < kUsableWindowSide)
        return CensusSkip::TooSmall;
    return CensusSkip::None;
}

namespace {

RECT virtualScreen()
{
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const RECT screen = {left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                         top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    return screen;
}

// The pop-up tests' filter on a shown window: not minimised, enabled, of a
// pop-up's size and shape and of no shell, tooltip or shadow class.
CensusSkip screenForPopUps(HWND window, DWORD style)
{
    if (style & WS_MINIMIZE)
        return CensusSkip::Minimised;
    if (style & WS_DISABLED)
        return CensusSkip::Disabled;
    RECT rect = {0, 0, 0, 0};
    GetWindowRect(window, &rect); // a window gone meanwhile leaves the empty rectangle
    const CensusSkip shape = judgeWindowShape(rect.right - rect.left, rect.bottom - rect.top);
    if (shape != CensusSkip::None)
        return shape;
    // Read only for windows that passed the cheaper tests: most of the
    // desktop's windows are hidden or small.
    if (isExcludedWindowClass(windowClassName(window, kClassNameBufferSize)))
        return CensusSkip::ExcludedClass;
    return CensusSkip::None;
}

CensusSkip screenForLockdown(HWND window, DWORD style)
{
    RECT rect = {0, 0, 0, 0};
    GetWindowRect(window, &rect);
    const SIZE minimised = {GetSystemMetrics(SM_CXMINIMIZED), GetSystemMetrics(SM_CYMINIMIZED)};
    return judgeLockdownWindow((style & WS_MINIMIZE) != 0, rect, virtualScreen(), minimised);
}

} // namespace

ProcessImage lookUpProcessImage(std::uint32_t pid)
{
    ProcessImage image;
    image.m_path = getProcessImagePath(pid);
    image.m_name = fileNameFromPath(image.m_path);
    return image;
}

CensusSkip screenTopLevelWindow(HWND window, CensusCandidate& candidate, const ProcessImageLookup& lookup,
                                CensusFilter filter)
{
    if (!window)
        return CensusSkip::NullHandle;
    // One read of the style answers three tests: for a top-level window,
    // whose parent is the desktop, IsWindowVisible and IsIconic look at no
    // more than its WS_VISIBLE and WS_MINIMIZE bits, and every read of a
    // window of another process is a round trip to the window system. A
    // window gone meanwhile reads as style 0: hidden.
    const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    if (!(style & WS_VISIBLE))
        return CensusSkip::Hidden;
    const CensusSkip shown =
        filter == CensusFilter::Lockdown ? screenForLockdown(window, style) : screenForPopUps(window, style);
    if (shown != CensusSkip::None)
        return shown;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == GetCurrentProcessId())
        return CensusSkip::HostProcess;
    // The only test that may open the process, so it comes last.
    ProcessImage image = lookup(pid);
    if (isExcludedImage(image.m_name, image.m_path, systemPlaces()))
        return CensusSkip::ExcludedImage;
    candidate.pid = pid;
    candidate.name.swap(image.m_name);
    candidate.path.swap(image.m_path);
    return CensusSkip::None;
}

CensusSkip addWindowToRecord(ProcessRecord& record, HWND window, HWND parent, HWND top)
{
    if (parent && contains(record.m_windows, parent))
        return CensusSkip::OwnerRecorded;
    if (top) {
        auto it = std::find(record.m_windows.begin(), record.m_windows.end(), top);
        if (it != record.m_windows.end())
            record.m_windows.erase(it);
    }
    record.m_windows.push_back(window);
    return CensusSkip::None;
}

namespace {

// What the enumeration works on: the snapshot being built, the lookup, what
// runs before each window, the stop that ends the walk (none when null) and
// what runs for each window taken.
struct CensusWalk {
    WindowSnapshot* snapshot;
    const ProcessImageLookup* lookup;
    const CensusInterlude* interlude;
    CensusFilter filter;
    const StopSignal* stop;
    const CensusTaken* taken;
};

void tellTaken(const CensusWalk& walk, HWND window, const CensusCandidate& candidate)
{
    if (!*walk.taken)
        return;
    try {
        (*walk.taken)(window, candidate);
    } catch (...) {
        // As the interlude: what fails there reports itself.
    }
}

// What fails in between costs the census no window.
void runInterlude(const CensusInterlude& interlude)
{
    if (!interlude)
        return;
    try {
        interlude();
    } catch (...) {
        // The interlude reports its own failures.
    }
}

// TRUE, so that every top-level window is looked at, until a stop: a census
// of a crowded desktop takes seconds, which a host's stop must not wait for.
BOOL CALLBACK enumWindowProc(HWND window, LPARAM walkAddress)
{
    try {
        const CensusWalk& walk = *reinterpret_cast<const CensusWalk*>(walkAddress);
        if (walk.stop && walk.stop->requested())
            return FALSE;
        runInterlude(*walk.interlude);
        WindowSnapshot& snapshot = *walk.snapshot;
        CensusCandidate candidate;
        if (screenTopLevelWindow(window, candidate, *walk.lookup, walk.filter) != CensusSkip::None)
            return TRUE;
        auto known = snapshot.find(candidate.pid);
        if (known != snapshot.end()) {
            if (addWindowToRecord(known->second, window, GetParent(window), GetTopWindow(window)) == CensusSkip::None)
                tellTaken(walk, window, candidate);
            return TRUE;
        }
        // The first qualifying window of a process names it.
        ProcessRecord& record = snapshot[candidate.pid];
        record.m_windows.push_back(window);
        record.m_pid = candidate.pid;
        record.m_name = candidate.name;
        record.m_path = candidate.path;
        tellTaken(walk, window, candidate);
    } catch (...) {
        // Nothing may unwind through the system's enumeration; a window that
        // could not be recorded is simply missing from this census.
    }
    return TRUE;
}

WindowSnapshot walkWindows(const ProcessImageLookup& lookup, const CensusInterlude& interlude, CensusFilter filter,
                           const StopSignal* stop, const CensusTaken& taken)
{
    WindowSnapshot snapshot;
    const CensusWalk walk = {&snapshot, &lookup, &interlude, filter, stop, &taken};
    EnumWindows(&enumWindowProc, reinterpret_cast<LPARAM>(&walk));
    return snapshot;
}

} // namespace

WindowSnapshot takeWindowSnapshot(const CensusInterlude& interlude, CensusFilter filter, const StopSignal* stop,
                                  const CensusTaken& taken)
{
    return walkWindows(&lookUpProcessImage, interlude, filter, stop, taken);
}

WindowSnapshot takeWindowSnapshot(ProcessLookupCache& processes, const CensusInterlude& interlude,
                                  CensusFilter filter, const StopSignal* stop, const CensusTaken& taken)
{
    processes.beginPass();
    WindowSnapshot snapshot = walkWindows([&processes](std::uint32_t pid) { return processes.lookup(pid); },
                                          interlude, filter, stop, taken);
    processes.endPass();
    return snapshot;
}

WindowSnapshot recordsWithReportedWindows(const WindowSnapshot& kept, const ReportedWindows& reported)
{
    WindowSnapshot records;
    for (const auto& entry : reported) {
        const CensusCandidate& image = entry.second.candidate;
        ProcessRecord record;
        auto known = kept.find(entry.first);
        if (known != kept.end() && known->second.m_path == image.path) {
            record = known->second;
        } else {
            record.m_pid = entry.first;
            record.m_name = image.name;
            record.m_path = image.path;
        }
        for (HWND window : entry.second.windows) {
            if (!contains(record.m_windows, window))
                addWindowToRecord(record, window, GetParent(window), GetTopWindow(window));
        }
        if (!record.m_windows.empty())
            records[entry.first] = std::move(record);
    }
    return records;
}
