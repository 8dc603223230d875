// The block and suspect events the library raises while the self-test
// hosts it, each stamped with the moment it arrived, for the checks to look
// through. The library calls the events on its own threads.
#ifndef ORVA_SELFTEST_EVENTRECORDER_H
#define ORVA_SELFTEST_EVENTRECORDER_H

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

struct LibraryEvent {
    bool block = false;        // a block event; else a suspect event, or an audit event
    bool audit = false;        // an audit event: a block that audit mode held back
    int reason = 0;            // audit events: the reason code
    unsigned long tick = 0;    // GetTickCount on arrival
    unsigned long pid = 0;     // the blocked process, or the suspect window's
    HWND window = nullptr;     // suspect events
    int code = -1;             // suspect events: 0 title rule, 1 browser, 2 corner
    std::string text;          // the block's image path, or the suspect's text
    unsigned long shownTick = 0; // suspect events: the window's shown stamp, 0 if none
};

class EventRecorder
{
public:
    // The functions to register, with this recorder as their context.
    static void WINAPI onBlock(void* context, unsigned long pid, const char* fileName, const char* imagePath);
    static void WINAPI onSuspect(void* context, HWND window, int code, const char* text);
    static void WINAPI onAudit(void* context, unsigned long pid, const char* fileName, const char* imagePath,
                               int reason, const char* folder, const char* entry);

    // Every event recorded so far for process pid, in order of arrival.
    std::vector<LibraryEvent> eventsOf(unsigned long pid) const;

private:
    void add(const LibraryEvent& event);

    mutable std::mutex m_mutex;
    std::vector<LibraryEvent> m_events;
};

// The stamp a fixture put on its window when it showed it; 0 when none.
unsigned long shownTickOf(HWND window);

#endif
