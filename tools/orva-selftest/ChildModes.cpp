/*
 * Runs this executable as a test program: the first argument picks a mode, whose return value is
 * the exit status. The window modes share one window procedure and a message loop that a lifetime
 * timer ends. The hold and log-writer modes open their events and semaphore by name, so the
 * starter must have created these first. Outside host mode, 3 means the set-up failed, 4 that the
 * library did not load or initialise, 5 that no go came.
 */
#include "ChildModes.h"

#include "Environment.h"
#include "HostMode.h"
#include "LibraryApi.h"
#include "SelftestNames.h"
#include "util/WinHandle.h"

#include <windows.h>

#include <cstdlib>

namespace {

const char kWindowClass[] = "OrvaSelfTestWindow";
// The class the library takes for an embedded web browser.
const char kBrowserClass[] = "Internet Explorer_Server";
const UINT_PTR kLifetimeTimer = 1;

LRESULT CALLBACK fixtureWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // The timer ends the program without outside help: DestroyWindow sends WM_DESTROY, which posts
    // the quit message, and the loop in runWindowMode then returns 0.
    case WM_TIMER:
        if (wParam == kLifetimeTimer)
            DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        // A window's properties must be removed before the window is gone. The browser child
        // shares this procedure but has no such property, and the call then does nothing.
        RemovePropA(window, kShownTickProperty);
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

void registerClass(const char* name)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = fixtureWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

// A pop-up window with exactly this rectangle (no frame for a window
// manager to add), shown and stamped with the moment it was shown.
HWND showWindow(const char* title, int x, int y, int w, int h)
{
    HWND window = CreateWindowExA(0, kWindowClass, title, WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!window)
        return nullptr;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    // The tick itself is stored as the handle value, not a pointer to it, so it means the same
    // when another process reads it.
    SetPropA(window, kShownTickProperty, reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(GetTickCount())));
    SetTimer(window, kLifetimeTimer, kChildLifetimeMs, nullptr);
    return window;
}

int runWindowMode(const std::string& mode)
{
    registerClass(kWindowClass);
    RECT work = {0, 0, 1024, 768};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    HWND window = nullptr;
    if (mode == kModeCorner) {
        // Flush with the work area's lower right corner: if that lies at 1920, 1040, the window
        // starts at 1600, 820.
        window = showWindow("orva-selftest corner", work.right - 320, work.bottom - 220, 320, 220);
    } else if (mode == kModeCornerOther) {
        const std::vector<MonitorFacts> monitors = readMonitors();
        const MonitorFacts* other = firstOtherMonitor(monitors);
        if (!other)
            return 3;
        window = showWindow("orva-selftest corner", other->workRight - 320, other->workBottom - 220, 320, 220);
    } else if (mode == kModeBrowser) {
        registerClass(kBrowserClass);
        window = showWindow("orva-selftest browser", work.left + 200, work.top + 150, 480, 360);
        if (window)
            CreateWindowExA(0, kBrowserClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 460, 320, window, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
    } else if (mode == kModeTitle) {
        window = showWindow(kTitleWindowText, work.left + 250, work.top + 200, 420, 320);
    } else {
        window = showWindow("orva-selftest window", work.left + 150, work.top + 120, 440, 320);
    }
    if (!window)
        return 3;
    MSG message;
    // GetMessageA returns 0 for the quit message and -1 on an error; the test for above 0 ends the
    // loop on both.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}

int runIdleMode()
{
    Sleep(kChildLifetimeMs);
    return 0;
}

// Holds path open as a virus scanner does: others may read and write it,
// nobody may delete or replace it.
int runHoldMode(const std::string& path, const std::string& readyEvent)
{
    UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return 3;
    UniqueHandle ready(OpenEventA(EVENT_MODIFY_STATE, FALSE, readyEvent.c_str()));
    if (!ready)
        return 3;
    // Signalled after the open, so whoever waits on the event finds the file already held. The
    // file handle stays open until the function returns.
    SetEvent(ready.get());
    Sleep(kChildLifetimeMs);
    return 0;
}

// Initialises the library beside it, says so, waits for the go and then
// saves count times into a folder that has no data folder, so that each
// save logs one error line.
int runLogWriterMode(int count, const std::string& readySemaphore, const std::string& goEvent)
{
    UniqueHandle ready(OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, readySemaphore.c_str()));
    UniqueHandle go(OpenEventA(SYNCHRONIZE, FALSE, goEvent.c_str()));
    if (!ready || !go)
        return 3;
    LoadedLibrary library;
    std::string error;
    if (!library.load(libraryBesideSelf(), error) || library.api().init() != 0)
        return 4;
    // Adds one to the count once the library is up, so a starter of several writers can wait for
    // each of them before it gives the go.
    ReleaseSemaphore(ready.get(), 1, nullptr);
    if (WaitForSingleObject(go.get(), 30000) != WAIT_OBJECT_0)
        return 5;
    for (int i = 0; i < count; ++i)
        library.api().saveAdData();
    return 0;
}

} // namespace

int runChildMode(const std::vector<std::string>& args)
{
    if (args.empty())
        return 64;
    const std::string& mode = args[0];
    if (mode == kModeHost)
        return args.size() == 2 ? runHostMode(args[1]) : 64;
    // runWindowMode shows a plain window for a name it does not know, so the names are checked
    // here and an unknown mode ends with 64.
    if (mode == kModeCorner || mode == kModeCornerOther || mode == kModeBrowser || mode == kModeTitle ||
        mode == kModeWindow)
        return runWindowMode(mode);
    if (mode == kModeIdle)
        return runIdleMode();
    if (mode == kModeHold)
        return args.size() == 3 ? runHoldMode(args[1], args[2]) : 64;
    // The size includes the mode itself: four are the mode, the number of saves, the semaphore and
    // the event.
    if (mode == kModeLogWriter)
        return args.size() == 4 ? runLogWriterMode(std::atoi(args[1].c_str()), args[2], args[3]) : 64;
    return 64;
}
