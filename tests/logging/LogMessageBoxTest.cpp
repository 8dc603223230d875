// Output bit 8: every line also in a message box, with the error icon for
// level 2 and the information icon otherwise; the writing thread waits
// until the box is closed and gets its answer.
#include "LogTestSupport.h"
#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using ::testing::HasSubstr;

namespace {

// Opens a logger that writes to a file and to a message box, logs one line from a second thread,
// and plays the user from the test thread: it finds the box, reads its text and icon, then presses
// OK. The two window callbacks share their results with the test through a struct whose address
// travels in the LPARAM of the enumeration. The answer must be checked before OK is posted,
// because from then on the writer may finish at any moment.
struct BoxSearch {
    std::string caption;
    HWND found = nullptr;
};

BOOL CALLBACK findBox(HWND window, LPARAM param)
{
    BoxSearch& search = *reinterpret_cast<BoxSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char caption[256] = {0};
    GetWindowTextA(window, caption, sizeof caption);
    // The caption alone could match a window of another program, so the process id must match too.
    if (pid == GetCurrentProcessId() && IsWindowVisible(window) && search.caption == caption) {
        search.found = window;
        // FALSE ends the enumeration at the first match.
        return FALSE;
    }
    return TRUE;
}

struct BoxContents {
    std::string text;
    HICON icon = nullptr;
};

BOOL CALLBACK readChild(HWND child, LPARAM param)
{
    BoxContents& contents = *reinterpret_cast<BoxContents*>(param);
    char className[64] = {0};
    GetClassNameA(child, className, sizeof className);
    if (_stricmp(className, "Static") != 0)
        return TRUE;
    // The icon and the text both sit in Static controls; the style's type bits tell them apart.
    if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        contents.icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
    } else {
        char text[512] = {0};
        GetWindowTextA(child, text, sizeof text);
        contents.text += text;
    }
    return TRUE;
}

TEST(LogMessageBoxTest, ALineInABoxThatTheWriterWaitsFor)
{
    struct Case {
        std::int32_t level;
        LPCSTR icon;
    } cases[] = {{2, IDI_HAND}, {8, IDI_ASTERISK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        orva_test::TempDir dir("orva-logbox");
        const std::string title = "Box Title " + std::to_string(c.level);
        Log_Cfg_Default cfg(dir.file("box.log"), title, 0);
        cfg.set_level(-1);
        cfg.set_output(LOG_OUTPUT_FILE | LOG_OUTPUT_MESSAGE_BOX);
        cfg.set_head(false);
        cfg.set_flush(true);
        auto logger = orva_log_test::openLogger(cfg);
        ASSERT_TRUE(logger);

        // -1 is no button's id, so it stands for a call that has not returned.
        std::atomic<int> answer{-1};
        std::thread writer([&]() { answer = logger->log_msg_i(nullptr, c.level, 0, "boxed line"); });
        BoxSearch search;
        search.caption = title;
        const bool shown = orva_test::pollUntil(
            [&]() {
                EnumWindows(&findBox, reinterpret_cast<LPARAM>(&search));
                return search.found != nullptr;
            },
            30000);
        if (!shown) {
            writer.detach();
            FAIL() << "no message box appeared";
        }
        BoxContents contents;
        EnumChildWindows(search.found, &readChild, reinterpret_cast<LPARAM>(&contents));
        EXPECT_THAT(contents.text, HasSubstr("boxed line"));
        // With a null instance LoadIconA yields the shared system icon, so equal handles mean the
        // same icon.
        EXPECT_EQ(contents.icon, LoadIconA(nullptr, c.icon));
        EXPECT_EQ(answer.load(), -1) << "the writer waits while the box is open";
        EXPECT_THAT(orva_test::readFile(dir.file("box.log")), HasSubstr("boxed line")) << "the file came first";

        PostMessageA(search.found, WM_COMMAND, IDOK, 0);
        writer.join();
        EXPECT_EQ(answer.load(), IDOK);
    }
}

} // namespace
