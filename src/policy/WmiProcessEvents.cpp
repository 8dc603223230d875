/*
 * Subscribes to WMI's process-creation events and turns each one into a ProcessEvent for the
 * monitor. subscribeToProcessCreation runs the setup steps through a table of function pointers
 * and leaves the enumerator in the subscription, with COM still initialised. watchCreationEvents
 * then pulls one event at a time from that enumerator, has readCreationEvent extract id, name and
 * path, and reports the result. Interface pointers must be released before COM ends, which decides
 * the order of clean-up on the failure paths. Failures of Next are paced, not fatal, so the loop
 * outlives a broken enumerator.
 */
#include "policy/WmiProcessEvents.h"

#include "policy/ProcessMonitor.h"
#include "policy/WideText.h"
#include "util/TextUtil.h"
#include "util/WinHandle.h"

#include <algorithm>
#include <utility>

using Microsoft::WRL::ComPtr;

namespace {

// "初始化COM库组件失败。错误码："
const char kComInitFailed[] =
    "\xb3\xf5\xca\xbc\xbb\xaf" "COM\xbf\xe2\xd7\xe9\xbc\xfe\xca\xa7\xb0\xdc\xa1\xa3\xb4\xed\xce\xf3\xc2\xeb\xa3\xba";
// "创建IWbemLocator对象失败！错误码："
const char kLocatorFailed[] =
    "\xb4\xb4\xbd\xa8IWbemLocator\xb6\xd4\xcf\xf3\xca\xa7\xb0\xdc\xa3\xa1\xb4\xed\xce\xf3\xc2\xeb\xa3\xba";

const wchar_t kNamespace[] = L"ROOT\\CIMV2";
const wchar_t kQueryLanguage[] = L"WQL";
// WITHIN 1 makes WMI look for new processes about once a second, so one that starts and ends
// between two looks may raise no event, and a reported one may already be gone when its event is
// read.
const wchar_t kCreationQuery[] =
    L"SELECT * FROM __InstanceCreationEvent WITHIN 1 WHERE TargetInstance ISA 'Win32_Process'";

HRESULT systemInitialiseCom() { return CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

HRESULT systemCreateLocator(ComPtr<IWbemLocator>& locator)
{
    return CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                            reinterpret_cast<void**>(locator.ReleaseAndGetAddressOf()));
}

HRESULT systemConnectServer(IWbemLocator* locator, ComPtr<IWbemServices>& services)
{
    // WMI takes its strings as BSTRs, which carry their length in front, so a plain wide literal
    // will not do. The allocation can fail, hence the test before the call.
    ScopedBstr name(kNamespace);
    if (!name.get())
        return E_OUTOFMEMORY;
    return locator->ConnectServer(name.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                  services.ReleaseAndGetAddressOf());
}

HRESULT systemSetProxyBlanket(IWbemServices* services)
{
    // Impersonation level lets the WMI service act with the caller's identity when it answers
    // calls made through this proxy.
    return CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                             RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
}

HRESULT systemExecNotificationQuery(IWbemServices* services, ComPtr<IEnumWbemClassObject>& events)
{
    ScopedBstr language(kQueryLanguage);
    ScopedBstr query(kCreationQuery);
    if (!language.get() || !query.get())
        return E_OUTOFMEMORY;
    // With these flags the call returns without waiting for events; they are fetched later through
    // Next, where a failure of the query may also first show.
    return services->ExecNotificationQuery(language.get(), query.get(),
                                           WBEM_FLAG_RETURN_IMMEDIATELY | WBEM_FLAG_FORWARD_ONLY, nullptr,
                                           events.ReleaseAndGetAddressOf());
}

void systemUninitialiseCom() { CoUninitialize(); }

const WmiSetupCalls kSystemCalls = {&systemInitialiseCom,   &systemCreateLocator,
                                    &systemConnectServer,   &systemSetProxyBlanket,
                                    &systemExecNotificationQuery, &systemUninitialiseCom};

WmiSetupResult failed(WmiSetupStep step, HRESULT result)
{
    WmiSetupResult outcome;
    outcome.failedStep = step;
    outcome.result = result;
    return outcome;
}

// Every COM object goes here, before the caller's owner of the COM
// initialisation ends COM itself.
WmiSetupResult abandon(std::ostream& out, WmiSubscription& subscription, WmiSetupStep step, HRESULT result)
{
    out << setupFailureText(step, result) << std::flush;
    subscription = WmiSubscription();
    return failed(step, result);
}

std::string textOf(const VARIANT& value, UINT codePage)
{
    // A property without a value comes as VT_NULL, not as a failed Get, so it ends up as empty
    // text here and lets startedImagePath go on to its next source.
    if (value.vt != VT_BSTR || !value.bstrVal)
        return std::string();
    return narrowFromWide(value.bstrVal, SysStringLen(value.bstrVal), codePage);
}

// WMI hands a uint32 out as VT_I4; the other 32-bit integer forms are taken
// too, but a value that is no integer leaves the event without a process id.
bool processIdOf(const VARIANT& value, std::uint32_t& pid)
{
    switch (value.vt) {
    case VT_I4:
    case VT_INT:
        // An id above 2147483647 arrives negative in lVal; the cast brings back the unsigned
        // value, so -2 becomes 4294967294.
        pid = static_cast<std::uint32_t>(value.lVal);
        return true;
    case VT_UI4:
    case VT_UINT:
        pid = static_cast<std::uint32_t>(value.ulVal);
        return true;
    default:
        return false;
    }
}

bool get(IWbemClassObject& object, const wchar_t* property, ScopedVariant& value)
{
    return SUCCEEDED(object.Get(property, 0, value.receive(), nullptr, nullptr));
}

EventReadOutcome targetInstanceOf(IWbemClassObject& event, ComPtr<IWbemClassObject>& instance)
{
    ScopedVariant target;
    if (!get(event, L"TargetInstance", target))
        return EventReadOutcome::TargetUnreadable;
    if (target.get().vt != VT_UNKNOWN)
        return EventReadOutcome::TargetNotAnObject;
    if (!target.get().punkVal)
        return EventReadOutcome::TargetNull;
    // QueryInterface adds a reference of its own, so the instance outlives the variant, which is
    // cleared on return. GetAddressOf does not release an earlier pointer: instance must come in
    // empty.
    if (FAILED(target.get().punkVal->QueryInterface(IID_IWbemClassObject,
                                                    reinterpret_cast<void**>(instance.GetAddressOf()))))
        return EventReadOutcome::TargetNotAnObject;
    return EventReadOutcome::Read;
}

// Whoever starts a program chooses its command line, so its quoted part may
// name any other program; it is taken only when the process itself can no
// longer tell its image.
std::string startedImagePath(IWbemClassObject& instance, std::uint32_t pid, UINT codePage, ImagePathLookup lookup)
{
    ScopedVariant value;
    std::string path;
    if (get(instance, L"ExecutablePath", value))
        path = textOf(value.get(), codePage);
    if (path.empty() && lookup)
        path = lookup(pid);
    if (path.empty() && get(instance, L"CommandLine", value))
        path = firstQuotedText(textOf(value.get(), codePage));
    return path;
}

void pauseFor(const EventLoopOptions& options, DWORD pauseMs)
{
    if (options.pause)
        options.pause(pauseMs);
    else
        Sleep(pauseMs);
}

} // namespace

const WmiSetupCalls& systemWmiSetupCalls() { return kSystemCalls; }

std::string setupFailureText(WmiSetupStep step, HRESULT result)
{
    // The HRESULT is printed signed, so 0x80070005 appears as -2147024891.
    const std::string number = std::to_string(static_cast<long>(result));
    switch (step) {
    case WmiSetupStep::InitialiseCom:
        return kComInitFailed + number + "\n";
    case WmiSetupStep::CreateLocator:
        return kLocatorFailed + number + "\n";
    case WmiSetupStep::ConnectServer:
        return number + "\n";
    // This step leaves just a line end, without text or number.
    case WmiSetupStep::SetProxyBlanket:
        return "\n";
    case WmiSetupStep::ExecNotificationQuery:
    case WmiSetupStep::None:
        break;
    }
    return std::string();
}

WmiSetupResult subscribeToProcessCreation(std::ostream& out, const WmiSetupCalls& calls,
                                          WmiSubscription& subscription)
{
    subscription = WmiSubscription();
    HRESULT hr = calls.initialiseCom();
    // S_FALSE, given when the thread had COM initialised already, counts as success: it too must
    // be matched by one CoUninitialize.
    if (FAILED(hr)) {
        // COM was not initialised here, so it is not uninitialised either.
        out << setupFailureText(WmiSetupStep::InitialiseCom, hr) << std::flush;
        return failed(WmiSetupStep::InitialiseCom, hr);
    }
    // Ends COM if a later step fails; a subscription that stands hands it
    // over to the caller.
    ComInitialisation com(calls.uninitialiseCom);
    hr = calls.createLocator(subscription.locator);
    // A call that reports success but hands out no object is treated as failed with E_POINTER, so
    // the result carries a failure code whenever failedStep is set, and the next step never gets a
    // null pointer.
    if (FAILED(hr) || !subscription.locator)
        return abandon(out, subscription, WmiSetupStep::CreateLocator, FAILED(hr) ? hr : E_POINTER);
    hr = calls.connectServer(subscription.locator.Get(), subscription.services);
    if (FAILED(hr) || !subscription.services)
        return abandon(out, subscription, WmiSetupStep::ConnectServer, FAILED(hr) ? hr : E_POINTER);
    hr = calls.setProxyBlanket(subscription.services.Get());
    if (FAILED(hr))
        return abandon(out, subscription, WmiSetupStep::SetProxyBlanket, hr);
    hr = calls.execNotificationQuery(subscription.services.Get(), subscription.events);
    if (FAILED(hr) || !subscription.events)
        return abandon(out, subscription, WmiSetupStep::ExecNotificationQuery, FAILED(hr) ? hr : E_POINTER);
    // From here on the failure paths are behind, and leaving the function must not end COM under
    // the live pointers.
    com.release();
    return WmiSetupResult();
}

EventReadOutcome readCreationEvent(ComPtr<IWbemClassObject> event, UINT codePage, ImagePathLookup lookup,
                                   ProcessEvent& process)
{
    ComPtr<IWbemClassObject> instance;
    // The event is dereferenced unchecked, so the caller must pass one that is not null.
    const EventReadOutcome target = targetInstanceOf(*event.Get(), instance);
    // The instance is all that is needed of the event; WMI gets it back
    // before the handler, which may take seconds, runs.
    event.Reset();
    if (target != EventReadOutcome::Read)
        return target;

    ScopedVariant value;
    std::uint32_t pid = 0;
    if (!get(*instance.Get(), L"ProcessID", value) || !processIdOf(value.get(), pid))
        return EventReadOutcome::ProcessIdUnreadable;
    if (!get(*instance.Get(), L"Name", value))
        return EventReadOutcome::NameUnreadable;

    // Filled only after id and name were read, so the early returns above leave the caller's
    // process untouched. A missing path does not fail the event; it stays empty.
    process = ProcessEvent();
    process.m_pid = pid;
    process.m_name = textOf(value.get(), codePage);
    process.m_path = startedImagePath(*instance.Get(), pid, codePage, lookup);
    return EventReadOutcome::Read;
}

DWORD NextRetryPacer::afterFailure()
{
    if (!m_failedBefore) {
        m_failedBefore = true;
        return 0;
    }
    // Failures in a row give 0, 100, 200, 400, 800, then 1000 ms from there on, since 1600 is cut
    // to the longest pause.
    m_pauseMs = m_pauseMs == 0 ? kFirstPauseMs : std::min<DWORD>(m_pauseMs * 2, kLongestPauseMs);
    return m_pauseMs;
}

void watchCreationEvents(IEnumWbemClassObject& events, const ProcessMonitor& monitor, const EventLoopOptions& options)
{
    NextRetryPacer pacer;
    // keepRunning is asked only between calls of Next. With an infinite time-out a quiet system
    // can hold the loop inside Next, so a caller that wants to stop it needs a finite one.
    while (!options.keepRunning || options.keepRunning()) {
        ComPtr<IWbemClassObject> event;
        ULONG returned = 0;
        const HRESULT hr = events.Next(options.nextTimeoutMs, 1, event.GetAddressOf(), &returned);
        // A call that waited its time for nothing is no failure; with no
        // time-out asked for, such an answer is one.
        if (hr == WBEM_S_TIMEDOUT && returned == 0 && options.nextTimeoutMs != static_cast<LONG>(WBEM_INFINITE))
            continue;
        // Also catches success codes that bring no event, such as the end of the enumeration,
        // which would otherwise spin without a pause.
        if (FAILED(hr) || returned == 0 || !event) {
            const DWORD pauseMs = pacer.afterFailure();
            if (pauseMs > 0)
                pauseFor(options, pauseMs);
            continue;
        }
        // Only a delivered event ends a run of failures; a time-out skips this line and leaves the
        // pause as it had grown.
        pacer.afterSuccess();
        try {
            ProcessEvent process;
            // The event is moved in, so that the Reset in readCreationEvent drops the last
            // reference this loop holds. Events that do not read as a process are passed over
            // without a report.
            if (readCreationEvent(std::move(event), options.codePage, monitor.imagePathLookup(), process) ==
                EventReadOutcome::Read)
                monitor.report(process);
        } catch (const std::exception&) {
            // An event that cannot be held in memory is dropped; the next may fit.
        }
    }
}
