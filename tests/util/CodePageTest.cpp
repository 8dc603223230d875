// The suite runs under the classroom machines' ANSI code page, 936, and the
// library reads the system's lead-byte table of it.
#include "util/CharacterText.h"
#include "util/CodePageBytes.h"

#include "GbkTexts.h"

#include <windows.h>

#include <gtest/gtest.h>

using namespace orva_test;

namespace {

// Compares the library's code page tables and character walk with what Windows itself answers, for
// a process whose ANSI code page is 936.
TEST(CodePage, TheSuiteRunsUnderCodePage936)
{
    EXPECT_EQ(GetACP(), 936u) << "run the suite with the test command: its Wine prefix and locale give 936";
    EXPECT_EQ(GetOEMCP(), 936u);
}

TEST(CodePage, TheLibraryReadsTheSystemsLeadBytes)
{
    const CodePageBytes& ansi = ansiCodePageBytes();
    // IsDBCSLeadByte asks about the system's ANSI code page, so all 256 byte values can be
    // compared with the table read from it.
    for (unsigned b = 0; b < 256; ++b)
        EXPECT_EQ(ansi.isLead(static_cast<unsigned char>(b)), IsDBCSLeadByte(static_cast<BYTE>(b)) != 0) << b;
    EXPECT_EQ(ansi.m_lead, knownCodePageBytes(kGbkCodePage).m_lead);
    EXPECT_EQ(systemCodePageBytes(1252).m_lead.none(), true) << "a single-byte code page has no lead bytes";
}

TEST(CodePage, CharactersBeginWhereTheSystemSaysTheyDo)
{
    const std::string texts[] = {
        "C:\\g5c\\" + kGbkYunDong + ".exe", kGbkSaveToLocal + kGbkDaJiang, "D:\\" + kGbkDianNao + "\\A",
        kGbkShen + "nternet Explorer_Server", "plain ASCII",
    };
    for (const std::string& text : texts) {
        std::vector<std::size_t> ours, systems;
        for (std::size_t pos = 0; pos < text.size(); pos += characterLength(text, pos, ansiCodePageBytes()))
            ours.push_back(pos);
        // Both walks record the offset where each character starts. This one ends at the
        // terminating zero, so the texts must hold no zero byte.
        for (const char* p = text.c_str(); *p; p = CharNextExA(CP_ACP, p, 0))
            systems.push_back(static_cast<std::size_t>(p - text.c_str()));
        EXPECT_EQ(ours, systems) << text;
    }
}

} // namespace
