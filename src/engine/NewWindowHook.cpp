#include "engine/NewWindowHook.h"

#include "util/WinHandle.h"

#include <future>
#include <memory>

namespace {

// The hook of the thread the callback runs on: out-of-context events are
// delivered to the thread that set the hook, and carry no context of their
// own.
thread_local const NewWindowHook::OnNewWindow* t_onNewWindow = nullptr;

HWINEVENTHOOK setSystemHook(WINEVENTPROC callback)
{
    // Other processes only: the host's own windows are never judged.
    return SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_SHOW, nullptr, callback, 0, 0,
                           WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
}

} // namespace

bool isWindowAppearing(DWORD event, LONG objectId, LONG childId)
{
    if (event != EVENT_OBJECT_CREATE && event != EVENT_OBJECT_SHOW)
        return false;
    return objectId == OBJID_WINDOW && childId == CHILDID_SELF;
}

NewWindowHook::NewWindowHook(const OnNewWindow& onNewWindow)
    : NewWindowHook(onNewWindow, &setSystemHook)
{
}

NewWindowHook::NewWindowHook(const OnNewWindow& onNewWindow, const SetHook& setHook)
    : m_onNewWindow(onNewWindow), m_setHook(setHook)
{
}

NewWindowHook::~NewWindowHook() { stop(); }

bool NewWindowHook::start()
{
    if (m_thread.joinable())
        return true;
    std::promise<bool> setUp;
    std::future<bool> hooked = setUp.get_future();
    m_thread = std::thread(&NewWindowHook::run, this, [&setUp](bool ok) { setUp.set_value(ok); });
    if (hooked.get())
        return true;
    m_thread.join();
    m_threadId = 0;
    return false;
}

void NewWindowHook::stop()
{
    if (!m_thread.joinable())
        return;
    // The thread made its message queue before it reported its set-up, so
    // the message cannot be lost.
    PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
    m_thread.join();
    m_threadId = 0;
}

void NewWindowHook::run(std::function<void(bool)> setUpDone)
{
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE); // makes the thread's queue
    m_threadId = GetCurrentThreadId(); // read by stop() only after the set-up was reported
    {
        const UniqueWinEventHook hook(m_setHook(&NewWindowHook::onEvent));
        if (!hook) {
            setUpDone(false);
            return;
        }
        t_onNewWindow = &m_onNewWindow;
        setUpDone(true);
        // Events come in through the message loop.
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    } // the hook is removed before its handler goes
    t_onNewWindow = nullptr;
}

void CALLBACK NewWindowHook::onEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG objectId, LONG childId, DWORD,
                                     DWORD)
{
    if (!t_onNewWindow || !window || !isWindowAppearing(event, objectId, childId))
        return;
    // Child windows come and go all the time; only a new top-level window
    // can change the census.
    if (GetAncestor(window, GA_PARENT) != GetDesktopWindow())
        return;
    try {
        (*t_onNewWindow)(window);
    } catch (...) {
        // Nothing may unwind into the system's event dispatch; a missed
        // wake only means the regular pass finds the window.
    }
}
