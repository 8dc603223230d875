// The engine's new-window hook brings the next pass forward: with a pause
// between passes far too long to wait out, only the hook's wake can make
// the loop run a pass that sees a new window of another process.
#include "engine/AdBlockEngine.h"
#include "store/OrvaAdDataUtil.h"

#include "TestSupport.h"
#include "WindowFixture.h"

#include <gtest/gtest.h>

namespace {

const DWORD kGenerous = 20000;

TEST(EngineWake, ANewWindowBringsThePassForward)
{
    // Wine starts the desktop's own process with the first program that
    // needs it; this process, not a library thread loading WMI, does so.
    ASSERT_TRUE(GetDesktopWindow());
    ruleStore().getModel()->setBlockType(-1);
    AdBlockEngine engine;
    MonitorOptions options;
    options.passPause = std::chrono::hours(1);
    engine.setMonitorOptions(options);
    ASSERT_TRUE(engine.start());
    ASSERT_TRUE(orva_test::pollUntil([&] { return engine.newWindowHookRunning() && engine.passesRun() >= 1; },
                                     kGenerous));

    orva_test::WindowFixture fixture;
    ASSERT_TRUE(fixture.start({"window:new"})) << fixture.output();
    EXPECT_TRUE(orva_test::pollUntil([&] { return engine.snapshotCopy().count(fixture.pid()) == 1; }, kGenerous))
        << "no pass saw the new window: the hook did not wake the loop (" << engine.passesRun() << " passes)";
    EXPECT_TRUE(engine.stop(kGenerous));
}

} // namespace
