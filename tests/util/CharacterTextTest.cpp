// Splitting and finding at whole characters, over the tables of code page
// 936 and of a single-byte code page.
#include "util/CharacterText.h"
#include "util/PathText.h"
#include "util/TextUtil.h"

#include "GbkTexts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace orva_test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Pins down where characters begin in byte strings that may hold two-byte characters, and what
// that means for searching, splitting, replacing and cutting paths. The helpers that look for
// characters take a CodePageBytes table: gbk marks lead and trail bytes, while singleByte has no
// lead bytes, so that each byte stands alone. Running one text through both shows the difference
// at a trail byte that equals a backslash or a letter.
const CodePageBytes gbk = knownCodePageBytes(kGbkCodePage);
const CodePageBytes singleByte = knownCodePageBytes(1252);
const std::string::size_type npos = std::string::npos;

TEST(CodePageBytes, TheTableOf936)
{
    for (unsigned b = 0; b < 256; ++b) {
        EXPECT_EQ(gbk.isLead(static_cast<unsigned char>(b)), b >= 0x81 && b <= 0xFE) << b;
        // The trail range takes in 0x5C, the backslash, and the ASCII letters, which is why a
        // plain byte search can hit the second half of a character.
        EXPECT_EQ(gbk.isTrail(static_cast<unsigned char>(b)), b >= 0x40 && b <= 0xFE && b != 0x7F) << b;
    }
    EXPECT_TRUE(singleByte.m_lead.none());
    EXPECT_TRUE(knownCodePageBytes(65001).m_lead.none()) << "UTF-8 is searched byte by byte";
    EXPECT_TRUE(knownCodePageBytes(932).isLead(0x81) && !knownCodePageBytes(932).isLead(0xA1));
    EXPECT_TRUE(knownCodePageBytes(949).isTrail(0x41) && !knownCodePageBytes(949).isTrail(0x5C));
}

TEST(CharacterText, CharacterLength)
{
    // A pair counts as one character only if its second byte is a valid trail byte: 0xDF before
    // ':' (0x3A), 0x7F, 0xFF or a zero byte gives 1. The explicit length keeps the zero byte in
    // the last text, which a plain literal would lose.
    struct Case {
        std::string text;
        std::size_t pos, length;
    } cases[] = {
        {kGbkYunDong, 0, 2},
        {kGbkYunDong, 2, 2},
        {"a" + kGbkYun, 0, 1},
        {"a" + kGbkYun, 1, 2},
        // Not valid in 936: a lead byte at the end, or before a byte that
        // cannot follow it, stands alone.
        {"\xdf", 0, 1},
        {"\xdf:", 0, 1},
        {"\xdf\x7f", 0, 1},
        {"\xdf\xff", 0, 1},
        {std::string("\xdf\0", 2), 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(characterLength(c.text, c.pos, gbk), c.length) << c.text << " at " << c.pos;
    EXPECT_EQ(characterLength(kGbkYunDong, 0, singleByte), 1u);
}

TEST(CharacterText, FindAtCharacter)
{
    // at936 and atSingleByte are the positions expected with each table. kGbkJiang turns up at
    // byte 5 of kGbkSaveToLocal, but that byte is inside a character, so 936 gives npos; with
    // kGbkDaJiang appended the first real match is at 12.
    struct Case {
        std::string text, what;
        std::string::size_type at936, atSingleByte;
    } cases[] = {
        {kGbkSaveToLocal, kGbkJiang, npos, 5},
        {kGbkDaJiang, kGbkJiang, 2, 2},
        {kGbkSaveToLocal + kGbkDaJiang, kGbkJiang, 12, 5},
        {kGbkYunDong, "\\", npos, 1},
        {kGbkYun + "\\", "\\", 2, 1},
        {"c:\\" + kGbkShen + "nternet explorer", "Internet", npos, 4},
        {"ab", "", 0, 0},
        {"", "", 0, 0},
        {"", "a", npos, npos},
        {"abc", "abcd", npos, npos},
        // A lone lead byte before ':' (not valid text) is searched as before.
        {"\xdf:x", ":x", 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(findAtCharacter(c.text, c.what, gbk), c.at936) << c.text << " / " << c.what;
        EXPECT_EQ(findAtCharacter(c.text, c.what, singleByte), c.atSingleByte) << c.text << " / " << c.what;
    }
    // Positions count from the start of the text, not from the fourth argument: the matches are at
    // 2 and 6, and a search from 4 returns 6.
    EXPECT_EQ(findAtCharacter(kGbkDaJiang + kGbkDaJiang, kGbkJiang, gbk, 4), 6u) << "from a later character";
    EXPECT_EQ(findAtCharacter("ab", "", gbk, 3), npos);
}

TEST(CharacterText, FindLastCharacterOf)
{
    // The folder part is 7 bytes long, so its last backslash is at 6; the single-byte table takes
    // the trail byte at 8 for a later one.
    EXPECT_EQ(findLastCharacterOf("c:\\g5c\\" + kGbkYunDong + ".exe", "\\", gbk), 6u);
    EXPECT_EQ(findLastCharacterOf("c:\\g5c\\" + kGbkYunDong + ".exe", "\\", singleByte), 8u);
    EXPECT_EQ(findLastCharacterOf(kGbkYunDong, "\\", gbk), npos);
    EXPECT_EQ(findLastCharacterOf("a/b\\c", "/\\", gbk), 3u);
    EXPECT_EQ(findLastCharacterOf("abc", "", gbk), npos);
}

TEST(TextUtil, SplitStringAtWholeCharacters)
{
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"C:\\" + kGbkYunDong + "\\x.exe", {"C:", kGbkYunDong, "x.exe"}},
        {kGbkYun + "\\" + kGbkYun + "\\\\", {kGbkYun, kGbkYun}},
        {kGbkYunDong, {kGbkYunDong}},
        {"\\" + kGbkYun, {kGbkYun}},
        // Not valid in 936: a lone lead byte before a backslash would make
        // them one character, but before a ':' it stands alone.
        {"a\xdf:\\b", {"a\xdf:", "b"}},
        {"a\\\xdf", {"a", "\xdf"}},
    };
    for (const Case& c : cases)
        EXPECT_THAT(splitString(c.text, "\\", gbk), ElementsAreArray(c.pieces)) << c.text;
    EXPECT_THAT(splitString("C:\\" + kGbkYunDong, "\\", singleByte), ElementsAre("C:", "\xdf", kGbkDong));
}

TEST(TextUtil, ReplaceAllAtWholeCharacters)
{
    struct Case {
        std::string text, what, with, out;
    } cases[] = {
        {kGbkSaveToLocal, kGbkJiang, "", kGbkSaveToLocal},
        {kGbkDaJiang + kGbkSaveToLocal + kGbkJiang, kGbkJiang, "!", "\xb4\xf3!" + kGbkSaveToLocal + "!"},
        // 腦 folded is C4 78: a name "x.exe" is not cut out of its folder.
        {"c:\\" + kGbkDianNaoFolded + ".exe\\x.exe", "x.exe", "", "c:\\" + kGbkDianNaoFolded + ".exe\\"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        replaceAll(text, c.what, c.with, gbk);
        EXPECT_EQ(text, c.out) << c.text << " / " << c.what;
    }
}

TEST(PathText, SplitPathAtWholeCharacters)
{
    // The last backslash belongs to neither part, and one that is a trail byte does not count: a
    // path ending in kGbkYun keeps that character whole as its name.
    struct Case {
        std::string path;
        bool hasFolder;
        std::string folder, name;
    } cases[] = {
        {"C:\\g5c\\" + kGbkYunDong + ".exe", true, "C:\\g5c", kGbkYunDong + ".exe"},
        {"C:\\" + kGbkYunDong + "\\x.exe", true, "C:\\" + kGbkYunDong, "x.exe"},
        {kGbkYunDong + ".exe", false, "", kGbkYunDong + ".exe"},
        {"C:\\" + kGbkYun, true, "C:", kGbkYun},
    };
    for (const Case& c : cases) {
        const PathParts parts = splitPath(c.path, gbk);
        EXPECT_EQ(parts.m_hasFolder, c.hasFolder) << c.path;
        EXPECT_EQ(parts.m_folder, c.folder) << c.path;
        EXPECT_EQ(parts.m_name, c.name) << c.path;
    }
    EXPECT_EQ(fileNameFromPath("C:\\g5c\\" + kGbkYunDong + ".exe", gbk), kGbkYunDong + ".exe");
    EXPECT_EQ(fileNameFromPath("C:\\g5c\\" + kGbkYunDong + ".exe", singleByte), kGbkDong + ".exe");
    // Unlike splitPath, which gives the whole text as the name when there is no folder, this
    // returns an empty text then.
    EXPECT_EQ(fileNameFromPath(kGbkYunDong, gbk), "") << "no backslash, no image path";
}

TEST(TextUtil, FoldingStaysByteByByteAndKeepsTheLeadBytes)
{
    // Folding can change a trail byte, here 0x58 to 0x78, but lead bytes lie above the ASCII
    // letters and a folded letter is still a valid trail byte. Character boundaries thus survive,
    // and the folded path splits at the same places.
    EXPECT_EQ(toLowerAscii("D:\\" + kGbkDianNao), "d:\\" + kGbkDianNaoFolded);
    EXPECT_EQ(splitString(toLowerAscii("D:\\" + kGbkDianNao + "\\A"), "\\", gbk),
              (std::vector<std::string>{"d:", kGbkDianNaoFolded, "a"}));
}

#ifndef _WIN32
// Under Windows the system's table is read; code_page_test checks it.
TEST(CodePageBytes, ThePlatformFreeBuildReadsTextsOf936)
{
    EXPECT_EQ(ansiCodePageBytes().m_lead, gbk.m_lead);
    EXPECT_EQ(ansiCodePageBytes().m_trail, gbk.m_trail);
}
#endif

} // namespace
