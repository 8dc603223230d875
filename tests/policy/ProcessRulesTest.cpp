// The rule decisions on names and paths of code page 936: folders are the
// pieces between backslashes that begin a character, install roots and
// process names count only where they begin one.
#include "policy/ProcessRules.h"

#include "GbkTexts.h"

#include <gtest/gtest.h>

#include "util/TextUtil.h"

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

// The judgement as it was made on copies of the lists, each looked through
// from the start: what the hashed lists and the keys kept with their entries
// must give, verdict, rule, key and entry alike.
ProcessJudgement judgedOnCopies(const OrvaAdDataModel& model, const std::string& processName,
                                const std::string& imagePath, bool hasWindows)
{
    ProcessJudgement j;
    const int mode = model.getBlockType();
    const auto decided = [&](ProcessVerdict v, DecidingRule r = DecidingRule::None, const std::string& key = "",
                             const std::string& entry = "") {
        j.m_verdict = v;
        j.m_rule = r;
        j.m_key = key;
        j.m_entry = entry;
        return j;
    };
    if (mode == kBlockingOffMode)
        return decided(ProcessVerdict::BlockingOff);
    const std::vector<std::string> white = model.getAdWhiteList();
    const int w = findListEntry(white, toLowerAscii(processName));
    if (w >= 0)
        return decided(ProcessVerdict::SystemWhiteListed, DecidingRule::WhiteListEntry, "", white[w]);
    const std::string key = softwareFolderKey(imagePath);
    if (isBuiltinWhiteFolder(key))
        return decided(ProcessVerdict::LocalWhiteListed, DecidingRule::BuiltinWhiteFolder, key, key);
    const std::vector<std::string> clientWhite = model.getClientWhiteList();
    const int cw = findSameSoftwareFolder(clientWhite, key);
    if (cw >= 0)
        return decided(ProcessVerdict::LocalWhiteListed, DecidingRule::ClientWhiteListEntry, key, clientWhite[cw]);
    if (mode == kWhiteListMode)
        return decided(hasWindows ? ProcessVerdict::BlockedByWhiteMode : ProcessVerdict::NotJudgedYet);
    const FolderRuleMatch folder = findAdFolderRule(model.getAdDataList(), processName, imagePath, false);
    if (folder.m_matched)
        return decided(ProcessVerdict::BlockedByBlackList,
                       folder.m_byKind ? DecidingRule::FolderRuleOfKind : DecidingRule::FolderRuleName, folder.m_key,
                       folder.m_byKind ? "" : toLowerAscii(processName));
    const std::vector<std::string> black = model.getClientBlackList();
    const int b = findListEntry(black, toLowerAscii(imagePath));
    if (b >= 0)
        return decided(ProcessVerdict::BlockedByBlackList, DecidingRule::ClientBlackListEntry, "", black[b]);
    return decided(ProcessVerdict::Undecided);
}

// Rules and paths of code page 936 (backslash and letter second bytes) and
// plain ones, in every mode; then the lists change after their keys were
// kept (entries removed, put back at the end, one whose key another entry
// shares), and the judgements follow.
TEST(ProcessRulesLists, HashedListsJudgeAsTheCopiedListsDid)
{
    OrvaAdDataModel model;
    model.insertAdWhiteData("white.exe");
    model.insertAdWhiteData(toLowerAscii(kGbkDianNao + ".exe"));
    model.insertAdData(1, kGbkYunDong, "");
    model.insertAdData(0, "g5c", toLowerAscii(kGbkYunDong + ".exe"));
    const std::vector<std::string> clientWhite = {
        "c:\\program files\\" + kGbkYunDong + "\\a.exe",
        "c:\\program files\\" + kGbkYunDong + "\\b.exe", // the same key as the entry before
        "d:\\tools\\" + toLowerAscii(kGbkDianNao) + "\\run.exe",
        "c:\\users\\u\\appdata\\roaming\\chat\\chat.exe",
    };
    for (const std::string& path : clientWhite)
        model.insertClientAdWhiteData(path);
    model.insertClientAdData("c:\\ads\\" + kGbkYun + "\\pop.exe");
    model.insertClientAdData(toLowerAscii("c:\\Ads\\" + kGbkDianNao + "\\Pop.exe"));

    const std::vector<std::pair<std::string, std::string>> programs = {
        {"white.exe", "c:\\x\\white.exe"},
        {"WHITE.EXE", "c:\\x\\WHITE.EXE"},
        {kGbkDianNao + ".exe", "c:\\x\\" + kGbkDianNao + ".exe"},
        {"x.exe", "c:\\windows\\system32\\x.exe"},
        {"c.exe", "C:\\Program Files\\" + kGbkYunDong + "\\bin\\c.exe"},
        {"c.exe", "C:\\Program Files\\" + kGbkYun + "\\c.exe"},
        {"run.exe", "d:\\tools\\" + kGbkDianNao + "\\run.exe"},
        {"other.exe", "d:\\tools\\" + kGbkDianNao + "\\sub\\other.exe"},
        {"chat.exe", "C:\\Users\\v\\AppData\\Roaming\\Chat\\chat.exe"},
        {"x.exe", "e:\\" + kGbkYunDong + "\\x.exe"},
        {kGbkYunDong + ".exe", "e:\\g5c\\" + kGbkYunDong + ".exe"},
        {"pop.exe", "c:\\ads\\" + kGbkYun + "\\pop.exe"},
        {"Pop.exe", "C:\\Ads\\" + kGbkDianNao + "\\Pop.exe"},
        {"pop.exe", "c:\\ads\\other\\pop.exe"},
        {"free.exe", "f:\\free\\free.exe"},
    };
    const auto judgeAll = [&](const char* stage) {
        for (int mode : {-1, 0, 1, 2})
            for (const auto& program : programs)
                for (bool windows : {false, true}) {
                    model.setBlockType(mode);
                    const ProcessJudgement now = judgeProcessRules(model, program.first, program.second, windows);
                    const ProcessJudgement before = judgedOnCopies(model, program.first, program.second, windows);
                    EXPECT_EQ(now.m_verdict, before.m_verdict) << stage << " " << mode << " " << program.second;
                    EXPECT_EQ(now.m_rule, before.m_rule) << stage << " " << mode << " " << program.second;
                    EXPECT_EQ(now.m_key, before.m_key) << stage << " " << mode << " " << program.second;
                    EXPECT_EQ(now.m_entry, before.m_entry) << stage << " " << mode << " " << program.second;
                }
    };
    judgeAll("as inserted");
    model.removeClientAdWhiteData(clientWhite[0]); // b.exe's entry now decides for its folder
    model.removeClientAdWhiteData(clientWhite[2]);
    model.removeAdWhiteData("white.exe");
    model.removeClientAdData("c:\\ads\\" + kGbkYun + "\\pop.exe");
    judgeAll("after removes");
    model.insertClientAdWhiteData(clientWhite[0]); // back at the end: b.exe's entry still comes first
    model.insertClientAdWhiteData(clientWhite[2]);
    model.insertAdWhiteData("white.exe");
    model.insertClientAdData("c:\\ads\\" + kGbkYun + "\\pop.exe");
    judgeAll("after inserts");
    model.clearClientAdWhiteData();
    model.insertClientAdWhiteData(clientWhite[3]);
    judgeAll("after a clear");
}

} // namespace
