// Word of new top-level windows of other processes as they appear, from the
// system's window events (an out-of-context WinEvent hook on a thread of its
// own with a message loop), so that the monitoring loop can look at once
// instead of at its next regular pass.
#ifndef ORVA_ENGINE_NEWWINDOWHOOK_H
#define ORVA_ENGINE_NEWWINDOWHOOK_H

#include <windows.h>

#include <functional>
#include <thread>

// Whether a window event says that a window appeared: creation or showing of
// the window itself, not of a part of it. Only those of top-level windows
// (whose parent is the desktop) count; that is asked only after this.
bool isWindowAppearing(DWORD event, LONG objectId, LONG childId);

class NewWindowHook
{
public:
    typedef std::function<HWINEVENTHOOK(WINEVENTPROC)> SetHook;

    typedef std::function<void(HWND)> OnNewWindow;

    // onNewWindow runs on the hook's thread with the window, once per
    // top-level window of another process that is created or shown; it
    // must be quick.
    explicit NewWindowHook(const OnNewWindow& onNewWindow);
    // setHook stands in for the system's SetWinEventHook call (for tests).
    NewWindowHook(const OnNewWindow& onNewWindow, const SetHook& setHook);
    ~NewWindowHook();
    NewWindowHook(const NewWindowHook&) = delete;
    NewWindowHook& operator=(const NewWindowHook&) = delete;

    // Starts the thread and sets the hook; false, with no thread left
    // running, when the hook cannot be set.
    bool start();
    // Ends the thread's message loop, removes the hook and joins the thread.
    // Does nothing when the hook is not running.
    void stop();
    bool running() const { return m_thread.joinable(); }

private:
    static void CALLBACK onEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG objectId, LONG childId,
                                 DWORD thread, DWORD time);
    void run(std::function<void(bool)> setUpDone);

    OnNewWindow m_onNewWindow;
    SetHook m_setHook;
    std::thread m_thread;
    DWORD m_threadId = 0;
};

#endif
