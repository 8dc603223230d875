// The monitoring loop end to end in this process, as a host that started it:
// censuses every 300 ms, hand-over of new and changed processes, blockAd,
// and the judging behind it. One engine runs for the whole program.
#include "engine/AdBlockEngine.h"
#include "store/OrvaAdDataUtil.h"
#include "util/TextUtil.h"

#include "TestSupport.h"
#include "WindowFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

using orva_test::WindowFixture;
using orva_test::fixtureEncode;

namespace {

const DWORD kGenerous = 30000;

const DWORD kHoldMs = 20000;

struct Events {
    std::mutex mutex;
    std::vector<std::string> blocks, suspects;
    // A suspect event for this rule does not return until released (or
    // after kHoldMs), as a slow host would hold it.
    std::string holdRule;
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> holding{false};

    std::vector<std::string> all(std::vector<std::string> Events::*list)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return this->*list;
    }
    void hold(const std::string& text)
    {
        std::string rule;
        {
            std::lock_guard<std::mutex> lock(mutex);
            rule = holdRule;
        }
        if (rule.empty() || text != rule)
            return;
        holding = true;
        WaitForSingleObject(release, kHoldMs);
        holding = false;
    }
};

// Workers may still raise events while the program ends: never destroyed.
Events& events()
{
    static Events* e = new Events;
    return *e;
}

AdBlockEngine& engine()
{
    static AdBlockEngine* e = [] {
        auto* created = new AdBlockEngine;
        created->regBlockEvent([](unsigned long pid, const std::string& name, const std::string& path) {
            std::lock_guard<std::mutex> lock(events().mutex);
            events().blocks.push_back(std::to_string(pid) + "|" + name + "|" + path);
        });
        created->regSuspectEvent([](HWND const& window, int code, const std::string& text) {
            {
                std::lock_guard<std::mutex> lock(events().mutex);
                events().suspects.push_back(orva_test::handleText(window) + "|" + std::to_string(code) + "|" +
                                            text);
            }
            events().hold(text);
        });
        created->start();
        return created;
    }();
    return *e;
}

size_t countWithPrefix(const std::vector<std::string>& list, const std::string& prefix)
{
    return std::count_if(list.begin(), list.end(),
                         [&](const std::string& s) { return s.compare(0, prefix.size(), prefix) == 0; });
}


class MonitorLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto m = ruleStore().getModel();
        m->clearAdData();
        m->clearAdWhiteData();
        m->clearClientAdData();
        m->setSuspectedRules({});
        m->setBlockType(-1);
        engine();
    }
    void TearDown() override { ruleStore().getModel()->setBlockType(-1); }

    size_t handOvers(DWORD pid) const { return countWithPrefix(m_debug.lines(), orva_test::handOverPrefix(pid)); }
    bool waitForHandOvers(DWORD pid, size_t n) const
    {
        return orva_test::pollUntil([&] { return handOvers(pid) >= n; }, kGenerous) && handOvers(pid) == n;
    }
    std::string stagedFixture(const std::string& folder)
    {
        return orva_test::stageProgram(m_dir.file(folder), "orva_window_fixture.exe");
    }

    orva_test::DebugOutputCapture m_debug;
    orva_test::TempDir m_dir{"orva-loop"};
};

TEST_F(MonitorLoopTest, ProcessesWithNewWindowsAreHandedOverOnceEach)
{
    WindowFixture fixture;
    ASSERT_TRUE(fixture.start({"window:A"}));
    const DWORD pid = fixture.pid();
    EXPECT_TRUE(waitForHandOvers(pid, 1));
    ASSERT_TRUE(fixture.command("open window:B,x=500"));
    EXPECT_TRUE(waitForHandOvers(pid, 2)) << "a second window";
    ASSERT_TRUE(fixture.command("destroy B"));
    // A window that went leaves nothing new to test.
    ASSERT_TRUE(orva_test::pollUntil(
        [&] {
            const WindowSnapshot kept = engine().snapshotCopy();
            return kept.count(pid) == 1 && kept.at(pid).m_windows.size() == 1;
        },
        kGenerous));
    const std::uint64_t passes = engine().passesRun();
    ASSERT_TRUE(orva_test::pollUntil([&] { return engine().passesRun() >= passes + 2; }, kGenerous));
    EXPECT_EQ(handOvers(pid), 2u) << "one of two windows closed";
    ASSERT_TRUE(fixture.command("minimise A"));
    // A pass sees the process without qualifying windows and drops it.
    ASSERT_TRUE(orva_test::pollUntil([&] { return engine().snapshotCopy().count(pid) == 0; }, kGenerous));
    ASSERT_TRUE(fixture.command("restore A"));
    EXPECT_TRUE(waitForHandOvers(pid, 3)) << "a window that qualifies again";
    // With blocking off nothing else happens.
    EXPECT_EQ(countWithPrefix(events().all(&Events::blocks), std::to_string(pid) + "|"), 0u);
    EXPECT_TRUE(fixture.process().running());
}

TEST_F(MonitorLoopTest, BlockAdMakesTheNextPassHandEveryProcessOverAgain)
{
    WindowFixture fixture;
    ASSERT_TRUE(fixture.start({"window:A"}));
    ASSERT_TRUE(waitForHandOvers(fixture.pid(), 1));
    engine().blockAd();
    EXPECT_TRUE(waitForHandOvers(fixture.pid(), 2));
}

TEST_F(MonitorLoopTest, BlackListedAndSuspectProcessesAreJudged)
{
    auto m = ruleStore().getModel();
    m->insertAdData(1, "adfolder", "");
    m->setSuspectedRules({"Offer"});
    m->setBlockType(0);
    WindowFixture blocked, suspect;
    ASSERT_TRUE(blocked.launch({"window:A,onclose=ignore"}, stagedFixture("adfolder")));
    ASSERT_TRUE(suspect.start({"window:T,title=" + fixtureEncode("Special Offer")}));
    // Both the census and the process watcher may block it, at the same
    // moment: one event each.
    EXPECT_TRUE(orva_test::pollUntil(
        [&] { return countWithPrefix(events().all(&Events::blocks), std::to_string(blocked.pid()) + "|") >= 1; },
        kGenerous));
    EXPECT_TRUE(blocked.process().waitExit(kGenerous));
    const std::string offer = orva_test::handleText(suspect.window("T")) + "|0|Offer";
    EXPECT_TRUE(orva_test::pollUntil(
        [&] { return countWithPrefix(events().all(&Events::suspects), offer) == 1; }, kGenerous));
    EXPECT_TRUE(suspect.process().running());
}

TEST_F(MonitorLoopTest, WhiteListModeSparesOnlyTheExempt)
{
    auto m = ruleStore().getModel();
    WindowFixture exempt;
    const std::string exemptProgram = stagedFixture("exempt");
    m->insertClientAdWhiteData(toLowerAscii(exemptProgram));
    m->setBlockType(1);
    ASSERT_TRUE(exempt.start({"window:A"}, exemptProgram));
    WindowFixture other;
    ASSERT_TRUE(other.launch({"window:A"}));
    EXPECT_TRUE(orva_test::pollUntil(
        [&] { return countWithPrefix(events().all(&Events::blocks), std::to_string(other.pid()) + "|") == 1; },
        kGenerous));
    EXPECT_TRUE(other.process().waitExit(kGenerous));
    // The exempt process was handed over too, before the other one was
    // blocked, and was left alone.
    EXPECT_GE(handOvers(exempt.pid()), 1u);
    EXPECT_EQ(countWithPrefix(events().all(&Events::blocks), std::to_string(exempt.pid()) + "|"), 0u);
    EXPECT_TRUE(exempt.process().running());
}

// While a host event holds one worker for seconds, the census goes on and
// the next new process is judged by a worker of its own.
TEST_F(MonitorLoopTest, AHostEventThatHoldsAWorkerHoldsUpNothingElse)
{
    auto m = ruleStore().getModel();
    m->setSuspectedRules({"Hold me", "Special Offer"});
    m->setBlockType(0);
    {
        std::lock_guard<std::mutex> lock(events().mutex);
        events().holdRule = "Hold me";
    }
    ResetEvent(events().release);
    struct ReleaseAtEnd {
        ~ReleaseAtEnd()
        {
            {
                std::lock_guard<std::mutex> lock(events().mutex);
                events().holdRule.clear();
            }
            SetEvent(events().release);
        }
    } releaseAtEnd;

    WindowFixture held;
    ASSERT_TRUE(held.start({"window:H,title=" + fixtureEncode("Hold me")}));
    ASSERT_TRUE(orva_test::pollUntil([] { return events().holding.load(); }, kGenerous));

    WindowFixture next;
    ASSERT_TRUE(next.start({"window:T,title=" + fixtureEncode("Special Offer")}));
    const std::string offer = orva_test::handleText(next.window("T")) + "|0|Special Offer";
    // Within the hold, with room to spare for the pass and the worker's pause.
    const bool judged = orva_test::pollUntil(
        [&] { return countWithPrefix(events().all(&Events::suspects), offer) == 1; }, kHoldMs / 2);
    const bool stillHeld = events().holding.load();
    EXPECT_TRUE(judged && stillHeld) << "judged " << judged << ", the first worker still held " << stillHeld;
    EXPECT_GE(handOvers(next.pid()), 1u) << "a census pass saw the new process";
}

} // namespace
