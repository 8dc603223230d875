// The log file itself: open modes, the file operations, folder creation,
// listing and version texts, the line clock, the banners and rotation with
// its backups and pruning.
#include "LogTestSupport.h"
#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace orva_log_test;

namespace {

// The line clock's base in the tests: 2022-02-15 09:30:00 local time at
// tick 1000; 12.345 seconds later the stamp reads 09:30:12 345.
const std::uint32_t kBaseTick = 1000;
// Twelve seconds before exampleSeconds(), so a tick of kBaseTick + 12345 leads back to
// exampleSeconds() with 345 ms.
std::int64_t baseSeconds() { return exampleSeconds() - 12; }
const char kStamp[] = "22/02/15-09:30:12 345";
// The same moment as kStamp in the form used in backup names. It has no colons, which Windows does
// not allow in file names, and no milliseconds, so backups made within one second get the same
// name.
const char kFileStamp[] = "2022-02-15_09-30-12";

// A null module asks for the running program, which is the path the banners are expected to show.
std::string applicationPath()
{
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

// --- Log_IO_FILE --------------------------------------------------------------

TEST(LogFileTest, OpenModesAndTheLineFeedOfModeZero)
{
    orva_test::TempDir dir("orva-logfile");
    // Mode 0 appends as text and first ends a last line that lacks its line feed, so "abc" becomes
    // "abc\r\nx\r\n". Mode 5 also appends as text but adds no such line feed. Mode 1 appends
    // without translating line feeds. Modes 2 and 3 discard the old content, 2 writing \r\n and 3
    // a bare \n.
    struct Case {
        std::int32_t mode;
        const char* before; // null: no file yet
        std::string after;
    } cases[] = {
        {0, "abc", "abc\r\nx\r\n"},
        {0, "abc\n", "abc\nx\r\n"},
        {0, "abc\r\n", "abc\r\nx\r\n"},
        {0, "", "x\r\n"},
        {0, nullptr, "x\r\n"},
        {1, "abc", "abcx\n"},
        {2, "abc", "x\r\n"},
        {3, "abc", "x\n"},
        {5, "abc", "abcx\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + (c.before ? c.before : "(none)"));
        const std::string path = dir.file("modes.log");
        // The rows share one path, so the file of the row before has to go, above all for the row
        // that starts without a file.
        DeleteFileA(path.c_str());
        if (c.before) {
            ASSERT_TRUE(orva_test::writeFile(path, c.before));
        }
        Log_IO_FILE file;
        ASSERT_EQ(file.open(path.c_str(), nullptr, c.mode, 0), 0);
        ASSERT_NE(file.handle(), nullptr);
        EXPECT_GT(file.write_text("x\n"), -1);
        // Closing writes out what the stream still buffers; the file is read back just afterwards.
        file.close();
        EXPECT_EQ(file.handle(), nullptr);
        EXPECT_EQ(orva_test::readFile(path), c.after);
    }
}

TEST(LogFileTest, WithoutAStreamTheOperationsDoNothing)
{
    orva_test::TempDir dir("orva-logfile");
    Log_IO_FILE file;
    // Opening does not create missing folders, so it fails with the C runtime's error code and
    // leaves the handle null for the calls below.
    EXPECT_EQ(file.open(dir.file("missing\\folder\\a.log").c_str(), nullptr, 0, 0), ENOENT);
    EXPECT_EQ(file.handle(), nullptr);
    EXPECT_EQ(file.write_text("x"), 0);
    EXPECT_EQ(file.write_text_w(L"x"), 0);
    EXPECT_EQ(file.write("x", 1), 0u);
    EXPECT_EQ(file.size(), 0u);
    EXPECT_EQ(file.truncate(), -1);
    file.flush();
    EXPECT_THAT(orva_test::listFolder(dir.path()), ::testing::IsEmpty());
}

TEST(LogFileTest, OpeningAgainReleasesTheEarlierStream)
{
    orva_test::TempDir dir("orva-logfile");
    Log_IO_FILE file;
    ASSERT_EQ(file.open(dir.file("first.log").c_str(), nullptr, 0, 0), 0);
    ASSERT_EQ(file.open(dir.file("second.log").c_str(), nullptr, 0, 0), 0);
    // Windows refuses to delete a file that a C stream still holds open, so the success of this
    // call proves the first stream was closed.
    EXPECT_TRUE(DeleteFileA(dir.file("first.log").c_str())) << "no stream keeps the first file open";
    EXPECT_EQ(file.name(), dir.file("second.log"));
}

TEST(LogFileTest, SizeTruncateAndBackup)
{
    orva_test::TempDir dir("orva-logfile");
    const std::string path = dir.file("ops.log");
    Log_IO_FILE file;
    ASSERT_EQ(file.open(path.c_str(), nullptr, 0, 0), 0);
    file.write_text("hello\n");
    file.write("raw", 3);
    // "hello\n" takes 7 bytes on disk in text mode and "raw" takes 3.
    EXPECT_EQ(file.size(), 10u) << "the size on disk, line feed as two bytes";
    // Moved away from the end on purpose: size() has to give the full size from any position and
    // then return to this one.
    std::fseek(file.handle(), 2, SEEK_SET);
    EXPECT_EQ(file.size(), 10u);
    EXPECT_EQ(std::ftell(file.handle()), 2) << "the position is put back";

    EXPECT_EQ(file.truncate(), 0);
    EXPECT_EQ(file.size(), 0u);
    file.write_text("again\n");
    file.flush();
    EXPECT_EQ(orva_test::readFile(path), "again\r\n");

    // backup() copies the content and then empties the original through the stream that is already
    // open.
    EXPECT_EQ(file.backup(dir.file("copy.log").c_str()), 0);
    EXPECT_EQ(orva_test::readFile(dir.file("copy.log")), "again\r\n");
    EXPECT_EQ(orva_test::readFile(path), "");
    file.write_text("more\n");
    file.flush();
    EXPECT_EQ(orva_test::readFile(path), "more\r\n") << "the same stream goes on at the top";

    // File names are compared without regard to letter case. Here source and target are the same
    // file, so no copy is made, but the file is still emptied.
    EXPECT_EQ(file.backup(dir.file("OPS.LOG").c_str()), 0) << "its own name in other letters: emptied only";
    EXPECT_EQ(orva_test::readFile(path), "");
    EXPECT_THAT(orva_test::listFolder(dir.path()), ::testing::UnorderedElementsAre("ops.log", "copy.log"));

    file.write_text("kept\n");
    // The target folder does not exist, so the copy fails. Emptying the file before a successful
    // copy would lose the line.
    EXPECT_NE(file.backup(dir.file("no\\such\\folder.log").c_str()), 0);
    file.flush();
    EXPECT_EQ(orva_test::readFile(path), "kept\r\n") << "a failed copy leaves the file as it was";
}

// --- folders, listings, versions ---------------------------------------------

TEST(LogFileTest, MakeDirsPrefixes)
{
    // The prefixes are the folders to create, outermost first, with the separators kept as
    // written. A drive root is not a step of its own unless it is the whole path, and a network
    // path starts at server and share, because a server name alone is no folder. A trailing
    // separator adds no step.
    struct Case {
        const char* path;
        std::vector<std::string> prefixes;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a/b\\c", {"a", "a/b", "a/b\\c"}},
        {"C:\\x\\y\\", {"C:\\x", "C:\\x\\y"}},
        {"C:/x", {"C:/x"}},
        {"C:\\", {"C:\\"}},
        {"\\\\srv\\share\\dir\\sub", {"\\\\srv\\share", "\\\\srv\\share\\dir", "\\\\srv\\share\\dir\\sub"}},
        {"/root/x", {"/root", "/root/x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(make_dirs_prefixes(c.path), c.prefixes) << c.path;
}

TEST(LogFileTest, MakeDirsCreatesEveryLevelAndRefusesWhatItMust)
{
    orva_test::TempDir dir("orva-logfile");
    const std::string deep = dir.file("a\\b/c");
    EXPECT_EQ(make_dirs(deep, false, true), 0);
    EXPECT_TRUE(orva_test::directoryExists(dir.file("a\\b\\c")));
    EXPECT_EQ(make_dirs(deep, false, true), 0);
    // The second argument makes an existing folder a failure; with false, as in the call before,
    // it counts as success.
    EXPECT_EQ(make_dirs(deep, true, true), -1) << "fail if it exists";

    // The third argument allows more than one level. Without it the call is refused before
    // anything is created, so x must not appear.
    EXPECT_EQ(make_dirs(dir.file("x\\y"), false, false), -1) << "several levels not allowed";
    EXPECT_FALSE(orva_test::directoryExists(dir.file("x")));
    EXPECT_EQ(make_dirs("", false, true), -1);

    ASSERT_TRUE(orva_test::writeFile(dir.file("plain"), "a file"));
    // A plain file stands where a folder is needed, and the Windows error code comes back instead
    // of -1.
    EXPECT_EQ(make_dirs(dir.file("plain\\sub"), false, true), static_cast<std::int32_t>(ERROR_ALREADY_EXISTS));

    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
    // A single relative name is created in the current directory. The previous directory is
    // restored before the checks, since Windows will not remove a folder that is still a process's
    // current directory.
    const std::int32_t single = make_dirs("single", false, false);
    SetCurrentDirectoryA(previous);
    EXPECT_EQ(single, 0);
    EXPECT_TRUE(orva_test::directoryExists(dir.file("single")));
}

TEST(LogFileTest, ListFilesFindsTheMatchesAndMatchingFolders)
{
    orva_test::TempDir dir("orva-logfile");
    for (const char* name : {"app_1.log", "app_2.log", "other_1.log", "app.log"})
        ASSERT_TRUE(orva_test::writeFile(dir.file(name), "x"));
    // The folder's own name fits the pattern. It must not be listed as a file, but the deep search
    // has to enter it and find app_3.log.
    ASSERT_TRUE(orva_test::makeDirectory(dir.file("app_dir.log")));
    ASSERT_TRUE(orva_test::writeFile(dir.file("app_dir.log\\app_3.log"), "x"));
    std::string folder = dir.path();
    // Results come back with forward slashes, so the expected folder is brought to that form.
    normalize_path(folder, '/');

    std::vector<std::string> flat;
    EXPECT_EQ(list_files(dir.path(), "app_*.log", flat, false), 0);
    // The order in which a file system lists its entries is not fixed, so the results are sorted
    // before they are compared.
    std::sort(flat.begin(), flat.end());
    EXPECT_THAT(flat, ElementsAre(folder + "/app_1.log", folder + "/app_2.log"));

    std::vector<std::string> deep;
    EXPECT_EQ(list_files(dir.path(), "app_*.log", deep, true), 0);
    std::sort(deep.begin(), deep.end());
    EXPECT_THAT(deep, ElementsAre(folder + "/app_1.log", folder + "/app_2.log", folder + "/app_dir.log/app_3.log"));

    std::vector<std::string> none;
    // Finding nothing is reported as ENOENT and leaves the list empty.
    EXPECT_EQ(list_files(dir.path(), "zzz_*.log", none, true), ENOENT);
    EXPECT_TRUE(none.empty());
}

TEST(LogFileTest, FileVersionOfTheLibraryAndOfFilesWithout)
{
    EXPECT_EQ(file_version(orva_test::joinPath(orva_test::exeDirectory(), "OrvaAdBlock.dll")), "1.0.0.0");
    // A file without version information and a file that does not exist both give an empty text,
    // so a caller cannot tell them apart.
    EXPECT_EQ(file_version(applicationPath()), "");
    EXPECT_EQ(file_version(orva_test::joinPath(orva_test::exeDirectory(), "no-such.dll")), "");
}

// --- the line clock ------------------------------------------------------------

TEST(LogFileTest, LineClockFollowsTheTickCounterFromItsBase)
{
    const std::int64_t t = 1644917400; // any base
    // Seconds normally come from the base plus the ticks passed since: 13345 - 1000 = 12345 ms
    // gives t + 12 and 345. A wall clock running an hour ahead changes nothing. If it lies before
    // the base, or there is no base tick, the seconds are those of the wall clock and the
    // milliseconds still come from the counter.
    struct Case {
        const char* what;
        std::int64_t now;
        // The tick difference is taken modulo 2^32, so 0x100 - 0xFFFFFF00 is 0x200, or 512 ms,
        // across a wrap. Full cycles leave no trace in the counter. In the last row the wall clock
        // supplies the two cycles, and the counter adds 8000 - 1000 = 7000 ms.
        std::uint32_t tick, startTick;
        std::int64_t seconds;
        std::uint32_t ms;
    } cases[] = {
        {"within the first second", t, 1500, 1000, t, 500},
        {"twelve seconds on", t + 12, 13345, 1000, t + 12, 345},
        {"wall clock an hour ahead", t + 3612, 13345, 1000, t + 12, 345},
        {"wall clock set back before the base", t - 60, 13345, 1000, t - 60, 345},
        {"no base tick", t + 12, 13345, 0, t + 12, 345},
        {"counter wrapped", t + 1, 0x100, 0xFFFFFF00u, t, 512},
        {"two full counter cycles", t + 2 * kTickCycleSeconds + 7, 8000, 1000, t + 2 * kTickCycleSeconds + 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Log_Clock_Reading reading = line_clock(c.now, c.tick, t, c.startTick);
        EXPECT_EQ(reading.seconds, c.seconds);
        EXPECT_EQ(reading.milliseconds, c.ms);
    }
}

TEST(LogFileTest, TheThreeStampForms)
{
    const Log_Clock_Reading reading{exampleSeconds(), 345};
    char out[kLogStampSize];
    // The first flag selects the form for file names, the second drops the date from the line
    // form.
    EXPECT_STREQ(format_stamp(out, sizeof out, reading, false, false), "22/02/15-09:30:12 345");
    EXPECT_STREQ(format_stamp(out, sizeof out, reading, false, true), "09:30:12 345");
    EXPECT_STREQ(format_stamp(out, sizeof out, reading, true, false), "2022-02-15_09-30-12");
    EXPECT_STREQ(format_stamp(out, sizeof out, Log_Clock_Reading{exampleSeconds(), 7}, false, true), "09:30:12 007");
    // The full stamp is 21 characters long. A buffer that cannot hold it gets an empty text, not a
    // shortened one.
    char tiny[8];
    EXPECT_STREQ(format_stamp(tiny, sizeof tiny, reading, false, false), "") << "never past the buffer";
}

TEST(LogFileTest, LineStampsFollowTheCounterWhenTheWallClockMoves)
{
    orva_test::TempDir dir("orva-logfile");
    ManualClock clock(baseSeconds() + 12, kBaseTick + 12345);
    Log_Cfg_Default cfg = testConfig(dir.file("clock.log"), baseSeconds(), kBaseTick);
    // Time and line break are the only pieces asked for, and the head is off, so the file holds
    // nothing but these four lines.
    cfg.set_style(LOG_STYLE_LONG_TIME | LOG_STYLE_LINE_BREAK);
    cfg.set_head(false);
    auto logger = openLogger(cfg);
    ASSERT_TRUE(logger);
    logger->log_msg(8, "a");
    // One hour ahead of the 12 seconds the counter shows; line b must keep the stamp of line a.
    clock.setSeconds(baseSeconds() + 3612);
    logger->log_msg(8, "b");
    clock.setTick(kBaseTick + 12346);
    logger->log_msg(8, "c");
    // Now a minute before the base, so the seconds follow the wall clock to 09:29:00 while the
    // counter still supplies 346.
    clock.setSeconds(baseSeconds() - 60);
    logger->log_msg(8, "d");
    logger->flush_io();
    EXPECT_THAT(fileLines(dir.file("clock.log")),
                ElementsAre("[22/02/15-09:30:12 345] a", "[22/02/15-09:30:12 345] b", "[22/02/15-09:30:12 346] c",
                            "[22/02/15-09:29:00 346] d"));
}

// --- banners -------------------------------------------------------------------

TEST(LogFileTest, BannersAtOpenAndCloseAndAgainAtTheNextOpen)
{
    orva_test::TempDir dir("orva-logfile");
    ManualClock clock(baseSeconds() + 12, kBaseTick + 12345);
    const std::string path = dir.file("banner.log");
    const Log_Cfg_Default cfg = testConfig(path, baseSeconds(), kBaseTick);
    const std::string created = headBanner("Test Log", true, kStamp, applicationPath(), "");
    const std::string end = tailBanner("Test Log", true, kStamp);
    EXPECT_EQ(std::string(61, '='), created.substr(0, created.find('\n')));
    {
        // The inner scope matters: destroying the logger is what writes the closing banner.
        auto logger = openLogger(cfg);
        ASSERT_TRUE(logger);
        // Read while the logger is open and without a flush, so the head banner has to be on disk
        // as soon as the file is opened.
        EXPECT_EQ(orva_test::readFile(path), onDisk(created));
    }
    EXPECT_EQ(orva_test::readFile(path), onDisk(created + end));
    {
        auto logger = openLogger(cfg);
        ASSERT_TRUE(logger);
    }
    // The second logger appends and writes the same created banner again, not the continued one
    // that follows a rotation.
    EXPECT_EQ(orva_test::readFile(path), onDisk(created + end + created + end));
}

TEST(LogFileTest, TheBannerNamesTheModulesVersion)
{
    orva_test::TempDir dir("orva-logfile");
    ManualClock clock(baseSeconds() + 12, kBaseTick + 12345);
    const std::string library = orva_test::joinPath(orva_test::exeDirectory(), "OrvaAdBlock.dll");
    // Loaded to obtain a module handle; the version is looked up from the module set in the
    // configuration.
    HMODULE module = LoadLibraryA(library.c_str());
    ASSERT_NE(module, nullptr);
    Log_Cfg_Default cfg = testConfig(dir.file("version.log"), baseSeconds(), kBaseTick);
    cfg.set_module(reinterpret_cast<std::intptr_t>(module));
    {
        auto logger = openLogger(cfg);
        ASSERT_TRUE(logger);
    }
    // Released after the inner scope, so the module stays loaded for as long as the logger holds
    // its handle.
    FreeLibrary(module);
    EXPECT_THAT(orva_test::readFile(dir.file("version.log")),
                StartsWith(onDisk(headBanner("Test Log", true, kStamp, applicationPath(), "1.0.0.0"))));
}

// --- rotation ------------------------------------------------------------------

TEST(LogFileTest, BackupNamesAndPatterns)
{
    // The stamp goes before the last dot of the file name itself; a dot in a folder name, as in
    // my.logs, does not count. A name without an extension gets .log. The pattern carries no
    // folder.
    struct Case {
        const char* file;
        const char* backup;
        const char* pattern;
    } cases[] = {
        {"C:\\Apps\\Client\\log\\client.OrvaAdBlock.log",
         "C:\\Apps\\Client\\log\\client.OrvaAdBlock_2022-02-15_09-30-12.log", "client.OrvaAdBlock_*.log"},
        {"C:\\logs\\app", "C:\\logs\\app_2022-02-15_09-30-12.log", "app_*.log"},
        {"C:\\my.logs\\app", "C:\\my.logs\\app_2022-02-15_09-30-12.log", "app_*.log"},
        {"app.log", "app_2022-02-15_09-30-12.log", "app_*.log"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(backup_name_for(c.file, kFileStamp), c.backup);
        EXPECT_EQ(backup_pattern_for(c.file), c.pattern);
    }
    // The result is an index into the sorted backups, or -1 for none. Once count reaches maxcount
    // the second oldest goes, or index 0 if there is just one. No more than one is chosen, even
    // for 25 of 20, and a maxcount of zero or below turns pruning off.
    struct Prune {
        std::size_t count;
        std::int32_t maxcount;
        int doomed;
    } prunes[] = {{20, 20, 1}, {25, 20, 1}, {19, 20, -1}, {1, 1, 0}, {2, 1, 1}, {0, 1, -1}, {5, 0, -1}, {5, -3, -1}};
    for (const Prune& p : prunes)
        EXPECT_EQ(prune_choice(p.count, p.maxcount), p.doomed) << p.count << " of " << p.maxcount;
}

class RotationTest : public ::testing::Test {
protected:
    // The clock stands still at 09:30:12.345, so the name of a backup is known beforehand.
    RotationTest() : m_clock(baseSeconds() + 12, kBaseTick + 12345) {}

    // A logger whose first line of 900 bytes rotates the file at once.
    std::unique_ptr<Log_Impl> rotatingLogger(const std::string& file, std::int32_t maxcount = 20,
                                             bool overwrite = false, std::int32_t style = 255)
    {
        Log_Cfg_Default cfg = testConfig(file, baseSeconds(), kBaseTick);
        // The setter takes a value below the floor of 81920 that parsing applies. The head banner
        // and a line of 900 bytes together exceed 1000.
        cfg.set_maxsize(1000);
        cfg.set_maxcount(maxcount);
        cfg.set_overwrite(overwrite);
        cfg.set_style(style);
        return openLogger(cfg);
    }
    // Carries no line feed of its own; whether one follows depends on the style.
    static std::string longLine(char c) { return std::string(900, c); }

    orva_test::TempDir m_dir{"orva-logrotate"};
    ManualClock m_clock;
};

TEST_F(RotationTest, TheCrossingLineOpensTheEmptiedFileBelowTheContinuedBanner)
{
    const std::string path = m_dir.file("client.OrvaAdBlock.log");
    const std::string backup = m_dir.file("client.OrvaAdBlock_2022-02-15_09-30-12.log");
    auto logger = rotatingLogger(path);
    ASSERT_TRUE(logger);
    // Still fits under the limit together with the banner, so it has to end up in the backup.
    logger->log_msg(8, "first");
    logger->log_msg(8, longLine('x').c_str());
    logger->flush_io();

    const std::string prefix = std::string("[") + kStamp + "][INF]" + processThreadPieces() + " ";
    // The old part closes with the banner that announces a continuation, and the line that crossed
    // the limit is not in it.
    EXPECT_EQ(orva_test::readFile(backup),
              onDisk(headBanner("Test Log", true, kStamp, applicationPath(), "") + prefix + "first\n" +
                     tailBanner("Test Log", false, kStamp)));
    // The size is checked before writing, so the crossing line is the first one below the new head
    // banner.
    EXPECT_EQ(orva_test::readFile(path), onDisk(headBanner("Test Log", false, kStamp, applicationPath(), "") +
                                                prefix + longLine('x') + "\n"));
}

TEST_F(RotationTest, AFileNameWithoutADotInAFolderWithOne)
{
    ASSERT_TRUE(orva_test::makeDirectory(m_dir.file("my.logs")));
    const std::string path = m_dir.file("my.logs\\app");
    ASSERT_TRUE(orva_test::writeFile(m_dir.file("my.logs\\app_2000-01-01_00-00-00.log"), "old"));
    // With maxcount 1, the one old backup is deleted and the new one stays.
    auto logger = rotatingLogger(path, 1);
    ASSERT_TRUE(logger);
    logger->log_msg(8, longLine('x').c_str());
    EXPECT_THAT(orva_test::listFolder(m_dir.file("my.logs")),
                ::testing::UnorderedElementsAre("app", "app_2022-02-15_09-30-12.log"))
        << "the backup lies beside the file and the old one was pruned";
}

TEST_F(RotationTest, PruningKeepsTheOldestAndDeletesTheSecondOldest)
{
    // Old backups are counted before the new one is added: with maxcount 3 and 2 present nothing
    // is deleted, which leaves 3 in all. With 4 present one is deleted, so 3 old and 1 new remain,
    // one above maxcount.
    struct Case {
        std::int32_t maxcount;
        int present;
        std::vector<int> remaining; // indexes of the old backups left
    } cases[] = {
        {20, 20, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {1, 1, {}},
        {0, 5, {0, 1, 2, 3, 4}},
        {3, 2, {0, 1}},
        {3, 4, {0, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("maxcount " + std::to_string(c.maxcount) + ", " + std::to_string(c.present) + " present");
        orva_test::TempDir dir("orva-logprune");
        // The index becomes the seconds of the stamp, so sorting by name is sorting by age and
        // index 1 is the second oldest.
        auto oldName = [](int i) {
            char name[64];
            std::snprintf(name, sizeof name, "app_2000-01-01_00-00-%02d.log", i);
            return std::string(name);
        };
        for (int i = 0; i < c.present; ++i)
            ASSERT_TRUE(orva_test::writeFile(dir.file(oldName(i)), "old"));
        // Does not fit app_*.log, so it must survive in all rows and must not be counted.
        ASSERT_TRUE(orva_test::writeFile(dir.file("unrelated_2000.log"), "x"));
        {
            auto logger = rotatingLogger(dir.file("app.log"), c.maxcount);
            ASSERT_TRUE(logger);
            logger->log_msg(8, longLine('x').c_str());
        }
        std::vector<std::string> expected = {"app.log", "unrelated_2000.log", "app_2022-02-15_09-30-12.log"};
        for (int i : c.remaining)
            expected.push_back(oldName(i));
        std::vector<std::string> actual = orva_test::listFolder(dir.path());
        std::sort(actual.begin(), actual.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(actual, expected);
    }
}

TEST_F(RotationTest, OverwriteEmptiesTheFileWithoutABackup)
{
    const std::string path = m_dir.file("app.log");
    // The third argument switches overwriting on: at the limit the file is emptied and its old
    // lines are lost.
    auto logger = rotatingLogger(path, 20, true);
    ASSERT_TRUE(logger);
    logger->log_msg(8, "first");
    logger->log_msg(8, longLine('x').c_str());
    logger->flush_io();
    EXPECT_THAT(orva_test::listFolder(m_dir.path()), ElementsAre("app.log"));
    const std::string text = orva_test::readFile(path);
    // Although no backup exists, the head banner is the continued one, as after an ordinary
    // rotation.
    EXPECT_THAT(text, StartsWith(onDisk(headBanner("Test Log", false, kStamp, applicationPath(), ""))));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("first")));
    EXPECT_THAT(text, HasSubstr(longLine('x')));
}

TEST_F(RotationTest, TwoRotationsInOneSecondShareTheBackupName)
{
    const std::string path = m_dir.file("app.log");
    auto logger = rotatingLogger(path);
    ASSERT_TRUE(logger);
    logger->log_msg(8, longLine('a').c_str());
    // The clock has not moved, so this second rotation makes the same backup name as the first.
    logger->log_msg(8, longLine('b').c_str());
    logger->flush_io();
    EXPECT_THAT(orva_test::listFolder(m_dir.path()),
                ::testing::UnorderedElementsAre("app.log", "app_2022-02-15_09-30-12.log"));
    const std::string backup = orva_test::readFile(m_dir.file("app_2022-02-15_09-30-12.log"));
    EXPECT_THAT(backup, HasSubstr(longLine('a'))) << "the second copy replaced the first";
    // The first copy began with the created banner. Finding the continued one shows that the
    // backup now holds the file as it was after the first rotation.
    EXPECT_THAT(backup, HasSubstr("Continued-Time"));
    EXPECT_THAT(orva_test::readFile(path), HasSubstr(longLine('b')));
}

TEST_F(RotationTest, StyleNoneWritesNoBannerEver)
{
    const std::string path = m_dir.file("app.log");
    {
        auto logger = rotatingLogger(path, 20, false, LOG_STYLE_BARE);
        ASSERT_TRUE(logger);
        // There is no banner to fill the file, and a line of 900 bytes alone would stay under
        // 1000. These 202 bytes on disk make the next line cross it.
        logger->log_msg(8, (std::string(200, 'f') + "\n").c_str());
        logger->log_msg(8, longLine('x').c_str());
    }
    EXPECT_EQ(orva_test::readFile(m_dir.file("app_2022-02-15_09-30-12.log")), std::string(200, 'f') + "\r\n");
    // The bare style adds neither a prefix nor a line break, so the message stands exactly as it
    // was given.
    EXPECT_EQ(orva_test::readFile(path), longLine('x'));
}

TEST_F(RotationTest, AFailedCopyLeavesTheFileAndTriesAgainWithTheNextLine)
{
    const std::string path = m_dir.file("app.log");
    // A folder that already has the backup's name makes the copy fail.
    ASSERT_TRUE(orva_test::makeDirectory(m_dir.file("app_2022-02-15_09-30-12.log")));
    // A maxcount of 0 keeps pruning out of this test.
    auto logger = rotatingLogger(path, 0);
    ASSERT_TRUE(logger);
    logger->log_msg(8, longLine('a').c_str());
    logger->log_msg(8, longLine('b').c_str());
    logger->flush_io();
    const std::vector<std::string> lines = fileLines(path);
    // Counts the lines that contain the piece. "Continue-Time" is not part of "Continued-Time", so
    // the two banners are counted separately.
    auto count = [&](const std::string& piece) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(piece) != std::string::npos; });
    };
    EXPECT_EQ(count("Created-Time"), 1);
    // Each of the two attempts wrote its closing banner before the copy failed and a continued
    // head banner after it. Both pairs stay in the file, and neither message is lost.
    EXPECT_EQ(count("Continue-Time"), 2);
    EXPECT_EQ(count("Continued-Time"), 2);
    EXPECT_EQ(count(longLine('a')), 1);
    EXPECT_EQ(count(longLine('b')), 1);
}

} // namespace
