// Programs, windows and rules whose texts are in code page 936, through the
// census and the new-window pipeline as a worker runs them: each case
// trips a byte-by-byte reading of those texts.
#include "engine/NewWindowPipeline.h"
#include "engine/WindowCensus.h"
#include "store/OrvaAdDataUtil.h"
#include "util/TextUtil.h"

#include "GbkTexts.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

using namespace orva_test;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAreArray;

namespace {

const DWORD kGenerous = 30000;

// Records the events as text for comparison. The callbacks hold a pointer to this object and must
// not be used after it is gone; the lock lets them come from several threads.
struct Events {
    std::mutex mutex;
    std::vector<std::string> blocks, suspects;

    OrvaBlockEvent block()
    {
        return [this](unsigned long pid, const std::string& name, const std::string& path) {
            std::lock_guard<std::mutex> lock(mutex);
            blocks.push_back(std::to_string(pid) + "|" + name + "|" + path);
        };
    }
    OrvaSuspectEvent suspect()
    {
        return [this](HWND const& window, int code, const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex);
            suspects.push_back(handleText(window) + "|" + std::to_string(code) + "|" + text);
        };
    }
};

// The store is shared by the whole process and the pipeline reads it without being handed it, so
// rules left from one case would judge the windows of the next.
void resetRules()
{
    auto m = ruleStore().getModel();
    m->clearAdData();
    m->clearAdWhiteData();
    m->clearClientAdData();
    m->clearClientAdWhiteData();
    m->setSuspectedRules({});
    m->setBlockType(0);
}

// The census entry of a fixture once it shows windows windows.
WindowSnapshot censusOf(const WindowFixture& fixture, size_t windows)
{
    WindowSnapshot entries;
    pollUntil(
        [&] {
            const WindowSnapshot all = takeWindowSnapshot();
            auto it = all.find(fixture.pid());
            // Clearing on every try means that a timeout returns an empty snapshot, which the
            // caller checks for. Until the count matches exactly, a fixture may still be creating
            // windows.
            entries.clear();
            if (it == all.end() || it->second.m_windows.size() != windows)
                return false;
            // Only the fixture's entry is passed on, so the pipeline never judges, or ends, other
            // programs on the desktop.
            entries.insert(*it);
            return true;
        },
        kGenerous);
    EXPECT_EQ(entries.size(), 1u);
    return entries;
}

struct Case {
    const char* what;
    std::string folder;  // under the temporary folder, where the fixture runs from
    std::string program; // its file name
    std::function<void(const std::string& path)> rules;
    std::vector<std::string> windows; // fixture specs
    // Child windows are not counted: the browser case has four specs but 2 here.
    size_t topLevel;
    bool blocked; // a block event naming the program, and the program ends
    // The windows (by fixture name) with a suspect event, and its code and text.
    std::vector<std::pair<std::string, std::string>> suspects;
};

TEST(GbkPipeline, EachCase)
{
    const std::string frameClass = "GbkFrame";
    // In 保存到本地 the last byte of 到 and the first of 本 together are the bytes of 奖, so a plain byte
    // search would report window S as well as D. In the browser case only E's class holds the
    // whole keyword, and the event names its parent B.
    const Case cases[] = {
        {"a folder rule on 運動 ends its program", kGbkYunDong, "orva_window_fixture.exe",
         [](const std::string&) { ruleStore().getModel()->insertAdData(1, kGbkYunDong, ""); },
         {"window:A"}, 1, true, {}},
        {"a black-listed 運動.exe is blocked under its own name", "g5c", kGbkYunDong + ".exe",
         [](const std::string& path) { ruleStore().getModel()->insertClientAdData(toLowerAscii(path)); },
         {"window:A"}, 1, true, {}},
        {"the rule 奖 matches 大奖, not 保存到本地", "titles", "orva_window_fixture.exe",
         [](const std::string&) { ruleStore().getModel()->setSuspectedRules({kGbkJiang}); },
         {"window:S,title=" + fixtureEncode(kGbkSaveToLocal), "window:D,x=500,title=" + fixtureEncode(kGbkDaJiang)},
         2, false, {{"D", "0|" + kGbkJiang}}},
        {"the browser keyword begins a character of the class name", "classes", "orva_window_fixture.exe",
         [](const std::string&) {},
         {"window:A,class=" + frameClass,
          "child:C,parent=A,class=" + fixtureEncode(kGbkShen + "nternet Explorer_Server"),
          "window:B,x=500,class=" + frameClass,
          "child:E,parent=B,class=" + fixtureEncode(kGbkYunXing + "Internet Explorer_Server")},
         2, false, {{"B", "1|" + frameClass}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetRules();
        TempDir dir("orva-gbk");
        const std::string folder = dir.file(c.folder);
        ASSERT_TRUE(makeDirectory(folder));
        const std::string program = stageProgram(folder, "orva_window_fixture.exe", c.program);
        ASSERT_TRUE(fileExists(program));
        // The rules must be in place before the pipeline runs, and a rule on the program's path
        // needs the staged path, which is not known until now.
        c.rules(program);

        WindowFixture fixture;
        ASSERT_TRUE(fixture.start(c.windows, program));
        const WindowSnapshot entries = censusOf(fixture, c.topLevel);
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.begin()->second.m_name, c.program) << "the census names the program";
        Events events;
        processNewWindows(entries, events.block(), events.suspect());

        std::vector<std::string> blocks, suspects;
        if (c.blocked)
            blocks.push_back(std::to_string(fixture.pid()) + "|" + c.program + "|" + entries.begin()->second.m_path);
        // The second part already holds code and text joined as Events joins them: D with "0|奖"
        // becomes its window handle, then 0, then the rule.
        for (const auto& s : c.suspects)
            suspects.push_back(handleText(fixture.window(s.first)) + "|" + s.second);
        // An empty expected list demands that no event came at all, so cases without a block also
        // prove that none was raised.
        EXPECT_THAT(events.blocks, ElementsAreArray(blocks));
        EXPECT_THAT(events.suspects, UnorderedElementsAreArray(suspects));
        // An event alone is not enough: a blocked program must really end, and one that was only
        // reported must still run.
        if (c.blocked)
            EXPECT_TRUE(fixture.process().waitExit(kGenerous));
        else
            EXPECT_TRUE(fixture.process().running());
    }
    resetRules();
}

} // namespace
