// The process-creation watcher: reports every newly started process that is
// not on its ignore list to a handler, on a thread of its own. It listens for
// WMI's process-creation events; where they cannot be had it compares
// snapshots of the process list instead.
#ifndef ORVA_POLICY_PROCESSMONITOR_H
#define ORVA_POLICY_PROCESSMONITOR_H

#include "policy/ProcessEvent.h"
#include "policy/SystemPlaces.h"

#include <functional>
#include <string>

class LibraryThreads;
class StopSignal;
struct WmiSetupCalls;

// Why a started process was or was not handed to the handler.
enum class ReportOutcome {
    Reported,
    NameEmpty,     // no name to judge it by: never reported
    NameIgnored,   // one of the ignore list's names, in a place users cannot write
    NoHandler,
    HandlerFailed  // the handler threw; the watcher goes on
};

class ProcessMonitor
{
public:
    typedef void (*Callback)(ProcessEvent event, void* context);

    explicit ProcessMonitor(const std::string& ignoreList);

    void setCallback(Callback callback, void* context);
    // How the image path of a started process is found when its event does
    // not name it; without a lookup such a process goes by its command line.
    void setImagePathLookup(ImagePathLookup lookup) { m_imagePathLookup = lookup; }
    ImagePathLookup imagePathLookup() const { return m_imagePathLookup; }
    // The system calls of the subscription; the system's own unless set.
    // calls must outlive the watcher thread.
    void setSetupCalls(const WmiSetupCalls& calls) { m_setupCalls = &calls; }
    // Runs the watcher on a thread of threads and returns once its set-up
    // is done, after ten seconds at the latest, or once a stop is asked
    // for. The watcher ends when threads' stop is asked for, and must
    // outlive its thread. False when the thread could not be started.
    bool startWatching(LibraryThreads& threads);
    // The watcher's body on the calling thread; it does not return once
    // watching has begun.
    void run();

    // Hands a copy of event to the handler unless the event's folded name
    // is empty or ignored; the caller's thread waits for the handler.
    ReportOutcome report(const ProcessEvent& event) const;

    const std::string& ignoreList() const { return m_ignoreList; }

private:
    // run(), telling setUpDone (if given) when the set-up has finished, and
    // returning once stop (if given) is asked for.
    void watch(const std::function<void()>& setUpDone, const StopSignal* stop);

    Callback m_callback = nullptr;
    void* m_context = nullptr;
    std::string m_ignoreList;
    ImagePathLookup m_imagePathLookup = nullptr;
    const WmiSetupCalls* m_setupCalls = nullptr; // the system's when null
};

// Whether a started process whose ASCII-folded name is foldedName, running
// from imagePath, goes to the handler. The ignore list is a text of
// comma-separated names, and only a name equal to one of them is ignored: a
// program called "st.exe" or "exe,cmd.exe" is not one of the system's
// programs, whatever the list's text holds. Nor is a program of a listed
// name that runs from a place ordinary users may write (or from a path
// unknown): any program may take the name "cmd.exe".
ReportOutcome reportDecision(const std::string& foldedName, const std::string& imagePath,
                             const std::string& ignoreList, bool handlerSet, const SystemPlaces& places);

// The first non-empty run of characters between two successive double
// quotes, scanning the pairs from the left; empty when there is none.
std::string firstQuotedText(const std::string& text);

#endif
