// Code page 936 and UTF-8 both ways: exact conversions, and refusals instead
// of look-alikes, with the system's own converter (iconv natively, the code
// page functions under Windows).
#include "Codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Codepage, ConvertsExactlyOrNotAtAll)
{
    struct Case {
        const char* what;
        std::string text;
        unsigned from, to;
        bool ok;
        std::string expected;
    } cases[] = {
        {"empty", "", 936, kUtf8Codepage, true, ""},
        {"ASCII", "c:\\Program Files\\x.exe", 936, kUtf8Codepage, true, "c:\\Program Files\\x.exe"},
        // 右上角窗口
        {"GBK to UTF-8", "\xd3\xd2\xc9\xcf\xbd\xc7\xb4\xb0\xbf\xda", 936, kUtf8Codepage, true,
         "\xe5\x8f\xb3\xe4\xb8\x8a\xe8\xa7\x92\xe7\xaa\x97\xe5\x8f\xa3"},
        {"UTF-8 to GBK", "\xe5\x8f\xb3\xe4\xb8\x8a\xe8\xa7\x92\xe7\xaa\x97\xe5\x8f\xa3", kUtf8Codepage, 936, true,
         "\xd3\xd2\xc9\xcf\xbd\xc7\xb4\xb0\xbf\xda"},
        {"mixed", "ad \xb9\xe3\xb8\xe6.exe", 936, kUtf8Codepage, true, "ad \xe5\xb9\xbf\xe5\x91\x8a.exe"},
        {"a lead byte without its trail byte", "ab\xb9", 936, kUtf8Codepage, false, ""},
        {"a byte code page 936 does not use", "\xff", 936, kUtf8Codepage, false, ""},
        {"a character code page 936 lacks", "\xf0\x9f\x98\x80", kUtf8Codepage, 936, false, ""},
        {"not UTF-8", "\xc3(", kUtf8Codepage, 936, false, ""},
        // ASCII is copied only between code pages that write it as ASCII.
        {"ASCII to a code page that writes it otherwise (EBCDIC)", "abc", kUtf8Codepage, 500, true, "\x81\x82\x83"},
        {"UTF-8 to itself", "\xe5\xb9\xbf", kUtf8Codepage, kUtf8Codepage, true, "\xe5\xb9\xbf"},
        {"no such code page", "abc", 99999, kUtf8Codepage, false, ""},
        // On Windows 1 means the system's OEM code page, whatever it is.
        {"a stand-in for the system's code page", "abc", 1, kUtf8Codepage, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        EXPECT_EQ(convertCodepage(c.text, c.from, c.to, out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.expected);
        }
    }
}

TEST(Codepage, LongTextsConvertWhole)
{
    // Longer than any buffer a conversion step uses.
    std::string gbk, utf8;
    for (int i = 0; i < 5000; ++i) {
        gbk += "\xb9\xe3x";
        utf8 += "\xe5\xb9\xbfx";
    }
    std::string out;
    ASSERT_TRUE(convertCodepage(gbk, 936, kUtf8Codepage, out));
    EXPECT_EQ(out, utf8);
    ASSERT_TRUE(convertCodepage(utf8, kUtf8Codepage, 936, out));
    EXPECT_EQ(out, gbk);
}

} // namespace
