/*
 * Keeps a stop request both as an atomic flag for quick checks and as a manual-reset event for
 * waits.
 */
#include "util/StopSignal.h"

#include <stdexcept>

StopSignal::StopSignal() : m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    if (!m_event)
        throw std::runtime_error("CreateEvent failed");
}

void StopSignal::request()
{
    // The flag goes first, so a thread woken by the event already finds requested() true.
    m_requested.store(true);
    SetEvent(m_event.get());
}

void StopSignal::reset()
{
    ResetEvent(m_event.get());
    m_requested.store(false);
}

bool StopSignal::waitFor(DWORD ms) const { return WaitForSingleObject(m_event.get(), ms) == WAIT_OBJECT_0; }
