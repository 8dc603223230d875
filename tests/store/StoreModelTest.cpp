// The rule model's operations: lists without duplicates or empty texts, in
// insertion order; the folder rules' type and process-name rules.
#include "store/OrvaAdDataModel.h"
#include "store/RuleFile.h"

#include <algorithm>
#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The three plain lists behave alike; run each case over all of them.
struct ListOps {
    const char* name;
    // These pointer types take one string and return nothing, which picks the single-text overload
    // where a method of the same name also takes a vector, as the bulk inserts do.
    void (OrvaAdDataModel::*insert)(const std::string&);
    void (OrvaAdDataModel::*remove)(const std::string&);
    void (OrvaAdDataModel::*clear)();
    std::vector<std::string> (OrvaAdDataModel::*get)() const;
};

const ListOps kLists[] = {
    {"white", &OrvaAdDataModel::insertAdWhiteData, &OrvaAdDataModel::removeAdWhiteData,
     &OrvaAdDataModel::clearAdWhiteData, &OrvaAdDataModel::getAdWhiteList},
    {"clientBlack", &OrvaAdDataModel::insertClientAdData, &OrvaAdDataModel::removeClientAdData,
     &OrvaAdDataModel::clearClientAdData, &OrvaAdDataModel::getClientBlackList},
    {"clientWhite", &OrvaAdDataModel::insertClientAdWhiteData, &OrvaAdDataModel::removeClientAdWhiteData,
     &OrvaAdDataModel::clearClientAdWhiteData, &OrvaAdDataModel::getClientWhiteList},
};

TEST(StoreModel, ListsIgnoreDuplicatesAndEmptyTextsAndKeepOrder)
{
    for (const ListOps& list : kLists) {
        SCOPED_TRACE(list.name);
        OrvaAdDataModel model;
        (model.*list.insert)("b.exe");
        (model.*list.insert)("a.exe");
        (model.*list.insert)("b.exe");
        (model.*list.insert)("");
        (model.*list.insert)("c.exe");
        // The second "b.exe" doesn't move the first one to the end, and the empty text takes no
        // place, so "c.exe" comes third.
        EXPECT_THAT((model.*list.get)(), ElementsAre("b.exe", "a.exe", "c.exe"));

        (model.*list.remove)("a.exe");
        (model.*list.remove)("missing.exe");
        (model.*list.remove)("");
        // Only the listed text goes. Removing one that isn't listed, or the empty one, has no
        // effect.
        EXPECT_THAT((model.*list.get)(), ElementsAre("b.exe", "c.exe"));

        // Byte-for-byte comparison: the store does no folding of its own.
        (model.*list.remove)("B.EXE");
        EXPECT_THAT((model.*list.get)(), ElementsAre("b.exe", "c.exe"));

        (model.*list.clear)();
        EXPECT_THAT((model.*list.get)(), IsEmpty());
    }
}

// The hashed lists against the plain vector they stand for: a long run of
// inserts and removes over few texts (so that most find their text listed,
// or removed already, and texts come back after a remove) leaves each list
// as the vector's find and erase would.
TEST(StoreModel, ListsMatchAPlainVectorOverInsertsAndRemoves)
{
    const std::vector<std::string> texts = {"a.exe", "b.exe", "c.exe", "d.exe", "e.exe", "f.exe", "g.exe"};
    for (const ListOps& list : kLists) {
        SCOPED_TRACE(list.name);
        OrvaAdDataModel model;
        std::vector<std::string> expected;
        // The fixed seed makes a failure repeatable, and seeding inside the loop gives the three
        // lists the same sequence of operations.
        std::mt19937 random(31);
        for (int step = 0; step < 4000; ++step) {
            const std::string& text = texts[random() % texts.size()];
            if (random() % 2 == 0) {
                (model.*list.insert)(text);
                // An insert appends only when the text is missing, so a listed text keeps its
                // place.
                if (std::find(expected.begin(), expected.end(), text) == expected.end())
                    expected.push_back(text);
            } else {
                (model.*list.remove)(text);
                // Erasing closes the gap, so a text inserted again later lands at the end and not
                // at its old place. The model's list has to show the same order.
                auto at = std::find(expected.begin(), expected.end(), text);
                if (at != expected.end())
                    expected.erase(at);
            }
            // Comparing at intervals keeps the run cheap while still narrowing a mismatch to the
            // 97 steps before it. The last of these checks is at step 3977, so the comparison
            // after the loop covers the remaining 22 steps.
            if (step % 97 == 0) {
                ASSERT_EQ((model.*list.get)(), expected) << "after step " << step;
            }
        }
        EXPECT_EQ((model.*list.get)(), expected);
    }
}

// A list read from a file may hold a text twice (an administrator's edit):
// it is kept as read, a remove takes the first copy and then the second, and
// an insert adds no third while one is listed.
TEST(StoreModel, ListsReadWithATextTwiceRemoveTheFirstCopyFirst)
{
    for (const ListOps& list : kLists) {
        SCOPED_TRACE(list.name);
        OrvaAdDataModel source;
        // "z.exe" holds the place of the second "a.exe", which insert would refuse.
        for (const char* text : {"a.exe", "b.exe", "z.exe", "c.exe"})
            (source.*list.insert)(text);
        std::string bytes = encodeRuleFile(source);
        const std::string::size_type at = bytes.find("z.exe");
        // The replace below would throw if it were given npos as its position.
        ASSERT_NE(at, std::string::npos);
        // Both texts are five bytes long, so the total size and the position of everything after
        // them stay as encoded.
        bytes.replace(at, 5, "a.exe");
        RuleFileReading reading = decodeRuleFile(bytes);
        // This has to hold before m_model is dereferenced, so a failed reading ends the test here.
        ASSERT_EQ(reading.m_report.m_status, RuleFileStatus::Complete);
        OrvaAdDataModel& model = *reading.m_model;
        EXPECT_THAT((model.*list.get)(), ElementsAre("a.exe", "b.exe", "a.exe", "c.exe"));
        // Writing the model back reproduces the edited bytes, so neither decoding nor encoding
        // drops the second copy.
        EXPECT_EQ(encodeRuleFile(model), bytes);

        (model.*list.insert)("a.exe");
        (model.*list.remove)("a.exe");
        // The insert changed nothing, and the remove took the copy at index 0, leaving the one
        // behind "b.exe".
        EXPECT_THAT((model.*list.get)(), ElementsAre("b.exe", "a.exe", "c.exe"));
        (model.*list.insert)("a.exe");
        // The remaining copy still counts as listed. Lookup data that forgot the text at the first
        // remove would append another "a.exe" here.
        EXPECT_THAT((model.*list.get)(), ElementsAre("b.exe", "a.exe", "c.exe"));
        (model.*list.remove)("a.exe");
        EXPECT_THAT((model.*list.get)(), ElementsAre("b.exe", "c.exe"));
        (model.*list.insert)("a.exe");
        // With both copies gone the text is new again and goes to the end.
        EXPECT_THAT((model.*list.get)(), ElementsAre("b.exe", "c.exe", "a.exe"));
    }
}

// The marker "<absent>" tells a folder that isn't in the list from one that is there without
// names, which gives an empty vector.
std::vector<std::string> namesOf(const OrvaAdDataList& list, const std::string& folder)
{
    auto it = list.find(folder);
    return it == list.end() ? std::vector<std::string>{"<absent>"} : it->second.m_processNames;
}

TEST(StoreModel, InsertAdDataRaisesTypeToOneButNeverLowersIt)
{
    OrvaAdDataModel model;
    model.insertAdData(0, "foo", "a.exe");
    model.insertAdData(1, "foo", "b.exe");
    model.insertAdData(0, "foo", "a.exe");
    OrvaAdDataList list = model.getAdDataList();
    // The size is checked first because operator[] below would silently add a default entry for a
    // missing folder.
    ASSERT_EQ(list.size(), 1u);
    // The types came in as 0, 1, 0: the 1 raised the folder's type, and the later 0 left it alone.
    EXPECT_EQ(list["foo"].m_type, 1);
    EXPECT_EQ(list["foo"].m_folderName, "foo");
    EXPECT_THAT(list["foo"].m_processNames, ElementsAre("a.exe", "b.exe"));

    model.insertAdData(5, "five", "x.exe");
    model.insertAdData(5, "five", "");
    model.insertAdData(0, "five", "");
    list = model.getAdDataList();
    // A type above one survives both a repeated 5 and a 0, and the empty names add nothing to the
    // folder.
    EXPECT_EQ(list["five"].m_type, 5);
    EXPECT_THAT(list["five"].m_processNames, ElementsAre("x.exe"));
}

TEST(StoreModel, InsertAdDataWithEmptyFolderOrName)
{
    OrvaAdDataModel model;
    model.insertAdData(1, "", "a.exe");
    EXPECT_TRUE(model.getAdDataList().empty());
    // Unlike an empty folder, an empty name is accepted: it creates the folder with its type and
    // no process names.
    model.insertAdData(1, "bare", "");
    OrvaAdDataList list = model.getAdDataList();
    ASSERT_EQ(list.count("bare"), 1u);
    EXPECT_THAT(list["bare"].m_processNames, IsEmpty());
    EXPECT_EQ(list["bare"].m_type, 1);
}

TEST(StoreModel, RemoveAdDataCases)
{
    struct Case {
        const char* what;
        std::string folder, name;
        std::vector<std::string> foo, bar, bare; // process names left, "<absent>" for erased
    } cases[] = {
        {"last name of a folder erases it", "bar", "c.exe", {"a.exe", "b.exe"}, {"<absent>"}, {}},
        {"one of two names leaves the other", "foo", "a.exe", {"b.exe"}, {"c.exe"}, {}},
        {"folder with empty name erases it whatever it holds", "foo", "", {"<absent>"}, {"c.exe"}, {}},
        {"name not listed in a named folder", "foo", "z.exe", {"a.exe", "b.exe"}, {"c.exe"}, {}},
        {"unknown folder changes nothing", "nope", "a.exe", {"a.exe", "b.exe"}, {"c.exe"}, {}},
        {"empty folder removes the name everywhere and drops empty folders", "", "a.exe",
         {"b.exe"}, {"c.exe"}, {"<absent>"}},
        {"a nameless folder goes when its folder is named", "bare", "x.exe",
         {"a.exe", "b.exe"}, {"c.exe"}, {"<absent>"}},
        {"both empty changes nothing", "", "", {"a.exe", "b.exe"}, {"c.exe"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OrvaAdDataModel model;
        model.insertAdData(0, "foo", "a.exe");
        model.insertAdData(0, "foo", "b.exe");
        model.insertAdData(0, "bar", "c.exe");
        // This folder starts without names, so the cases can tell a removal that drops it from one
        // that leaves it empty.
        model.insertAdData(1, "bare", "");
        // With an empty folder and "a.exe", "foo" keeps "b.exe", "bar" is untouched, and "bare"
        // goes although it never held the name. With both arguments empty, "bare" stays.
        model.removeAdData(c.folder, c.name);
        const OrvaAdDataList list = model.getAdDataList();
        EXPECT_EQ(namesOf(list, "foo"), c.foo);
        EXPECT_EQ(namesOf(list, "bar"), c.bar);
        EXPECT_EQ(namesOf(list, "bare"), c.bare);
    }
}

TEST(StoreModel, SuspectedRulesAreReplacedUnchanged)
{
    OrvaAdDataModel model;
    model.setSuspectedRules({"Ad Window", "", "Ad Window", "POPUP"});
    // Unlike the plain lists, this one keeps duplicates and empty texts in the order given.
    EXPECT_THAT(model.getSuspectedList(), ElementsAre("Ad Window", "", "Ad Window", "POPUP"));
    model.setSuspectedRules({});
    EXPECT_THAT(model.getSuspectedList(), IsEmpty());
}

TEST(StoreModel, InitialValuesAndScalars)
{
    OrvaAdDataModel model;
    // The block type reads -1 until it is set.
    EXPECT_EQ(model.getBlockType(), -1);
    EXPECT_EQ(model.getAdBlockVersion(), "");
    model.setBlockType(1);
    model.setAdBlockVersion("2.0");
    model.setAdSuspectVersion("3.0");
    EXPECT_EQ(model.getBlockType(), 1);
    EXPECT_EQ(model.getAdBlockVersion(), "2.0");
    EXPECT_EQ(model.getAdSuspectVersion(), "3.0");
}

TEST(StoreModel, TextsWithAZeroByteAreIgnoredOnInsert)
{
    // The length is passed explicitly because construction from the literal alone would stop at
    // the zero byte and give just "a".
    const std::string nul("a\0b.exe", 7);
    OrvaAdDataModel model;
    for (const ListOps& list : kLists) {
        SCOPED_TRACE(list.name);
        (model.*list.insert)(nul);
        (model.*list.insert)("c.exe");
        EXPECT_THAT((model.*list.get)(), ElementsAre("c.exe"));
    }
    model.insertAdData(1, nul, "x.exe");
    // A refused name doesn't create its folder either, whereas an empty name would.
    model.insertAdData(1, "f", nul);
    EXPECT_TRUE(model.getAdDataList().empty()) << "neither a folder nor a name that holds one";
    model.setSuspectedRules({"Ad", nul, ""});
    // Only the text with the zero byte is left out; the rest of the replacement list is still
    // taken, the empty text included.
    EXPECT_THAT(model.getSuspectedList(), ElementsAre("Ad", ""));
    model.setAdBlockVersion("1.0");
    model.setAdBlockVersion(nul);
    model.setAdSuspectVersion(nul);
    // A refused version leaves the value as it was: "1.0" from the earlier call here, and the
    // initial empty text for the suspect version below.
    EXPECT_EQ(model.getAdBlockVersion(), "1.0");
    EXPECT_EQ(model.getAdSuspectVersion(), "");
}

TEST(StoreModel, ABulkInsertIsEachInsertInTurnAndNamesWhatItLeftOut)
{
    const std::string nul("n\0l", 3);
    OrvaAdDataModel model;
    model.insertAdWhiteData("b.exe");
    const std::vector<std::size_t> leftOut = model.insertAdWhiteData(
        std::vector<std::string>{"a.exe", "", "b.exe", "c.exe", "a.exe", nul, "d.exe"});
    // The result holds positions in the argument: 1 is empty, 2 was listed before the call, 4
    // repeats position 0 of the same call, and 5 holds a zero byte.
    EXPECT_THAT(leftOut, ElementsAre(1u, 2u, 4u, 5u));
    EXPECT_THAT(model.getAdWhiteList(), ElementsAre("b.exe", "a.exe", "c.exe", "d.exe"));
    // The vector type is spelled out because a bare {"x", "x"} could also be read as a std::string
    // built from a pair of iterators.
    EXPECT_THAT(model.insertClientAdData(std::vector<std::string>{"x", "x"}), ElementsAre(1u));
    // An empty result means that every text was added.
    EXPECT_THAT(model.insertClientAdWhiteData(std::vector<std::string>{"y"}), IsEmpty());
    EXPECT_THAT(model.getClientWhiteList(), ElementsAre("y"));
}

} // namespace
