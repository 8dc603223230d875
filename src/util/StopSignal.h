// A request to stop that sleeping threads notice at once: a manual-reset
// event, so that a thread can wait on it together with its other handles.
#ifndef ORVA_UTIL_STOPSIGNAL_H
#define ORVA_UTIL_STOPSIGNAL_H

#include "util/WinHandle.h"

#include <windows.h>

#include <atomic>

class StopSignal
{
public:
    // Throws std::runtime_error when the system gives no event.
    StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    void request();
    void reset();
    // Read from memory, not from the event: a loop over thousands of windows
    // asks before each one, and under Wine each look at an event is a call
    // to the server.
    bool requested() const { return m_requested.load(); }
    // Sleeps up to ms; true when a stop was asked for, before or during it.
    bool waitFor(DWORD ms) const;
    // Signalled while a stop is asked for, for WaitForMultipleObjects.
    HANDLE handle() const { return m_event.get(); }

private:
    UniqueHandle m_event;
    std::atomic<bool> m_requested{false};
};

#endif
