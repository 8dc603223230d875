// The line writer: the line format of every style, level codes, the level
// mask and the entry points, the lock of a log file that every logger of
// the file shares, one hold of it per line, many threads at once with and
// without rotation, the lock that serves when the named one is refused,
// messages too long for the buffers and the reload check. Each test makes
// its own logger on a file of its own.
#include "LogTestSupport.h"
#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <regex>
#include <thread>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace orva_log_test;

namespace {

// Drives loggers on files in temporary folders and compares what reaches the disk with text built
// from fixed times and the ids of this process and thread. The fixture holds a clock that moves
// when a test sets it, which makes whole lines predictable. The lock tests count holds or probe
// the mutex from a second thread, and the threaded tests share one writer function and one checker
// that matches each line against a pattern. A file is compared once its lines are out of the
// logger's buffers, by a flush or by ending the logger.
const std::uint32_t kBaseTick = 1000;
// The configured start lies twelve seconds before the example time. The fixture's counter stands
// at 1000 + 12345, so 12345 ms have passed since the start at 09:30:00, which gives the 09:30:12
// 345 in the two constants below.
std::int64_t baseSeconds() { return exampleSeconds() - 12; }
const std::string kLong = "[22/02/15-09:30:12 345]";
const std::string kShort = "[09:30:12 345]";

// Gives the id of the calling thread, so it fits a line only if that same thread logged it. Four
// hex digits are the least width; a larger id makes the piece longer.
std::string threadPiece()
{
    char text[32];
    std::snprintf(text, sizeof text, "[Tx%04lx]", GetCurrentThreadId());
    return text;
}

std::string processPiece()
{
    char text[32];
    std::snprintf(text, sizeof text, "[Px%04lx]", GetCurrentProcessId());
    return text;
}

// Every test gets a folder and a clock of its own. Loggers are locals of the test body, so they
// are gone, and their files closed, before the folder member is destroyed.
class LogWriterTest : public ::testing::Test {
protected:
    LogWriterTest() : m_clock(baseSeconds() + 12, kBaseTick + 12345) {}

    Log_Cfg_Default config(const std::string& name)
    {
        Log_Cfg_Default cfg = testConfig(m_dir.file(name), baseSeconds(), kBaseTick);
        // Without the banner the file holds just the lines a test writes, so its whole content can
        // be compared.
        cfg.set_head(false);
        return cfg;
    }
    std::string read(const std::string& name) { return orva_test::readFile(m_dir.file(name)); }

    orva_test::TempDir m_dir{"orva-logwriter"};
    ManualClock m_clock;
};

TEST_F(LogWriterTest, LineFormatOfEachStyle)
{
    const std::string P = processPiece(), T = threadPiece();
    // The rows show the style as a sum of bits. 61 is 1+4+8+16+32: short time, no process piece.
    // 126 is 2+4+8+16+32+64: long time and the process piece. 3 sets both time bits, and the long
    // one wins. Bit 16 adds the line break, yet a message that brings its own line feed does not
    // get a second one. A subject is padded or cut to eight characters. The bare rows use 256 and
    // 0x1000 rather than 0, because 0 would select the configured style.
    struct Case {
        const char* what;
        std::int32_t style, level;
        const char* subject;
        std::vector<std::string> messages;
        std::string file;
    } cases[] = {
        {"this system's style", 255, 8, nullptr, {"msg"}, kLong + "[INF]" + P + T + " msg\r\n"},
        {"error level", 255, 2, nullptr, {"msg"}, kLong + "[ERR]" + P + T + " msg\r\n"},
        {"warning level", 255, 4, nullptr, {"msg"}, kLong + "[WAN]" + P + T + " msg\r\n"},
        {"with a subject", 255, 8, "abc", {"msg"}, kLong + "[INF]" + P + T + "[abc     ] msg\r\n"},
        {"short", 61, 8, nullptr, {"msg"}, kShort + "[INF]" + T + " msg\r\n"},
        {"short with a subject", 61, 8, "abc", {"msg"}, kShort + "[INF]" + T + "[abc     ] msg\r\n"},
        {"a long subject is cut", 61, 8, "abcdefghijk", {"m"}, kShort + "[INF]" + T + "[abcdefgh] m\r\n"},
        {"long", 126, 8, nullptr, {"msg"}, kLong + "[INF]" + P + T + " msg\r\n"},
        {"long time wins over short", 3, 8, nullptr, {"msg"}, kLong + " msg"},
        {"no bit 16: lines run together", 255 - 16, 8, nullptr, {"a", "b"},
         kLong + "[INF]" + P + T + " a" + kLong + "[INF]" + P + T + " b"},
        {"a message with its own line feed", 255, 8, nullptr, {"msg\n"}, kLong + "[INF]" + P + T + " msg\r\n"},
        {"a message ending in a carriage return", 255, 8, nullptr, {"msg\r"}, kLong + "[INF]" + P + T + " msg\r"},
        {"an empty message", 255, 8, nullptr, {""}, kLong + "[INF]" + P + T + " \r\n"},
        {"only the line break", 16, 8, nullptr, {"msg"}, "msg\r\n"},
        {"bare", 256, 8, nullptr, {"msg"}, "msg"},
        {"nothing at all", 0x1000, 8, nullptr, {"x", "y"}, "xy"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "style" + std::to_string(index++) + ".log";
        {
            // The logger ends with this block, which closes the file before it is read below.
            auto logger = openLogger(config(name));
            ASSERT_TRUE(logger);
            for (const std::string& m : c.messages)
                logger->log_msg_i(c.subject, c.level, c.style, m.c_str());
        }
        EXPECT_EQ(read(name), c.file);
    }
}

TEST_F(LogWriterTest, WideLinesHaveTheSamePieces)
{
    {
        auto logger = openLogger(config("wide.log"));
        ASSERT_TRUE(logger);
        // Wide subjects follow the same rule of eight characters: abc is padded and abcdefghijk is
        // cut. The third call passes neither subject nor style, so it shows the configured long
        // form.
        logger->log_msg_i_w(L"abc", 8, 61, L"wide");
        logger->log_msg_i_w(L"abcdefghijk", 2, 255, L"longer");
        logger->log_msg_w(4, L"plain");
    }
    const std::string P = processPiece(), T = threadPiece();
    EXPECT_EQ(read("wide.log"), kShort + "[INF]" + T + "[abc     ] wide\r\n" + kLong + "[ERR]" + P + T +
                                    "[abcdefgh] longer\r\n" + kLong + "[WAN]" + P + T + " plain\r\n");
}

TEST_F(LogWriterTest, StyleZeroTakesTheConfiguredStyle)
{
    Log_Cfg_Default cfg = config("zero.log");
    cfg.set_style(61);
    {
        auto logger = openLogger(cfg);
        ASSERT_TRUE(logger);
        // log_msg takes no style argument, so the short time and the lack of a process piece can
        // come only from the configured 61.
        logger->log_msg(8, "msg");
    }
    EXPECT_EQ(read("zero.log"), kShort + "[INF]" + threadPiece() + " msg\r\n");
}

// A level between two codes takes the name of the next higher one: 3 is WAN like 4, 5 is INF like
// 8, 9 is VBS like 16. Both 0 and 1 are CRT. Anything above 256 is UNK, and so is a negative
// value, which must not fall into the lowest range.
TEST_F(LogWriterTest, LevelCodes)
{
    struct Case {
        std::int32_t level;
        const char* code;
    } cases[] = {{0, "CRT"},   {1, "CRT"},   {2, "ERR"},   {3, "WAN"},  {4, "WAN"},        {5, "INF"},
                 {8, "INF"},   {9, "VBS"},   {16, "VBS"},  {32, "DBG"}, {64, "PRF"},       {128, "TRC"},
                 {256, "SPK"}, {257, "UNK"}, {512, "UNK"}, {1 << 30, "UNK"},
                 {static_cast<std::int32_t>(0x80000001u), "UNK"}, {-1, "UNK"}};
    // The names need no open file, so this logger is never opened.
    Log_Impl logger;
    for (const Case& c : cases)
        EXPECT_STREQ(logger.level_name(c.level), c.code) << c.level;
}

TEST_F(LogWriterTest, TheLevelMaskAndTheEntryPoints)
{
    Log_Cfg_Default cfg = config("levels.log");
    // 15 is 1+2+4+8, so errors, warnings and information pass while verbose (16) and debug (32)
    // are dropped.
    cfg.set_level(15);
    auto logger = openLogger(cfg);
    ASSERT_TRUE(logger);

    log_warning(logger.get(), "warning %d", 4);
    EXPECT_THAT(read("levels.log"), HasSubstr("[WAN]")) << "warnings are flushed at once";
    log_error(logger.get(), "%s|%d|%x", "error", 2, 255);
    EXPECT_THAT(read("levels.log"), HasSubstr(" error|2|ff\r\n")) << "errors are flushed at once";
    log_info(logger.get(), "info");
    log_verbose(logger.get(), "verbose");
    log_debug(logger.get(), "debug");
    log_info_w(logger.get(), L"%s and %d", L"wide", 8);
    log_verbose_w(logger.get(), L"wide verbose");
    // Information lines may still sit in the buffer, unlike the warning and the error above, so
    // they are flushed before the file is read.
    flush_io(logger.get());
    // Both the flush and the logging call must accept a null logger; the latter then reports 0.
    flush_io(static_cast<Log_Impl*>(nullptr));
    EXPECT_EQ(log_info(static_cast<Log_Impl*>(nullptr), "nobody"), 0);

    std::vector<std::string> levels, texts;
    for (const std::string& line : fileLines(m_dir.file("levels.log"))) {
        // The level piece is the five characters right after the time. The text starts after the
        // first space beyond the time, which works because the level, process and thread pieces
        // hold no space and no line here has a subject.
        levels.push_back(line.substr(kLong.size(), 5));
        texts.push_back(line.substr(line.find(' ', kLong.size()) + 1));
    }
    EXPECT_THAT(levels, ElementsAre("[WAN]", "[ERR]", "[INF]", "[INF]"));
    EXPECT_THAT(texts, ElementsAre("warning 4", "error|2|ff", "info", "wide and 8"));
}

// With no output selected, opening the logger must not even create the file. The line calls report
// 0, while the raw write reports -1.
TEST_F(LogWriterTest, OutputZeroWritesNothing)
{
    Log_Cfg_Default cfg = config("silent.log");
    cfg.set_output(0);
    auto logger = openLogger(cfg);
    ASSERT_TRUE(logger);
    EXPECT_EQ(log_error(logger.get(), "%s", "x"), 0);
    EXPECT_EQ(logger->log_msg(8, "x"), 0);
    EXPECT_EQ(logger->write_data("x", 1), -1);
    EXPECT_FALSE(orva_test::fileExists(m_dir.file("silent.log")));
}

TEST_F(LogWriterTest, FileOperationsOfTheLogger)
{
    auto logger = openLogger(config("ops.log"));
    ASSERT_TRUE(logger);
    // The count returned is that of the bytes passed in, 4, although the text-mode file receives
    // five: the line feed becomes a carriage return and a line feed.
    EXPECT_EQ(logger->write_data("raw\n", 4), 4);
    logger->write_rule('-');
    char hex[16] = "unchanged";
    // The number is right-aligned to eight characters, so with the terminator it needs nine bytes.
    // The 16-byte buffer is filled; the 8-byte one below is too small and keeps its old text.
    EXPECT_STREQ(logger->hex_text(0x1a2b, hex, sizeof hex), "    1a2b");
    char small[8] = "same";
    EXPECT_STREQ(logger->hex_text(0x1a2b, small, sizeof small), "same");
    EXPECT_EQ(read("ops.log"), "raw\r\n" + std::string(80, '-') + "\r\n");
    EXPECT_EQ(logger->transform_line(hex, 3), 3u);
    EXPECT_TRUE(logger->accept_any(0));
}

TEST_F(LogWriterTest, SubjectNumbers)
{
    Log_Cfg_Default cfg = config("subjects.log");
    // 0x5 sets bits 0 and 2, so 0 and 2 are enabled while 1, 3 and 31 are not. Numbers from 32 up
    // have no bit in the mask and count as enabled.
    cfg.set_subjects(0x5);
    auto logger = openLogger(cfg);
    ASSERT_TRUE(logger);
    for (std::int32_t n : {0, 2, 32, 40})
        EXPECT_TRUE(logger->subject_enabled(n)) << n;
    for (std::int32_t n : {1, 3, 31})
        EXPECT_FALSE(logger->subject_enabled(n)) << n;
}

TEST_F(LogWriterTest, TheSubjectFilterDecidesPerLine)
{
    Log_Cfg_Default cfg = config("filter.log");
    cfg.set_style(256 | 16);
    // A line needs a match with the include word and none with the exclude word: "net heartbeat"
    // has both and is dropped. The subject is searched as well, which lets "by subject" through
    // under the subject net.
    cfg.add_include("net");
    cfg.add_exclude("heartbeat");
    {
        auto logger = openLogger(cfg);
        ASSERT_TRUE(logger);
        for (const char* m : {"net up", "disk full", "net heartbeat", "net down"})
            logger->log_msg(8, m);
        logger->log_msg_i("net", 8, 0, "by subject");
        logger->log_msg_i_w(nullptr, 8, 0, L"net wide");
        logger->log_msg_i_w(nullptr, 8, 0, L"wide heartbeat");
    }
    EXPECT_EQ(read("filter.log"), "net up\r\nnet down\r\nby subject\r\nnet wide\r\n");
}

// --- the lock of a log file ----------------------------------------------------

TEST(LogLockTest, EverySpellingOfOneFileNamesOneLock)
{
    // The name is what makes two loggers meet on one mutex; if two spellings of a path gave two
    // names, both could write the file at the same time. Letters are lowered, separators become
    // underscores, and "." and ".." are resolved first, so the detour through tmp yields the same
    // name.
    const std::string file = "C:\\Apps\\Client\\log\\client.OrvaAdBlock.log";
    const std::string name = log_lock_name(file);
    EXPECT_EQ(name, "Orva_Logger_Mutex_c:_apps_client_log_client.orvaadblock.log");
    for (const char* same : {"c:/apps/client/log/CLIENT.ORVAADBLOCK.LOG", "C:\\Apps\\Client\\tmp\\..\\log\\client.OrvaAdBlock.log",
                             "C:/Apps/Client/log/./client.OrvaAdBlock.log"})
        EXPECT_EQ(log_lock_name(same), name) << same;
    for (const char* other : {"C:\\Apps\\Client\\log\\other.OrvaAdBlock.log", "D:\\Apps\\Client\\log\\client.OrvaAdBlock.log",
                              "C:\\Apps\\Client\\client.OrvaAdBlock.log"})
        EXPECT_NE(log_lock_name(other), name) << other;

    char folder[MAX_PATH] = {0};
    GetCurrentDirectoryA(MAX_PATH, folder);
    // A relative path is completed with the current folder before the name is made.
    EXPECT_EQ(log_lock_name("relative.log"), log_lock_name(std::string(folder) + "\\relative.log"));

    // A path of over 300 characters does not fit into the name. What is cut comes from the path's
    // front part: the fixed prefix of 18 characters and the lowered file name both survive, so
    // files in one deep folder still differ by name.
    const std::string deep = "C:\\" + std::string(300, 'd') + "\\End.log";
    const std::string cut = log_lock_name(deep);
    EXPECT_LT(cut.size(), Log_Win32_Process_Mutex::kNameSize);
    EXPECT_EQ(cut.compare(0, 18, "Orva_Logger_Mutex_"), 0) << cut;
    EXPECT_EQ(cut.substr(cut.size() - 8), "_end.log") << "the end of the path, with the file's name, is kept";
    EXPECT_EQ(cut.find('\\'), std::string::npos);
}

// Whether another thread could take the lock of logger's file at once.
bool otherThreadGetsTheLock(Log_Impl& logger)
{
    auto* lock = static_cast<Log_Win32_Process_Mutex*>(logger.lock_object());
    DWORD wait = WAIT_FAILED;
    // The probe needs a thread of its own: a Windows mutex lets its owner in again, so a wait on
    // the thread that holds it would succeed and prove nothing.
    std::thread other([&]() {
        wait = WaitForSingleObject(lock->native_handle(), 0);
        // An abandoned mutex also passes to the waiter, so it is released in that case too, and on
        // this thread, since only the owner may release it.
        if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED)
            ReleaseMutex(lock->native_handle());
    });
    other.join();
    return wait != WAIT_TIMEOUT;
}

TEST(LogLockTest, LoggersOfOneFileShareTheLockAndOthersDoNot)
{
    orva_test::TempDir dir("orva-loglock");
    Log_Cfg_Default first = testConfig(dir.file("shared.log"), 0, 0);
    // The second logger gets the same file in other letter case and with forward slashes, so
    // sharing depends on the name being made from the normal form of the path.
    std::string otherSpelling = dir.file("SHARED.LOG");
    std::replace(otherSpelling.begin(), otherSpelling.end(), '\\', '/');
    Log_Cfg_Default second = testConfig(otherSpelling, 0, 0);
    Log_Cfg_Default elsewhere = testConfig(dir.file("elsewhere.log"), 0, 0);
    auto a = openLogger(first), b = openLogger(second), c = openLogger(elsewhere);
    ASSERT_TRUE(a && b && c);

    // The lock stays with the test thread during both probes. Taking it through one logger must
    // close it to others using the second, which is then seen to open after the unlock.
    ASSERT_EQ(a->lock(kLogWaitForever), 0);
    EXPECT_FALSE(otherThreadGetsTheLock(*b)) << "a second logger of the file waits its turn";
    EXPECT_TRUE(otherThreadGetsTheLock(*c)) << "a logger of another file does not";
    a->unlock();
    EXPECT_TRUE(otherThreadGetsTheLock(*b));
}

TEST_F(LogWriterTest, ALineTakesTheLockOnceWithItsFlush)
{
    Counting_Logger logger;
    ASSERT_EQ(logger.open(&static_cast<const Log_Cfg_Default&>(config("holds.log")), nullptr, 0), 0);
    // Written before counting starts, so that the extra work of the first line does not fall into
    // the count of a case.
    logger.log_msg(8, "the first line also makes the reload check");
    auto* lock = static_cast<CountingMutex*>(logger.lock_object());
    // The flushed rows are the point: a flush that took the lock by itself would make the count
    // two, and another writer could slip in between the line and its flush.
    struct Case {
        const char* text;
        bool flushed;
        std::function<void(Counting_Logger*, const char*)> write;
    } cases[] = {
        {"error", true, [](Counting_Logger* l, const char* t) { log_error(l, "%s", t); }},
        {"warning", true, [](Counting_Logger* l, const char* t) { log_warning(l, "%s", t); }},
        {"information, flushed", true, [](Counting_Logger* l, const char* t) { log_flushed(l, LOG_LEVEL_INF, "%s", t); }},
        {"wide error", true,
         [](Counting_Logger* l, const char* t) { log_error_w(l, L"%s", std::wstring(t, t + std::strlen(t)).c_str()); }},
        {"wide information, flushed", true,
         [](Counting_Logger* l, const char* t) {
             // Copying char by char into a wide string is enough here because the texts are plain
             // ASCII.
             log_flushed(l, LOG_LEVEL_INF, L"%s", std::wstring(t, t + std::strlen(t)).c_str());
         }},
        {"information", false, [](Counting_Logger* l, const char* t) { log_info(l, "%s", t); }},
        {"verbose", false, [](Counting_Logger* l, const char* t) { log_verbose(l, "%s", t); }},
        {"direct", false, [](Counting_Logger* l, const char* t) { l->log_msg_i(nullptr, 8, 0, t); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int before = lock->locks();
        c.write(&logger, c.text);
        EXPECT_EQ(lock->locks() - before, 1);
        if (c.flushed) {
            EXPECT_THAT(read("holds.log"), HasSubstr(std::string(" ") + c.text + "\r\n")) << "on disk at once";
        }
    }
}

// Every line whole, none lost or doubled, each thread's in its order.
void expectWholeOrderedLines(const std::vector<std::string>& lines, int threads, int perThread)
{
    // The whole line must match, so a piece of another line before, inside or after it fails.
    // Group 1 is the thread piece, 2 the worker's number and 3 the line's number. The sixty x at
    // the end reveal a line that was cut short.
    const std::regex shape("\\[\\d\\d/\\d\\d/\\d\\d-\\d\\d:\\d\\d:\\d\\d \\d{3}\\]\\[INF\\]\\[Px[0-9a-f]{4,}\\]"
                           "(\\[Tx[0-9a-f]{4,}\\]) T(\\d+) N(\\d+) x{60}");
    std::vector<std::vector<int>> numbers(threads);
    std::vector<std::string> threadPieces(threads);
    std::vector<std::string> malformed;
    for (const std::string& line : lines) {
        std::smatch m;
        // The range check comes before the numbers are used as an index: a damaged line could
        // carry a worker number beyond the vectors.
        if (!std::regex_match(line, m, shape) || std::stoi(m[2]) >= threads || std::stoi(m[3]) >= perThread) {
            malformed.push_back(line.substr(0, 200));
            continue;
        }
        const int t = std::stoi(m[2]);
        if (numbers[t].empty())
            threadPieces[t] = m[1];
        // A worker runs on one thread, so its number must come with the same thread piece each
        // time. A different one means that parts of two lines were mixed.
        if (threadPieces[t] != m[1].str())
            malformed.push_back("another thread's piece: " + line.substr(0, 200));
        numbers[t].push_back(std::stoi(m[3]));
    }
    // The message is evaluated only when the comparison fails, so malformed[0] is not touched
    // while the vector is empty.
    EXPECT_EQ(malformed.size(), 0u) << "not whole, for example: " << malformed[0];
    for (int t = 0; t < threads; ++t) {
        // With four lines expected, the numbers 0, 1, 1, 3 have three distinct values: 3 is not 4,
        // so one is lost, and 4 is not 3, so one is doubled. Sorting works on a copy, because the
        // order check needs the numbers as they were read.
        std::vector<int> distinct = numbers[t];
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        EXPECT_EQ(distinct.size(), static_cast<std::size_t>(perThread)) << "lines of thread " << t << " lost";
        EXPECT_EQ(numbers[t].size(), distinct.size()) << "lines of thread " << t << " doubled";
        EXPECT_TRUE(std::is_sorted(numbers[t].begin(), numbers[t].end())) << "thread " << t << " out of order";
    }
}

void writeFromThreads(Log_Impl* logger, int threads, int perThread)
{
    // The workers spin on this flag until all of them exist. Without it the first could finish
    // before the last starts, and the writes would hardly overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    const std::string padding(60, 'x');
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t]() {
            while (!go.load())
                std::this_thread::yield();
            for (int n = 0; n < perThread; ++n)
                log_info(logger, "T%d N%d %s", t, n, padding.c_str());
        });
    }
    go.store(true);
    for (std::thread& w : workers)
        w.join();
    // Flushed after the joins, when no worker can add a line, so a caller may read the file while
    // the logger is still open.
    flush_io(logger);
}

TEST(LogWriterThreadsTest, ManyThreadsAtOnce)
{
    orva_test::TempDir dir("orva-logthreads");
    Log_Cfg_Default cfg = testConfig(dir.file("threads.log"), 0, 0);
    // A banner line would not match the checker's pattern and would count as malformed.
    cfg.set_head(false);
    auto logger = openLogger(cfg);
    ASSERT_TRUE(logger);
    writeFromThreads(logger.get(), 8, 500);
    expectWholeOrderedLines(fileLines(dir.file("threads.log")), 8, 500);
}

// Lines of a log file and of its backups, the backups first and oldest
// first, banners left out.
std::vector<std::string> linesOfFileAndBackups(const orva_test::TempDir& dir, const std::string& name,
                                               std::size_t* backups)
{
    // For threads.log the stem is "threads_", which picks out the backups and leaves the live file
    // aside.
    const std::string stem = name.substr(0, name.rfind('.')) + "_";
    std::vector<std::string> files;
    for (const std::string& entry : orva_test::listFolder(dir.path()))
        if (entry.compare(0, stem.size(), stem) == 0)
            files.push_back(entry);
    // Sorting by name puts the backups in order of age, and the live file is appended last as the
    // newest. The order check for each thread depends on this sequence. The count is taken before
    // the live file joins the list.
    std::sort(files.begin(), files.end());
    *backups = files.size();
    files.push_back(name);
    std::vector<std::string> lines;
    for (const std::string& file : files)
        for (const std::string& line : fileLines(dir.file(file)))
            if (line != std::string(61, '=') && line.compare(0, 1, "\t") != 0)
                lines.push_back(line);
    return lines;
}

TEST(LogWriterThreadsTest, ManyThreadsAndRotationsLoseNoLine)
{
    orva_test::TempDir dir("orva-logrotthreads");
    ManualClock clock(baseSeconds(), kBaseTick);
    // A second passes at every reading of the counter, so that no two
    // rotations share a backup name and every line stays in some file.
    clock.setTickStep(1000);
    Log_Cfg_Default cfg = testConfig(dir.file("threads.log"), baseSeconds(), kBaseTick);
    // A line is about 115 bytes, so 8000 lines come to some 900 KB, or roughly 110 files of 8192
    // bytes; the test asks for more than 50. With a count of 0 the backups all stay, which the
    // search for lost lines needs.
    cfg.set_maxsize(8192);
    cfg.set_maxcount(0);
    auto logger = openLogger(cfg);
    ASSERT_TRUE(logger);
    writeFromThreads(logger.get(), 8, 1000);
    // Ends the logger so that the last lines are in the live file before it is read.
    logger.reset();

    std::size_t backups = 0;
    const std::vector<std::string> lines = linesOfFileAndBackups(dir, "threads.log", &backups);
    EXPECT_GT(backups, 50u) << "the file rotated again and again";
    expectWholeOrderedLines(lines, 8, 1000);
}

// Redirects the process's standard output into a file for its lifetime.
class StdoutCapture {
public:
    explicit StdoutCapture(const std::string& path) : m_path(path)
    {
        // Text already buffered belongs to the old target, so it is flushed before the descriptor
        // changes.
        std::fflush(stdout);
        m_saved = _dup(1);
        const int file = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE);
        _dup2(file, 1);
        // Descriptor 1 now refers to the file by itself, so the first one is no longer needed.
        _close(file);
    }
    ~StdoutCapture() { finish(); }
    std::string finish()
    {
        // The saved descriptor doubles as the mark that the capture is running. After an explicit
        // finish it is -1, so the destructor's call switches nothing back a second time.
        if (m_saved >= 0) {
            // Must come before the switch, or captured text still in the buffer would go to the
            // restored output instead of the file.
            std::fflush(stdout);
            _dup2(m_saved, 1);
            _close(m_saved);
            m_saved = -1;
        }
        return orva_test::readFile(m_path);
    }

private:
    std::string m_path;
    int m_saved = -1;
};

TEST(LogWriterThreadsTest, ARefusedLockNameStillSerialisesTheThreads)
{
    orva_test::TempDir dir("orva-logthreads");
    Log_Cfg_Default refused = testConfig(dir.file("refused.log"), 0, 0);
    refused.set_head(false);
    // An object of another type under the lock's name makes the system
    // refuse the mutex.
    const std::string name = log_lock_name(refused.file());
    // The handle must stay open until the logger has opened: a named object disappears with its
    // last handle, and the name would be free again.
    UniqueHandle squatter(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
    ASSERT_TRUE(squatter);

    std::unique_ptr<Log_Impl> logger(new Log_Impl());
    StdoutCapture capture(dir.file("stdout.txt"));
    ASSERT_EQ(logger->open(&refused, nullptr, 0), 0);
    // Standard output is restored before the checks, so that the test's own messages are not
    // swallowed by the file.
    const std::string said = capture.finish();
    EXPECT_THAT(said, HasSubstr("Log_Impl_T::open open lock name " + name + " failed, error = "));

    auto* lock = static_cast<Log_Win32_Process_Mutex*>(logger->lock_object());
    ASSERT_NE(lock, nullptr);
    ASSERT_NE(lock->native_handle(), nullptr) << "a lock of its own stands in";
    ASSERT_EQ(logger->lock(kLogWaitForever), 0);
    DWORD otherWait = WAIT_FAILED;
    // A wait of 0 returns at once, so a lock that works shows as a timeout rather than a test that
    // hangs.
    std::thread other([&]() { otherWait = WaitForSingleObject(lock->native_handle(), 0); });
    other.join();
    logger->unlock();
    EXPECT_EQ(otherWait, static_cast<DWORD>(WAIT_TIMEOUT)) << "held by one thread, closed to the others";

    writeFromThreads(logger.get(), 8, 300);
    expectWholeOrderedLines(fileLines(dir.file("refused.log")), 8, 300);
}

TEST_F(LogWriterTest, AMessageTooLongForTheBuffersIsCut)
{
    const std::string P = processPiece(), T = threadPiece();
    const std::string prefix = kLong + "[INF]" + P + T + " ";
    // The line feed counts once here, as the buffer holds it; the carriage return is added on the
    // way to the disk. A full line thus carries room - prefix - 1 characters of text.
    const std::size_t room = kLogLineSize - 1; // characters of a line, its line feed included
    {
        auto logger = openLogger(config("long.log"));
        ASSERT_TRUE(logger);
        const std::string huge(100000, 'x');
        log_info(logger.get(), "%s", huge.c_str());
        log_info(logger.get(), "%s%s", huge.c_str(), huge.c_str());
        // This message would fit the buffer alone, but not behind the prefix of some 45
        // characters, so the cut must reckon with both.
        logger->log_msg(8, std::string(kLogLineSize - 10, 'y').c_str());
        // Without bit 16 no line feed ends this line, so the wide one after it continues on the
        // same line of the file. That is why six calls give five lines, and why the fourth is
        // compared in two halves, split at room.
        logger->log_msg_i(nullptr, 8, 255 - 16, huge.c_str());
        log_info_w(logger.get(), L"%s", std::wstring(100000, L'w').c_str());
        logger->log_msg(8, "after");
    }
    const std::vector<std::string> lines = fileLines(m_dir.file("long.log"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], prefix + std::string(room - prefix.size() - 1, 'x'));
    EXPECT_EQ(lines[1], lines[0]);
    EXPECT_EQ(lines[2], prefix + std::string(room - prefix.size() - 1, 'y'));
    EXPECT_EQ(lines[3].substr(0, prefix.size() + room - prefix.size()),
              prefix + std::string(room - prefix.size(), 'x'))
        << "without bit 16 the whole room holds text";
    EXPECT_EQ(lines[3].substr(room), prefix + std::string(room - prefix.size() - 1, 'w'));
    EXPECT_EQ(lines[4], prefix + "after");
}

// Moves the file's last write time forward, so that a rewrite made moments after the previous one
// still shows a clearly newer time. A failed assertion here leaves just this function, not the
// calling test.
void touchLater(const std::string& path, int seconds)
{
    HANDLE file =
        CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME time;
    GetFileTime(file, nullptr, nullptr, &time);
    // The two halves are joined into one 64-bit number so that the addition carries into the high
    // half. The unit is 100 nanoseconds, hence ten million per second.
    ULARGE_INTEGER value{{time.dwLowDateTime, time.dwHighDateTime}};
    value.QuadPart += static_cast<unsigned long long>(seconds) * 10000000ULL;
    time.dwLowDateTime = value.LowPart;
    time.dwHighDateTime = value.HighPart;
    SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
}

TEST_F(LogWriterTest, TheReloadCheckTakesOutputLevelFlushAndStyleOnly)
{
    const std::string ini = m_dir.file("reload.ini");
    ASSERT_TRUE(orva_test::writeFile(ini, "[logger]\r\nlevel=15\r\nstyle=255\r\n"));
    Log_Cfg_Default cfg = config("reload.log");
    cfg.parse(nullptr, ini.c_str());
    ASSERT_EQ(cfg.level(), 15);
    auto logger = openLogger(cfg);
    ASSERT_TRUE(logger);
    const std::int64_t t = m_clock.seconds();

    logger->log_msg(8, "one"); // the first line always checks
    // The new file changes settings that a reload takes over and others that it must leave alone;
    // the checks below go through both kinds.
    ASSERT_TRUE(orva_test::writeFile(ini, "[logger]\r\nlevel=7\r\nstyle=short\r\nflush=1\r\nmaxsize=90000\r\n"
                                          "file=elsewhere.log\r\nmaxcount=3\r\ntitle=Other\r\n"));
    touchLater(ini, 100);
    m_clock.setSeconds(t + 10);
    logger->log_msg(8, "two: within ten seconds of the check");
    // Eleven seconds after the first check the next one is due, and it runs before the line is
    // judged. The level is now 7 = 1+2+4, so this very line of level 8 is already dropped, while
    // the warning after it passes in the short style.
    m_clock.setSeconds(t + 11);
    logger->log_msg(8, "three: level 8 no longer written");
    logger->log_msg(4, "four");

    EXPECT_EQ(logger->cfg().level(), 7);
    EXPECT_EQ(logger->cfg().console_level(), 7);
    EXPECT_EQ(logger->cfg().style(), 61);
    EXPECT_TRUE(logger->cfg().flush());
    // From here on the old values must stand: size limit, file, backup count and title keep what
    // the logger was opened with, though the ini file names others.
    EXPECT_EQ(logger->cfg().maxsize(), 10485760u);
    EXPECT_EQ(logger->cfg().file(), m_dir.file("reload.log"));
    EXPECT_EQ(logger->cfg().maxcount(), 20);
    EXPECT_EQ(logger->cfg().title(), "Test Log");

    ASSERT_TRUE(orva_test::writeFile(ini, "[logger]\r\nlevel=15\r\nstyle=16\r\n"));
    touchLater(ini, 200);
    // Only ten seconds have passed since the check at +11, so level 7 still holds and the line is
    // dropped. At +22 the check is due again, and "six" is written with style 16, its bare text
    // and a line break.
    m_clock.setSeconds(t + 21);
    logger->log_msg(8, "five: the last check was at +11");
    m_clock.setSeconds(t + 22);
    logger->log_msg(8, "six");
    logger->flush_io();

    // Moving the clock's seconds triggers the checks but leaves its counter alone, and the time in
    // a line follows the counter. Lines written at different settings therefore carry the same
    // time.
    const std::string prefix = kLong + "[INF]" + processPiece() + threadPiece() + " ";
    EXPECT_THAT(fileLines(m_dir.file("reload.log")),
                ElementsAre(prefix + "one", prefix + "two: within ten seconds of the check",
                            kShort + "[WAN]" + threadPiece() + " four", "six"));
    EXPECT_FALSE(orva_test::fileExists(m_dir.file("elsewhere.log")));
}

TEST_F(LogWriterTest, AnOutputTheIniTurnedOffComesBackOn)
{
    const std::string ini = m_dir.file("onoff.ini");
    ASSERT_TRUE(orva_test::writeFile(ini, "[logger]\r\noutput=1\r\n"));
    Log_Cfg_Default cfg = config("onoff.log");
    cfg.parse(nullptr, ini.c_str());
    auto logger = openLogger(cfg);
    ASSERT_TRUE(logger);
    const std::int64_t t = m_clock.seconds();
    // The steps switch the output off and on again through both the narrow and the wide calls. The
    // reload check must run even while nothing is written; otherwise a logger once turned off
    // could not notice that it was turned on.
    struct Step {
        int output;
        bool wide;
        const char* text;
    } steps[] = {{1, false, "one"}, {0, false, "two"}, {1, false, "three"}, {0, true, "four"}, {1, true, "five"}};
    int k = 0;
    for (const Step& step : steps) {
        ASSERT_TRUE(orva_test::writeFile(ini, "[logger]\r\noutput=" + std::to_string(step.output) + "\r\n"));
        // Each step sets the write time another 100 seconds further ahead and the clock 11 seconds
        // on, so every line finds its check due and the ini file newer than before.
        touchLater(ini, 100 * ++k);
        m_clock.setSeconds(t + 11 * k);
        if (step.wide)
            log_info_w(logger.get(), L"%s", std::wstring(step.text, step.text + std::strlen(step.text)).c_str());
        else
            log_info(logger.get(), "%s", step.text);
        EXPECT_EQ(logger->cfg().output(), step.output) << step.text;
    }
    logger->flush_io();
    const std::string prefix = kLong + "[INF]" + processPiece() + threadPiece() + " ";
    EXPECT_THAT(fileLines(m_dir.file("onoff.log")), ElementsAre(prefix + "one", prefix + "three", prefix + "five"));
}

} // namespace
