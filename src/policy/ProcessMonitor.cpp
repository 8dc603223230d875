#include "policy/ProcessMonitor.h"

#include "logging/LogFacade.h"
#include "policy/ProcessSnapshotWatch.h"
#include "policy/WmiProcessEvents.h"
#include "util/LibraryThreads.h"
#include "util/TextUtil.h"
#include "util/WinHandle.h"

#include <boost/format.hpp>
#include <boost/regex.hpp>

#include <algorithm>
#include <chrono>
#include <exception>
#include <future>
#include <iostream>
#include <memory>
#include <vector>

namespace {

// "进程创建事件订阅失败（错误码：%d），改为每秒比较一次进程列表"
const char kFallbackLine[] =
    "\xbd\xf8\xb3\xcc\xb4\xb4\xbd\xa8\xca\xc2\xbc\xfe\xb6\xa9\xd4\xc4\xca\xa7\xb0\xdc\xa3\xa8\xb4\xed\xce\xf3"
    "\xc2\xeb\xa3\xba%d\xa3\xa9\xa3\xac\xb8\xc4\xce\xaa\xc3\xbf\xc3\xeb\xb1\xc8\xbd\xcf\xd2\xbb\xb4\xce\xbd\xf8"
    "\xb3\xcc\xc1\xd0\xb1\xed";

// How long the first census waits for the watcher's set-up, and how often
// that wait looks for a stop.
const std::chrono::seconds kSetUpWait(10);
const std::chrono::milliseconds kSetUpStopCheck(50);
// How long one call of Next waits for an event before the watcher looks for
// a stop again.
const LONG kNextTimeoutMs = 500;

// Calls its function once, when it goes out of scope at the latest.
class OnceGuard {
public:
    explicit OnceGuard(const std::function<void()>& fn) : m_fn(fn) {}
    ~OnceGuard() { fire(); }
    void fire()
    {
        if (m_fn) {
            std::function<void()> fn;
            fn.swap(m_fn);
            fn();
        }
    }

private:
    std::function<void()> m_fn;
};

// A look-behind for a double quote, the shortest run of anything, a
// look-ahead for a double quote.
const boost::regex& quotePattern()
{
    static const boost::regex pattern("(?<=\").*?(?=\")");
    return pattern;
}

} // namespace

ProcessMonitor::ProcessMonitor(const std::string& ignoreList)
    : m_ignoreList(ignoreList)
{
}

void ProcessMonitor::setCallback(Callback callback, void* context)
{
    m_callback = callback;
    m_context = context;
}

bool ProcessMonitor::startWatching(LibraryThreads& threads)
{
    // The set-up loads WMI's libraries, whose start-up code may run window-
    // system calls while it holds the loader lock. A census on another thread
    // at that moment can wait for that lock while holding what those calls
    // need (under Wine the two threads then deadlock, and the host with
    // them), so the census begins once the set-up is done, or after a bound.
    auto ready = std::make_shared<std::promise<void>>();
    std::future<void> setUp = ready->get_future();
    const StopSignal& stop = threads.stopSignal();
    if (!threads.launch([this, ready, &stop] { watch([ready] { ready->set_value(); }, &stop); }))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + kSetUpWait;
    while (setUp.wait_for(kSetUpStopCheck) != std::future_status::ready && !stop.requested() &&
           std::chrono::steady_clock::now() < deadline) {
    }
    return true;
}

void ProcessMonitor::run()
{
    watch(std::function<void()>(), nullptr);
}

void ProcessMonitor::watch(const std::function<void()>& setUpDone, const StopSignal* stop)
{
    OnceGuard signalSetUp(setUpDone);
    try {
        // Declared before the subscription, so that its COM objects go
        // before COM itself when the thread ends.
        ComInitialisation com;
        WmiSubscription subscription;
        const WmiSetupCalls& calls = m_setupCalls ? *m_setupCalls : systemWmiSetupCalls();
        const WmiSetupResult setup = subscribeToProcessCreation(std::cout, calls, subscription);
        signalSetUp.fire();
        // Either loop asks these between events or lists; without a stop
        // signal they are left empty and the loops run for good.
        std::function<bool()> keepRunning;
        std::function<void(DWORD)> pause;
        if (stop) {
            keepRunning = [stop] { return !stop->requested(); };
            pause = [stop](DWORD ms) { stop->waitFor(ms); };
        }
        if (setup.failedStep == WmiSetupStep::None) {
            com = ComInitialisation(calls.uninitialiseCom);
            EventLoopOptions options;
            if (stop)
                options.nextTimeoutMs = kNextTimeoutMs;
            options.keepRunning = keepRunning;
            options.pause = pause;
            watchCreationEvents(*subscription.events.Get(), *this, options);
            return;
        }
        // Without WMI's events (a stopped or broken service) the process list
        // itself still tells which programs started.
        SnapshotWatchOptions options;
        options.onBaseline = [&setup]() {
            writeLog(LOG_LEVEL_INF, (boost::format(kFallbackLine) % static_cast<long>(setup.result)).str(), "");
        };
        options.keepRunning = keepRunning;
        options.pause = pause;
        watchProcessSnapshots(*this, options);
    } catch (...) {
        // Nothing may leave the watcher's thread: it would end the host.
    }
}

ReportOutcome ProcessMonitor::report(const ProcessEvent& event) const
{
    const ReportOutcome outcome =
        reportDecision(toLowerAscii(event.m_name), event.m_path, m_ignoreList, m_callback != nullptr, systemPlaces());
    if (outcome != ReportOutcome::Reported)
        return outcome;
    try {
        m_callback(event, m_context);
    } catch (...) {
        // A handler that fails for one process must not end the watching.
        return ReportOutcome::HandlerFailed;
    }
    return ReportOutcome::Reported;
}

ReportOutcome reportDecision(const std::string& foldedName, const std::string& imagePath,
                             const std::string& ignoreList, bool handlerSet, const SystemPlaces& places)
{
    if (foldedName.empty())
        return ReportOutcome::NameEmpty;
    const std::vector<std::string> names = splitString(ignoreList, ",");
    if (std::find(names.begin(), names.end(), foldedName) != names.end() && isProtectedPlace(imagePath, places))
        return ReportOutcome::NameIgnored;
    if (!handlerSet)
        return ReportOutcome::NoHandler;
    return ReportOutcome::Reported;
}

std::string firstQuotedText(const std::string& text)
{
    // Each search starts where the previous empty match ended and cannot look
    // behind that start, so the closing quote of an empty pair opens the next.
    std::string::const_iterator begin = text.begin();
    boost::smatch match;
    while (boost::regex_search(begin, text.end(), match, quotePattern())) {
        if (match.length(0) > 0)
            return match.str(0);
        if (match[0].second == begin)
            break; // no progress (the search never looks behind begin, so never)
        begin = match[0].second;
    }
    return std::string();
}
