// What tells one self-test report from another: the PC, the user, the time,
// the DLL's path, version and SHA-256 and the self-test's own version, in
// the table's head and in the JSON; and the summary of the outcomes.
#include "Report.h"
#include "RunIdentity.h"
#include "Sha256.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

TEST(SelftestSha256, KnownDigests)
{
    struct Case {
        // The inputs reach different paths of the padding. The 56-byte text plus the 0x80 byte and
        // the 8-byte length makes 65 bytes, one more than a block, so it spills into a second. A
        // million bytes are exactly 15625 blocks of 64, so the padding fills a block of its own.
        std::string bytes;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Two blocks.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        std::string hex;
        ASSERT_TRUE(sha256Hex(c.bytes, hex));
        EXPECT_EQ(hex, c.digest) << c.bytes.size() << " bytes";
    }
}

TEST(SelftestIdentity, VersionAndTimeTexts)
{
    // Each 32-bit half holds two numbers, the upper 16 bits first: 0x00010002 gives 1.2 and
    // 0x00030004 gives 3.4.
    EXPECT_EQ(fileVersionText(0x00010002, 0x00030004), "1.2.3.4");
    // The largest 16-bit value must come out as 65535 and not as a negative number.
    EXPECT_EQ(fileVersionText(0xffff0000, 0x0000ffff), "65535.0.0.65535");
    // One-digit parts are padded with a zero, which keeps the text at a fixed 20 characters.
    EXPECT_EQ(utcTimeText(2026, 12, 6, 5, 3, 9), "2026-12-06T05:03:09Z");
}

// A report made of fixed values, so the tests need no library or PC facts. The outcomes are three
// passes, one failure and one not available, and libraryProblem is left unset.
SelftestReport sampleReport()
{
    SelftestReport report;
    report.identity.computer = "PC-42";
    report.identity.user = "SCHOOL\\teacher";
    report.identity.timeUtc = "2026-12-26T05:30:00Z";
    report.identity.libraryPath = "C:\\Classroom\\OrvaAdBlock.dll";
    report.identity.libraryVersion = "1.0.0.0";
    report.identity.librarySha256 = std::string(64, 'a');
    report.identity.selftestVersion = "1.0.0.0";
    const CheckOutcome outcomes[] = {CheckOutcome::Pass, CheckOutcome::Pass, CheckOutcome::Fail,
                                     CheckOutcome::NotAvailable, CheckOutcome::Pass};
    for (CheckOutcome outcome : outcomes) {
        CheckResult check;
        // Named before it is added, so the names run from c0 to c4.
        check.name = "c" + std::to_string(report.checks.size());
        check.outcome = outcome;
        check.detail = "why";
        report.checks.push_back(check);
    }
    return report;
}

TEST(SelftestReport, TheJsonNamesThePcTheUserTheTimeAndTheLibrary)
{
    const nlohmann::json json = reportToJson(sampleReport());
    EXPECT_EQ(json["computer"], "PC-42");
    EXPECT_EQ(json["user"], "SCHOOL\\teacher");
    EXPECT_EQ(json["timeUtc"], "2026-12-26T05:30:00Z");
    EXPECT_EQ(json["selftestVersion"], "1.0.0.0");
    EXPECT_EQ(json["library"]["path"], "C:\\Classroom\\OrvaAdBlock.dll");
    EXPECT_EQ(json["library"]["fileVersion"], "1.0.0.0");
    EXPECT_EQ(json["library"]["sha256"], std::string(64, 'a'));
    EXPECT_TRUE(json["library"]["problem"].is_null());
    // The object is compared whole, so an extra or missing key fails as well as a wrong count.
    EXPECT_EQ(json["summary"], nlohmann::json::parse(R"({"passed": 3, "failed": 1, "notAvailable": 1})"));

    // A DLL without a version resource: null, and the reason.
    SelftestReport unversioned = sampleReport();
    // An empty version has to become null in the JSON, not an empty string.
    unversioned.identity.libraryVersion.clear();
    unversioned.identity.libraryProblem = "no file version (error 1813)";
    const nlohmann::json without = reportToJson(unversioned);
    EXPECT_TRUE(without["library"]["fileVersion"].is_null());
    EXPECT_EQ(without["library"]["problem"], "no file version (error 1813)");
}

TEST(SelftestReport, TheTableBeginsWithThemAndEndsWithTheSummary)
{
    std::ostringstream out;
    printReport(out, sampleReport());
    std::vector<std::string> lines;
    std::istringstream text(out.str());
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_THAT(lines[0], HasSubstr("self-test 1.0.0.0"));
    // The head is what comes before the first line beginning with "check ", so a fact printed only
    // further down does not count.
    const std::string head = out.str().substr(0, out.str().find("\ncheck "));
    // The spaces in the file version text are part of the expectation: a change to the column
    // width has to be made here too.
    for (const char* fact : {"PC-42", "SCHOOL\\teacher", "2026-12-26T05:30:00Z (UTC)", "C:\\Classroom\\OrvaAdBlock.dll",
                             "file version     1.0.0.0", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})
        EXPECT_THAT(head, HasSubstr(fact)) << fact;
    // The summary must be the very last line. getline adds no empty line for the final line break,
    // but a blank line after the summary would fail this.
    EXPECT_EQ(lines.back(), "summary: 3 passed, 1 failed, 1 not available");
}

} // namespace
