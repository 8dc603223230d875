// WMI's process-creation events: the subscription on ROOT\CIMV2 and the
// loop that turns each event into a report of the watcher.
#ifndef ORVA_POLICY_WMIPROCESSEVENTS_H
#define ORVA_POLICY_WMIPROCESSEVENTS_H

#include "policy/ProcessEvent.h"

#include <windows.h>
#include <wbemidl.h>
#include <wrl/client.h>

#include <functional>
#include <ostream>

class ProcessMonitor;

// The system calls of the subscription, one per step, so that every failure
// path can be shown without a broken WMI service.
struct WmiSetupCalls {
    HRESULT (*initialiseCom)();
    HRESULT (*createLocator)(Microsoft::WRL::ComPtr<IWbemLocator>& locator);
    HRESULT (*connectServer)(IWbemLocator* locator, Microsoft::WRL::ComPtr<IWbemServices>& services);
    HRESULT (*setProxyBlanket)(IWbemServices* services);
    HRESULT (*execNotificationQuery)(IWbemServices* services, Microsoft::WRL::ComPtr<IEnumWbemClassObject>& events);
    void (*uninitialiseCom)();
};

// CoInitializeEx (multithreaded), the WbemLocator, "ROOT\CIMV2", the proxy
// blanket and the creation-event query, as the watcher makes them.
const WmiSetupCalls& systemWmiSetupCalls();

// The step at which the subscription stopped; None when it stands.
enum class WmiSetupStep {
    None,
    InitialiseCom,
    CreateLocator,
    ConnectServer,
    SetProxyBlanket,
    ExecNotificationQuery
};

struct WmiSetupResult {
    WmiSetupStep failedStep = WmiSetupStep::None;
    HRESULT result = S_OK;
};

// What stays alive while the events are read; COM stays initialised too.
struct WmiSubscription {
    Microsoft::WRL::ComPtr<IWbemLocator> locator;
    Microsoft::WRL::ComPtr<IWbemServices> services;
    Microsoft::WRL::ComPtr<IEnumWbemClassObject> events;
};

// Runs the steps in order on the calling thread. A failed step writes its
// message to out (code page 936, HRESULT in signed decimal), releases what
// was made and uninitialises COM if it had been initialised. When the
// subscription stands, COM stays initialised: the caller takes that over
// (a ComInitialisation of calls.uninitialiseCom, made before subscription so
// that it ends after it).
WmiSetupResult subscribeToProcessCreation(std::ostream& out, const WmiSetupCalls& calls,
                                          WmiSubscription& subscription);

// The message a failed step leaves on standard output, line end included;
// empty for a step that fails silently.
std::string setupFailureText(WmiSetupStep step, HRESULT result);

// Why an event did or did not yield a process.
enum class EventReadOutcome {
    Read,
    TargetUnreadable,    // "TargetInstance" could not be read
    TargetNotAnObject,   // not VT_UNKNOWN, or not a class object
    TargetNull,
    ProcessIdUnreadable, // unreadable, or not a number
    NameUnreadable
};

// Reads "TargetInstance" of a creation event, releases the event, and reads
// "ProcessID" and "Name" of that instance, converting texts from UTF-16 to
// codePage; a name that is not a text reads as empty. The path is the
// program's own: the instance's "ExecutablePath", else what lookup (if any)
// finds by the process id, else, for a process gone meanwhile, the first
// quoted part of its "CommandLine" (empty when that cannot be read).
EventReadOutcome readCreationEvent(Microsoft::WRL::ComPtr<IWbemClassObject> event, UINT codePage,
                                   ImagePathLookup lookup, ProcessEvent& process);

// Pauses between calls of Next that keep failing, so that a broken
// enumerator does not keep a processor busy: the first failure asks again
// at once, each further one in a row waits twice as long as the one before,
// from 100 ms up to one second. A success ends the run.
class NextRetryPacer
{
public:
    static constexpr DWORD kFirstPauseMs = 100;
    static constexpr DWORD kLongestPauseMs = 1000;

    // The pause before the next call, in milliseconds (0: at once).
    DWORD afterFailure();
    void afterSuccess() { m_failedBefore = false; m_pauseMs = 0; }

private:
    bool m_failedBefore = false;
    DWORD m_pauseMs = 0;
};

struct EventLoopOptions {
    UINT codePage = CP_ACP;
    // How long one call of Next waits for an event. With a time-out, a call
    // that waited it for nothing is no failure: the loop only asks
    // keepRunning and calls again.
    LONG nextTimeoutMs = static_cast<LONG>(WBEM_INFINITE);
    std::function<void(DWORD)> pause;       // Sleep when empty
    std::function<bool()> keepRunning;      // for ever when empty
};

// Asks events for one event at a time and reports each process through
// monitor; returns only when keepRunning says so.
void watchCreationEvents(IEnumWbemClassObject& events, const ProcessMonitor& monitor,
                         const EventLoopOptions& options = EventLoopOptions());

#endif
