// The rule decisions on names and paths: where a name or a folder's name
// exempts a program (at the places the test gives), and in code page 936,
// where folders are the pieces between backslashes that begin a character
// and install roots and process names count only where they begin one.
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
    const SystemPlaces places = typicalSystemPlaces();
    EXPECT_EQ(judgeProcessRules(model, "x.exe", path, true, places, gbk).m_verdict,
              ProcessVerdict::BlockedByBlackList);
    EXPECT_EQ(judgeProcessRules(model, "x.exe", path, true, places, knownCodePageBytes(1252)).m_verdict,
              ProcessVerdict::Undecided)
        << "read as single bytes, 運動 is two pieces";
}

// The host's usual lists: the system programs by name, one installed
// program on the client white list, and in black-list mode folder rules and
// exact paths.
void setUsualRules(OrvaAdDataModel& model, int mode)
{
    model.setBlockType(mode);
    for (const char* name : {"notepad.exe", "explorer.exe", "taskmgr.exe"})
        model.insertAdWhiteData(name);
    model.insertClientAdWhiteData("c:\\program files\\tencent\\qq\\qq.exe");
    model.insertAdData(1, "games", "");
    model.insertAdData(1, "ads", "");
    model.insertClientAdData("d:\\black\\windows\\game.exe");
}

struct PlaceCase {
    int mode;
    const char* path;
    ProcessVerdict verdict;
};

void expectVerdicts(const std::vector<PlaceCase>& cases, const SystemPlaces& places)
{
    for (const PlaceCase& c : cases) {
        OrvaAdDataModel model;
        setUsualRules(model, c.mode);
        const std::string path = c.path;
        const std::string name = path.substr(path.rfind('\\') + 1);
        EXPECT_EQ(judgeProcessRules(model, name, path, true, places).m_verdict, c.verdict)
            << "mode " << c.mode << " " << path;
    }
}

const ProcessVerdict kBlockedByMode = ProcessVerdict::BlockedByWhiteMode;
const ProcessVerdict kBlockedByRule = ProcessVerdict::BlockedByBlackList;
const ProcessVerdict kExemptFolder = ProcessVerdict::LocalWhiteListed;
const ProcessVerdict kExemptName = ProcessVerdict::SystemWhiteListed;

// A folder's name exempts only at its real place: the system's folder names
// in the system's folders outside their user-writable folders, the host's
// folder names right inside the program-files and program-data folders, a
// client white-list entry's key at that entry's own folder.
TEST(ExemptionByPlace, AWhiteFolderExemptsOnlyAtItsPlace)
{
    expectVerdicts(
        {
            {1, "D:\\windows\\game.exe", kBlockedByMode},
            {1, "D:\\system32\\game.exe", kBlockedByMode},
            {1, "C:\\Users\\ann\\Desktop\\system32\\game.exe", kBlockedByMode},
            {1, "C:\\Users\\ann\\Desktop\\windows\\game.exe", kBlockedByMode},
            {1, "D:\\lumenor edu\\game.exe", kBlockedByMode},
            {1, "D:\\qrn_client\\game.exe", kBlockedByMode},
            {1, "C:\\Users\\ann\\wodrel\\game.exe", kBlockedByMode},
            {1, "D:\\tencent\\game.exe", kBlockedByMode},
            {1, "C:\\Users\\ann\\Desktop\\x\\tencent\\game.exe", kBlockedByMode},
            // An install root's name found inside a user's own folder.
            {1, "C:\\Users\\ann\\Desktop\\appdata\\local\\system32\\a\\b\\game.exe", kBlockedByMode},
            {1, "D:\\programdata\\tencent\\bin\\x\\game.exe", kBlockedByMode},
            {1, "C:\\ProgramData\\system32\\game.exe", kBlockedByMode},
            {1, "C:\\Program Files\\system32\\game.exe", kBlockedByMode},
            // Folders of the Windows directory that ordinary users may write.
            {1, "C:\\Windows\\System32\\spool\\drivers\\color\\game.exe", kBlockedByMode},
            {1, "C:\\Windows\\System32\\Tasks\\game.exe", kBlockedByMode},
            {1, "C:\\Windows\\SysWOW64\\Tasks\\x\\game.exe", kBlockedByMode},
            // The same keys beat the black rules, the local white list being
            // asked first.
            {0, "D:\\games\\system32\\game.exe", kBlockedByRule},
            {0, "D:\\black\\windows\\game.exe", kBlockedByRule},
            {0, "D:\\games\\tencent\\game.exe", kBlockedByRule},
        },
        typicalSystemPlaces());
}

// What hosts rely on stays exempt: system programs in the system's folders,
// the host's own installation, software beside a white-listed program, and
// every key of the documented examples at its place.
TEST(ExemptionByPlace, TheRealPlacesStayExempt)
{
    expectVerdicts(
        {
            {1, "c:\\windows\\system32\\game.exe", kExemptFolder},
            {1, "C:\\Windows\\game.exe", kExemptFolder},
            {1, "C:\\Windows\\SysWOW64\\game.exe", kExemptFolder},
            {1, "C:\\Windows\\System\\game.exe", kExemptFolder},
            {1, "C:\\Windows\\System32\\drivers\\game.exe", kExemptFolder},
            {1, "C:\\Windows\\System32\\spool\\drivers\\game.exe", kExemptFolder},
            {0, "C:\\Windows\\System32\\games\\game.exe", kExemptFolder},
            {1, "C:\\Program Files\\Lumenor Edu\\client.exe", kExemptFolder},
            {1, "C:\\Program Files (x86)\\qrn_client\\bin\\client.exe", kExemptFolder},
            {1, "C:\\ProgramData\\wodrel\\svc.exe", kExemptFolder},
            {1, "C:\\Program Files\\Tencent\\QQ\\QQ.exe", kExemptFolder},
            {1, "C:\\Program Files\\Tencent\\QQProtect\\bin\\x.exe", kExemptFolder},
            {0, "C:\\Program Files\\Tencent\\games\\x.exe", kExemptFolder},
            {1, "c:\\program files\\tencent\\x.exe", kExemptFolder},
            // Still no exemption where there was none.
            {1, "c:\\windows\\foo\\game.exe", kBlockedByMode},
            {1, "c:\\program files (x86)\\tencent\\qq\\qq.exe", kBlockedByMode},
            {1, "d:\\games\\qq\\qq.exe", kBlockedByMode},
        },
        typicalSystemPlaces());
}

// The places are the ones given: a Windows directory elsewhere moves the
// system folders' exemption with it.
TEST(ExemptionByPlace, ThePlacesGivenDecide)
{
    SystemPlaces places;
    places.m_windowsDirectory = "D:\\WINNT\\";
    places.m_systemDirectories = {"D:\\WINNT\\System32"};
    places.m_programFiles = {"E:\\Apps"};
    places.m_programData = "E:\\Data";
    places.m_userWritable = userWritableSystemFolders(places.m_windowsDirectory);
    expectVerdicts(
        {
            {1, "D:\\WINNT\\System32\\game.exe", kExemptFolder},
            {1, "d:\\winnt\\system\\game.exe", kExemptFolder},
            {1, "D:\\WINNT\\Temp\\notepad.exe", kBlockedByMode},
            {1, "D:\\WINNT\\System32\\Tasks\\system32\\game.exe", kBlockedByMode},
            {1, "C:\\Windows\\System32\\game.exe", kBlockedByMode},
            {1, "C:\\Windows\\notepad.exe", kBlockedByMode},
            {1, "E:\\Apps\\Lumenor Edu\\client.exe", kExemptFolder},
            {1, "E:\\Data\\wodrel\\svc.exe", kExemptFolder},
            {1, "E:\\Apps\\tools\\notepad.exe", kExemptName},
            {1, "C:\\Program Files\\Lumenor Edu\\client.exe", kBlockedByMode},
        },
        places);
}

// A name on the white list counts only for a program in a place ordinary
// users cannot write.
TEST(ExemptionByPlace, AWhiteListedNameExemptsOnlyInAProtectedPlace)
{
    expectVerdicts(
        {
            {1, "D:\\games\\notepad.exe", kBlockedByMode},
            {1, "D:\\games\\explorer.exe", kBlockedByMode},
            {1, "D:\\games\\Taskmgr.exe", kBlockedByMode},
            {1, "C:\\Users\\ann\\AppData\\Local\\notepad.exe", kBlockedByMode},
            {1, "C:\\Windows\\Temp\\notepad.exe", kBlockedByMode},
            {1, "C:\\Windows\\tracing\\explorer.exe", kBlockedByMode},
            {1, "C:\\ProgramData\\x\\notepad.exe", kBlockedByMode},
            {1, "D:\\Windows\\notepad.exe", kBlockedByMode},
            {0, "D:\\games\\notepad.exe", kBlockedByRule},
            // Where the system keeps them.
            {1, "C:\\Windows\\notepad.exe", kExemptName},
            {1, "C:\\Windows\\explorer.exe", kExemptName},
            {1, "C:\\Windows\\System32\\Taskmgr.exe", kExemptName},
            {1, "C:\\Windows\\foo\\notepad.exe", kExemptName},
            {0, "C:\\Program Files\\games\\notepad.exe", kExemptName},
            {1, "C:\\Program Files (x86)\\Tools\\taskmgr.exe", kExemptName},
        },
        typicalSystemPlaces());
}

// The program's own file is the path's last piece, not a folder: a name that
// is part of a folder's name leaves the folder whole.
TEST(ExemptionByPlace, AProgramNamedLikeItsFolderMeetsTheFolderRule)
{
    expectVerdicts(
        {
            {0, "D:\\ads\\a", kBlockedByRule},
            {0, "D:\\ads\\ads", kBlockedByRule},
            {0, "D:\\ads\\d", kBlockedByRule},
            {0, "D:\\games\\game", kBlockedByRule},
            {0, "D:\\x\\games\\games", kBlockedByRule},
            {0, "D:\\x\\ads", ProcessVerdict::Undecided}, // the file is no folder
        },
        typicalSystemPlaces());
}

// A program is judged by the path it was started through and by the path
// of its file as the system resolves it: a link or another drive letter
// leads to the same folder.
TEST(ExemptionByPlace, TheResolvedPathOfTheFileIsJudgedToo)
{
    OrvaAdDataModel model;
    setUsualRules(model, 0);
    model.insertClientAdData("d:\\blacklistfolder\\game.exe");
    model.insertAdData(0, "named", "black.exe");
    struct Case {
        int mode;
        const char* started;
        const char* file;
        ProcessVerdict verdict;
    } cases[] = {
        {0, "D:\\jn\\game.exe", "D:\\blacklistfolder\\game.exe", kBlockedByRule}, // a link to the folder
        {0, "Q:\\game.exe", "D:\\blacklistfolder\\game.exe", kBlockedByRule},      // a substituted drive
        {0, "D:\\jn\\game.exe", "D:\\ads\\game.exe", kBlockedByRule},            // a folder rule's folder
        {0, "D:\\jn\\game.exe", "D:\\named\\black.exe", kBlockedByRule},         // by the file's own name
        {0, "D:\\blacklistfolder\\game.exe", "D:\\other\\game.exe", kBlockedByRule},
        {0, "D:\\blacklistfolder\\game.exe", "C:\\Windows\\System32\\game.exe", kBlockedByRule},
        // The system's own program reached through a link of one's own.
        {1, "D:\\jn\\notepad.exe", "C:\\Windows\\System32\\notepad.exe", kExemptName},
        {1, "D:\\jn\\game.exe", "C:\\Windows\\System32\\game.exe", kExemptFolder},
        {1, "D:\\jn\\game.exe", "D:\\other\\game.exe", kBlockedByMode},
        {0, "D:\\jn\\game.exe", "D:\\other\\game.exe", ProcessVerdict::Undecided},
        // Unknown, or the same path spelt otherwise: the started path alone.
        {0, "D:\\blacklistfolder\\game.exe", "", kBlockedByRule},
        {0, "D:\\jn\\game.exe", "", ProcessVerdict::Undecided},
        {0, "D:\\jn\\game.exe", "d:\\JN\\\\game.exe", ProcessVerdict::Undecided},
    };
    for (const Case& c : cases) {
        model.setBlockType(c.mode);
        const std::string started = c.started;
        const std::string name = started.substr(started.rfind('\\') + 1);
        EXPECT_EQ(judgeProcessPaths(model, name, started, c.file, true, typicalSystemPlaces()).m_verdict, c.verdict)
            << "mode " << c.mode << " " << c.started << " -> " << c.file;
    }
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
    const SystemPlaces places = typicalSystemPlaces();
    const std::vector<std::string> white = model.getAdWhiteList();
    const int w = findWhiteListedName(white, processName, imagePath, places);
    if (w >= 0)
        return decided(ProcessVerdict::SystemWhiteListed, DecidingRule::WhiteListEntry, "", white[w]);
    const SoftwareFolder folder = softwareFolderOf(imagePath);
    const std::string& key = folder.m_key;
    if (isBuiltinWhiteFolderAt(imagePath, key, places))
        return decided(ProcessVerdict::LocalWhiteListed, DecidingRule::BuiltinWhiteFolder, key, key);
    const std::vector<std::string> clientWhite = model.getClientWhiteList();
    const int cw = findSameSoftwareFolder(clientWhite, folder);
    if (cw >= 0)
        return decided(ProcessVerdict::LocalWhiteListed, DecidingRule::ClientWhiteListEntry, key, clientWhite[cw]);
    if (mode == kWhiteListMode)
        return decided(hasWindows ? ProcessVerdict::BlockedByWhiteMode : ProcessVerdict::NotJudgedYet);
    const FolderRuleMatch rule = findAdFolderRule(model.getAdDataList(), processName, imagePath, false);
    if (rule.m_matched)
        return decided(ProcessVerdict::BlockedByBlackList,
                       rule.m_byKind ? DecidingRule::FolderRuleOfKind : DecidingRule::FolderRuleName, rule.m_key,
                       rule.m_byKind ? "" : toLowerAscii(processName));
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
                    const ProcessJudgement now = judgeProcessRules(model, program.first, program.second, windows,
                                                                         typicalSystemPlaces());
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
