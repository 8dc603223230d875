// A save stopped before each of its steps, as the end of the process would
// stop it, on the path that replaces the file and on the one that writes it
// in place: a load afterwards must always find the old or the new rules,
// never a torn file. And a damaged file is kept beside the rule file before
// the first save overwrites it.
#include "store/OrvaAdDataUtil.h"
#include "store/RuleFile.h"
#include "util/DurableFile.h"

#include "StoreFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#  include <windows.h>
#endif

using ::testing::ElementsAre;

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
const FileError kHeldOpen = ERROR_SHARING_VIOLATION;
#else
const FileError kHeldOpen = EBUSY;
#endif

// Writes go in parts of this size, so that small files take several.
const std::size_t kPart = 1024;

// Thrown by the seam: the save ends there, with nothing undone.
struct ProcessEnded {};

// Counts the steps of the writes and ends the process before step stopAt
// (never when negative); refuses every replace when asked, as a scanner that
// holds the rule file open without delete sharing does.
class StepScript {
public:
    StepScript(int stopAt, bool refuseReplace) : m_stopAt(stopAt), m_refuseReplace(refuseReplace)
    {
        setDurableSeam([this](DurableStep step, const std::string&) { return atStep(step); }, kPart);
    }
    ~StepScript() { setDurableSeam(DurableSeam()); }
    StepScript(const StepScript&) = delete;
    StepScript& operator=(const StepScript&) = delete;

    int steps() const { return m_steps; }

private:
    FileError atStep(DurableStep step)
    {
        if (m_steps++ == m_stopAt)
            throw ProcessEnded();
        return m_refuseReplace && step == DurableStep::Replace ? kHeldOpen : 0;
    }

    int m_stopAt;
    bool m_refuseReplace;
    int m_steps = 0;
};

// Rules large enough that each write takes several parts.
void fillRules(OrvaAdDataModel& model, const std::string& tag, int count)
{
    std::vector<std::string> rules;
    for (int i = 0; i < count; ++i)
        rules.push_back("Window " + tag + " " + std::to_string(i));
    model.setSuspectedRules(rules);
    model.insertClientAdData("c:\\" + tag + "\\" + tag + ".exe");
    model.insertAdData(0, tag, tag + ".exe");
    model.setAdBlockVersion(tag);
}

class RuleFileDurability : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = privateTestFolder("orva-durable-");
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_file = m_dir / "OrvaAdData.db";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // The bytes a store loading the folder's files would save: the rules
    // that load found.
    std::string loadedRules(RuleFileReport* report = nullptr) const
    {
        OrvaAdDataUtil reader;
        reader.setDataFile(m_file.string());
        const RuleFileReport found = reader.load();
        if (report)
            *report = found;
        return encodeRuleFile(*reader.getModel());
    }

    fs::path m_dir, m_file;
};

TEST_F(RuleFileDurability, AStopBeforeAnyStepOfASaveLeavesTheOldOrTheNewRules)
{
    OrvaAdDataModel oldRules, newRules;
    fillRules(oldRules, "old", 150);
    fillRules(newRules, "new", 200);
    const std::string oldBytes = encodeRuleFile(oldRules), newBytes = encodeRuleFile(newRules);
    const auto makeNew = [](OrvaAdDataModel& model) {
        model.clearClientAdData();
        model.clearAdData();
        fillRules(model, "new", 200);
    };
    ASSERT_GT(newBytes.size(), 2 * kPart) << "the write takes three parts";

    for (bool refuseReplace : {false, true}) {
        SCOPED_TRACE(refuseReplace ? "written in place" : "replaced");
        // Every step of the whole save, counted on a save that runs through.
        int steps = 0;
        {
            writeBytes(m_file, oldBytes);
            OrvaAdDataUtil store;
            store.setDataFile(m_file.string());
            store.load();
            makeNew(*store.getModel());
            StepScript all(-1, refuseReplace);
            store.save();
            steps = all.steps();
        }
        ASSERT_GE(steps, refuseReplace ? 12 : 5);
        for (int stopAt = 0; stopAt <= steps; ++stopAt) {
            SCOPED_TRACE("stopped before step " + std::to_string(stopAt));
            fs::remove_all(m_dir);
            fs::create_directories(m_dir);
            writeBytes(m_file, oldBytes);
            {
                OrvaAdDataUtil store;
                store.setDataFile(m_file.string());
                ASSERT_EQ(store.load().m_status, RuleFileStatus::Complete);
                makeNew(*store.getModel());
                ASSERT_EQ(encodeRuleFile(*store.getModel()), newBytes);
                StepScript script(stopAt, refuseReplace);
                try {
                    store.save();
                } catch (const ProcessEnded&) {
                }
            }
            RuleFileReport report;
            const std::string found = loadedRules(&report);
            EXPECT_TRUE(found == oldBytes || found == newBytes)
                << "a torn file was loaded: " << found.size() << " bytes, " << ruleFileStatusName(report.m_status);
            if (stopAt == steps) {
                EXPECT_EQ(found, newBytes) << "the whole save ran";
            }

            // The next save of a store that loaded them mends the rule file.
            OrvaAdDataUtil next;
            next.setDataFile(m_file.string());
            next.load();
            next.getModel()->setAdSuspectVersion("after");
            ASSERT_NE(next.save().m_status, RuleSaveStatus::Failed);
            EXPECT_EQ(readBytes(m_file), encodeRuleFile(*next.getModel()));
            EXPECT_FALSE(fs::exists(temporaryFileOf(m_file.string()))) << "the temporary file is let go";
        }
    }
}

TEST_F(RuleFileDurability, TheSaveThatMendsATornFileStopsSafelyToo)
{
    OrvaAdDataModel before, after;
    fillRules(before, "before", 200);
    fillRules(after, "after", 200);
    const std::string beforeBytes = encodeRuleFile(before), afterBytes = encodeRuleFile(after);

    for (int stopAt = 0;; ++stopAt) {
        SCOPED_TRACE("mending save stopped before step " + std::to_string(stopAt));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // A write in place that ended after its first part: the rule file
        // is torn, the temporary file whole.
        writeBytes(temporaryFileOf(m_file.string()), beforeBytes);
        writeBytes(m_file, beforeBytes.substr(0, kPart));

        bool ended = false;
        {
            OrvaAdDataUtil store;
            store.setDataFile(m_file.string());
            const RuleFileReport report = store.load();
            ASSERT_TRUE(report.m_fromTemporary);
            ASSERT_EQ(encodeRuleFile(*store.getModel()), beforeBytes);
            store.getModel()->clearClientAdData();
            store.getModel()->clearAdData();
            fillRules(*store.getModel(), "after", 200);
            ASSERT_EQ(encodeRuleFile(*store.getModel()), afterBytes);
            StepScript script(stopAt, false);
            try {
                EXPECT_NE(store.save().m_status, RuleSaveStatus::Failed);
            } catch (const ProcessEnded&) {
                ended = true;
            }
        }
        const std::string found = loadedRules();
        EXPECT_TRUE(found == beforeBytes || found == afterBytes) << "a torn file was loaded: " << found.size();
        if (!ended) {
            EXPECT_EQ(found, afterBytes);
            EXPECT_FALSE(fs::exists(temporaryFileOf(m_file.string())));
            break;
        }
    }
}

TEST_F(RuleFileDurability, AMendThatCannotOpenTheRuleFileKeepsTheTemporaryFile)
{
    OrvaAdDataModel rules;
    fillRules(rules, "kept", 3);
    const std::string bytes = encodeRuleFile(rules);
    const std::string temporary = temporaryFileOf(m_file.string());
    // No rule file, only the temporary file of a save that stopped.
    writeBytes(temporary, bytes);
    OrvaAdDataUtil store;
    store.setDataFile(m_file.string());
    ASSERT_TRUE(store.load().m_fromTemporary);
    // A folder where the rule file belongs: the write in place cannot open it.
    fs::create_directory(m_file);
    store.getModel()->setAdSuspectVersion("after");
    EXPECT_EQ(store.save().m_status, RuleSaveStatus::Failed);
    EXPECT_EQ(readBytes(temporary), bytes) << "the one copy of the rules stays";
}

TEST_F(RuleFileDurability, ALoadTakesAWholeTemporaryFileOnlyWhenTheRuleFileIsNotWhole)
{
    OrvaAdDataModel fileRules, temporaryRules;
    fillRules(fileRules, "file", 3);
    fillRules(temporaryRules, "temporary", 3);
    const std::string fileBytes = encodeRuleFile(fileRules), temporaryBytes = encodeRuleFile(temporaryRules);
    const std::string temporary = temporaryFileOf(m_file.string());
    struct Case {
        const char* what;
        std::string file, temporary;
        bool hasFile, hasTemporary;
        std::string expected;
        bool fromTemporary;
    } cases[] = {
        {"whole rule file, whole temporary file", fileBytes, temporaryBytes, true, true, fileBytes, false},
        {"torn rule file, whole temporary file", fileBytes.substr(0, 60), temporaryBytes, true, true, temporaryBytes,
         true},
        {"empty rule file, whole temporary file", "", temporaryBytes, true, true, temporaryBytes, true},
        {"no rule file, whole temporary file", "", temporaryBytes, false, true, temporaryBytes, true},
        {"torn rule file, torn temporary file", fileBytes.substr(0, 60), temporaryBytes.substr(0, 80), true, true,
         encodeRuleFile(*decodeRuleFile(fileBytes.substr(0, 60)).m_model), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(m_file);
        fs::remove(temporary);
        if (c.hasFile)
            writeBytes(m_file, c.file);
        if (c.hasTemporary)
            writeBytes(temporary, c.temporary);
        RuleFileReport report;
        EXPECT_EQ(loadedRules(&report), c.expected);
        EXPECT_EQ(report.m_fromTemporary, c.fromTemporary);
    }
}

TEST_F(RuleFileDurability, EachDamagedFileIsKeptByteForByteBeforeTheFirstSave)
{
    const std::string example2 =
        "22 serialization::archive 18 0 1 0\r\n0 0 0 2 0 0 0 3 abc 0 0 1 3 abc 0 0 0 0 3 def 0 3 def 2 0 5 x.exe 5 "
        "y.exe 1 0 5 a.exe 1 0 9 Ad Window 0 0 1 0 14 c:\\tools\\t.exe 3 1.0 0  0\r\n";
    std::string classVersion1 = example2;
    classVersion1.replace(classVersion1.find("abc 0 0 1 3"), 11, "abc 0 1 1 3");
    const std::string damaged = damagedFileOf(m_file.string());
    struct Case {
        const char* what;
        std::string bytes;
        RuleFileStatus status;
    } cases[] = {
        {"library version 19 (a newer writer)", "22 serialization::archive 19 0 1 0\r\n0 0 0 1 0 0 0 1 f 0 0",
         RuleFileStatus::Refused},
        {"model of class version 1", "22 serialization::archive 18 0 1 1\r\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0  0  -1",
         RuleFileStatus::Refused},
        {"folder rule of class version 1", classVersion1, RuleFileStatus::Partial},
        {"cut file", example2.substr(0, example2.find("Ad Win")), RuleFileStatus::Partial},
    };
    std::string previous; // the copy of the damage before, as this test left it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(m_file, c.bytes);
        const std::string before = readBytes(damaged);
        OrvaAdDataUtil store;
        store.setDataFile(m_file.string());
        EXPECT_EQ(store.load().m_status, c.status);
        EXPECT_EQ(readBytes(damaged), before) << "untouched by the load";
        store.getModel()->insertAdWhiteData("new.exe");
        ASSERT_EQ(store.save().m_status, RuleSaveStatus::Replaced);
        EXPECT_EQ(readBytes(damaged), c.bytes) << "the newest damaged file under the newest name";
        EXPECT_EQ(readBytes(damagedFileOf(m_file.string(), 1)), previous) << "the one before it, one age on";
        EXPECT_EQ(readBytes(m_file), encodeRuleFile(*store.getModel()));
        // The rule file is whole now: later saves leave the copy alone.
        writeBytes(damaged, "kept");
        store.save();
        EXPECT_EQ(readBytes(damaged), "kept");
        previous = "kept";
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(m_dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("OrvaAdData.db", "OrvaAdData.db.damaged", "OrvaAdData.db.damaged.1",
                                   "OrvaAdData.db.damaged.2"))
        << "four damaged files leave three copies: never a growing set";
}

// A file damaged in the middle holds, beyond the damage, entries that only
// its copy keeps; a second damage (and a third, a fourth) must not take that
// copy before the bound is reached, and the names tell which came first.
TEST_F(RuleFileDurability, DamagedFilesInARowEachKeepTheirCopyUpToTheBound)
{
    OrvaAdDataModel model;
    for (int i = 0; i < 200; ++i)
        model.insertClientAdData("c:\\apps\\p" + std::to_string(i) + "\\p.exe");
    model.setBlockType(0);
    const std::string whole = encodeRuleFile(model);
    // Each damage in a place of its own, longer than any entry, so that it
    // takes a length with it: everything behind it is read by no one but an
    // administrator.
    std::vector<std::string> damages;
    for (int k = 0; k < kDamagedCopies + 1; ++k) {
        std::string bytes = whole;
        bytes.replace(whole.size() / 3 + 40 * k, 30, 30, '#');
        damages.push_back(bytes);
    }
    for (std::size_t k = 0; k < damages.size(); ++k) {
        SCOPED_TRACE("damage " + std::to_string(k + 1));
        writeBytes(m_file, damages[k]);
        OrvaAdDataUtil store;
        store.setDataFile(m_file.string());
        ASSERT_EQ(store.load().m_status, RuleFileStatus::Partial);
        store.getModel()->insertAdWhiteData("again.exe");
        ASSERT_EQ(store.save().m_status, RuleSaveStatus::Replaced);
        // Age 0 the newest; the oldest beyond the bound is gone.
        for (int age = 0; age < kDamagedCopies; ++age) {
            const int from = static_cast<int>(k) - age;
            const std::string copy = damagedFileOf(m_file.string(), age);
            if (from >= 0)
                EXPECT_EQ(readBytes(copy), damages[from]) << "age " << age;
            else
                EXPECT_FALSE(fs::exists(copy)) << "age " << age;
        }
        EXPECT_FALSE(fs::exists(damagedFileOf(m_file.string(), kDamagedCopies)));
    }
}

TEST_F(RuleFileDurability, AWholeOrMissingFileIsNotKeptAsDamaged)
{
    for (bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "whole" : "missing");
        fs::remove(m_file);
        if (exists)
            writeBytes(m_file, encodeRuleFile(OrvaAdDataModel()));
        OrvaAdDataUtil store;
        store.setDataFile(m_file.string());
        store.load();
        store.save();
        EXPECT_FALSE(fs::exists(damagedFileOf(m_file.string())));
    }
}

TEST_F(RuleFileDurability, ADamagedFileThatCannotBeKeptIsNotOverwritten)
{
    const std::string cut = "22 serialization::archive 18 0 1 0\r\n0 0 0 2 0 0 0 3 ab";
    writeBytes(m_file, cut);
    // Something of another program's stands at the copy's name.
    fs::create_directories(fs::path(damagedFileOf(m_file.string())) / "inside");
    OrvaAdDataUtil store;
    store.setDataFile(m_file.string());
    store.load();
    store.getModel()->insertAdWhiteData("new.exe");
    EXPECT_EQ(store.save().m_status, RuleSaveStatus::Failed);
    EXPECT_EQ(readBytes(m_file), cut) << "the only copy of what could not be read stays";
    EXPECT_THAT(store.getModel()->getAdWhiteList(), ElementsAre("new.exe"));
}

#if defined(_WIN32) && !defined(_WIN64)
// Takes the process's free address space in parts of 1 MiB, then gives back
// a few, so that small allocations go on but no large one fits: a rule file
// larger than what is left, as a 406 MB file is for a 32-bit host.
class AddressSpaceTaken {
public:
    AddressSpaceTaken()
    {
        while (void* part = VirtualAlloc(nullptr, kPart, MEM_RESERVE, PAGE_NOACCESS))
            m_parts.push_back(part);
        for (int i = 0; i < 32 && !m_parts.empty(); ++i) {
            VirtualFree(m_parts.back(), 0, MEM_RELEASE);
            m_parts.pop_back();
        }
    }
    ~AddressSpaceTaken()
    {
        for (void* part : m_parts)
            VirtualFree(part, 0, MEM_RELEASE);
    }
    AddressSpaceTaken(const AddressSpaceTaken&) = delete;
    AddressSpaceTaken& operator=(const AddressSpaceTaken&) = delete;

private:
    static const SIZE_T kPart = 1 << 20;
    std::vector<void*> m_parts;
};

TEST_F(RuleFileDurability, AFileTooLargeForMemoryIsRefusedNeverReadAsEmpty)
{
    // A whole file whose version text alone is 48 MiB.
    OrvaAdDataModel large;
    large.insertAdWhiteData("kept.exe");
    large.setAdBlockVersion(std::string(48 << 20, 'v'));
    writeBytes(m_file, encodeRuleFile(large));
    large.setAdBlockVersion("");
    const std::uintmax_t size = fs::file_size(m_file);

    OrvaAdDataUtil store;
    store.setDataFile(m_file.string());
    store.getModel()->insertClientAdData("c:\\current.exe");
    RuleFileReport report;
    {
        AddressSpaceTaken taken;
        report = store.load();
    }
    EXPECT_EQ(report.m_status, RuleFileStatus::Refused);
    EXPECT_EQ(report.m_refusal, RuleFileRefusal::Memory);
    EXPECT_STREQ(ruleFileRefusalName(report.m_refusal), "memory");
    EXPECT_THAT(store.getModel()->getClientBlackList(), ElementsAre("c:\\current.exe")) << "the current model stays";
    EXPECT_THAT(store.getModel()->getAdWhiteList(), ::testing::IsEmpty());

    // The first save keeps the file, which a host with more memory reads.
    ASSERT_NE(store.save().m_status, RuleSaveStatus::Failed);
    EXPECT_EQ(fs::file_size(damagedFileOf(m_file.string())), size);
    const RuleFileReading kept = readRuleFile(damagedFileOf(m_file.string()));
    ASSERT_EQ(kept.m_report.m_status, RuleFileStatus::Complete);
    EXPECT_THAT(kept.m_model->getAdWhiteList(), ElementsAre("kept.exe"));
}
#endif

} // namespace
