// init and the process-wide logger, as hosts see them: each case runs a
// program of its own in a fresh folder, since the logger is created once per
// process and its file lies beside the host's executable. Two instances of
// one host write one file.
#include "logging/LogImpl.h"

#include "TestSupport.h"
#include "WindowFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>

using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

// "日志文件锁已空闲"
const char kFreeAgain[] = "\xc8\xd5\xd6\xbe\xce\xc4\xbc\xfe\xcb\xf8\xd2\xd1\xbf\xd5\xcf\xd0";

// Splits at CRLF pairs only, so a lone "\n" stays inside its line. "a\r\n\r\nb" gives "a", "" and
// "b". A final CRLF adds no empty last element, so the tests can compare line counts directly.
std::vector<std::string> crlfLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::string::size_type begin = 0;
    while (begin < bytes.size()) {
        std::string::size_type end = bytes.find("\r\n", begin);
        // Text after the last CRLF is kept as a line, so a write cut short shows up in the result
        // instead of vanishing. begin then moves past the end and the loop stops.
        if (end == std::string::npos)
            end = bytes.size();
        lines.push_back(bytes.substr(begin, end - begin));
        begin = end + 2;
    }
    return lines;
}

// The time stamps of a text replaced by "<time>", since they vary.
std::string maskStamps(const std::string& text)
{
    // Each 'd' stands for one digit and the other characters for themselves, 21 in all.
    // "[01/02/03-04:05:06 789]" becomes "[<time>]".
    static const char shape[] = "dd/dd/dd-dd:dd:dd ddd";
    const std::size_t length = sizeof shape - 1;
    std::string out;
    // No increment here: the body moves on by a whole stamp or by one character.
    for (std::size_t i = 0; i < text.size();) {
        bool stamp = i + length <= text.size();
        for (std::size_t k = 0; stamp && k < length; ++k) {
            // The log holds bytes above 0x7f, which are negative in a signed char, and isdigit is
            // undefined for negative values other than EOF.
            const unsigned char c = static_cast<unsigned char>(text[i + k]);
            stamp = shape[k] == 'd' ? std::isdigit(c) != 0 : c == static_cast<unsigned char>(shape[k]);
        }
        if (stamp) {
            out += "<time>";
            i += length;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// The "Created" banner with its time masked.
std::string createdBanner(const std::string& application, DWORD pid, const std::string& version)
{
    // For pid 4660 this gives "PID: 4660 (0x1234) Version: ". With an empty version the line ends
    // in the space after the colon.
    char pidText[64];
    std::snprintf(pidText, sizeof pidText, "PID: %lu (0x%04lx) Version: ", pid, pid);
    const std::string rule(61, '=');
    // The banner is seven CRLF lines, the two rules included. Tests that index into the log rely
    // on this: the first logged line after one banner is lines[7].
    return rule + "\r\n\tLumenor log file\r\n\tSubject:\tVantic Logging File\r\n\tCreated-Time:\t<time>\r\n"
                  "\tApplication:\t" + application + "\r\n\t" + pidText + version + "\r\n" + rule + "\r\n";
}

// GoogleTest builds a new fixture object for each test, so every case gets its own m_dir. The
// helpers here return values, which rules out the ASSERT macros in them; they use EXPECT, and a
// case runs on after a failed helper.
class LogInitTest : public ::testing::Test {
protected:
    // Copies a program of the build into the folder, under another name if
    // one is given.
    std::string stage(const std::string& program, const std::string& as = std::string())
    {
        // The returned path is also what the banner is expected to show as the application, so
        // tests pass it on to createdBanner.
        const std::string path = orva_test::stageProgram(m_dir.path(), program, as);
        EXPECT_TRUE(orva_test::fileExists(path));
        return path;
    }

    struct Run {
        std::vector<std::string> lines;
        DWORD pid = 0;
        // Gives the rest of the first line that starts with the prefix. The result is empty both
        // when no line matches and when nothing follows the prefix, so a caller that must tell a
        // missing line apart has to check for "".
        std::string output(const std::string& prefix) const
        {
            for (const std::string& l : lines)
                if (l.compare(0, prefix.size(), prefix) == 0)
                    return l.substr(prefix.size());
            return std::string();
        }
    };

    // Starts the program with the test folder as its working folder, waits up to a minute and
    // collects its output. A non-zero exit code fails the test and prints that output.
    Run run(const std::string& program, const std::vector<std::string>& ops)
    {
        orva_test::ChildProcess child;
        Run result;
        EXPECT_TRUE(child.start(orva_test::commandLine(program, ops), m_dir.path()));
        result.pid = child.pid();
        // Starts at a value other than 0, so a wait that never sets the code cannot pass for a
        // clean exit.
        DWORD code = 99;
        EXPECT_TRUE(child.waitExit(60000, &code));
        EXPECT_EQ(code, 0u) << child.output();
        result.lines = child.lines();
        return result;
    }

    std::string logText(const std::string& name) { return orva_test::readFile(m_dir.file("log\\" + name)); }

    // What the log folder holds of the lines the probes' "threads" wrote:
    // each line whole, with its process ("[Pxhhhh]" -> 0 or 1), thread and
    // number, found exactly once; banners and the library's other whole
    // lines aside.
    struct LineCount {
        std::vector<std::string> files;
        std::vector<std::string> malformed;
        std::vector<std::string> others; // whole lines of the library that are not the probes'
        // Counts the process, thread and number combinations seen exactly one time; a lost line
        // and a doubled line each lower it by one.
        int once = 0;
    };
    // Reads every file in the log folder, so lines moved into backups count too. Each line ends up
    // as banner, probe line, other library line or malformed. processOf must map the tags of both
    // processes to 0 and 1, since the values index the table of counts.
    LineCount countProbeLines(const std::map<std::string, int>& processOf, int threads, int perThread)
    {
        LineCount count;
        count.files = orva_test::listFolder(m_dir.file("log"));
        std::sort(count.files.begin(), count.files.end());
        // Group 1 is the process tag with its brackets, the same form as the keys of processOf.
        // The thread tag is matched but not captured, so groups 2 and 3 are the probe's own thread
        // and line numbers.
        const std::string head = "\\[[^\\]]*\\]\\[[A-Z]{3}\\](\\[Px[0-9a-f]{4,}\\])\\[Tx[0-9a-f]{4,}\\] OrvaAdBlock<<<<";
        const std::regex shape(head + "T(\\d+) N(\\d+) x{60}");
        // The remainder may hold no '[', so two log lines run together on one line do not pass as
        // one.
        const std::regex other(head + "[^\\[]*");
        // One row per process and thread. With 4 threads, thread 2 of process 1 has row 1 * 4 + 2
        // = 6.
        std::vector<std::vector<int>> seen(2 * threads, std::vector<int>(perThread, 0));
        for (const std::string& file : count.files) {
            for (const std::string& line : crlfLines(logText(file))) {
                std::smatch m;
                if (line == std::string(61, '=') || line.compare(0, 1, "\t") == 0)
                    continue; // a banner
                // The order matters: the groups are converted only after a match, and the range
                // checks keep the indexes below inside the table. A well-formed line from an
                // unknown process or with a number too high is not whole.
                const bool whole = std::regex_match(line, m, shape) && processOf.count(m[1]) &&
                                   std::stoi(m[2]) < threads && std::stoi(m[3]) < perThread;
                if (whole)
                    ++seen[processOf.at(m[1]) * threads + std::stoi(m[2])][std::stoi(m[3])];
                else if (std::regex_match(line, other) && line.find("<<<<T") == std::string::npos)
                    count.others.push_back(line);
                else
                    count.malformed.push_back(line.substr(0, 160));
            }
        }
        // A probe line that is cut short still fits the looser pattern, but its "<<<<T" sends it
        // to malformed, so it is never mistaken for a library line.
        for (const std::vector<int>& counts : seen)
            count.once += static_cast<int>(std::count(counts.begin(), counts.end(), 1));
        return count;
    }

    // Working folder of the child programs; their logs are read from its "log" subfolder.
    orva_test::TempDir m_dir{"orva-loginit"};
};

TEST_F(LogInitTest, InitWritesTheBannerAndTheLinesOfLevelsTwoFourAndEight)
{
    const std::string probe = stage("orva_log_probe.exe");
    const Run r = run(probe, {"debug", "init", "ids", "log|2|error line", "log|4|warning line", "log|8|info line",
                              "log|16|verbose line", "log|32|debug line", "example"});
    // The process and thread tags as the probe prints them, used as they stand in the expected
    // lines.
    const std::string ids = r.output("ids ");
    ASSERT_FALSE(ids.empty());

    const std::string text = logText("orva_log_probe.OrvaAdBlock.log");
    const std::string pieces = ids + " OrvaAdBlock<<<<";
    // Compares the whole file, so a line of level 16 or 32 in it would fail the test. The example
    // call adds the fourth line, with the INF tag.
    EXPECT_EQ(maskStamps(text), createdBanner(probe, r.pid, "") +                  //
                                    "[<time>][ERR]" + pieces + "error line\r\n" +   //
                                    "[<time>][WAN]" + pieces + "warning line\r\n" + //
                                    "[<time>][INF]" + pieces + "info line\r\n" +    //
                                    "[<time>][INF]" + pieces +
                                    // "新窗口进程id：812，路径【C:\Apps\Client\app.exe】"
                                    "\xd0\xc2\xb4\xb0\xbf\xda\xbd\xf8\xb3\xccid\xa3\xba"
                                    "812\xa3\xac\xc2\xb7\xbe\xb6\xa1\xbe"
                                    "C:\\Apps\\Client\\app.exe\xa1\xbf\r\n");

    // The debugger output has all five levels, including the two that the file leaves out.
    for (const char* line : {"error line", "warning line", "info line", "verbose line", "debug line"})
        EXPECT_THAT(r.lines, Contains(std::string("DEBUG OrvaAdBlock<<<<") + line));
}

TEST_F(LogInitTest, TheWideSinkWritesToTheFileAndTheWideStandardOutput)
{
    const std::string probe = stage("orva_log_probe.exe");
    const Run r = run(probe, {"init", "ids", "wide|8|wide info", "wide|16|wide verbose", "wide|2|wide error"});
    const std::vector<std::string> lines = crlfLines(maskStamps(logText("orva_log_probe.OrvaAdBlock.log")));
    // Seven banner lines and two messages: the one of level 16 is not in the file.
    ASSERT_EQ(lines.size(), 9u);
    // Lines from the wide sink have no "OrvaAdBlock<<<<" after the tags.
    EXPECT_EQ(lines[7], "[<time>][INF]" + r.output("ids ") + " wide info");
    EXPECT_EQ(lines[8], "[<time>][ERR]" + r.output("ids ") + " wide error");
    // The wide output has no line breaks between messages, so all three, the verbose one included,
    // and the probe's DONE form one line.
    EXPECT_THAT(r.lines, Contains("wide infowide verbosewide errorDONE"));
}

TEST_F(LogInitTest, AHostNamedMyHostExeGetsMyHostOrvaAdBlockLog)
{
    const std::string host = stage("orva_log_probe.exe", "my.host.exe");
    run(host, {"init", "log|8|hello"});
    // Only the last extension is dropped from the host's name, and the log is the sole file in the
    // folder.
    EXPECT_THAT(orva_test::listFolder(m_dir.file("log")), ::testing::ElementsAre("my.host.OrvaAdBlock.log"));
    EXPECT_THAT(logText("my.host.OrvaAdBlock.log"), HasSubstr("OrvaAdBlock<<<<hello\r\n"));
}

TEST_F(LogInitTest, TheLibraryLoadedByAHostShowsItsVersionAndEachStartAddsABanner)
{
    const std::string host = stage("orva_test_host.exe");
    const Run first = run(host, {"init"});
    // Two init calls in one process must still give one banner. The log then holds exactly two,
    // one per start, which also shows that the second start appends.
    const Run second = run(host, {"init", "init"});
    EXPECT_EQ(maskStamps(logText("orva_test_host.OrvaAdBlock.log")),
              createdBanner(host, first.pid, "1.0.0.0") + createdBanner(host, second.pid, "1.0.0.0"));
}

TEST_F(LogInitTest, ASecondCallChangesNothing)
{
    const std::string probe = stage("orva_log_probe.exe");
    const std::string other = m_dir.file("other\\x.log");
    // Reads the logger after the first init, after a setup with another path and after a second
    // init.
    const Run r = run(probe, {"init", "logger", "setup|" + other, "logger", "init", "logger", "log|8|after"});
    std::vector<std::string> loggers;
    for (const std::string& l : r.lines)
        if (l.compare(0, 7, "logger=") == 0)
            loggers.push_back(l);
    ASSERT_EQ(loggers.size(), 3u);
    // Without this check, three readings of "none" would satisfy the two comparisons below.
    EXPECT_NE(loggers[0], "logger=none");
    EXPECT_EQ(loggers[1], loggers[0]);
    EXPECT_EQ(loggers[2], loggers[0]);
    // The ignored setup still reports success, yet the folder of its path is not created.
    EXPECT_EQ(r.output("status="), "0");
    EXPECT_FALSE(orva_test::directoryExists(m_dir.file("other")));
    const std::string text = logText("orva_log_probe.OrvaAdBlock.log");
    EXPECT_EQ(crlfLines(text).size(), 8u) << "one banner and the line:\n" << text;
    EXPECT_THAT(text, HasSubstr("OrvaAdBlock<<<<after\r\n"));
}

TEST_F(LogInitTest, ConcurrentFirstCallsCreateOneLogger)
{
    const std::string probe = stage("orva_log_probe.exe");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Each round needs an empty log, or the banner of the round before would be counted with
        // the new one.
        orva_test::removeTree(m_dir.file("log"));
        const Run r = run(probe, {"race|16"});
        EXPECT_EQ(r.output("race "), "loggers=1 statuses=0");
        const std::vector<std::string> lines = crlfLines(logText("orva_log_probe.OrvaAdBlock.log"));
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("Created-Time") != std::string::npos; }),
                  1);
    }
}

TEST_F(LogInitTest, ALogFolderThatCannotBeMadeLeavesTheDebuggerOutput)
{
    const std::string probe = stage("orva_log_probe.exe");
    // A plain file named "log" takes the place of the folder, so the folder cannot be created.
    ASSERT_TRUE(orva_test::writeFile(m_dir.file("log"), "a file where the folder should be"));
    const Run status = run(probe, {"setup|" + m_dir.file("log\\orva_log_probe.OrvaAdBlock.log")});
    EXPECT_NE(status.output("status="), "0");
    // output gives "" when the status line is missing, which the check above alone would accept.
    EXPECT_NE(status.output("status="), "");

    const Run r = run(probe, {"debug", "init", "logger", "log|8|still heard", "log|2|and this"});
    EXPECT_NE(r.output("logger="), "none") << "the logger exists without a file";
    EXPECT_THAT(r.lines, Contains("DEBUG OrvaAdBlock<<<<still heard"));
    EXPECT_THAT(r.lines, Contains("DEBUG OrvaAdBlock<<<<and this"));
    EXPECT_EQ(orva_test::readFile(m_dir.file("log")), "a file where the folder should be");
}

TEST_F(LogInitTest, ManyThreadsThroughWriteLog)
{
    const std::string probe = stage("orva_log_probe.exe");
    const int threads = 8, perThread = 300;
    run(probe, {"init", "threads|" + std::to_string(threads) + "|" + std::to_string(perThread)});
    const std::vector<std::string> lines = crlfLines(maskStamps(logText("orva_log_probe.OrvaAdBlock.log")));
    ASSERT_GE(lines.size(), 7u);
    // regex_match must cover the entire line, so two lines mixed together or a line cut short
    // fail.
    const std::regex shape("\\[<time>\\]\\[INF\\]\\[Px[0-9a-f]{4,}\\](\\[Tx[0-9a-f]{4,}\\]) OrvaAdBlock<<<<T(\\d+) N(\\d+) x{60}");
    // The number expected next from each thread. Threads may interleave freely, but after "T3 N0"
    // the next line of thread 3 must be N1.
    std::vector<int> next(threads, 0);
    for (size_t i = 7; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, shape)) << "not a whole line: " << lines[i].substr(0, 200);
        const int t = std::stoi(m[2]);
        // Guards the index into next.
        ASSERT_LT(t, threads);
        ASSERT_EQ(std::stoi(m[3]), next[t]) << "thread " << t << " out of order";
        ++next[t];
    }
    // The loop above cannot notice lines missing at a thread's end; the totals can.
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(next[t], perThread) << "thread " << t;
}

TEST_F(LogInitTest, EachFlushedLineIsOnDiskWhenWriteLogReturns)
{
    const std::string probe = stage("orva_log_probe.exe");
    const int levels[] = {2, 4, 8};
    std::vector<std::string> ops = {"init"};
    for (int level : levels) {
        const std::string n = std::to_string(level);
        // The mark is printed only once the log call has returned, and the wait then holds the
        // process until the test has read the file.
        ops.insert(ops.end(), {"log|" + n + "|line of level " + n, "mark|logged level " + n, "wait"});
    }
    orva_test::ChildProcess child;
    ASSERT_TRUE(child.start(orva_test::commandLine(probe, ops), m_dir.path()));
    for (int level : levels) {
        const std::string n = std::to_string(level);
        SCOPED_TRACE("level " + n);
        ASSERT_TRUE(child.waitForText("logged level " + n, 60000)) << child.output();
        // The writer still runs, waiting for the test: the line must be in
        // the file already, not in the writer's buffer.
        EXPECT_THAT(logText("orva_log_probe.OrvaAdBlock.log"), HasSubstr("OrvaAdBlock<<<<line of level " + n + "\r\n"));
        // Sent only after the file was checked; it lets the probe go on to the next level.
        ASSERT_TRUE(child.writeInput("\n"));
    }
    DWORD code = 99;
    EXPECT_TRUE(child.waitExit(60000, &code));
    EXPECT_EQ(code, 0u) << child.output();
}

TEST_F(LogInitTest, TwoInstancesOfOneHostShareTheFileThroughItsRotations)
{
    const std::string probe = stage("orva_log_probe.exe");
    const int threads = 4, perThread = 2000;
    // The clocks of the two processes tick two seconds a reading, one on even
    // seconds and one on odd ones: no two rotations share a backup name, so
    // every line written stays in some file.
    const long long base = 1644888600;
    orva_test::ChildProcess children[2];
    for (int i = 0; i < 2; ++i) {
        // The clock is set and rotation chosen before init, so both apply from the logger's
        // creation.
        const std::vector<std::string> ops = {"clock|" + std::to_string(base + i) + "|2", "rotating", "init",
                                              "threads|" + std::to_string(threads) + "|" + std::to_string(perThread)};
        ASSERT_TRUE(children[i].start(orva_test::commandLine(probe, ops), m_dir.path()));
    }
    std::map<std::string, int> processOf; // "[Pxhhhh]" -> 0 or 1
    // The two run side by side: one deadline for both, inside the program's own.
    const ULONGLONG deadline = GetTickCount64() + 240000;
    for (int i = 0; i < 2; ++i) {
        DWORD code = 99;
        const ULONGLONG now = GetTickCount64();
        // The second child gets what the first left over: after 200 seconds, 40 remain. Past the
        // deadline the wait is 0, since the unsigned subtraction would wrap to a huge value.
        EXPECT_TRUE(children[i].waitExit(now < deadline ? static_cast<DWORD>(deadline - now) : 0, &code));
        EXPECT_EQ(code, 0u) << children[i].output();
        EXPECT_EQ(children[i].output().find("status=0"), 0u) << children[i].output();
        char piece[32];
        // Must match the log's tag exactly: lower-case hex padded to four digits, so pid 812 gives
        // "[Px032c]".
        std::snprintf(piece, sizeof piece, "[Px%04lx]", children[i].pid());
        processOf[piece] = i;
    }

    const LineCount count = countProbeLines(processOf, threads, perThread);
    const std::vector<std::string>& files = count.files;
    EXPECT_GT(files.size(), 10u) << "the file rotated";
    EXPECT_THAT(count.malformed, ::testing::IsEmpty());
    // 2 processes * 4 threads * 2000 lines = 16000.
    EXPECT_EQ(count.once, 2 * threads * perThread) << "lines found exactly once across the file and its backups";
}

// A third program holds the file's lock (any program can: its name follows
// from the file's path) while two instances write: every line of both must
// still reach the file whole and exactly once, and each instance says, in a
// line of the library's own shape, when it has the lock again.
TEST_F(LogInitTest, TwoInstancesKeepEveryLineWholeWhileAThirdProgramHoldsTheLock)
{
    const std::string probe = stage("orva_log_probe.exe");
    const std::string log = m_dir.file("log\\orva_log_probe.OrvaAdBlock.log");
    orva_test::WindowFixture holder;
    ASSERT_TRUE(holder.start({}));
    // The name is derived from the same path the probes log to; another path would give another
    // lock and leave the writers undisturbed.
    ASSERT_TRUE(holder.command("holdmutex " + log_lock_name(log))) << holder.output();

    const int threads = 2, perThread = 5000;
    orva_test::ChildProcess children[2];
    for (orva_test::ChildProcess& child : children) {
        const std::vector<std::string> ops = {"init", "threads|" + std::to_string(threads) + "|" + std::to_string(perThread),
                                              "mark|written", "wait", "log|8|after the hold"};
        ASSERT_TRUE(child.start(orva_test::commandLine(probe, ops), m_dir.path()));
    }
    std::map<std::string, int> processOf;
    for (int i = 0; i < 2; ++i) {
        // Both instances must finish their lines before the release below, so that all of them are
        // written while the lock is held.
        EXPECT_TRUE(children[i].waitForText("written", 240000)) << children[i].output();
        char piece[32];
        std::snprintf(piece, sizeof piece, "[Px%04lx]", children[i].pid());
        processOf[piece] = i;
    }
    // Released before the newline is sent, so "after the hold" is logged with the lock free again.
    ASSERT_TRUE(holder.command("releasemutex " + log_lock_name(log))) << holder.output();
    for (orva_test::ChildProcess& child : children) {
        ASSERT_TRUE(child.writeInput("\n"));
        DWORD code = 99;
        EXPECT_TRUE(child.waitExit(60000, &code));
        EXPECT_EQ(code, 0u) << child.output();
    }

    const LineCount count = countProbeLines(processOf, threads, perThread);
    std::printf("whole lines found once: %d of %d; malformed lines: %u\n", count.once, 2 * threads * perThread,
                static_cast<unsigned>(count.malformed.size()));
    EXPECT_THAT(count.malformed, ::testing::IsEmpty());
    EXPECT_EQ(count.once, 2 * threads * perThread) << "lines found exactly once across the log folder";
    // Searches the library's other whole lines only, so a notice that is damaged or lacks its tags
    // is not counted.
    const auto holding = [&](const std::string& text) {
        return std::count_if(count.others.begin(), count.others.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_EQ(holding(kFreeAgain), 2) << "each instance says, in a tagged line, that the lock is free again";
    EXPECT_EQ(holding("OrvaAdBlock<<<<after the hold"), 2);
}

} // namespace
