// The logger's configuration: defaults, the copy through the interface, INI
// files read through the system's profile functions, value words, lists,
// the subject filter and the change check.
#include "logging/LogConfig.h"

#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Builds logger configurations, overlays them with INI sections written to a temporary folder and
// compares the resulting fields. parsed() does the writing, construction and parsing for the table
// tests, and describe() turns the scalar fields into one text so that whole objects can be
// compared at once. The lists, section, INI path and INI time are not in that text and are checked
// on their own. parse() records the INI path and its modification time, which config_changed()
// later compares with the file on disk, so a parse has to come first.
typedef Log_Cfg_Default Cfg;

// A configuration's fields as one comparable text.
std::string describe(const Cfg& c)
{
    char numbers[512];
    // The casts match the format: module() is pointer-sized and start_time() is 64 bits wide, so
    // %ld and %lld need arguments of exactly those types.
    std::snprintf(numbers, sizeof numbers,
                  "maxsize=%u maxcount=%d output=%d level=%d style=%d subjects=%d overwrite=%d flush=%d head=%d "
                  "module=%ld mode=%d console_level=%d charset=%d start_time=%lld start_tick=%u",
                  c.maxsize(), c.maxcount(), c.output(), c.level(), c.style(), c.subjects(), c.overwrite(),
                  c.flush(), c.head(), static_cast<long>(c.module()), c.mode(), c.console_level(), c.charset(),
                  static_cast<long long>(c.start_time()), c.start_tick());
    return "file=" + c.file() + " title=" + c.title() + " locale=" + c.locale() + " " + numbers;
}

TEST(LogConfigTest, DefaultsAndTheStyleOfTheBinaryModes)
{
    // Modes 1 and 3 start with style 256, the others with 255. Mode 7 gets 255 although its lowest
    // bit is set, so the choice is not a plain test of that bit.
    struct Case {
        std::int32_t mode;
        std::int32_t style;
    } cases[] = {{0, 255}, {1, 256}, {2, 255}, {3, 256}, {7, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Cfg cfg("a.log", "T", c.mode);
        // The default size limit of 10485760 is 10 * 1024 * 1024 bytes.
        EXPECT_EQ(describe(cfg), "file=a.log title=T locale=.ACP maxsize=10485760 maxcount=20 output=1 level=7 style=" +
                                     std::to_string(c.style) +
                                     " subjects=-1 overwrite=0 flush=0 head=1 module=0 mode=" + std::to_string(c.mode) +
                                     " console_level=7 charset=0 start_time=0 start_tick=0");
        EXPECT_EQ(cfg.section(), "logger");
        EXPECT_EQ(cfg.config_file(), "");
        EXPECT_EQ(cfg.config_time(), 0);
        EXPECT_THAT(cfg.include(), IsEmpty());
        EXPECT_THAT(cfg.exclude(), IsEmpty());
    }
}

TEST(LogConfigTest, CopyThroughTheInterfaceDropsListsSectionAndConfigFile)
{
    orva_test::TempDir dir("orva-logcfg");
    const std::string ini = dir.file("x.ini");
    ASSERT_TRUE(orva_test::writeFile(ini, "[mine]\r\ninclude=a,b\r\nexclude=c\r\nmaxcount=3\r\n"));
    Cfg source("C:\\x\\y.log", "Title", 0);
    source.parse("mine", ini.c_str());
    // These values differ from the defaults, so a field the copy forgets shows up in the
    // comparison of the two descriptions.
    source.set_level(15);
    source.set_module(-1);
    source.set_start_time(1234);
    source.set_start_tick(99);
    // Proves the source has list items; otherwise the empty lists expected of the copy would show
    // nothing.
    ASSERT_THAT(source.include(), ElementsAre("a", "b"));

    // The cast selects the constructor that takes the interface. Without it the ordinary copy
    // constructor would run and the lists would come along.
    const Cfg viaInterface(static_cast<const Log_Cfg&>(source));
    EXPECT_EQ(describe(viaInterface), describe(source));
    EXPECT_THAT(viaInterface.include(), IsEmpty());
    EXPECT_THAT(viaInterface.exclude(), IsEmpty());
    EXPECT_EQ(viaInterface.section(), "");
    EXPECT_EQ(viaInterface.config_file(), "");
    EXPECT_EQ(viaInterface.config_time(), 0);

    const Cfg copy(source); // between two configurations every field goes
    EXPECT_EQ(describe(copy), describe(source));
    EXPECT_THAT(copy.include(), ElementsAre("a", "b"));
    EXPECT_THAT(copy.exclude(), ElementsAre("c"));
    EXPECT_EQ(copy.section(), "mine");
    EXPECT_EQ(copy.config_file(), ini);
    // Non-zero because the INI file existed when the source parsed it; a missing file has time 0.
    EXPECT_NE(copy.config_time(), 0);
}

// A configuration as init builds it, overlaid with one [logger] section.
Cfg parsed(const orva_test::TempDir& dir, const std::string& keys)
{
    // One fixed file name, written anew by each call, so a table row does not inherit keys from
    // the row before it.
    const std::string ini = dir.file("logger.ini");
    // EXPECT rather than ASSERT, because a fatal assertion can be used only in a function that
    // returns void.
    EXPECT_TRUE(orva_test::writeFile(ini, "[logger]\r\n" + keys));
    Cfg cfg("C:\\x\\y.log", "Title", 0);
    EXPECT_EQ(cfg.parse(nullptr, ini.c_str()), 0);
    return cfg;
}

TEST(LogConfigTest, ParseReadsNumbersInEveryBase)
{
    orva_test::TempDir dir("orva-logcfg");
    // A leading 0 means octal and 0x hexadecimal: 010 is 8, 0125 is 64 + 16 + 5 = 85, and 0x3f is
    // 63. A negative maxcount is kept as it is.
    const Cfg cfg = parsed(dir, "output=0x6\r\nsubjects=010\r\nmaxsize=0x20000\r\nmaxcount=-5\r\nmode=3\r\n"
                                "level=0x3f\r\nstyle=0125\r\n");
    EXPECT_EQ(cfg.output(), 6);
    EXPECT_EQ(cfg.subjects(), 8);
    EXPECT_EQ(cfg.maxsize(), 0x20000u);
    EXPECT_EQ(cfg.maxcount(), -5);
    EXPECT_EQ(cfg.mode(), 3);
    EXPECT_EQ(cfg.level(), 63);
    EXPECT_EQ(cfg.style(), 85);
    EXPECT_EQ(cfg.console_level(), 63) << "console_level follows level";
}

TEST(LogConfigTest, ParseLevelAndStyleWords)
{
    orva_test::TempDir dir("orva-logcfg");
    // Words match in any letter case. An unknown word gives 0 instead of keeping the default, so
    // level=loud ends at 0 and not 7, and style=fancy at 0, which differs from the 256 of
    // style=none.
    struct Case {
        const char* keys;
        // console takes the value of level unless console_level is given. The reverse does not
        // hold: console_level=0x2 alone leaves level at its default of 7.
        std::int32_t level, console, style;
    } cases[] = {
        {"level=INFO\r\n", 15, 15, 255},
        {"level=info\r\n", 15, 15, 255},
        {"level=Info\r\n", 15, 15, 255},
        {"level=15\r\n", 15, 15, 255},
        {"level=Medium\r\n", 15, 15, 255},
        {"level=warning\r\n", 7, 7, 255},
        {"level=DETAIL\r\n", 63, 63, 255},
        {"level=full\r\n", -1, -1, 255},
        {"level=none\r\n", 0, 0, 255},
        {"level=loud\r\n", 0, 0, 255},
        {"level=15\r\nconsole_level=debug\r\n", 15, 63, 255},
        {"console_level=low\r\n", 7, 7, 255},
        {"console_level=0x2\r\n", 7, 2, 255},
        {"style=short\r\n", 7, 7, 61},
        {"style=SIMPLE\r\n", 7, 7, 61},
        {"style=long\r\n", 7, 7, 126},
        {"style=Normal\r\n", 7, 7, 126},
        {"style=all\r\n", 7, 7, 255},
        {"style=none\r\n", 7, 7, 256},
        {"style=61\r\n", 7, 7, 61},
        {"style=fancy\r\n", 7, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const Cfg cfg = parsed(dir, c.keys);
        EXPECT_EQ(cfg.level(), c.level);
        EXPECT_EQ(cfg.console_level(), c.console);
        EXPECT_EQ(cfg.style(), c.style);
    }
}

TEST(LogConfigTest, ParseFlagsCharsetTextsAndTheSizeFloor)
{
    orva_test::TempDir dir("orva-logcfg");
    // maxsize has a floor of 81920, so 1000 and 81919 are both raised to it, while -1 becomes
    // 4294967295 as an unsigned number and lies far above it. A charset of 3 or -1 falls back to 0
    // and 2 is taken.
    struct Case {
        const char* keys;
        // Each row brings its own check because the rows concern different fields.
        std::function<void(const Cfg&)> check;
    } cases[] = {
        {"", [](const Cfg& c) {
             EXPECT_EQ(c.maxsize(), 10485760u);
             EXPECT_TRUE(c.head());
             EXPECT_EQ(c.charset(), 0);
         }},
        {"maxsize=1000\r\n", [](const Cfg& c) { EXPECT_EQ(c.maxsize(), 81920u); }},
        {"maxsize=81919\r\n", [](const Cfg& c) { EXPECT_EQ(c.maxsize(), 81920u); }},
        {"maxsize=-1\r\n", [](const Cfg& c) { EXPECT_EQ(c.maxsize(), 0xFFFFFFFFu); }},
        {"maxsize=\r\n", [](const Cfg& c) { EXPECT_EQ(c.maxsize(), 10485760u) << "empty counts as not given"; }},
        {"overwrite=1\r\nflush=0x10\r\nhead=0\r\n", [](const Cfg& c) {
             EXPECT_TRUE(c.overwrite());
             // Given as 0x10: a flag is on for a non-zero number, not just for 1.
             EXPECT_TRUE(c.flush());
             EXPECT_FALSE(c.head());
         }},
        {"head=yes\r\n", [](const Cfg& c) { EXPECT_FALSE(c.head()) << "a text that is no number gives 0"; }},
        {"charset=2\r\n", [](const Cfg& c) { EXPECT_EQ(c.charset(), 2); }},
        {"charset=3\r\n", [](const Cfg& c) { EXPECT_EQ(c.charset(), 0); }},
        {"charset=-1\r\n", [](const Cfg& c) { EXPECT_EQ(c.charset(), 0); }},
        {"locale=C\r\ntitle=Other Title\r\nfile=D:\\logs\\z.log\r\n", [](const Cfg& c) {
             EXPECT_EQ(c.locale(), "C");
             EXPECT_EQ(c.title(), "Other Title");
             EXPECT_EQ(c.file(), "D:\\logs\\z.log");
         }},
        {"exclude=heartbeat; 'a,b' \r\ninclude=x,\"y;z\",,  w  ;\r\n", [](const Cfg& c) {
             // A separator inside quotes does not split, and the quotes stay part of the item.
             // Neither value starts with a quote, so the profile functions, which strip quotes
             // around a whole value, leave these alone.
             EXPECT_THAT(c.exclude(), ElementsAre("heartbeat", "'a,b'"));
             // The empty piece between the two commas and the one after the last semicolon are
             // dropped, and the spaces around w are trimmed.
             EXPECT_THAT(c.include(), ElementsAre("x", "\"y;z\"", "w"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        c.check(parsed(dir, c.keys));
    }
}

TEST(LogConfigTest, ParseOfAMissingFileOrSectionKeepsTheFields)
{
    orva_test::TempDir dir("orva-logcfg");
    ASSERT_TRUE(orva_test::writeFile(dir.file("other.ini"), "[elsewhere]\r\nlevel=63\r\n"));
    for (const std::string& path : {dir.file("missing.ini"), dir.file("other.ini")}) {
        SCOPED_TRACE(path);
        Cfg cfg("C:\\x\\y.log", "Title", 0);
        // Set to something other than the default 7, so that a parse resetting the fields to their
        // defaults would be noticed.
        cfg.set_level(15);
        const std::string before = describe(cfg);
        EXPECT_EQ(cfg.parse(nullptr, path.c_str()), 0);
        EXPECT_EQ(describe(cfg), before);
        // The path is recorded even if nothing could be read from it.
        EXPECT_EQ(cfg.config_file(), path);
    }
}

TEST(LogConfigTest, ParseTakesTheSectionGivenAndListsAccumulate)
{
    orva_test::TempDir dir("orva-logcfg");
    const std::string ini = dir.file("two.ini");
    ASSERT_TRUE(orva_test::writeFile(ini, "[logger]\r\nlevel=1\r\ninclude=a\r\n[other]\r\nlevel=2\r\ninclude=b\r\n"));
    Cfg cfg("y.log", "T", 0);
    cfg.parse("other", ini.c_str());
    EXPECT_EQ(cfg.level(), 2);
    EXPECT_EQ(cfg.section(), "other");
    // Null arguments reuse the stored path and section. Items are appended without clearing the
    // list first, so reading the same section twice holds b twice.
    cfg.parse(nullptr, nullptr); // the same file and section again
    EXPECT_THAT(cfg.include(), ElementsAre("b", "b"));
}

TEST(LogConfigTest, ARelativeIniPathLiesInThisLibrarysFolder)
{
    // The process id keeps test programs running at the same time from sharing the file.
    const std::string name = "log_config_test_" + std::to_string(GetCurrentProcessId()) + ".ini";
    // The configuration code is linked into the test program here, so its folder is the folder of
    // the executable.
    const std::string beside = orva_test::joinPath(orva_test::exeDirectory(), name);
    ASSERT_TRUE(orva_test::writeFile(beside, "[logger]\r\nmaxcount=7\r\n"));
    Cfg cfg("y.log", "T", 0);
    cfg.parse(nullptr, name.c_str());
    DeleteFileA(beside.c_str());
    EXPECT_EQ(cfg.maxcount(), 7);
    // The stored path is absolute and uses forward slashes, so the expected one is normalized the
    // same way.
    std::string expected = orva_test::exeDirectory() + "/" + name;
    normalize_path(expected, '/');
    EXPECT_EQ(cfg.config_file(), expected);
}

TEST(LogConfigTest, ConfigChangedNoticesANewModificationTimeOnce)
{
    orva_test::TempDir dir("orva-logcfg");
    const Cfg initial = parsed(dir, "level=15\r\n");
    // The copy takes over the recorded path and time, while initial keeps the old time for the
    // comparison below.
    Cfg cfg(initial);
    EXPECT_FALSE(cfg.config_changed());

    // Changing the time needs just the right to write attributes. Moving it by hand spares the
    // test from waiting for the clock.
    HANDLE file = CreateFileA(dir.file("logger.ini").c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME later;
    GetFileTime(file, nullptr, nullptr, &later);
    ULARGE_INTEGER value{{later.dwLowDateTime, later.dwHighDateTime}};
    // A FILETIME counts units of 100 ns, so 10000000 make a second and this adds 100 seconds.
    // Adding in 64 bits carries from the low half into the high one.
    value.QuadPart += 100ULL * 10000000ULL;
    later.dwLowDateTime = value.LowPart;
    later.dwHighDateTime = value.HighPart;
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &later));
    CloseHandle(file);

    EXPECT_TRUE(cfg.config_changed());
    EXPECT_EQ(cfg.config_time(), initial.config_time() + 100);
    // The call that noticed the change also stored the new time, so asking again reports nothing.
    EXPECT_FALSE(cfg.config_changed());

    DeleteFileA(dir.file("logger.ini").c_str());
    EXPECT_TRUE(cfg.config_changed()) << "a file that went away has time 0";
    EXPECT_EQ(cfg.config_time(), 0);
}

TEST(LogConfigTest, ListSplitting)
{
    // Inside one kind of quote the other kind is an ordinary character, and a quote that is never
    // closed runs to the end. Control characters such as \x01 are trimmed like spaces.
    struct Case {
        const char* value;
        std::vector<std::string> items;
    } cases[] = {
        {"", {}},
        {" ; , ", {}},
        {"a;b,c", {"a", "b", "c"}},
        {"heartbeat; 'a,b' ", {"heartbeat", "'a,b'"}},
        {"\"x;y\",'p\"q,r'", {"\"x;y\"", "'p\"q,r'"}},
        {"'open,to the end", {"'open,to the end"}},
        {"\t tabbed \x01,next", {"tabbed", "next"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(split_log_list(c.value), c.items);
    }
    // The cut comes first: 399 bytes hold the 2 spaces and 397 of the x, and trimming then removes
    // the spaces. The other 103 x are dropped and do not become an item of their own, so y is the
    // second.
    const std::string longItem = "  " + std::string(500, 'x');
    const std::vector<std::string> cut = split_log_list(longItem + ",y");
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0], std::string(397, 'x')) << "cut to 399 bytes before the spaces go";
    EXPECT_EQ(cut[1], "y");
}

TEST(LogConfigTest, SubjectFilter)
{
    // An include item matches if the message contains it or the subject equals it; the subject
    // "network" does not match "net". Letter case counts, one matching include item is enough, and
    // an exclude match wins over an include match.
    struct Case {
        std::vector<std::string> include, exclude;
        const char* message;
        const char* subject;
        bool accepted;
    } cases[] = {
        {{}, {}, "anything", nullptr, true},
        {{"net"}, {}, "the net is down", nullptr, true},
        {{"net"}, {}, "all quiet", nullptr, false},
        {{"net"}, {}, "all quiet", "net", true},
        {{"net"}, {}, "all quiet", "network", false},
        {{"net"}, {}, "the NET is down", nullptr, false},
        {{}, {"heartbeat"}, "a heartbeat line", nullptr, false},
        {{}, {"heartbeat"}, "other", "heartbeat", false},
        {{}, {"heartbeat"}, "other", nullptr, true},
        {{"net"}, {"down"}, "the net is down", nullptr, false},
        {{"a", "b"}, {}, "only b here", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A new configuration for each row, because added items would otherwise pile up.
        Cfg cfg("y.log", "T", 0);
        for (const std::string& item : c.include)
            cfg.add_include(item);
        for (const std::string& item : c.exclude)
            cfg.add_exclude(item);
        EXPECT_EQ(cfg.accepts(c.message, c.subject), c.accepted);
    }
}

} // namespace
