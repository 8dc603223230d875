/*
 * Turns the library's three kinds of callback into one list of LibraryEvent, kept in order of
 * arrival. Each static callback fills its event on the calling thread, and add appends it under
 * m_mutex. The context must point to a recorder that lives as long as callbacks can come.
 */
#include "EventRecorder.h"

#include "SelftestNames.h"

void WINAPI EventRecorder::onBlock(void* context, unsigned long pid, const char* /*fileName*/, const char* imagePath)
{
    LibraryEvent event;
    event.block = true;
    event.tick = GetTickCount();
    event.pid = pid;
    // A std::string must not be built from a null pointer, so a null path becomes empty text.
    event.text = imagePath ? imagePath : "";
    static_cast<EventRecorder*>(context)->add(event);
}

void WINAPI EventRecorder::onSuspect(void* context, HWND window, int code, const char* text)
{
    LibraryEvent event;
    event.tick = GetTickCount();
    DWORD pid = 0;
    // If the window is already gone, pid stays 0 and eventsOf will not find the event under its
    // process.
    GetWindowThreadProcessId(window, &pid);
    event.pid = pid;
    event.window = window;
    event.code = code;
    event.text = text ? text : "";
    // Read now: the window may be gone by the time a check looks.
    event.shownTick = shownTickOf(window);
    static_cast<EventRecorder*>(context)->add(event);
}

void WINAPI EventRecorder::onAudit(void* context, unsigned long pid, const char* /*fileName*/,
                                   const char* imagePath, int reason, const char* /*folder*/, const char* /*entry*/)
{
    LibraryEvent event;
    event.audit = true;
    event.tick = GetTickCount();
    event.pid = pid;
    event.reason = reason;
    event.text = imagePath ? imagePath : "";
    static_cast<EventRecorder*>(context)->add(event);
}

void EventRecorder::add(const LibraryEvent& event)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(event);
}

std::vector<LibraryEvent> EventRecorder::eventsOf(unsigned long pid) const
{
    // The caller gets copies, so it can read them without the lock while new events arrive.
    std::vector<LibraryEvent> found;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const LibraryEvent& event : m_events) {
        if (event.pid == pid)
            found.push_back(event);
    }
    return found;
}

unsigned long shownTickOf(HWND window)
{
    // The property's handle value is itself the tick count, not a pointer to one; a missing
    // property gives null and so 0.
    return static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(GetPropA(window, kShownTickProperty)));
}
