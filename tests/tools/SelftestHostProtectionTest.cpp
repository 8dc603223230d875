// Whether students could change the host's rules or library: the decision
// over security descriptors written in SDDL, as icacls and the system give
// them; and the state of the host's rule file as the library's load finds
// it.
#include "HostProtection.h"
#include "HostSecurity.h"

#include "store/OrvaAdDataModel.h"
#include "store/RuleFile.h"

#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;
using namespace orva_test;

namespace {

// Each row goes the whole way: the SDDL becomes facts, the facts become a judgement for a file or
// a folder, and the judgement becomes the text a host author reads. The admins prefix grants
// nothing to ordinary users, so the entries added after it decide the verdict.
TEST(SelftestHostSecurity, OrdinaryUsersMayNotWriteDeleteOrChangePermissions)
{
    const SecurityVerdict safe = SecurityVerdict::Protected, may = SecurityVerdict::OrdinaryUsersMayChange;
    // Administrators and SYSTEM in full, as a folder under Program Files.
    const std::string admins = "O:BAG:SYD:(A;;FA;;;SY)(A;;FA;;;BA)";
    struct Case {
        const char* what;
        // The parts run together: O:BAD: is owner BA followed by an empty DACL, which lets nobody
        // in, while O:BAG:SY has no D: part at all, which lets everybody in. Entries count in
        // their order, and the first to settle a right wins, so the same pair of allow and deny
        // gives opposite verdicts when swapped.
        std::string sddl;
        // The same bits mean different things. Denying 0xd0006 takes write (0x2), append (0x4),
        // delete (0x10000), change permissions (0x40000) and take ownership (0x80000) out of full
        // control. What stays includes 0x40, deleting children, which matters only for a folder:
        // the file row is protected, the folder row is not. Denying 0xd0046 covers that bit too.
        bool folder;
        // Ownership has a verdict of its own because an owner may rewrite the permissions, even
        // where the DACL names only Administrators.
        SecurityVerdict verdict;
        // Fragments that must all occur; an empty list asks for nothing beyond the path.
        std::vector<std::string> said; // in the detail
    } cases[] = {
        {"Users read and run", admins + "(A;;0x1200a9;;;BU)", false, safe, {"may not write"}},
        {"Users modify (a folder made by hand under C:\\)", admins + "(A;;0x1301bf;;;BU)", true, may,
         {"Users may add files, add folders, delete", "remove those rights"}},
        {"Everyone full control", admins + "(A;;FA;;;WD)", false, may,
         {"Everyone may write, append, delete, change permissions, take ownership"}},
        {"Authenticated Users modify", admins + "(A;;0x1301bf;;;AU)", false, may,
         {"Authenticated Users may write, append, delete"}},
        {"INTERACTIVE write", admins + "(A;;FW;;;IU)", false, may, {"INTERACTIVE may write, append"}},
        {"generic all", admins + "(A;;GA;;;BU)", false, may, {"Users may write"}},
        {"generic read", admins + "(A;;GR;;;BU)", false, safe, {}},
        {"generic write", admins + "(A;;GW;;;BU)", false, may, {"Users may write, append"}},
        {"just the right to change permissions", admins + "(A;;WD;;;BU)", false, may,
         {"Users may change permissions"}},
        // Deny entries come first in the order Windows writes them.
        {"denied before allowed", admins + "(D;;0xd0006;;;BU)(A;;FA;;;BU)", false, safe, {}},
        {"the same denial leaves a folder's contents deletable", admins + "(D;;0xd0006;;;BU)(A;;FA;;;BU)", true,
         may, {"Users may delete what it holds"}},
        {"allowed before denied: the allowance holds", admins + "(A;;FA;;;BU)(D;;FA;;;BU)", false, may, {"Users may"}},
        // A student's token holds all four groups: a denial to one binds all.
        {"Everyone denied, Users allowed", admins + "(D;;0xd0046;;;WD)(A;;FA;;;BU)", true, safe, {}},
        {"for what the folder holds only", admins + "(A;OICIIO;FA;;;BU)", true, safe, {}},
        {"inherited from the folder above", admins + "(A;ID;0x1301bf;;;BU)", false, may,
         {"they are inherited: change them on the folder above"}},
        {"a student's own account is no group of all students", admins + "(A;;FA;;;S-1-5-21-1-2-3-1001)", false,
         safe, {}},
        {"CREATOR OWNER for new files", admins + "(A;OICIIO;GA;;;CO)", true, safe, {}},
        {"empty DACL: nobody", "O:BAD:", false, safe, {}},
        {"no DACL: everybody", "O:BAG:SY", false, SecurityVerdict::NoAccessControl,
         {"has no access control list", "read it only"}},
        {"no DACL, a folder", "O:BAG:SY", true, SecurityVerdict::NoAccessControl, {"read and list it only"}},
        {"owned by Users", "O:BUD:(A;;FA;;;BA)", false, SecurityVerdict::OwnedByOrdinaryUsers,
         {"owned by Users", "make Administrators its owner"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SecurityFacts facts;
        ASSERT_TRUE(securityFactsFromSddl(c.sddl, facts)) << c.sddl;
        // The folder flag goes to the judgement and to the text alike, since both the rights and
        // the words for them depend on it: write for a file is "add files" for a folder.
        const SecurityJudgement judgement = judgeOrdinaryUserAccess(facts, c.folder);
        EXPECT_EQ(judgement.verdict, c.verdict);
        const std::string detail = securityDetail("C:\\Classroom\\x", c.folder, judgement);
        EXPECT_THAT(detail, HasSubstr("C:\\Classroom\\x"));
        for (const std::string& said : c.said)
            EXPECT_THAT(detail, HasSubstr(said));
        // A protected verdict must come with no grants. That includes the rows with an
        // inherit-only entry (IO), which applies to what the folder holds and not to the folder
        // itself.
        if (c.verdict == safe) {
            EXPECT_TRUE(judgement.grants.empty());
        }
    }
}

// Both texts come from one judgement, so the advice has to follow from the path given: users need
// to run a DLL, but only to read the rule file.
TEST(SelftestHostSecurity, AdvisesRunningTheLibraryAndReadingTheRules)
{
    SecurityFacts facts;
    ASSERT_TRUE(securityFactsFromSddl("O:BAD:(A;;0x1301bf;;;BU)", facts));
    const SecurityJudgement judgement = judgeOrdinaryUserAccess(facts, false);
    EXPECT_THAT(securityDetail("C:\\Classroom\\OrvaAdBlock.dll", false, judgement), HasSubstr("only read and run it"));
    EXPECT_THAT(securityDetail("C:\\Classroom\\data\\OrvaAdData.db", false, judgement),
                HasSubstr("only read it"));
}

// Encodes one entry of each kind with the library's own encoder, so the whole and the cut files
// below keep to the format it writes.
std::string ruleFileBytes()
{
    OrvaAdDataModel model;
    model.insertAdData(1, "games", "");
    model.insertAdWhiteData("helper.exe");
    // The row that cuts the file searches the encoded bytes for the start of this path. If it were
    // changed here alone, find() would give npos, substr would keep the whole file, and the row
    // would no longer see a partial one.
    model.insertClientAdData("d:\\bad\\tool.exe");
    model.setSuspectedRules({"Special Offer"});
    // Differs from the -1 expected of the file cut in the client black list, so the detail shows
    // whether the value was read.
    model.setBlockType(0);
    return encodeRuleFile(model);
}

TEST(SelftestHostRuleFile, ReportsTheStateTheLibrarysLoadFinds)
{
    const std::string whole = ruleFileBytes();
    struct Case {
        const char* what;
        std::string bytes; // empty: no file
        std::string temporary; // the .tmp of an unfinished save beside it; empty: none
        // A partial file fails by itself but passes with a whole .tmp beside it, since the rules
        // can then be had in full. No file at all is not available rather than failed.
        CheckOutcome outcome;
        std::vector<std::string> said;
    } cases[] = {
        {"complete", whole, "", CheckOutcome::Pass,
         {": complete (blockType 0, 1 folder rules, 1 white-list, 1 suspected, 1 client black-list"}},
        {"cut in the client black list", whole.substr(0, whole.find("d:\\bad")), "", CheckOutcome::Fail,
         {"partial: reading stopped in clientBlackList", "keeps blockType -1, 1 folder rules, 1 white-list"}},
        {"not a rule file", "hello\r\n", "", CheckOutcome::Fail, {"refused (header)", "starts without rules"}},
        {"none yet", "", "", CheckOutcome::NotAvailable, {"does not exist", "until the host saves some"}},
        {"cut, with the whole temporary file of an unfinished save", whole.substr(0, whole.size() / 2), whole,
         CheckOutcome::Pass, {"partial, but the rules came from the whole temporary file", "1 client black-list"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each row, so that one row's .tmp cannot rescue the next row's cut file.
        TempDir dir("selftest-rules");
        const std::string path = dir.file("OrvaAdData.db");
        if (!c.bytes.empty()) {
            ASSERT_TRUE(writeFile(path, c.bytes));
        }
        if (!c.temporary.empty()) {
            ASSERT_TRUE(writeFile(path + ".tmp", c.temporary));
        }
        // The check must leave the folder as it was. In the last row, for example, both the cut
        // file and its .tmp have to be there afterwards, although the rules came from the .tmp.
        const CheckResult check = ruleFileCheck(path);
        EXPECT_EQ(check.name, "host-rule-file");
        EXPECT_EQ(check.outcome, c.outcome) << check.detail;
        EXPECT_THAT(check.detail, HasSubstr(path));
        for (const std::string& said : c.said)
            EXPECT_THAT(check.detail, HasSubstr(said));
        // Reading never writes: no copy, no mended file.
        EXPECT_EQ(listFolder(dir.path()).size(), (c.bytes.empty() ? 0u : 1u) + (c.temporary.empty() ? 0u : 1u));
    }
}

} // namespace
