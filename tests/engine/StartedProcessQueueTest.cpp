// The queue of started programs on its own, with a judge and a sweep of the
// test's: what is swept together, how many workers run, and the stop.
#include "engine/StartedProcessQueue.h"

#include "util/LibraryThreads.h"

#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

using ::testing::ElementsAre;

namespace {

// Upper limit in milliseconds for a wait that should succeed; the gate uses it too, so a worker
// held there goes on by itself if a test never opens it.
const DWORD kGenerous = 30000;

ProcessRecord started(std::uint32_t pid)
{
    ProcessRecord record;
    record.m_pid = pid;
    record.m_name = "p" + std::to_string(pid) + ".exe";
    return record;
}

// A manual-reset event the test opens once.
class Gate {
public:
    // Manual reset keeps the gate open once set: two workers can stand at it together, and both
    // must pass, as must a sweep that arrives later.
    Gate() : m_event(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    void open() { SetEvent(m_event.get()); }
    void wait() const { WaitForSingleObject(m_event.get(), kGenerous); }

private:
    UniqueHandle m_event;
};

// What the sweeps were given, one list of pids per sweep.
struct Sweeps {
    // Guards pids, which workers fill while the test reads; entered is atomic and needs no lock.
    std::mutex mutex;
    std::vector<std::vector<std::uint32_t>> pids;
    std::atomic<int> entered{0};
    void add(const std::vector<ProcessRecord>& records)
    {
        std::vector<std::uint32_t> sweep;
        for (const ProcessRecord& record : records)
            sweep.push_back(record.m_pid);
        std::lock_guard<std::mutex> lock(mutex);
        pids.push_back(sweep);
    }
    // Counts records, not sweeps, so a test can wait for the total before it checks how they were
    // grouped. It takes the mutex itself, so a caller must not hold it.
    std::size_t sweptRecords()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::size_t n = 0;
        for (const auto& sweep : pids)
            n += sweep.size();
        return n;
    }
};

TEST(StartedProcessQueue, ProgramsThatComeInWhileOneIsJudgedAreSweptWithIt)
{
    LibraryThreads threads;
    Gate gate;
    Sweeps sweeps;
    std::atomic<int> judged{0};
    auto queue = std::make_shared<StartedProcessQueue>(
        threads,
        [&](const ProcessRecord& record) {
            // True for the first call only; the later ones run straight through.
            if (judged++ == 0)
                gate.wait(); // the first is being judged while the others come in
            return record.m_pid != 3; // 3 is not to be blocked
        },
        [&](const std::vector<ProcessRecord>& records) { sweeps.add(records); });
    for (std::uint32_t pid = 1; pid <= 5; ++pid)
        queue->add(started(pid));
    gate.open();
    // Five programs less the refused 3 leave four records to sweep.
    ASSERT_TRUE(orva_test::pollUntil([&] { return sweeps.sweptRecords() == 4; }, kGenerous));
    ASSERT_TRUE(threads.waitAll(kGenerous));
    std::lock_guard<std::mutex> lock(sweeps.mutex);
    EXPECT_THAT(sweeps.pids, ElementsAre(std::vector<std::uint32_t>{1, 2, 4, 5}));
    EXPECT_EQ(judged.load(), 5);
}

// The sweeps come out as 1 alone, 2 alone, then 3 and 4 together.
TEST(StartedProcessQueue, NoMoreWorkersThanTheBoundWhileSweepsLast)
{
    LibraryThreads threads;
    Gate gate;
    Sweeps sweeps;
    auto queue = std::make_shared<StartedProcessQueue>(
        threads, [](const ProcessRecord&) { return true; },
        [&](const std::vector<ProcessRecord>& records) {
            // Counted before the gate, so the test can tell that a worker is inside a sweep while
            // it is still held there.
            ++sweeps.entered;
            gate.wait();
            sweeps.add(records);
        },
        2);
    queue->add(started(1));
    // Without this wait, 2 could be judged along with 1 and share its sweep, and entered would not
    // reach 2 below.
    ASSERT_TRUE(orva_test::pollUntil([&] { return sweeps.entered.load() == 1; }, kGenerous));
    // The first worker sweeps: a second one judges what comes in.
    queue->add(started(2));
    ASSERT_TRUE(orva_test::pollUntil([&] { return sweeps.entered.load() == 2; }, kGenerous));
    queue->add(started(3));
    queue->add(started(4));
    EXPECT_EQ(queue->workers(), 2u);
    EXPECT_EQ(queue->waiting(), 2u) << "both workers are sweeping: the next one done takes these";
    gate.open();
    ASSERT_TRUE(orva_test::pollUntil([&] { return sweeps.sweptRecords() == 4; }, kGenerous));
    ASSERT_TRUE(threads.waitAll(kGenerous));
    EXPECT_EQ(queue->workers(), 0u);
    std::lock_guard<std::mutex> lock(sweeps.mutex);
    // Only the number of sweeps is checked, since the held workers may add their lists in either
    // order.
    EXPECT_EQ(sweeps.pids.size(), 3u) << "3 and 4 came in together";
}

TEST(StartedProcessQueue, AStopIsSeenBetweenProgramsAndDropsTheRest)
{
    LibraryThreads threads;
    Sweeps sweeps;
    std::atomic<int> judged{0};
    auto queue = std::make_shared<StartedProcessQueue>(
        threads,
        [&](const ProcessRecord&) {
            // Counted before the sleep, so the test can ask for the stop while the first program
            // is still being judged.
            ++judged;
            Sleep(300);
            return true;
        },
        [&](const std::vector<ProcessRecord>& records) { sweeps.add(records); });
    for (std::uint32_t pid = 1; pid <= 30; ++pid)
        queue->add(started(pid));
    ASSERT_TRUE(orva_test::pollUntil([&] { return judged.load() >= 1; }, kGenerous));
    threads.requestStop();
    // Thirty programs at 300 ms each would take nine seconds.
    EXPECT_TRUE(threads.waitAll(5000));
    EXPECT_LT(judged.load(), 30);
    // The judge said yes to each program it saw, so an empty result shows that a yes alone does
    // not lead to a sweep once a stop is asked for.
    EXPECT_EQ(sweeps.sweptRecords(), 0u) << "judged, but a stop came before the sweep";
    EXPECT_EQ(queue->waiting(), 0u);
    queue->add(started(31));
    EXPECT_EQ(queue->waiting(), 0u) << "nothing is queued during a stop";
    EXPECT_EQ(queue->workers(), 0u);
    threads.waitAll(kGenerous);
}

// Whether 1 is swept before 2 is judged or after, the first sweep holds 1 alone, because a program
// whose judge throws does not reach a sweep.
TEST(StartedProcessQueue, AJudgeOrASweepThatThrowsCostsOnlyItsOwn)
{
    LibraryThreads threads;
    Sweeps sweeps;
    std::atomic<int> sweepCalls{0};
    auto queue = std::make_shared<StartedProcessQueue>(
        threads,
        [](const ProcessRecord& record) -> bool {
            if (record.m_pid == 2)
                throw std::runtime_error("judge");
            return true;
        },
        [&](const std::vector<ProcessRecord>& records) {
            if (sweepCalls++ == 0)
                throw std::runtime_error("sweep");
            sweeps.add(records);
        });
    queue->add(started(1));
    queue->add(started(2));
    ASSERT_TRUE(orva_test::pollUntil([&] { return sweepCalls.load() == 1; }, kGenerous));
    // With the earlier work ended, 3 shows that the queue still serves new programs after both
    // exceptions.
    ASSERT_TRUE(threads.waitAll(kGenerous));
    queue->add(started(3));
    ASSERT_TRUE(orva_test::pollUntil([&] { return sweeps.sweptRecords() == 1; }, kGenerous));
    ASSERT_TRUE(threads.waitAll(kGenerous));
    std::lock_guard<std::mutex> lock(sweeps.mutex);
    // 1 is absent because its sweep threw before recording it, and the queue does not try it
    // again.
    EXPECT_THAT(sweeps.pids, ElementsAre(std::vector<std::uint32_t>{3}));
}

} // namespace
