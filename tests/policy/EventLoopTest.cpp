// The loop over WMI's creation events, fed by an event source of the tests:
// what each kind of event yields, the handler's turn, and the pauses between
// calls of Next that keep failing.
#include "FakeWbem.h"
#include "WatcherTestSupport.h"

#include "engine/AdBlockEngine.h"
#include "policy/ProcessMonitor.h"
#include "policy/WmiProcessEvents.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace fake_wbem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// CP_ACP depends on the machine's settings, so the cases with characters outside ASCII name their
// code page, and the expected bytes hold on any system.
const UINT kGbk = 936;

// Runs the loop until the source's script is used up; returns the pauses it
// asked for.
std::vector<DWORD> runLoop(FakeEventSource& source, const ProcessMonitor& monitor, UINT codePage = CP_ACP)
{
    // The pause callback only records the length and returns at once, so a test with seconds of
    // back-off runs without waiting. Both callbacks capture by reference, which holds because
    // watchCreationEvents returns before these locals go out of scope. The time-out option keeps
    // its default here.
    std::vector<DWORD> pauses;
    EventLoopOptions options;
    options.codePage = codePage;
    options.pause = [&](DWORD ms) { pauses.push_back(ms); };
    options.keepRunning = [&]() { return !source.exhausted(); };
    watchCreationEvents(source, monitor, options);
    return pauses;
}

// The event has to hold its own reference to the instance: callers such as startedProcess pass a
// temporary that is gone by the time the loop reads TargetInstance.
ComPtr<FakeClassObject> eventFor(const ComPtr<FakeClassObject>& instance) { return creationEvent(instance.Get()); }

ComPtr<FakeClassObject> startedProcess(LONG pid, const std::wstring& name, const std::wstring& commandLine)
{
    return eventFor(processInstance(pid, name, commandLine));
}

// The event is a function rather than a finished object, so that its fakes are created and
// released inside the case. Objects stored in the table would stay alive through the whole test
// and the count of live fakes could not return to zero. An empty list in reported means that the
// event is skipped.
struct EventCase {
    const char* what;
    std::function<ComPtr<FakeClassObject>()> event;
    std::vector<ProcessEvent> reported;
    UINT codePage;
};

TEST(WatcherEvents, EachKindOfEventIsReportedOrSkipped)
{
    // The cases fix which property is essential. Without a readable instance, process id or name
    // the event is dropped, while a missing command line only leaves the path empty. The ignore
    // list goes by name and folder together: cmd.exe under C:\Windows is skipped, the one under
    // D:\games is reported. Names are compared as whole entries, since md.exe is part of cmd.exe
    // and a plain substring search would wrongly skip it.
    const std::vector<EventCase> cases = {
        {"quoted command line", [] { return startedProcess(4242, L"Notepad.EXE", L"\"C:\\Windows\\notepad.exe\""); },
         {processEvent(4242, "Notepad.EXE", "C:\\Windows\\notepad.exe")}, CP_ACP},
        {"a quoted argument is the path",
         [] { return startedProcess(7, L"notepad.exe", L"notepad.exe \"D:\\docs\\my file.txt\""); },
         {processEvent(7, "notepad.exe", "D:\\docs\\my file.txt")}, CP_ACP},
        {"no quotes", [] { return startedProcess(8, L"notepad.exe", L"C:\\Windows\\system32\\notepad.exe"); },
         {processEvent(8, "notepad.exe", "")}, CP_ACP},
        {"cmd.exe ignored", [] { return startedProcess(9, L"cmd.exe", L"\"C:\\Windows\\cmd.exe\""); }, {}, CP_ACP},
        {"a cmd.exe of anyone's folder reported",
         [] { return startedProcess(9, L"cmd.exe", L"\"D:\\games\\cmd.exe\""); },
         {processEvent(9, "cmd.exe", "D:\\games\\cmd.exe")}, CP_ACP},
        {"WmiPrvSE.exe ignored after folding",
         [] { return startedProcess(10, L"WmiPrvSE.exe", L"\"C:\\Windows\\WmiPrvSE.exe\""); }, {}, CP_ACP},
        {"md.exe is not cmd.exe", [] { return startedProcess(11, L"md.exe", L"\"C:\\md.exe\""); },
         {processEvent(11, "md.exe", "C:\\md.exe")}, CP_ACP},
        {"a name spanning a comma of the list is no listed name",
         [] { return startedProcess(12, L"exe,cmd", L"\"C:\\x\""); }, {processEvent(12, "exe,cmd", "C:\\x")}, CP_ACP},
        {"TargetInstance unreadable",
         [] {
             auto event = startedProcess(13, L"a.exe", L"\"C:\\a.exe\"");
             // The failure is set on the event, not on the instance inside it. That instance is
             // intact and still has to be released with the event.
             event->failing(L"TargetInstance", WBEM_E_NOT_FOUND);
             return event;
         },
         {}, CP_ACP},
        {"TargetInstance missing", [] { return make<FakeClassObject>(); }, {}, CP_ACP},
        {"TargetInstance not an object",
         [] {
             auto event = make<FakeClassObject>();
             // A text where an object is expected: the loop has to check the type of the value
             // before it uses it as a pointer.
             event->text(L"TargetInstance", L"Win32_Process");
             return event;
         },
         {}, CP_ACP},
        {"TargetInstance null",
         [] {
             auto event = make<FakeClassObject>();
             // Here the value does have an object type but its pointer is null, so checking the
             // type alone would not be enough.
             event->object(L"TargetInstance", nullptr);
             return event;
         },
         {}, CP_ACP},
        {"TargetInstance an object that is no class object",
         [] { return creationEvent(make<FakeUnknown>().Get()); }, {}, CP_ACP},
        {"ProcessID unreadable",
         [] {
             auto instance = processInstance(14, L"a.exe", L"\"C:\\a.exe\"");
             // Replaces the process id that processInstance has just set. The cases below alter a
             // complete instance in the same way, so that one property at a time is wrong.
             instance->failing(L"ProcessID", WBEM_E_ACCESS_DENIED);
             return eventFor(instance);
         },
         {}, CP_ACP},
        {"ProcessID null",
         [] {
             auto instance = processInstance(15, L"a.exe", L"\"C:\\a.exe\"");
             // A null value carries no number. Taking it as 0 would report a process that was not
             // the one started.
             instance->null(L"ProcessID");
             return eventFor(instance);
         },
         {}, CP_ACP},
        {"ProcessID as an unsigned number above 2^31",
         [] {
             auto instance = processInstance(0, L"a.exe", L"\"C:\\a.exe\"");
             // 0x80000010 is 2147483664, too large for a LONG, where it becomes -2147483632. The
             // type VT_UI4 marks the bits as unsigned, and the reported id has to be the large
             // positive number again.
             instance->number(L"ProcessID", VT_UI4, static_cast<LONG>(0x80000010u));
             return eventFor(instance);
         },
         {processEvent(0x80000010u, "a.exe", "C:\\a.exe")}, CP_ACP},
        {"Name unreadable",
         [] {
             auto instance = processInstance(16, L"a.exe", L"\"C:\\a.exe\"");
             instance->failing(L"Name", WBEM_E_FAILED);
             return eventFor(instance);
         },
         {}, CP_ACP},
        {"Name not a text counts as empty and is never reported",
         [] {
             auto instance = processInstance(17, L"a.exe", L"\"C:\\a.exe\"");
             // Unlike the case above, reading the name succeeds here but gives no text. It then
             // counts as an empty name, and an event with an empty name is dropped as well.
             instance->null(L"Name");
             return eventFor(instance);
         },
         {}, CP_ACP},
        {"CommandLine unreadable",
         [] {
             auto instance = processInstance(18, L"a.exe", L"\"C:\\a.exe\"");
             // The process is still reported, since its id and name are known; only the path stays
             // empty.
             instance->failing(L"CommandLine", WBEM_E_NOT_FOUND);
             return eventFor(instance);
         },
         {processEvent(18, "a.exe", "")}, CP_ACP},
        {"CommandLine null",
         [] {
             auto instance = processInstance(19, L"a.exe", L"\"C:\\a.exe\"");
             instance->null(L"CommandLine");
             return eventFor(instance);
         },
         {processEvent(19, "a.exe", "")}, CP_ACP},
        {"CommandLine a number",
         [] {
             auto instance = processInstance(20, L"a.exe", L"\"C:\\a.exe\"");
             // The number must not be taken for a pointer to text. It is treated like a missing
             // command line.
             instance->number(L"CommandLine", VT_I4, 34);
             return eventFor(instance);
         },
         {processEvent(20, "a.exe", "")}, CP_ACP},
        // 记事本.exe in C:\工具
        {"characters of code page 936",
         [] {
             // Each of these characters takes two bytes in code page 936, so the three of the name
             // become six bytes in front of ".exe". The argument /x after the closing quote does
             // not get into the path.
             return startedProcess(21, L"\u8bb0\u4e8b\u672c.exe", L"\"C:\\\u5de5\u5177\\\u8bb0\u4e8b\u672c.exe\" /x");
         },
         {processEvent(21, "\xbc\xc7\xca\xc2\xb1\xbe.exe", "C:\\\xb9\xa4\xbe\xdf\\\xbc\xc7\xca\xc2\xb1\xbe.exe")}, kGbk},
        {"a character code page 936 cannot hold becomes its default character",
         [] { return startedProcess(22, L"\u0e01.exe", L"\"C:\\\u0e01\\\u0e01.exe\""); },
         {processEvent(22, "?.exe", "C:\\?\\?.exe")}, kGbk},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The inner block destroys the source before the fakes are counted. The source is a
            // fake itself, so in the same scope as the count it would make the result 1 instead of
            // 0.
            EventRecorder recorder;
            ProcessMonitor monitor(watcherIgnoreList);
            monitor.setCallback(&recordEvent, &recorder);
            ComPtr<FakeEventSource> source = make<FakeEventSource>();
            source->event(c.event().Get());
            runLoop(*source.Get(), monitor, c.codePage);
            EXPECT_EQ(recorder.events, c.reported);
        }
        // The event, its instance and every value read were released.
        EXPECT_EQ(liveFakes().load(), 0);
    }
}

// Stand-ins for the lookup by process id: one that finds every process, and
// one for a process that has ended before it could be looked up.
std::string foundByPid(std::uint32_t pid) { return "C:\\by-pid\\" + std::to_string(pid) + ".exe"; }
// An empty path is the answer for "not found", on which the loop falls back to the command line.
std::string processGone(std::uint32_t) { return std::string(); }

// A null lookup stands for a monitor without one. The path is the one expected in the single
// reported event.
struct ImageCase {
    const char* what;
    std::function<ComPtr<FakeClassObject>()> instance;
    ImagePathLookup lookup;
    std::string path;
};

// The path is taken from ExecutablePath first, then from the lookup by process id, and from the
// quoted part of the command line only when both give nothing. The order matters because whoever
// starts a process chooses its command line: bad.exe started with "C:\Windows\notepad.exe" as an
// argument would otherwise pass for Notepad.
TEST(WatcherEvents, AStartedProcessGoesByItsOwnImageNotByWhatItsCommandLineQuotes)
{
    // Adds ExecutablePath to an instance from processInstance. The last cases of the table use
    // processInstance alone and count on it not providing that property.
    const auto withExecutable = [](LONG pid, const wchar_t* name, const wchar_t* commandLine,
                                   const wchar_t* executable) {
        auto instance = processInstance(pid, name, commandLine);
        instance->text(L"ExecutablePath", executable);
        return instance;
    };
    const std::vector<ImageCase> cases = {
        {"a quoted argument naming an allowed program",
         [&] { return withExecutable(1, L"bad.exe", L"C:\\tools\\bad.exe \"C:\\Windows\\notepad.exe\"",
                                     L"C:\\tools\\bad.exe"); },
         &foundByPid, "C:\\tools\\bad.exe"},
        {"a quoted argument naming a black-listed program",
         [&] { return withExecutable(2, L"notepad.exe", L"notepad.exe \"c:\\tools\\bad.exe\"",
                                     L"C:\\Windows\\notepad.exe"); },
         &foundByPid, "C:\\Windows\\notepad.exe"},
        {"ExecutablePath in code page 936",
         [&] { return withExecutable(3, L"\u8bb0.exe", L"\"x\"", L"C:\\\u5de5\u5177\\\u8bb0.exe"); },
         nullptr, "C:\\\xb9\xa4\xbe\xdf\\\xbc\xc7.exe"},
        {"ExecutablePath null: looked up by process id",
         [] {
             auto instance = processInstance(4, L"bad.exe", L"bad.exe \"C:\\Windows\\notepad.exe\"");
             // The command line quotes Notepad, so a loop that skipped the lookup would report
             // that path. With the lookup, process id 4 gives C:\by-pid\4.exe.
             instance->null(L"ExecutablePath");
             return instance;
         },
         &foundByPid, "C:\\by-pid\\4.exe"},
        {"ExecutablePath unreadable: looked up by process id",
         [] {
             auto instance = processInstance(5, L"bad.exe", L"\"C:\\Windows\\notepad.exe\"");
             instance->failing(L"ExecutablePath", WBEM_E_ACCESS_DENIED);
             return instance;
         },
         &foundByPid, "C:\\by-pid\\5.exe"},
        {"ExecutablePath empty: looked up by process id",
         [&] { return withExecutable(6, L"bad.exe", L"\"C:\\Windows\\notepad.exe\"", L""); }, &foundByPid,
         "C:\\by-pid\\6.exe"},
        {"no ExecutablePath and the process gone: the command line's quoted part",
         [] { return processInstance(7, L"bad.exe", L"\"C:\\tools\\bad.exe\" -x"); }, &processGone,
         "C:\\tools\\bad.exe"},
        {"no ExecutablePath, the process gone, no quotes",
         [] { return processInstance(8, L"bad.exe", L"C:\\tools\\bad.exe"); }, &processGone, ""},
        {"no ExecutablePath and no lookup: the command line's quoted part",
         [] { return processInstance(9, L"bad.exe", L"\"C:\\tools\\bad.exe\""); }, nullptr,
         "C:\\tools\\bad.exe"},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.what);
        EventRecorder recorder;
        ProcessMonitor monitor(watcherIgnoreList);
        monitor.setCallback(&recordEvent, &recorder);
        // Set before the loop runs, and also when it is null, so that the cases without a lookup
        // take the same route.
        monitor.setImagePathLookup(c.lookup);
        ComPtr<FakeEventSource> source = make<FakeEventSource>();
        source->event(eventFor(c.instance()).Get());
        runLoop(*source.Get(), monitor, kGbk);
        // An assertion that ends the test, because the next line reads the first event and must
        // not do so on an empty list.
        ASSERT_EQ(recorder.events.size(), 1u);
        EXPECT_EQ(recorder.events[0].m_path, c.path);
    }
    EXPECT_EQ(liveFakes().load(), 0);
}

TEST(WatcherEvents, TheEventAndItsInstanceAreReleasedBeforeTheHandlerRuns)
{
    // Starts at -1, a count that cannot occur, so a handler that did not run cannot be mistaken
    // for one that saw no fakes.
    int fakesInHandler = -1;
    EventRecorder recorder;
    recorder.onEvent = [&](const ProcessEvent&) { fakesInHandler = liveFakes().load(); };
    ProcessMonitor monitor(watcherIgnoreList);
    monitor.setCallback(&recordEvent, &recorder);
    ComPtr<FakeEventSource> source = make<FakeEventSource>();
    // The temporary event is gone at the end of this statement, which leaves the source with the
    // remaining reference. The count of 1 in the handler therefore also needs the source to give
    // its reference away when it hands out the event.
    source->event(startedProcess(70, L"a.exe", L"\"C:\\a.exe\"").Get());
    runLoop(*source.Get(), monitor);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(fakesInHandler, 1) << "only the event source itself is still held";
}

TEST(WatcherEvents, WithoutAHandlerNothingIsReportedAndTheLoopKeepsAsking)
{
    // No callback is set on purpose. The two events must still be fetched and dropped, and with
    // the failure that makes three calls. A single failure asks for no pause, hence the empty
    // list.
    ProcessMonitor monitor(watcherIgnoreList);
    ComPtr<FakeEventSource> source = make<FakeEventSource>();
    source->event(startedProcess(30, L"a.exe", L"\"C:\\a.exe\"").Get())
        .event(startedProcess(31, L"b.exe", L"\"C:\\b.exe\"").Get())
        .failure();
    EXPECT_THAT(runLoop(*source.Get(), monitor), IsEmpty());
    EXPECT_EQ(source->nextCalls(), 3);
}

TEST(WatcherEvents, TheHandlerReturnsBeforeTheNextEventIsFetched)
{
    ComPtr<FakeEventSource> source = make<FakeEventSource>();
    std::vector<int> callsSeenByHandler;
    EventRecorder recorder;
    // The handler notes how many calls the loop has made so far. If the loop fetched ahead, the
    // first event would already see 2 instead of 1.
    recorder.onEvent = [&](const ProcessEvent&) { callsSeenByHandler.push_back(source->nextCalls()); };
    ProcessMonitor monitor(watcherIgnoreList);
    monitor.setCallback(&recordEvent, &recorder);
    for (LONG pid = 40; pid < 43; ++pid)
        source->event(startedProcess(pid, L"a.exe", L"\"C:\\a.exe\"").Get());
    runLoop(*source.Get(), monitor);
    EXPECT_THAT(callsSeenByHandler, ElementsAre(1, 2, 3));
    // Fetching several events in one call would keep the later ones waiting inside the loop while
    // the handler works on the first.
    EXPECT_TRUE(source->askedOneAtATimeWithoutTimeout());
}

// Records the event before it throws, so the failing call is visible in the result too. The size
// is 1 only during the first call; the second event finds 2 and returns normally.
void throwOnFirst(ProcessEvent event, void* context)
{
    recordEvent(event, context);
    if (static_cast<EventRecorder*>(context)->events.size() == 1)
        throw std::runtime_error("handler failed");
}

TEST(WatcherEvents, AHandlerThatThrowsDoesNotEndTheWatching)
{
    EventRecorder recorder;
    ProcessMonitor monitor(watcherIgnoreList);
    monitor.setCallback(&throwOnFirst, &recorder);
    ComPtr<FakeEventSource> source = make<FakeEventSource>();
    source->event(startedProcess(50, L"a.exe", L"\"C:\\a.exe\"").Get())
        .event(startedProcess(51, L"b.exe", L"\"C:\\b.exe\"").Get());
    runLoop(*source.Get(), monitor);
    EXPECT_THAT(recorder.events, ElementsAre(processEvent(50, "a.exe", "C:\\a.exe"),
                                             processEvent(51, "b.exe", "C:\\b.exe")));
}

TEST(WatcherEvents, NextThatFailsOrYieldsNothingPausesLongerEachTimeUntilAnEventComes)
{
    EventRecorder recorder;
    ProcessMonitor monitor(watcherIgnoreList);
    monitor.setCallback(&recordEvent, &recorder);
    {
        // The source lives in this block so that it is released before the fakes are counted at
        // the end.
        ComPtr<FakeEventSource> source = make<FakeEventSource>();
        // Every answer up to the event counts as a failure, including the time-out, since this
        // loop runs with the default options and did not ask for a limited wait.
        source->failure(WBEM_E_TRANSPORT_FAILURE)
            .answer(WBEM_S_FALSE, nullptr, 0)                                  // nothing
            .answer(WBEM_S_NO_ERROR, nullptr, 1)                               // a count without an object
            .answer(WBEM_S_TIMEDOUT, nullptr, 0)
            .answer(WBEM_E_FAILED, startedProcess(60, L"x.exe", L"").Get(), 1) // an object with a failure
            .failure()
            .event(startedProcess(61, L"a.exe", L"\"C:\\a.exe\"").Get())
            .failure()
            .failure();
        // The first failure gives a pause of 0, which is not passed on to the callback. The next
        // five give 100, 200, 400, 800 and 1000. The event resets the sequence, so of the last two
        // failures the first is silent again and the second asks for 100.
        EXPECT_THAT(runLoop(*source.Get(), monitor), ElementsAre(100u, 200u, 400u, 800u, 1000u, 100u));
    }
    // Process 60 came along with a failure code, so it must not be reported, but its object still
    // has to be released, which the count below confirms.
    EXPECT_THAT(recorder.events, ElementsAre(processEvent(61, "a.exe", "C:\\a.exe")));
    EXPECT_EQ(liveFakes().load(), 0);
}

TEST(WatcherEvents, WithATimeOutAWaitForNothingIsNoFailureAndTheLoopAsksWhetherToGoOn)
{
    // A watcher that must end on request waits for events a while at a time
    // and looks for the request in between; an empty wait does not slow the
    // next call down as a failure would.
    EventRecorder recorder;
    ProcessMonitor monitor(watcherIgnoreList);
    monitor.setCallback(&recordEvent, &recorder);
    ComPtr<FakeEventSource> source = make<FakeEventSource>();
    // The same answer that led to a pause in the test above. What differs is the limited wait set
    // in the options.
    source->answer(WBEM_S_TIMEDOUT, nullptr, 0)
        .answer(WBEM_S_TIMEDOUT, nullptr, 0)
        .answer(WBEM_S_TIMEDOUT, nullptr, 0)
        .event(startedProcess(70, L"a.exe", L"").Get())
        .answer(WBEM_S_TIMEDOUT, nullptr, 0);
    std::vector<DWORD> pauses;
    int asked = 0;
    EventLoopOptions options;
    options.nextTimeoutMs = 500;
    options.pause = [&](DWORD ms) { pauses.push_back(ms); };
    // Allows five calls, one for each answer in the script. The sixth question returns false and
    // ends the loop, so the counter stops at 6.
    options.keepRunning = [&]() { return ++asked <= 5; };
    watchCreationEvents(*source.Get(), monitor, options);
    EXPECT_THAT(pauses, IsEmpty());
    EXPECT_THAT(source->timeouts(), ElementsAre(500, 500, 500, 500, 500));
    EXPECT_EQ(asked, 6) << "asked before every call and once more to end";
    EXPECT_THAT(recorder.events, ElementsAre(processEvent(70, "a.exe", "")));
}

// The first failure is retried at once, and the pause then doubles from 100 up to 800. The next
// step would be 1600 but is held at 1000. In FFFSFFF the success takes the sequence back to its
// start, which gives 0, 100, 200 and again 0, 100, 200.
TEST(NextRetryPacer, PausesGrowFromATenthToOneSecondAndASuccessEndsThem)
{
    // F: a failed call and the pause before the next; S: a success.
    const struct {
        const char* calls;
        std::vector<DWORD> pauses;
    } cases[] = {
        {"F", {0}},
        {"FF", {0, 100}},
        {"FFFFFFFF", {0, 100, 200, 400, 800, 1000, 1000, 1000}},
        {"FFFSF", {0, 100, 200, 0}},
        {"FFFSFFF", {0, 100, 200, 0, 100, 200}},
        {"FSFSF", {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calls);
        // A new pacer for each case, because it remembers the failures so far and would carry them
        // into the next sequence.
        NextRetryPacer pacer;
        std::vector<DWORD> pauses;
        for (const char* call = c.calls; *call; ++call) {
            // afterFailure both returns the pause and moves on to the next longer one, so it is
            // called exactly once per failure. A success adds nothing to the list, which therefore
            // has one entry for each F.
            if (*call == 'F')
                pauses.push_back(pacer.afterFailure());
            else
                pacer.afterSuccess();
        }
        EXPECT_EQ(pauses, c.pauses);
    }
}

} // namespace
