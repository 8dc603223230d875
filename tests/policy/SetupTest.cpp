// The subscription's steps with stand-ins for the system calls: what each
// failure writes, what it releases and whether COM is uninitialised.
#include "FakeWbem.h"

#include "policy/ProcessMonitor.h"
#include "policy/WmiProcessEvents.h"
#include "util/LibraryThreads.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <thread>

using namespace fake_wbem;

namespace {

// "初始化COM库组件失败。错误码："
const std::string kComInitFailed =
    "\xb3\xf5\xca\xbc\xbb\xaf" "COM\xbf\xe2\xd7\xe9\xbc\xfe\xca\xa7\xb0\xdc\xa1\xa3\xb4\xed\xce\xf3\xc2\xeb\xa3\xba";
// "创建IWbemLocator对象失败！错误码："
const std::string kLocatorFailed =
    "\xb4\xb4\xbd\xa8IWbemLocator\xb6\xd4\xcf\xf3\xca\xa7\xb0\xdc\xa3\xa1\xb4\xed\xce\xf3\xc2\xeb\xa3\xba";

// What the stand-ins do and saw.
struct Script {
    WmiSetupStep failAt = WmiSetupStep::None;
    HRESULT failure = E_FAIL;
    HRESULT comResult = S_OK; // of a CoInitializeEx that succeeds
    int uninitialiseCalls = 0;
    int fakesAliveAtUninitialise = -1;
};
Script g_script;

HRESULT outcome(WmiSetupStep step) { return g_script.failAt == step ? g_script.failure : S_OK; }

HRESULT fakeInitialiseCom()
{
    return g_script.failAt == WmiSetupStep::InitialiseCom ? g_script.failure : g_script.comResult;
}

HRESULT fakeCreateLocator(ComPtr<IWbemLocator>& locator)
{
    if (FAILED(outcome(WmiSetupStep::CreateLocator)))
        return g_script.failure;
    locator = make<FakeLocator>();
    return S_OK;
}

HRESULT fakeConnectServer(IWbemLocator* locator, ComPtr<IWbemServices>& services)
{
    if (!locator)
        return E_POINTER;
    if (FAILED(outcome(WmiSetupStep::ConnectServer)))
        return g_script.failure;
    services = make<FakeServices>();
    return S_OK;
}

HRESULT fakeSetProxyBlanket(IWbemServices* services)
{
    return services ? outcome(WmiSetupStep::SetProxyBlanket) : E_POINTER;
}

HRESULT fakeExecNotificationQuery(IWbemServices* services, ComPtr<IEnumWbemClassObject>& events)
{
    if (!services)
        return E_POINTER;
    if (FAILED(outcome(WmiSetupStep::ExecNotificationQuery)))
        return g_script.failure;
    events = make<FakeEventSource>();
    return S_OK;
}

void fakeUninitialiseCom()
{
    ++g_script.uninitialiseCalls;
    g_script.fakesAliveAtUninitialise = liveFakes().load();
}

const WmiSetupCalls kFakeCalls = {&fakeInitialiseCom,   &fakeCreateLocator,         &fakeConnectServer,
                                  &fakeSetProxyBlanket, &fakeExecNotificationQuery, &fakeUninitialiseCom};

struct SetupCase {
    WmiSetupStep failAt;
    HRESULT failure;
    std::string output;
    int uninitialiseCalls;
};

TEST(WatcherSetup, EachFailedStepWritesItsLineReleasesWhatItMadeAndEnds)
{
    const SetupCase cases[] = {
        // COM that could not be initialised is not uninitialised.
        {WmiSetupStep::InitialiseCom, RPC_E_CHANGED_MODE, kComInitFailed + "-2147417850\n", 0},
        {WmiSetupStep::CreateLocator, REGDB_E_CLASSNOTREG, kLocatorFailed + "-2147221164\n", 1},
        {WmiSetupStep::ConnectServer, static_cast<HRESULT>(WBEM_E_INVALID_NAMESPACE), "-2147217394\n", 1},
        {WmiSetupStep::SetProxyBlanket, E_ACCESSDENIED, "\n", 1},
        {WmiSetupStep::ExecNotificationQuery, static_cast<HRESULT>(WBEM_E_FAILED), "", 1},
    };
    for (const SetupCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.failAt));
        g_script = Script();
        g_script.failAt = c.failAt;
        g_script.failure = c.failure;
        std::ostringstream out;
        WmiSubscription subscription;
        const WmiSetupResult result = subscribeToProcessCreation(out, kFakeCalls, subscription);
        EXPECT_EQ(result.failedStep, c.failAt);
        EXPECT_EQ(result.result, c.failure);
        EXPECT_EQ(out.str(), c.output);
        EXPECT_EQ(g_script.uninitialiseCalls, c.uninitialiseCalls);
        if (c.uninitialiseCalls > 0) {
            // Locator and service went before COM did.
            EXPECT_EQ(g_script.fakesAliveAtUninitialise, 0);
        }
        EXPECT_FALSE(subscription.locator || subscription.services || subscription.events);
        EXPECT_EQ(liveFakes().load(), 0);
    }
}

TEST(WatcherSetup, ASubscriptionThatStandsKeepsItsObjectsAndCom)
{
    // S_FALSE: COM was already initialised on this thread, which is success.
    for (HRESULT comResult : {S_OK, S_FALSE}) {
        g_script = Script();
        g_script.comResult = comResult;
        std::ostringstream out;
        {
            WmiSubscription subscription;
            const WmiSetupResult result = subscribeToProcessCreation(out, kFakeCalls, subscription);
            EXPECT_EQ(result.failedStep, WmiSetupStep::None);
            EXPECT_TRUE(subscription.locator && subscription.services && subscription.events);
        }
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(g_script.uninitialiseCalls, 0);
        EXPECT_EQ(liveFakes().load(), 0);
    }
}

// A set-up whose first step waits until the test lets it go; the steps
// after it fail silently, so that the watcher then compares process lists
// (without a handler: it reports nothing) for the rest of the program.
std::atomic<bool> g_setUpEntered{false};
HANDLE g_setUpRelease = CreateEventA(nullptr, TRUE, FALSE, nullptr);

HRESULT heldInitialiseCom()
{
    g_setUpEntered = true;
    WaitForSingleObject(g_setUpRelease, INFINITE);
    return S_OK;
}

const WmiSetupCalls kHeldCalls = {
    &heldInitialiseCom,
    [](ComPtr<IWbemLocator>&) -> HRESULT { return REGDB_E_CLASSNOTREG; },
    [](IWbemLocator*, ComPtr<IWbemServices>&) -> HRESULT { return E_FAIL; },
    [](IWbemServices*) -> HRESULT { return E_FAIL; },
    [](IWbemServices*, ComPtr<IEnumWbemClassObject>&) -> HRESULT { return E_FAIL; },
    [] {}};

// A set-up that never returns: its thread stays blocked for good.
HRESULT neverInitialiseCom()
{
    static HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    WaitForSingleObject(never, INFINITE);
    return S_OK;
}

const WmiSetupCalls kNeverCalls = {&neverInitialiseCom, kHeldCalls.createLocator, kHeldCalls.connectServer,
                                   kHeldCalls.setProxyBlanket, kHeldCalls.execNotificationQuery,
                                   kHeldCalls.uninitialiseCom};

// Calls startWatching on a thread of its own and tells when it has returned.
// The thread is left to itself, so that a start that never returns cannot
// hold the test past its deadline.
class Starter
{
public:
    explicit Starter(const WmiSetupCalls& calls) : m_state(std::make_shared<State>())
    {
        // The watcher's thread outlives the test: the watcher and its
        // threads' record must too.
        ProcessMonitor* monitor = new ProcessMonitor(std::string());
        monitor->setSetupCalls(calls);
        LibraryThreads* threads = m_threads = new LibraryThreads;
        m_state->startedAt = GetTickCount64();
        std::shared_ptr<State> state = m_state;
        std::thread([state, monitor, threads] {
            monitor->startWatching(*threads);
            state->returnedAt = GetTickCount64();
            state->returned = true;
        }).detach();
    }
    bool returned() const { return m_state->returned; }
    bool waitReturned(DWORD timeoutMs) const
    {
        return orva_test::pollUntil([this] { return returned(); }, timeoutMs);
    }
    ULONGLONG waitedMs() const { return m_state->returnedAt - m_state->startedAt; }
    LibraryThreads& threads() const { return *m_threads; }

private:
    struct State {
        std::atomic<bool> returned{false};
        ULONGLONG startedAt = 0;
        ULONGLONG returnedAt = 0;
    };
    std::shared_ptr<State> m_state;
    LibraryThreads* m_threads = nullptr;
};

TEST(WatcherStart, StartReturnsOnlyOnceTheSetUpIsDone)
{
    Starter starter(kHeldCalls);
    ASSERT_TRUE(orva_test::pollUntil([] { return g_setUpEntered.load(); }, 20000));
    Sleep(500);
    EXPECT_FALSE(starter.returned()) << "the first census would run beside the set-up";
    SetEvent(g_setUpRelease);
    EXPECT_TRUE(starter.waitReturned(20000));
}

TEST(WatcherStart, ASetUpThatNeverReturnsHoldsStartForTenSecondsAtMost)
{
    Starter starter(kNeverCalls);
    // Ten seconds and a generous margin; past it the wait has no bound.
    ASSERT_TRUE(starter.waitReturned(25000));
    EXPECT_GE(starter.waitedMs(), 9500u);
    EXPECT_LE(starter.waitedMs(), 25000u);
}

TEST(WatcherStart, AStopEndsTheWaitForTheSetUp)
{
    // The set-up itself cannot be cut short, but the monitoring loop that
    // waits for it must end at stop.
    Starter starter(kNeverCalls);
    Sleep(500);
    ASSERT_FALSE(starter.returned());
    starter.threads().requestStop();
    EXPECT_TRUE(starter.waitReturned(5000)) << "well before the ten seconds";
}

} // namespace
