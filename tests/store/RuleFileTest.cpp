// The rule file: its exact bytes, loading and the failure table, and saves
// that never destroy the file already on disk.
#include "store/OrvaAdDataUtil.h"
#include "store/RuleFile.h"

#include "RuleFileExamples.h"
#include "StoreFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

#ifdef _WIN32
#  include <windows.h>
#endif

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace fs = std::filesystem;

namespace {

using orva_test::kExample1;
using orva_test::kExample2;

// Builds the rules that kExample2 spells out, starting from an empty model. The second call for
// "def" adds a name to the same folder rule, so the example has two folder rules, not three. The
// two values not set here stay as a new model has them: an empty client black list and an empty
// suspect version.
void fillExample2(OrvaAdDataModel& model)
{
    model.insertAdData(1, "abc", "");
    model.insertAdData(0, "def", "x.exe");
    model.insertAdData(0, "def", "y.exe");
    model.insertAdWhiteData("a.exe");
    model.setSuspectedRules({"Ad Window"});
    model.insertClientAdWhiteData("c:\\tools\\t.exe");
    model.setAdBlockVersion("1.0");
    model.setBlockType(0);
}

// A private folder with a data file inside, removed afterwards.
class RuleFileTest : public ::testing::Test {
protected:
    // The folder is removed before it is made, so that files left by a run that broke off cannot
    // reach this test. remove_all accepts a folder that does not exist.
    void SetUp() override
    {
        m_dir = privateTestFolder("orva-rules-");
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_file = m_dir / "OrvaAdData.db";
        m_store.setDataFile(m_file.string());
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Names of all that lies in the test folder, so that a test sees a leftover temporary file as
    // well as the rule file. The names are sorted because directory_iterator gives no fixed order,
    // while ElementsAre compares by position.
    std::vector<std::string> folderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_dir, m_file;
    // GoogleTest builds a new fixture for each test, so each one starts with a store and a model
    // that no other test has changed.
    OrvaAdDataUtil m_store;
};

TEST(RuleFileFormat, InitialModelIsWorkedExample1)
{
    OrvaAdDataModel model;
    const std::string bytes = encodeRuleFile(model);
    EXPECT_EQ(bytes, kExample1);
    // The length is checked apart from the text, so that a change made to the example and to the
    // writer alike still shows here.
    EXPECT_EQ(bytes.size(), 76u);
}

TEST(RuleFileFormat, WorkedExample2)
{
    OrvaAdDataModel model;
    fillExample2(model);
    EXPECT_EQ(encodeRuleFile(model), kExample2);
}

// Checks both directions: each member gets its value from the text, and writing the model again
// gives the same bytes, so nothing is lost or put in another order on the way.
TEST(RuleFileFormat, Example2LoadsAndSavesToTheSameBytes)
{
    RuleFileReading reading = decodeRuleFile(kExample2);
    // An ASSERT, because the next line follows m_model, and a refused reading has none.
    ASSERT_EQ(reading.m_report.m_status, RuleFileStatus::Complete);
    const OrvaAdDataModel& model = *reading.m_model;
    // A copy that is not const, since operator[] is not a const member. It would also add an empty
    // rule for a missing key, which is why the size is checked before the first lookup.
    OrvaAdDataList list = model.getAdDataList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list["abc"].m_type, 1);
    EXPECT_EQ(list["abc"].m_folderName, "abc");
    EXPECT_THAT(list["def"].m_processNames, ElementsAre("x.exe", "y.exe"));
    EXPECT_THAT(model.getAdWhiteList(), ElementsAre("a.exe"));
    EXPECT_THAT(model.getSuspectedList(), ElementsAre("Ad Window"));
    EXPECT_THAT(model.getClientBlackList(), IsEmpty());
    EXPECT_THAT(model.getClientWhiteList(), ElementsAre("c:\\tools\\t.exe"));
    EXPECT_EQ(model.getAdBlockVersion(), "1.0");
    EXPECT_EQ(model.getAdSuspectVersion(), "");
    EXPECT_EQ(model.getBlockType(), 0);
    EXPECT_EQ(encodeRuleFile(model), kExample2);
}

// Texts are stored as their length and then their raw bytes, so a space or a backslash inside
// needs no escape. The reader has to go by the length: splitting at spaces would break all of
// these texts.
TEST(RuleFileFormat, TextsWithSpacesBackslashesAndCodePage936Bytes)
{
    // "广告窗口" in code page 936: 8 bytes, 4 characters.
    const std::string gbk = "\xb9\xe3\xb8\xe6\xb4\xb0\xbf\xda";
    // Nine bytes: a, two spaces, b, two backslashes, c, one backslash, and a space at the end that
    // could be taken for the separator.
    const std::string odd = "a  b\\\\c\\ ";
    OrvaAdDataModel model;
    model.insertAdData(0, gbk, "x y.exe");
    model.setSuspectedRules({gbk, odd, " lead", ""});
    model.insertClientAdData("d:\\program files\\" + gbk + "\\t.exe");
    model.setAdSuspectVersion(odd);
    const std::string bytes = encodeRuleFile(model);
    EXPECT_NE(bytes.find(" 8 " + gbk + " "), std::string::npos) << "length counts bytes";

    RuleFileReading reading = decodeRuleFile(bytes);
    ASSERT_EQ(reading.m_report.m_status, RuleFileStatus::Complete);
    EXPECT_THAT(reading.m_model->getSuspectedList(), ElementsAre(gbk, odd, " lead", ""));
    EXPECT_THAT(reading.m_model->getAdDataList()[gbk].m_processNames, ElementsAre("x y.exe"));
    EXPECT_THAT(reading.m_model->getClientBlackList(), ElementsAre("d:\\program files\\" + gbk + "\\t.exe"));
    EXPECT_EQ(reading.m_model->getAdSuspectVersion(), odd);
    EXPECT_EQ(encodeRuleFile(*reading.m_model), bytes);
}

TEST(RuleFileFormat, FolderRuleWithoutNamesAfterTheFirstVector)
{
    OrvaAdDataModel model;
    model.insertAdData(0, "a", "x.exe");
    // The text looked for is, in order, the key "1 b", the type 1, the folder name "1 b", then
    // count 0 and item version 0. Were the class information repeated, two more zeros would
    // follow.
    model.insertAdData(1, "b", "");
    // b's empty vector comes after the first vector, so it carries no class
    // information: just its count and item version, 0 0.
    EXPECT_NE(encodeRuleFile(model).find(" 1 b 1 1 b 0 0 "), std::string::npos) << encodeRuleFile(model);
}

// Compares the project's own writer with encodeRuleFileByArchive on the same model, byte for byte.
// The models go from an empty one to one with 300 folder rules, so that each optional part of the
// format is both absent and present at least once.
TEST(RuleFileFormat, TheWriterGivesTheArchivesOwnBytes)
{
    // "广告" in code page 936.
    const std::string gbk = "\xb9\xe3\xb8\xe6";
    const std::function<void(OrvaAdDataModel&)> models[] = {
        [](OrvaAdDataModel&) {},
        fillExample2,
        [](OrvaAdDataModel& m) { m.insertAdWhiteData("only.exe"); },
        [](OrvaAdDataModel& m) {
            m.setSuspectedRules({"", " ", "a  b"});
            m.insertClientAdWhiteData("c:\\x y\\z.exe");
        },
        [&](OrvaAdDataModel& m) {
            // The smallest int is written as a subtraction because 2147483648 does not fit an int,
            // so the minus sign would be applied to a wider type.
            m.insertAdData(-2147483647 - 1, gbk, "");
            m.insertAdData(2147483647, "z", "n.exe");
            m.insertAdData(0, "z", gbk + ".exe");
            m.insertClientAdData("c:\\" + gbk);
            m.setAdBlockVersion(" v 1 ");
            // Line feeds and carriage returns inside a text must come out as the archive writes
            // them. The rules "\n" and "\r" on the next line make the same check where the text is
            // nothing else.
            m.setAdSuspectVersion(gbk + "\n2\r\n");
            m.setSuspectedRules({"\n", "a\nb", "\r"});
            m.setBlockType(-2147483647 - 1);
        },
        [](OrvaAdDataModel& m) {
            // Enough entries for counts of three digits. The type runs through 0, 1 and 2, and
            // each fourth folder gets no name: i = 4 gives "f4" of type 1 with an empty name, i =
            // 5 gives "f5" of type 2 with p5.exe.
            for (int i = 0; i < 300; ++i) {
                m.insertAdData(i % 3, "f" + std::to_string(i), i % 4 ? "p" + std::to_string(i) + ".exe" : "");
                m.insertAdWhiteData("w" + std::to_string(i));
            }
            m.setBlockType(12345);
        },
    };
    for (size_t i = 0; i < std::size(models); ++i) {
        SCOPED_TRACE("model " + std::to_string(i));
        OrvaAdDataModel model;
        models[i](model);
        EXPECT_EQ(encodeRuleFile(model), encodeRuleFileByArchive(model));
    }
}

// The writer copies texts a word at a time until a line feed: texts of every
// length up to past the short ones, each with a line feed at every place
// and without one, and numbers of every count of digits.
TEST(RuleFileFormat, TextsOfEveryLengthWithALineFeedAnywhere)
{
    // Holds 3,322 texts in the end: 81 without a line feed (lengths 0 to 80), 3,240 with one (1 +
    // 2 + ... + 80 places), and the one of 200 line feeds.
    std::vector<std::string> rules;
    for (std::size_t length = 0; length <= 80; ++length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i)
            text += static_cast<char>('a' + i % 26);
        rules.push_back(text);
        // One line feed at a time, moved through the text. For length 3 this gives "\nbc", "a\nc"
        // and "ab\n", so the first and the last byte are covered too.
        for (std::size_t at = 0; at < length; ++at) {
            std::string withLineFeed = text;
            withLineFeed[at] = '\n';
            rules.push_back(withLineFeed);
        }
    }
    rules.push_back(std::string(200, '\n'));
    // Values on both sides of a change in the number of digits (9 and 10, 99 and 100), and both
    // ends of int. The smallest int has no positive counterpart, so a writer that simply negates
    // the value would fail on it.
    const int blockTypes[] = {0, 9, 10, 99, 100, 65535, 1000000000, 2147483647, -1, -10, -2147483647 - 1};
    for (int blockType : blockTypes) {
        SCOPED_TRACE(blockType);
        OrvaAdDataModel model;
        model.setSuspectedRules(rules);
        model.setBlockType(blockType);
        EXPECT_EQ(encodeRuleFile(model), encodeRuleFileByArchive(model));
    }
}

// Damage up to and including the object id gives Refused with a reason and no model at all. From
// the folder map on, damage gives Partial and a model, as the tests further down check.
TEST(RuleFileFormat, RefusedFiles)
{
    // All that follows the class version in a file without rules. Put behind a correct header it
    // would be read in full, so in the cases that use it only the header can be the cause of the
    // refusal.
    const std::string body = "\r\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0  0  -1\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        // The first check that fails names the reason: Header for the signature and its length,
        // LibraryVersion for the number after it, Preamble for the class id, tracking, class
        // version and object id.
        RuleFileRefusal why;
    } cases[] = {
        {"empty", "", RuleFileRefusal::Header},
        {"header text differs", "22 serialization::archivX 18 0 1 0" + body, RuleFileRefusal::Header},
        {"header length differs", "23 serialization::archive  18 0 1 0" + body, RuleFileRefusal::Header},
        {"huge header length", "999999999999 serialization::archive 18 0 1 0" + body, RuleFileRefusal::Header},
        {"library version 19", "22 serialization::archive 19 0 1 0" + body, RuleFileRefusal::LibraryVersion},
        {"class id 1", "22 serialization::archive 18 1 1 0" + body, RuleFileRefusal::Preamble},
        {"null pointer class id", "22 serialization::archive 18 -1 1 0" + body, RuleFileRefusal::Preamble},
        {"tracking 0", "22 serialization::archive 18 0 0 0" + body, RuleFileRefusal::Preamble},
        {"class version 1", "22 serialization::archive 18 0 1 1" + body, RuleFileRefusal::Preamble},
        {"object id 1", "22 serialization::archive 18 0 1 0\r\n1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0  0  -1\r\n",
         RuleFileRefusal::Preamble},
        {"preamble cut short", "22 serialization::archive 18 0 1", RuleFileRefusal::Preamble},
        // A version the library would read as 1, then misread what follows.
        {"library version not a number", "22 serialization::archive 1-8 0 1 0\r\n0\r\n0 0 0 0 0 0 0 9 0 0 0 0 0 ",
         RuleFileRefusal::LibraryVersion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RuleFileReading reading = decodeRuleFile(c.bytes);
        EXPECT_EQ(reading.m_report.m_status, RuleFileStatus::Refused);
        EXPECT_EQ(reading.m_report.m_refusal, c.why);
        // Without a model a caller cannot take over a refused file by mistake.
        // LoadKeepsTheCurrentModelWhenTheFileIsRefused checks the same rule through the store.
        EXPECT_EQ(reading.m_model, nullptr);
    }
}

// Each case cuts example 2 at another place, and m_member must name the member being read when the
// text ran out. The refusal stays None even for a partial file, since the preamble was accepted.
TEST(RuleFileFormat, ReportNamesTheMemberWhereReadingStopped)
{
    struct Case {
        const char* what;
        std::string bytes;
        RuleFileStatus status;
        // Names are those of the model's fields, not of its getters; for instance,
        // m_adClientWhiteList is what getClientWhiteList returns. A file read to its end gives an
        // empty name.
        const char* member;
    } cases[] = {
        {"whole file", kExample2, RuleFileStatus::Complete, ""},
        {"cut after the object id", kExample2.substr(0, kExample2.find("\r\n") + 3), RuleFileStatus::Partial,
         "m_adDataList"},
        {"cut in the suspected rules", kExample2.substr(0, kExample2.find("Ad Win")), RuleFileStatus::Partial,
         "m_suspectedList"},
        {"cut in the client white list", kExample2.substr(0, kExample2.find("14 c:") + 6), RuleFileStatus::Partial,
         "m_adClientWhiteList"},
        {"cut before the blocking mode", kExample2.substr(0, kExample2.size() - 3), RuleFileStatus::Partial,
         "m_blockType"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RuleFileReading reading = decodeRuleFile(c.bytes);
        EXPECT_EQ(reading.m_report.m_status, c.status);
        EXPECT_EQ(reading.m_report.m_refusal, RuleFileRefusal::None);
        EXPECT_EQ(reading.m_report.m_member, c.member);
    }
}

// The members are stored in a fixed order, so the cut splits them in two: those before it have
// their values, and those after it keep the values of a new model, such as an empty version and
// blocking mode -1.
TEST(RuleFileFormat, DamageAfterThePreambleKeepsWhatWasRead)
{
    // Example 2 cut in the middle of m_adClientWhiteList's entry.
    const std::string cut = kExample2.substr(0, kExample2.find("14 c:") + 6);
    RuleFileReading reading = decodeRuleFile(cut);
    ASSERT_EQ(reading.m_report.m_status, RuleFileStatus::Partial);
    EXPECT_EQ(reading.m_model->getAdDataList().size(), 2u);
    EXPECT_THAT(reading.m_model->getAdWhiteList(), ElementsAre("a.exe"));
    EXPECT_THAT(reading.m_model->getSuspectedList(), ElementsAre("Ad Window"));
    // The version stands behind the cut list in the file, so its "1.0" was never reached.
    EXPECT_EQ(reading.m_model->getAdBlockVersion(), "");
    EXPECT_EQ(reading.m_model->getBlockType(), -1);

    struct Case {
        const char* what;
        // The text to look for and what replaces it. The first "0 0 0 2 0 0" stands right after
        // the preamble: object id, two numbers of class information, the count 2, then the item
        // version and the start of the first entry.
        std::string from, to;
    } damages[] = {
        {"a word where the entry count belongs", "0 0 0 2 0 0", "0 0 0 x 0 0"},
    };
    for (const Case& d : damages) {
        SCOPED_TRACE(d.what);
        std::string bytes = kExample2;
        bytes.replace(bytes.find(d.from), d.from.size(), d.to);
        RuleFileReading damaged = decodeRuleFile(bytes);
        ASSERT_EQ(damaged.m_report.m_status, RuleFileStatus::Partial);
        // Everything after the bad count is still intact, but without a count the reader cannot
        // tell where the map ends. It stops there and does not search for the next member.
        EXPECT_TRUE(damaged.m_model->getAdDataList().empty());
        EXPECT_THAT(damaged.m_model->getAdWhiteList(), IsEmpty());
        EXPECT_EQ(damaged.m_model->getBlockType(), -1);
    }
}

// A record of a newer class version may hold fields this reader does not know, and reading on
// would take them for other members. So the reader stops at the version number, before the
// record's content.
TEST(RuleFileFormat, NewerClassVersionOfAnyRecordStopsReading)
{
    // Each case raises one class information "0 0" to "0 1".
    struct Case {
        const char* what;
        std::string from, to;
        const char* member;
    } cases[] = {
        {"folder rule", "abc 0 0 1 3", "abc 0 1 1 3", "m_adDataList"},
        {"map", "\r\n0 0 0 2 0 0 0 3 abc", "\r\n0 0 1 2 0 0 0 3 abc", "m_adDataList"},
        {"map entry", "\r\n0 0 0 2 0 0 0 3 abc", "\r\n0 0 0 2 0 0 1 3 abc", "m_adDataList"},
        {"vector of texts", "3 abc 0 0 0 0 3 def", "3 abc 0 1 0 0 3 def", "m_adDataList"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = kExample2;
        // If the example changes and the text is no longer in it, find gives npos and replace
        // throws out_of_range. The case then fails instead of passing on an undamaged file.
        bytes.replace(bytes.find(c.from), c.from.size(), c.to);
        RuleFileReading reading = decodeRuleFile(bytes);
        ASSERT_EQ(reading.m_report.m_status, RuleFileStatus::Partial);
        EXPECT_EQ(reading.m_report.m_member, c.member);
        EXPECT_TRUE(reading.m_model->getAdDataList().empty()) << "the first entry was not read in full";
        EXPECT_THAT(reading.m_model->getAdWhiteList(), IsEmpty());
        EXPECT_EQ(reading.m_model->getBlockType(), -1);
    }
    // Without folder rules the first vector is the white list.
    std::string bytes = kExample1;
    // The seventh number is the one raised: object id, two for the map's class information, its
    // count and item version, then the vector's class id and its version. Both texts are 17 bytes
    // long, so nothing behind them moves.
    bytes.replace(bytes.find("\r\n0 0 0 0 0 0 0 0"), 17, "\r\n0 0 0 0 0 0 1 0");
    RuleFileReading reading = decodeRuleFile(bytes);
    ASSERT_EQ(reading.m_report.m_status, RuleFileStatus::Partial);
    EXPECT_EQ(reading.m_report.m_member, "m_adWhiteList");
}

// The preamble and an empty folder map: what every crafted file below starts with.
const std::string kNoFolders = "22 serialization::archive 18 0 1 0\r\n0 0 0 0 0 ";

// An entry counts only when its whole length was there. With "3 0 8 c:\\a.exe 8 c:\\b" the list
// says three entries, the second promises 8 bytes and has 4, so the list keeps c:\\a.exe alone.
TEST(RuleFileFormat, ACutListKeepsOnlyTheEntriesReadInFull)
{
    struct Case {
        const char* what;
        std::string bytes;
        const char* member;
        std::vector<std::string> clientBlackList;
        // How many folder rules must be left. In the last case the text ends inside y.exe, so the
        // rule "def" is dropped together with x.exe, which was already read, and only "abc" stays.
        size_t folders;
        std::vector<std::string> firstFolderNames;
    } cases[] = {
        {"cut after the first of three entries", kNoFolders + "0 0 0 0 0 0 3 0 8 c:\\a.exe", "m_adClientList",
         {"c:\\a.exe"}, 0, {}},
        {"cut inside the second entry", kNoFolders + "0 0 0 0 0 0 3 0 8 c:\\a.exe 8 c:\\b", "m_adClientList",
         {"c:\\a.exe"}, 0, {}},
        {"cut inside the only entry", kNoFolders + "0 0 0 0 0 0 1 0 8 c:\\a", "m_adClientList", {}, 0, {}},
        {"cut inside a folder rule's names",
         kExample2.substr(0, kExample2.find("5 y.exe") + 3), "m_adDataList", {}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RuleFileReading reading = decodeRuleFile(c.bytes);
        ASSERT_EQ(reading.m_report.m_status, RuleFileStatus::Partial);
        EXPECT_EQ(reading.m_report.m_member, c.member);
        EXPECT_EQ(reading.m_model->getClientBlackList(), c.clientBlackList);
        const OrvaAdDataList folders = reading.m_model->getAdDataList();
        EXPECT_EQ(folders.size(), c.folders) << "a folder rule not read in full is dropped";
        if (!folders.empty()) {
            EXPECT_EQ(folders.begin()->first, "abc");
            EXPECT_THAT(folders.begin()->second.m_processNames, IsEmpty());
        }
        // Nothing empty reaches the next save either.
        EXPECT_EQ(decodeRuleFile(encodeRuleFile(*reading.m_model)).m_model->getClientBlackList(), c.clientBlackList);
    }
}

// In the white list, the client lists and a folder's names an empty text is left out without
// counting as damage, so the file is still Complete. Suspected rules keep theirs, as the writer
// stores them too.
TEST(RuleFileFormat, EmptyTextsInAListAreDroppedButEmptySuspectedRulesKept)
{
    // White list "" a.exe, suspected rules "" x, client lists "" each, then
    // a folder rule whose names are "" and b.exe: a crafted but whole file.
    const std::string bytes = "22 serialization::archive 18 0 1 0\r\n0 0 0 1 0 0 0 1 f 0 0 0 1 f 0 0 2 0 0  5 b.exe "
                              "2 0 0  5 a.exe 2 0 0  1 x 1 0 0  1 0 0  0  0  -1\r\n";
    RuleFileReading reading = decodeRuleFile(bytes);
    ASSERT_EQ(reading.m_report.m_status, RuleFileStatus::Complete);
    EXPECT_THAT(reading.m_model->getAdDataList()["f"].m_processNames, ElementsAre("b.exe"));
    EXPECT_THAT(reading.m_model->getAdWhiteList(), ElementsAre("a.exe"));
    EXPECT_THAT(reading.m_model->getSuspectedList(), ElementsAre("", "x"));
    EXPECT_THAT(reading.m_model->getClientBlackList(), IsEmpty());
    EXPECT_THAT(reading.m_model->getClientWhiteList(), IsEmpty());
}

// A zero byte would end the text early for code that takes it as a C string: "w<NUL>" would look
// like "w". The whole text is dropped, not cut at that byte, and the file still counts as
// Complete.
TEST(RuleFileFormat, TextsWithAZeroByteAreDroppedLikeEmptyOnes)
{
    // Folder rules "a<NUL>b" and "f" (names "x<NUL>.exe" and "y.exe"), white
    // list "w<NUL>" and "v", a suspected rule "<NUL>" beside an empty one,
    // and a version text "1<NUL>0": a crafted but whole file.
    const std::string bytes = std::string("22 serialization::archive 18 0 1 0\r\n0 0 0 2 0 0 0 3 a\0b 0 0 0 3 a\0b "
                                          "0 0 0 0 1 f 0 1 f 2 0 6 x\0.exe 5 y.exe 2 0 2 w\0 1 v 2 0 1 \0 0  0 0 "
                                          "0 0 3 1\0" "0 0  -1\r\n",
                                          152);
    RuleFileReading reading = decodeRuleFile(bytes);
    ASSERT_EQ(reading.m_report.m_status, RuleFileStatus::Complete);
    const OrvaAdDataList folders = reading.m_model->getAdDataList();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_THAT(folders.begin()->second.m_processNames, ElementsAre("y.exe"));
    EXPECT_THAT(reading.m_model->getAdWhiteList(), ElementsAre("v"));
    // One empty rule, the one that was empty in the file. The rule made of a zero byte is dropped
    // and not turned into a second empty one.
    EXPECT_THAT(reading.m_model->getSuspectedList(), ElementsAre(""));
    EXPECT_EQ(reading.m_model->getAdBlockVersion(), "");
}

// A count or a length is compared with what is left of the file before it is used. The outcome is
// Partial at that member, with the members before it kept.
TEST(RuleFileFormat, ACountOrLengthTheFileCannotHoldIsDamage)
{
    struct Case {
        const char* what;
        std::string bytes;
        // The member whose count or length is too large. After kNoFolders come two numbers of
        // class information and then two for each of the four lists, so ten zeros lead to the
        // length of m_adBlockVersion and six to the count of m_adClientList.
        const char* member;
    } cases[] = {
        {"version text of 9,999,999 bytes", kNoFolders + "0 0 0 0 0 0 0 0 0 0 9999999 x", "m_adBlockVersion"},
        {"version text of 99,999,999 bytes", kNoFolders + "0 0 0 0 0 0 0 0 0 0 99999999 x", "m_adBlockVersion"},
        {"client black-list entry of 300,000,000 bytes", kNoFolders + "0 0 0 0 0 0 1 0 300000000 c:\\a.exe",
         "m_adClientList"},
        {"length -1", kNoFolders + "0 0 0 0 0 0 1 0 -1 c:\\a.exe", "m_adClientList"},
        {"white list of 5,000,000 entries", kNoFolders + "0 0 5000000 0 0 0", "m_adWhiteList"},
        {"white list of as many entries as the file has bytes", kNoFolders + "0 0 40 0 0 0 0 0 0 0 0 0 0 0",
         "m_adWhiteList"},
        {"folder map of 4,000,000,000 entries", "22 serialization::archive 18 0 1 0\r\n0 0 0 4000000000 0 0 0",
         "m_adDataList"},
        {"folder rule names of 2^64-1", kExample2.substr(0, kExample2.find("2 0 5 x.exe")) + "18446744073709551615 0 5",
         "m_adDataList"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RuleFileReading reading = decodeRuleFile(c.bytes);
        ASSERT_EQ(reading.m_report.m_status, RuleFileStatus::Partial);
        EXPECT_EQ(reading.m_report.m_member, c.member);
        EXPECT_EQ(reading.m_model->getAdBlockVersion(), "");
        EXPECT_THAT(reading.m_model->getAdWhiteList(), IsEmpty());
        EXPECT_THAT(reading.m_model->getClientBlackList(), IsEmpty());
        // Shows that no entries were made up to fill the count; they would otherwise be written
        // out by the next save. The folder rule "abc" that one case keeps fits easily in the
        // limit.
        EXPECT_LT(encodeRuleFile(*reading.m_model).size(), 200u) << "the next save stays small";
    }
    // A count the file can just hold is read.
    RuleFileReading full = decodeRuleFile(kNoFolders + "0 0 2 0 1 a 1 b 0 0 0 0 0 0 0  0  -1\r\n");
    ASSERT_EQ(full.m_report.m_status, RuleFileStatus::Complete);
    EXPECT_THAT(full.m_model->getAdWhiteList(), ElementsAre("a", "b"));
}

TEST(RuleFileFormat, ExtraDataAfterTheLastMemberIsIgnored)
{
    // Reading ends with the blocking mode, so what follows it is neither read nor reported as
    // damage.
    RuleFileReading reading = decodeRuleFile(kExample2 + "7 7 7 garbage\r\n");
    ASSERT_EQ(reading.m_report.m_status, RuleFileStatus::Complete);
    EXPECT_EQ(reading.m_model->getAdBlockVersion(), "1.0");
}

TEST_F(RuleFileTest, SaveAndLoadThroughTheStore)
{
    fillExample2(*m_store.getModel());
    m_store.save();
    EXPECT_EQ(readBytes(m_file), kExample2);
    EXPECT_THAT(folderEntries(), ElementsAre("OrvaAdData.db")) << "no temporary file is left";

    // A second store has nothing in memory from the first, so what it returns can only have come
    // from the file.
    OrvaAdDataUtil other;
    other.setDataFile(m_file.string());
    other.load();
    EXPECT_EQ(other.getModel()->getAdBlockVersion(), "1.0");
    EXPECT_THAT(other.getModel()->getClientWhiteList(), ElementsAre("c:\\tools\\t.exe"));
}

// One store saves again and again while its model changes step by step. Each saved file must equal
// a full encoding of the model as it is now, so any part carried over from an earlier save would
// show as a difference.
TEST_F(RuleFileTest, EverySaveAfterAChangeGivesTheArchivesBytes)
{
    // Each change below reaches the file, wherever in the map it is.
    std::shared_ptr<OrvaAdDataModel> model = m_store.getModel();
    // The order matters, as each change works on what the ones before it left: "more.exe" is added
    // to "d" early and taken out later, and the rule "b" is removed before a new first rule "a"
    // comes in.
    const std::function<void()> changes[] = {
        [&] {
            for (const char* folder : {"b", "d", "f", "h"})
                model->insertAdData(0, folder, std::string(folder) + ".exe");
        },
        [&] { model->insertAdData(0, "d", "more.exe"); },     // names of a rule in the middle
        [&] { model->insertAdData(1, "f", ""); },             // its type
        [&] { model->insertAdData(0, "e", "e.exe"); },        // a new rule between two
        [&] { model->removeAdData("b", ""); },                // the first rule
        [&] { model->insertAdData(0, "a", "a.exe"); },        // a new first rule
        [&] { model->removeAdData("", "h.exe"); },            // the last rule
        [&] { model->removeAdData("d", "more.exe"); },        // names back as they were
        [&] { model->insertAdWhiteData("w.exe"); },           // only a list
        [&] { model->clearAdData(); },
        [&] { model->insertAdData(0, "d", "d.exe"); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE("change " + std::to_string(i));
        changes[i]();
        ASSERT_NE(m_store.save().m_status, RuleSaveStatus::Failed);
        EXPECT_EQ(readBytes(m_file), encodeRuleFileByArchive(*model));
    }
}

// All cases use the same store, so kept.exe has to outlast four failed loads in a row. A missing
// file has a status of its own and is not reported as refused.
TEST_F(RuleFileTest, LoadKeepsTheCurrentModelWhenTheFileIsRefused)
{
    m_store.getModel()->insertAdWhiteData("kept.exe");
    struct Case {
        const char* what;
        bool create;
        std::string bytes;
    } cases[] = {
        {"missing file", false, ""},
        {"empty file", true, ""},
        {"version 19", true, "22 serialization::archive 19 0 1 0\r\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0  0  -1\r\n"},
        {"damaged preamble", true, "22 serialization::archive 18 -1 1 0\r\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0  0  -1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a rule file; removing one that is not there is no error. Only
        // the cases with create set write a new one.
        fs::remove(m_file);
        if (c.create)
            writeBytes(m_file, c.bytes);
        EXPECT_EQ(m_store.load().m_status, c.create ? RuleFileStatus::Refused : RuleFileStatus::Missing);
        EXPECT_THAT(m_store.getModel()->getAdWhiteList(), ElementsAre("kept.exe"));
    }
}

// The opposite of a refused file: once the preamble is accepted, what was read replaces the
// current model as a whole. Nothing is merged, so old.exe is gone and the blocking mode falls from
// 1 back to -1, as the file was cut before it.
TEST_F(RuleFileTest, PartlyReadFileReplacesTheModel)
{
    m_store.getModel()->insertAdWhiteData("old.exe");
    m_store.getModel()->setBlockType(1);
    writeBytes(m_file, kExample2.substr(0, kExample2.find("14 c:") + 6));
    const RuleFileReport report = m_store.load();
    EXPECT_EQ(report.m_status, RuleFileStatus::Partial);
    EXPECT_EQ(report.m_member, "m_adClientWhiteList");
    EXPECT_THAT(m_store.getModel()->getAdWhiteList(), ElementsAre("a.exe"));
    EXPECT_EQ(m_store.getModel()->getBlockType(), -1);
}

// A save does not create the folder of the data file. The model keeps its entry, so the rules are
// still in memory after such a save.
TEST_F(RuleFileTest, SaveWithoutTheDataFolderDoesNothing)
{
    const fs::path missing = m_dir / "data" / "OrvaAdData.db";
    m_store.setDataFile(missing.string());
    m_store.getModel()->insertAdWhiteData("a.exe");
    m_store.save();
    EXPECT_FALSE(fs::exists(m_dir / "data"));
    EXPECT_THAT(m_store.getModel()->getAdWhiteList(), ElementsAre("a.exe"));
}

TEST_F(RuleFileTest, FailedSaveLeavesThePreviousFileWhole)
{
    // The rule file cannot be replaced nor written (a folder stands in its place).
    const fs::path blocked = m_dir / "blocked";
    // The folder inside keeps "blocked" from being empty, so that it cannot be removed or replaced
    // as an empty one could.
    fs::create_directories(blocked / "inside");
    m_store.setDataFile(blocked.string());
    m_store.getModel()->insertAdWhiteData("new.exe");
    const RuleSaveReport report = m_store.save();
    EXPECT_EQ(report.m_status, RuleSaveStatus::Failed);
    // The caller needs the system's error code to report the cause, so a failed save must not
    // leave it at zero.
    EXPECT_NE(report.m_error, 0u);
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    EXPECT_THAT(folderEntries(), ElementsAre("blocked")) << "no temporary file is left";
    EXPECT_THAT(m_store.getModel()->getAdWhiteList(), ElementsAre("new.exe"));
}

// The temporary file has a fixed name, the rule file's name with ".tmp" added, so whatever stands
// there meets the next save. What can be cleared is cleared; otherwise the save fails and leaves
// the rule file as it was.
TEST_F(RuleFileTest, StaleTemporaryFileDoesNotBlockTheSave)
{
    const fs::path stale = m_dir / "OrvaAdData.db.tmp";
    struct Case {
        const char* what;
        std::function<void()> leave;
        // Whether the save can remove what stands at the temporary name. It decides both outcomes:
        // the new rules are written and the name is free, or the old bytes stay and so does the
        // folder.
        bool cleared;
    } cases[] = {
        {"read-only file",
         [&] {
             writeBytes(stale, "old");
             fs::permissions(stale, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         true},
        {"empty folder", [&] { fs::create_directory(stale); }, true},
        // A folder with content is not the store's to empty. Writing in
        // place without a whole copy beside the file could leave no whole
        // rules at all, so the save fails and the file stays as it was.
        {"folder with a file inside", [&] { fs::create_directories(stale / "x"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(m_file, kExample2);
        c.leave();
        // Adds a different entry in each case, so the model never matches the file already on
        // disk, and equal bytes afterwards prove that this save wrote them.
        m_store.getModel()->insertAdWhiteData(c.what);
        const RuleSaveReport report = m_store.save();
        if (c.cleared) {
            EXPECT_NE(report.m_status, RuleSaveStatus::Failed) << report.m_error;
            EXPECT_EQ(readBytes(m_file), encodeRuleFile(*m_store.getModel()));
        } else {
            EXPECT_EQ(report.m_status, RuleSaveStatus::Failed);
            EXPECT_EQ(readBytes(m_file), kExample2);
        }
        EXPECT_EQ(fs::exists(stale), !c.cleared);
        fs::remove_all(stale);
    }
}

#ifdef _WIN32
// Windows checks the share mode of the open handle at each step. Replacing the file needs delete
// sharing, which neither case grants; writing into it needs write sharing, which only the first
// grants. So the first save falls back to writing in place and the second fails with a sharing
// violation.
TEST_F(RuleFileTest, SaveWhileAnotherProgramHoldsTheFileOpen)
{
    struct Case {
        const char* what;
        DWORD share;
        RuleSaveStatus status;
    } cases[] = {
        // A scanner or a backup tool: reading, letting others read and write,
        // but not delete (so the file cannot be replaced).
        {"open without delete sharing", FILE_SHARE_READ | FILE_SHARE_WRITE, RuleSaveStatus::WrittenInPlace},
        {"open for reading only", FILE_SHARE_READ, RuleSaveStatus::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(m_file, kExample2);
        const std::string before = readBytes(m_file);
        HANDLE held = CreateFileA(m_file.string().c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        m_store.getModel()->insertClientAdData(c.what);
        const RuleSaveReport report = m_store.save();
        // Closed before any check on the result, so that the file can be read and the next case
        // can write it, whatever the checks find.
        CloseHandle(held);
        EXPECT_EQ(report.m_status, c.status) << report.m_error;
        if (c.status == RuleSaveStatus::Failed) {
            EXPECT_EQ(report.m_error, static_cast<FileError>(ERROR_SHARING_VIOLATION));
            EXPECT_EQ(readBytes(m_file), before);
        } else {
            EXPECT_EQ(readBytes(m_file), encodeRuleFile(*m_store.getModel()));
        }
        EXPECT_THAT(folderEntries(), ElementsAre("OrvaAdData.db")) << "no temporary file is left";
    }
}
#endif

// Three threads save 120 times in all through one store while another changes the model and this
// thread reads the file. Any content seen must be a complete file, which needs a save to take its
// data from the model in one consistent state.
TEST_F(RuleFileTest, ConcurrentSavesAndChangesAlwaysLeaveALoadableFile)
{
    std::atomic<bool> stop{false};
    std::shared_ptr<OrvaAdDataModel> model = m_store.getModel();
    std::thread changer([&] {
        // Runs until the savers are done, so that changes go on during all the saves. The
        // remainders keep the model small (50 names, 7 folders) while the version text, 0 to 39
        // bytes long, keeps changing the file's length.
        for (int i = 0; !stop; ++i) {
            const std::string name = "p" + std::to_string(i % 50) + ".exe";
            model->insertAdData(i % 3, "f" + std::to_string(i % 7), name);
            model->insertClientAdData("c:\\x\\" + name);
            model->setAdBlockVersion(std::string(static_cast<size_t>(i % 40), 'v'));
            model->setBlockType(i % 2);
            if (i % 5 == 0)
                model->removeAdData("", name);
        }
    });
    std::vector<std::thread> savers;
    for (int t = 0; t < 3; ++t)
        savers.emplace_back([&] {
            for (int i = 0; i < 40; ++i)
                m_store.save();
        });
    for (int i = 0; i < 60; ++i) {
        const std::string bytes = readBytes(m_file);
        // Nothing may have been saved yet when the first reads come, so an empty result is skipped
        // and not taken for a damaged file.
        if (!bytes.empty()) {
            EXPECT_EQ(decodeRuleFile(bytes).m_report.m_status, RuleFileStatus::Complete);
        }
    }
    for (auto& s : savers)
        s.join();
    // Set only after the savers are joined. The changer must be joined too before the function
    // ends, since it uses stop by reference and a std::thread destroyed while joinable ends the
    // program.
    stop = true;
    changer.join();
    // The reads in the loop may all have come too early, so the file is checked once more when no
    // thread is running. Here an empty or missing file would fail.
    EXPECT_EQ(decodeRuleFile(readBytes(m_file)).m_report.m_status, RuleFileStatus::Complete);
    EXPECT_THAT(folderEntries(), ElementsAre("OrvaAdData.db"));
}

} // namespace
