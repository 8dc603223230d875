// Case folding, splitting and replacing, byte by byte.
#include "util/TextUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Fixes the results of folding, splitting and replacing when no code page table is passed and each
// byte counts by itself, including splitting from several threads at the same time.
TEST(TextUtil, ToLowerAsciiFoldsOnlyAsciiLetters)
{
    // The third text holds the neighbours of both letter ranges, '@' and '[' around A-Z and '`'
    // and '{' around a-z, which must stay.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"C:\\Program Files\\Foo.EXE", "c:\\program files\\foo.exe"},
        {"", ""},
        {"@[`{AZaz09", "@[`{azaz09"},
        // Bytes from 0x80 up stay; a trail byte in A-Z after a GBK lead byte
        // is folded like any other byte.
        {"\x80\xc1\xff\xd6\x41", "\x80\xc1\xff\xd6\x61"},
        {std::string("A\0B", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toLowerAscii(c.in), c.out) << c.in;
}

TEST(TextUtil, SplitString)
{
    EXPECT_THAT(splitString("c:\\\\a\\\\\\\\b\\", "\\"), ElementsAre("c:", "a", "b"));
    EXPECT_THAT(splitString("plain", "\\"), ElementsAre("plain"));
    EXPECT_THAT(splitString("", "\\"), IsEmpty());
    EXPECT_THAT(splitString("\\\\\\", "\\"), IsEmpty());
    EXPECT_THAT(splitString("a/b\\c", "\\"), ElementsAre("a/b", "c")) << "slashes are not separators";
    EXPECT_THAT(splitString("a,b;;c", ",;"), ElementsAre("a", "b", "c")) << "every delimiter character";
    EXPECT_THAT(splitString(std::string("a\\b\0c\\d", 7), "\\"), ElementsAre("a", "b"))
        << "only up to the first zero byte";
}

TEST(TextUtil, SplitStringOnManyThreadsAtOnce)
{
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Each thread splits a different path, so state shared between calls, such as strtok
            // keeps, would show up as a foreign or missing piece.
            const std::string path = "c:\\t" + std::to_string(t) + "\\x\\y.exe";
            for (int i = 0; i < 2000; ++i)
                if (splitString(path, "\\") != std::vector<std::string>{"c:", "t" + std::to_string(t), "x", "y.exe"})
                    ++wrong;
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(TextUtil, ReplaceAll)
{
    // The search goes on after the inserted text: "aaaa" with "aa" to "a" gives "aa", not "a", and
    // "a" to "aa" ends at six letters instead of growing forever. An empty search text changes
    // nothing.
    struct Case {
        std::string text, what, with, out;
    } cases[] = {
        {"c:\\app\\app.exe", "app.exe", "", "c:\\app\\"},
        {"aaaa", "aa", "a", "aa"},
        {"abc", "", "x", "abc"},
        {"c:\\app.exe.d\\app.exe", "app.exe", "", "c:\\.d\\"},
        {"xyz", "q", "r", "xyz"},
        {"aaa", "a", "aa", "aaaaaa"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        replaceAll(text, c.what, c.with);
        EXPECT_EQ(text, c.out) << c.text << " / " << c.what;
    }
}

} // namespace
