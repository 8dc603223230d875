// The watcher's text decisions: the quoted part of a command line, the
// ignore-list test, and wide texts made narrow.
#include "engine/AdBlockEngine.h"
#include "policy/ProcessMonitor.h"
#include "policy/WideText.h"

#include <gtest/gtest.h>

namespace {

// Quotes are not paired as opening and closing: each one ends a run and begins the next. In "" "x"
// the run between the first two quotes is empty, so the one between the second and third is taken,
// which is the single space and not x. A run with no closing quote does not count, hence the empty
// result for "abc with only its first quote.
TEST(FirstQuotedText, TakesTheFirstNonEmptyRunBetweenSuccessiveQuotes)
{
    const struct {
        // A std::string, since the last row holds a NUL: its explicit length of 5 covers the two
        // quotes, a, the NUL and b. Built from the bare literal, it would end before the NUL and
        // have no closing quote.
        std::string commandLine;
        std::string quoted;
    } cases[] = {
        {"\"C:\\Program Files\\App\\app.exe\" -silent", "C:\\Program Files\\App\\app.exe"},
        {"C:\\Windows\\system32\\notepad.exe", ""},
        {"notepad.exe \"D:\\docs\\my file.txt\"", "D:\\docs\\my file.txt"},
        {"\"\" \"x\"", " "},
        {"\"abc", ""},
        {"", ""},
        {"\"\"", ""},
        {"\"\"\"\"", ""},
        {"\"a\"\"b\"", "a"},
        {"x\"\"y\"", "y"},
        {"\"line\r\nbreak\"", "line\r\nbreak"},
        // "C:\工具\a.exe" in code page 936
        {"\"C:\\\xb9\xa4\xbe\xdf\\a.exe\" /x", "C:\\\xb9\xa4\xbe\xdf\\a.exe"},
        {std::string("\"a\0b\"", 5), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        EXPECT_EQ(firstQuotedText(c.commandLine), c.quoted);
    }
}

// The path built for each row lies in System32, where a listed name is ignored, so a Reported
// outcome can only come from the name not matching a whole entry of the list.
TEST(WatcherIgnoreList, IgnoresTheListedNamesOnlyWhole)
{
    const struct {
        // Already in lower case, as the parameter is to receive it; these rows do not test the
        // folding itself.
        const char* folded;
        bool handlerSet;
        ReportOutcome outcome;
    } cases[] = {
        {"notepad.exe", true, ReportOutcome::Reported},
        {"notepad.exe", false, ReportOutcome::NoHandler},
        {"", true, ReportOutcome::NameEmpty},
        // The first, a middle and the last name of the list.
        {"cl.exe", true, ReportOutcome::NameIgnored},
        {"conhost.exe", true, ReportOutcome::NameIgnored},
        {"wmiprvse.exe", true, ReportOutcome::NameIgnored},
        // Parts of listed names, and texts across a comma of the list, are
        // other programs' names.
        {"st.exe", true, ReportOutcome::Reported},
        {"list.exe", true, ReportOutcome::Reported},
        {"er.exe", true, ReportOutcome::Reported},
        {"e.exe", true, ReportOutcome::Reported},
        {"md.exe", true, ReportOutcome::Reported},
        {"host.exe", true, ReportOutcome::Reported},
        {"exe", true, ReportOutcome::Reported},
        {"exe,cmd.exe", true, ReportOutcome::Reported},
        {"cl.exe,cmd.exe", true, ReportOutcome::Reported},
        {",", true, ReportOutcome::Reported},
        {"cmd.exe ", true, ReportOutcome::Reported},
        {"xcmd.exe", true, ReportOutcome::Reported},
    };
    for (const auto& c : cases) {
        // Many rows expect the same outcome, so the trace is what tells which name failed.
        SCOPED_TRACE(c.folded);
        EXPECT_EQ(reportDecision(c.folded, "C:\\Windows\\System32\\" + std::string(c.folded), watcherIgnoreList,
                                 c.handlerSet, typicalSystemPlaces()),
                  c.outcome);
    }
}

// Any program may be called cmd.exe: a listed name is ignored only for a
// program in a place ordinary users cannot write.
TEST(WatcherIgnoreList, IgnoresAListedNameOnlyInTheSystemsPlaces)
{
    // The names are listed ones, so the path alone decides between the outcomes. Both protected
    // kinds of place lead to NameIgnored, the system's folders and the program-files folders; the
    // user-writable folders inside Windows do not. The same svchost.exe is ignored in syswow64 and
    // reported from C:\Windows\Temp.
    const struct {
        const char* folded;
        const char* path;
        ReportOutcome outcome;
    } cases[] = {
        {"cmd.exe", "C:\\Windows\\System32\\cmd.exe", ReportOutcome::NameIgnored},
        {"svchost.exe", "c:\\windows\\syswow64\\svchost.exe", ReportOutcome::NameIgnored},
        {"explorer.exe", "C:\\Windows\\explorer.exe", ReportOutcome::NameIgnored},
        {"taskmgr.exe", "C:\\Program Files\\Tools\\taskmgr.exe", ReportOutcome::NameIgnored},
        {"cmd.exe", "D:\\games\\cmd.exe", ReportOutcome::Reported},
        {"conhost.exe", "C:\\Users\\ann\\Desktop\\conhost.exe", ReportOutcome::Reported},
        {"svchost.exe", "D:\\Windows\\System32\\svchost.exe", ReportOutcome::Reported},
        {"svchost.exe", "C:\\Windows\\Temp\\svchost.exe", ReportOutcome::Reported},
        {"cmd.exe", "C:\\Windows\\System32\\Tasks\\cmd.exe", ReportOutcome::Reported},
        {"cmd.exe", "C:\\ProgramData\\cmd.exe", ReportOutcome::Reported},
        {"cmd.exe", "", ReportOutcome::Reported}, // the place unknown
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The handler is always set here, so that NoHandler cannot take the place of the outcome
        // under test.
        EXPECT_EQ(reportDecision(c.folded, c.path, watcherIgnoreList, true, typicalSystemPlaces()), c.outcome);
    }
}

TEST(NarrowFromWide, ConvertsToTheCodePageWithItsDefaultCharacter)
{
    const struct {
        std::wstring wide;
        // CP_ACP is the machine's own ANSI code page and differs between systems, so its row keeps
        // to ASCII; rows with other characters name page 936 to have fixed bytes to compare.
        UINT codePage;
        std::string narrow;
    } cases[] = {
        {L"Notepad.EXE", CP_ACP, "Notepad.EXE"},
        {L"", 936, ""},
        {L"\u8bb0\u4e8b\u672c.exe", 936, "\xbc\xc7\xca\xc2\xb1\xbe.exe"}, // 记事本.exe
        {L"\u0e01\u0e02.exe", 936, "??.exe"},
        {std::wstring(L"a\0b", 3), 936, std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(narrowFromWide(c.wide.data(), c.wide.size(), c.codePage), c.narrow);
    }
    // A null pointer gives an empty text even with a length of 4, which must not lead to a read
    // through it.
    EXPECT_EQ(narrowFromWide(nullptr, 4, 936), "");
}

} // namespace
