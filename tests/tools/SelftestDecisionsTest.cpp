// The self-test's own decisions: its exit status, its reading of the
// library's log lines (a shared log's cut and lost lines, the watcher's note)
// and the command lines it gives its programs.
#include "CheckResult.h"
#include "FixtureVerdicts.h"
#include "LibraryLog.h"
#include "Processes.h"
#include "SelftestFolder.h"
#include "TokenFacts.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <string>
#include <vector>

namespace {

// Builds one result for the verdict cases. The detail defaults to a non-empty text, so a
// NotAvailable check counts as explained unless a case passes "" on purpose. The name is the same
// for each, since the cases differ only in outcome and detail.
CheckResult check(CheckOutcome outcome, const std::string& detail = "why")
{
    CheckResult result;
    result.name = "c";
    result.outcome = outcome;
    result.detail = detail;
    return result;
}

// The mix decides, not the position: one Fail gives Failed whether it stands between passes or
// after a NotAvailable. An empty run has its own status, 2, so a run that checked nothing can be
// told both from success (0) and from a failed or unexplained one (1).
TEST(SelftestVerdict, ExitsZeroOnlyWhenEveryCheckPassedOrNamesWhyItCouldNotRun)
{
    const CheckOutcome pass = CheckOutcome::Pass, fail = CheckOutcome::Fail, na = CheckOutcome::NotAvailable;
    struct Case {
        const char* what;
        std::vector<CheckResult> checks;
        RunVerdict verdict;
        int status;
    } cases[] = {
        {"all passed", {check(pass), check(pass)}, RunVerdict::Passed, 0},
        {"one not available with a reason", {check(pass), check(na)}, RunVerdict::PassedWithUnavailable, 0},
        {"not available without a reason", {check(pass), check(na, "")}, RunVerdict::UnavailableUnexplained, 1},
        {"one failed among passes", {check(pass), check(fail), check(pass)}, RunVerdict::Failed, 1},
        {"failed after not available", {check(na), check(fail)}, RunVerdict::Failed, 1},
        {"nothing checked", {}, RunVerdict::NoChecks, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(judgeRun(c.checks), c.verdict);
        // The status is derived from the verdict and not from the checks, so each case pins both
        // steps of the chain.
        EXPECT_EQ(exitStatusOf(judgeRun(c.checks)), c.status);
    }
}

TEST(SelftestVerdict, OutcomeTextsReadBack)
{
    for (CheckOutcome outcome : {CheckOutcome::Pass, CheckOutcome::Fail, CheckOutcome::NotAvailable}) {
        CheckOutcome read = CheckOutcome::Pass;
        // ASSERT stops the test here when a text is not recognised, as comparing the value
        // afterwards would then mean nothing.
        ASSERT_TRUE(outcomeFromText(outcomeText(outcome), read));
        EXPECT_EQ(read, outcome);
    }
    // Left without a value because only the return is looked at: a refused text promises nothing
    // about the output.
    CheckOutcome read;
    EXPECT_FALSE(outcomeFromText("passed", read));
    EXPECT_STREQ(outcomeText(CheckOutcome::NotAvailable), "not available");
}

// Sets the code alone; block and audit stay at the defaults of LibraryEvent.
LibraryEvent suspectEvent(int code)
{
    LibraryEvent event;
    event.code = code;
    return event;
}

LibraryEvent blockEvent()
{
    LibraryEvent event;
    event.block = true;
    return event;
}

// Two independent facts are combined: a block event and the program's end. Only both together give
// Blocked. The end alone gives EndedWithoutBlock and the event alone BlockedButRunning, while
// suspect events change nothing in these cases.
TEST(SelftestFixtures, AProgramIsBlockedOnlyWithABlockEventAndItsEnd)
{
    struct Case {
        const char* what;
        std::vector<LibraryEvent> events;
        bool ended;
        ProgramFate fate;
    } cases[] = {
        {"nothing happened", {}, false, ProgramFate::Running},
        {"only suspected", {suspectEvent(2)}, false, ProgramFate::Running},
        {"blocked and ended", {blockEvent()}, true, ProgramFate::Blocked},
        {"blocked twice (watcher and census)", {blockEvent(), blockEvent()}, true, ProgramFate::Blocked},
        {"ended by itself or by someone else", {}, true, ProgramFate::EndedWithoutBlock},
        {"reported, but it fights on", {suspectEvent(0), blockEvent()}, false, ProgramFate::BlockedButRunning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(judgeProgramFate(c.events, c.ended), c.fate);
    }
}

// The result is an index into the events, with -1 for none. Code 2 stands at indexes 2 and 3 and
// the first one wins; code 1 is found at index 1, behind the block event at index 0.
TEST(SelftestFixtures, OnlyASuspectEventOfTheExpectedCodeCounts)
{
    const std::vector<LibraryEvent> events = {blockEvent(), suspectEvent(1), suspectEvent(2), suspectEvent(2)};
    EXPECT_EQ(findSuspectEvent(events, 2), 2);
    EXPECT_EQ(findSuspectEvent(events, 1), 1);
    EXPECT_EQ(findSuspectEvent(events, 0), -1);
    // A block event carries no code of its own.
    EXPECT_EQ(findSuspectEvent({blockEvent()}, -1), -1);
    EXPECT_EQ(findSuspectEvent({}, 2), -1);
}

// "规则文件保存失败：" and a path, as the library logs a save that wrote nothing.
const std::string kSaveFailed = "\xb9\xe6\xd4\xf2\xce\xc4\xbc\xfe\xb1\xa3\xb4\xe6\xca\xa7\xb0\xdc\xa3\xba"
                                "C:\\t\\shared\\data\\OrvaAdData.db";

// Builds a log line with a fixed time, thread and tag, so lines of the same level and message
// differ only in the process id. With a two-digit id and a three-letter level, the message starts
// at byte 58.
std::string line(const char* pid, const std::string& message, const char* level = "ERR")
{
    return std::string("[22/02/15-09:30:12 345][") + level + "][Px" + pid + "][Tx0f3c] OrvaAdBlock<<<<" + message;
}

// Precedence matters where facts collide: an ended program is EndedInAudit even with a proper
// audit event, and a block event outweighs the audit event beside it. A suspect event neither
// helps nor harms.
TEST(SelftestFixtures, AuditModeSparesOnlyWithAnAuditEventOfTheBlackListsReason)
{
    LibraryEvent block;
    block.block = true;
    LibraryEvent audit;
    audit.audit = true;
    audit.reason = 4; // the client black list
    // Copied from the good audit event, so the reason is the only difference between Spared and
    // WrongReason.
    LibraryEvent otherReason = audit;
    otherReason.reason = 1;
    LibraryEvent suspect;
    suspect.code = 0;
    const struct {
        std::vector<LibraryEvent> events;
        bool ended;
        AuditFate fate;
    } cases[] = {
        {{audit}, false, AuditFate::Spared},
        {{suspect, audit}, false, AuditFate::Spared},
        {{audit}, true, AuditFate::EndedInAudit},
        {{}, true, AuditFate::EndedInAudit},
        {{audit, block}, false, AuditFate::BlockedInAudit},
        {{}, false, AuditFate::NotReported},
        {{suspect}, false, AuditFate::NotReported},
        {{otherReason}, false, AuditFate::WrongReason},
    };
    for (const auto& c : cases)
        EXPECT_EQ(judgeAuditFate(c.events, c.ended), c.fate) << c.events.size() << " events, ended " << c.ended;
    // An audit event is no suspect event of any code.
    EXPECT_EQ(findSuspectEvent({audit}, -1), -1);
}

// The process id is read as hexadecimal, so "032c" becomes 0x32c. A good start is not enough: two
// lines run together begin like a whole one, yet must be refused because a second header follows
// inside the message.
TEST(SelftestLog, ReadsWholeLinesOnly)
{
    struct Case {
        const char* what;
        std::string text;
        bool whole;
        std::uint32_t pid;
    } cases[] = {
        {"a line of the format", line("032c", "hello"), true, 0x32c},
        {"an empty message", line("1", ""), true, 1},
        {"a banner line", "==== Created ====", false, 0},
        {"no process field", "[22/02/15-09:30:12 345][ERR][Tx0f3c] OrvaAdBlock<<<<hello", false, 0},
        {"a process id that is not hex", "[22/02/15-09:30:12 345][ERR][Pxzz][Tx1] OrvaAdBlock<<<<m", false, 0},
        {"another line ran into it", line("10", "half") + line("11", "other"), false, 0},
        {"the start of it is missing", "09:30:12 345][ERR][Px10][Tx1] OrvaAdBlock<<<<m", false, 0},
        {"the tag is cut", "[22/02/15-09:30:12 345][ERR][Px10][Tx1] OrvaAd", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LibraryLogLine parsed;
        EXPECT_EQ(parseLibraryLogLine(c.text, parsed), c.whole);
        // The id is compared only for accepted lines; a refused line makes no promise about what
        // was parsed.
        if (c.whole) {
            EXPECT_EQ(parsed.pid, c.pid);
        }
    }
}

// A line end closes a line and does not open another: "a\r\n\r\n" gives "a" and one empty line,
// not two. A last line without an end, like "c", still counts.
TEST(SelftestLog, SplitsAtEitherLineEnd)
{
    EXPECT_EQ(splitLogLines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(splitLogLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_TRUE(splitLogLines("").empty());
}

// Each writer owes two whole lines. A cut line outranks the count: in the case cut at byte 60,
// both writers have their two whole lines and the verdict is still LineCut. That cut falls two
// bytes into the message, so the first piece keeps a complete header and the second has none.
TEST(SelftestLog, JudgesTwoWritersOfOneFile)
{
    const std::vector<std::uint32_t> writers = {0x10, 0x20};
    const std::string a = line("10", kSaveFailed), b = line("20", kSaveFailed);
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        SharedLogVerdict verdict;
    } cases[] = {
        {"both whole, interleaved by line", {"==== banner", a, b, b, a}, SharedLogVerdict::Whole},
        {"one writer lost a line", {a, b, a}, SharedLogVerdict::LinesMissing},
        {"one writer wrote nothing", {a, a}, SharedLogVerdict::LinesMissing},
        {"a line ran into another", {a, b, a + b, b}, SharedLogVerdict::LineCut},
        {"a line cut short", {a, b, a.substr(0, a.size() - 5), b, a}, SharedLogVerdict::LineCut},
        {"the rest of a cut line on a line of its own", {a, b.substr(0, 60), b.substr(60), a, b, b},
         SharedLogVerdict::LineCut},
        {"a third process's lines do not count", {a, line("30", kSaveFailed), a}, SharedLogVerdict::LinesMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first 18 bytes are the nine double-byte characters before the path, so the path is
        // not part of the text searched for.
        EXPECT_EQ(judgeSharedLog(c.lines, writers, 2, kSaveFailed.substr(0, 18)).verdict, c.verdict);
    }
}

// The code is read as a signed decimal directly after the head, ending at the double-byte bracket.
// The note is found among other lines, at level INF, while an ordinary error line or an empty log
// gives false.
TEST(SelftestLog, FindsTheWatchersNoteAndItsCode)
{
    // "进程创建事件订阅失败（错误码：-2147217407），改为每秒比较一次进程列表"
    const std::string note =
        line("10",
             orva_test::watcherFallbackHead() +
                 "-2147217407\xa3\xa9\xa3\xac\xb8\xc4\xce\xaa\xc3\xbf\xc3\xeb\xb1\xc8\xbd\xcf\xd2\xbb\xb4"
                 "\xce\xbd\xf8\xb3\xcc\xc1\xd0\xb1\xed",
             "INF");
    long code = 0;
    EXPECT_TRUE(findSnapshotFallbackNote("banner\r\n" + note + "\r\n", code));
    EXPECT_EQ(code, -2147217407L);
    EXPECT_FALSE(findSnapshotFallbackNote(line("10", kSaveFailed), code));
    EXPECT_FALSE(findSnapshotFallbackNote("", code));
}

// What a program's C runtime makes of the command line the self-test gives it.
std::vector<std::string> parsedBack(const std::string& commandLine)
{
    // Widens byte by byte without a code page, which is right only for ASCII; the command lines
    // tested here keep to that.
    std::wstring wide(commandLine.begin(), commandLine.end());
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(wide.c_str(), &count);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        std::wstring arg = args[i];
        out.push_back(std::string(arg.begin(), arg.end()));
    }
    // The argument array and its strings are one allocation, so a single free is enough, and it
    // must come after the copies are made.
    LocalFree(args);
    return out;
}

// The cases are those where quoting goes wrong: an argument with spaces that ends in a backslash,
// which would otherwise escape its closing quote; quotes inside an argument; and an empty
// argument, which vanishes unless written as a quoted pair.
TEST(SelftestProcesses, CommandLinesReadBackArgumentForArgument)
{
    const std::vector<std::vector<std::string>> cases = {
        {"child", "host"},
        {"child", "hold", "C:\\Documents and Settings\\a b\\OrvaAdData.db", "OrvaSelfTest_Held_1"},
        {"ends in a backslash\\", "C:\\dir\\"},
        {"a \"quoted\" word", "\\\"", ""},
    };
    for (const std::vector<std::string>& args : cases) {
        // The program path has a space as well, so it needs quoting too and must come back as
        // argument 0.
        std::vector<std::string> expected = {"C:\\Program Files\\orva-selftest.exe"};
        expected.insert(expected.end(), args.begin(), args.end());
        EXPECT_EQ(parsedBack(commandLineOf(expected[0], args)), expected);
    }
}

TEST(SelftestFolder, DropsOneTrailingBackslashThatIsACharacterOfItsOwn)
{
    EXPECT_EQ(withoutTrailingBackslash("C:\\Temp\\"), "C:\\Temp");
    EXPECT_EQ(withoutTrailingBackslash("C:\\Temp"), "C:\\Temp");
    EXPECT_EQ(withoutTrailingBackslash("C:\\Temp\\\\"), "C:\\Temp\\");
    EXPECT_EQ(withoutTrailingBackslash(""), "");
    // "運" is df 5c in code page 936: its second byte is no separator.
    if (GetACP() == 936) {
        EXPECT_EQ(withoutTrailingBackslash("C:\\\xdf\x5c"), "C:\\\xdf\x5c");
        // The bytes end in df 5c 5c. The first 5c belongs to the character, so only the last one
        // is dropped. Under other code pages the same bytes may mean something else, hence the
        // condition.
        EXPECT_EQ(withoutTrailingBackslash("C:\\\xdf\x5c\\"), "C:\\\xdf\x5c");
    }
}

TEST(SelftestToken, NamesTheIntegrityLevels)
{
    EXPECT_EQ(integrityLevelName(SECURITY_MANDATORY_LOW_RID), "low");
    EXPECT_EQ(integrityLevelName(SECURITY_MANDATORY_MEDIUM_RID), "medium");
    EXPECT_EQ(integrityLevelName(SECURITY_MANDATORY_HIGH_RID), "high");
    EXPECT_EQ(integrityLevelName(SECURITY_MANDATORY_SYSTEM_RID), "system");
    // Levels are matched exactly: 0x1234 lies between low and medium, and comes back as its
    // decimal number instead of the nearest name.
    EXPECT_EQ(integrityLevelName(0x1234), "4660");
}

} // namespace
