// The rule decisions on names and paths of code page 936: folders are the
// pieces between backslashes that begin a character, install roots and
// process names count only where they begin one.
#include "policy/ProcessRules.h"

#include "GbkTexts.h"

#include <gtest/gtest.h>

using namespace orva_test;

namespace {

const CodePageBytes gbk = knownCodePageBytes(kGbkCodePage);

void addRule(OrvaAdDataList& rules, int type, const std::string& folder, const std::string& name = "")
{
    OrvaAdItemModel& rule = rules[folder];
    rule.m_type = type;
    rule.m_folderName = folder;
    rule.addProcessName(name);
}

TEST(ProcessRulesGbk, SoftwareFolderKey)
{
    struct Case {
        std::string path, key;
    } cases[] = {
        {"c:\\program files\\" + kGbkYunDong + "\\bin\\x.exe", kGbkYunDong},
        {"d:\\" + kGbkYunDong + "\\x.exe", kGbkYunDong},
        {"d:\\g5c\\" + kGbkYunDong + ".exe", "g5c"},
        // 運 ends in a backslash byte: "運appdata\local\" holds no install root.
        {"d:\\" + kGbkYun + "appdata\\local\\x\\y\\z.exe", "y"},
        {"d:\\a\\appdata\\local\\x\\y\\z.exe", "x"},
        // Folded byte by byte, as the rule store keeps folder texts.
        {"D:\\" + kGbkDianNao + "\\A.EXE", kGbkDianNaoFolded},
    };
    for (const Case& c : cases)
        EXPECT_EQ(softwareFolderKey(c.path, gbk), c.key) << c.path;
}

TEST(ProcessRulesGbk, AdFolderRule)
{
    OrvaAdDataList rules;
    addRule(rules, 1, kGbkYunDong);
    addRule(rules, 0, "g5c", kGbkYunDong + ".exe");
    addRule(rules, 1, "\xdf");
    addRule(rules, 0, kGbkDianNaoFolded + ".exe", "other.exe");
    struct Case {
        std::string name, path;
        bool matched;
        std::string key;
    } cases[] = {
        {"x.exe", "C:\\" + kGbkYunDong + "\\x.exe", true, kGbkYunDong},
        {kGbkYunDong + ".exe", "C:\\g5c\\" + kGbkYunDong + ".exe", true, "g5c"},
        // No folder is the lone first byte of 運.
        {kGbkDong + ".exe", "C:\\q\\" + kGbkYun + kGbkDong + ".exe", false, ""},
        {"x.exe", "C:\\" + kGbkDianNao + ".exe\\x.exe", false, ""},
    };
    for (const Case& c : cases) {
        const FolderRuleMatch match = findAdFolderRule(rules, c.name, c.path, false, gbk);
        EXPECT_EQ(match.m_matched, c.matched) << c.path;
        EXPECT_EQ(match.m_key, c.key) << c.path;
    }
    // The name x.exe is not cut out of the folder from 腦's second byte on
    // (腦 folds to C4 78), so the folder stays 電腦.exe, not 電 and a lone C4.
    const FolderRuleMatch any =
        findAdFolderRule(rules, "x.exe", "C:\\" + kGbkDianNao + ".exe\\x.exe", true, gbk);
    EXPECT_TRUE(any.m_matched);
    EXPECT_EQ(any.m_key, kGbkDianNaoFolded + ".exe");
}

TEST(ProcessRulesGbk, JudgementByTheCodePageOfTheTexts)
{
    OrvaAdDataModel model;
    model.setBlockType(0);
    model.insertAdData(1, kGbkYunDong, "");
    const std::string path = "C:\\" + kGbkYunDong + "\\x.exe";
    EXPECT_EQ(judgeProcessRules(model, "x.exe", path, true, gbk).m_verdict, ProcessVerdict::BlockedByBlackList);
    EXPECT_EQ(judgeProcessRules(model, "x.exe", path, true, knownCodePageBytes(1252)).m_verdict,
              ProcessVerdict::Undecided)
        << "read as single bytes, 運動 is two pieces";
}

} // namespace
