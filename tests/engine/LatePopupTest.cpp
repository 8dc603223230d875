// Pop-ups that settle after their first test, through a host: a window that
// moves or shrinks into a corner, or takes an advertisement's title, 600 ms
// or 1,500 ms after it is shown is reported, once.
#include "TestSupport.h"
#include "WindowFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using orva_test::WindowFixture;
using orva_test::fixtureEncode;

namespace {

const DWORD kGenerous = 30000;
// Passes enough to test a settled window again several times, had it not
// been reported already.
const DWORD kMorePassesMs = 2000;

// "右下角窗口"
const char kBottomRight[] = "\xd3\xd2\xcf\xc2\xbd\xc7\xb4\xb0\xbf\xda";

class LatePopupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_hostProgram = orva_test::stageProgram(m_dir.path());
        orva_test::makeDirectory(m_dir.file("data"));
        ASSERT_TRUE(m_host.start(orva_test::commandLine(m_hostProgram, {"init", "regSuspectEvent", "setBlockType|0",
                                                                       "setSuspectedRules|0|Ad Window", "start",
                                                                       "stay"}),
                                 m_dir.path()) &&
                    m_host.waitForText("STAYING", kGenerous));
    }

    // The suspect events the host printed for window, each "code|text".
    std::vector<std::string> eventsFor(HWND window)
    {
        const std::string head = "EVENT suspect " + orva_test::handleText(window) + "|";
        std::vector<std::string> found;
        for (const std::string& line : m_host.lines())
            if (line.compare(0, head.size(), head) == 0)
                found.push_back(line.substr(head.size()));
        return found;
    }

    orva_test::TempDir m_dir{"orva-late"};
    std::string m_hostProgram;
    orva_test::ChildProcess m_host;
};

TEST_F(LatePopupTest, APopUpThatSettlesLateIsReportedOnce)
{
    const std::string centre = "x=490,y=412,w=300,h=200";
    const std::string intoCorner = "settlex=980,settley=824";
    const std::string adTitle = "settletitle=" + fixtureEncode("Ad Window - today only");
    struct Case {
        const char* what;
        std::string spec;
        std::string event;
    } cases[] = {
        {"moves into a corner at 600 ms", centre + ",settle=600," + intoCorner, std::string("2|") + kBottomRight},
        {"moves into a corner at 1500 ms", centre + ",settle=1500," + intoCorner, std::string("2|") + kBottomRight},
        // 800 x 600 is more than a quarter of the 1280 x 1024 work area.
        {"shrinks into a corner at 600 ms", "x=480,y=424,w=800,h=600,settle=600,settlew=300,settleh=200," + intoCorner,
         std::string("2|") + kBottomRight},
        {"shrinks into a corner at 1500 ms",
         "x=480,y=424,w=800,h=600,settle=1500,settlew=300,settleh=200," + intoCorner,
         std::string("2|") + kBottomRight},
        {"takes an ad title at 600 ms", centre + ",title=Loading,settle=600," + adTitle, "0|Ad Window"},
        {"takes an ad title at 1500 ms", centre + ",title=Loading,settle=1500," + adTitle, "0|Ad Window"},
        // Reported where it was shown; moving on to another corner brings
        // no second report.
        {"reported, then moves to another corner", "x=980,y=0,w=300,h=200,settle=600," + intoCorner,
         std::string("2|\xd3\xd2\xc9\xcf\xbd\xc7\xb4\xb0\xbf\xda")}, // 右上角窗口
    };
    std::vector<WindowFixture> fixtures(sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < fixtures.size(); ++i)
        ASSERT_TRUE(fixtures[i].start({"window:W," + cases[i].spec})) << cases[i].what;
    for (size_t i = 0; i < fixtures.size(); ++i)
        EXPECT_TRUE(fixtures[i].process().waitForText("settled W", kGenerous)) << cases[i].what;
    EXPECT_TRUE(orva_test::pollUntil(
        [&] {
            for (WindowFixture& f : fixtures)
                if (eventsFor(f.window("W")).empty())
                    return false;
            return true;
        },
        kGenerous));
    Sleep(kMorePassesMs);
    for (size_t i = 0; i < fixtures.size(); ++i)
        EXPECT_EQ(eventsFor(fixtures[i].window("W")), std::vector<std::string>{cases[i].event})
            << cases[i].what << "\n"
            << m_host.output();
}

// A window that moves and is retitled but never looks like a pop-up is
// tested again and not reported.
TEST_F(LatePopupTest, ChangesThatMakeNoPopUpBringNoEvent)
{
    WindowFixture moving;
    ASSERT_TRUE(moving.start({"window:W,x=490,y=412,w=300,h=200,title=Loading,settle=600,settlex=400,settley=300,"
                              "settletitle=Loaded"}));
    ASSERT_TRUE(moving.process().waitForText("settled W", kGenerous));
    // A corner pop-up shown after it: once its event is in, the moving
    // window's retest, due in the same or an earlier pass, is done.
    WindowFixture marker;
    ASSERT_TRUE(marker.start({"window:K,x=980,y=824,w=300,h=200"}));
    EXPECT_TRUE(orva_test::pollUntil([&] { return !eventsFor(marker.window("K")).empty(); }, kGenerous));
    Sleep(kMorePassesMs);
    EXPECT_EQ(eventsFor(moving.window("W")), std::vector<std::string>{}) << m_host.output();
}

} // namespace
