// A program the system will not start from the work folder (a school image
// that forbids running programs from the temporary folder) says nothing
// about the library: its check is not available and names the folder and
// the remedy, never a failure of the library.
#include "CheckResult.h"
#include "EventRecorder.h"
#include "LiveChecks.h"
#include "WorkFolder.h"

#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::HasSubstr;
using namespace orva_test;

namespace {

TEST(SelftestWorkFolder, AProgramThatCannotStartThereIsNotTheLibrarysFault)
{
    struct Case {
        unsigned long error;
    } cases[] = {{ERROR_ACCESS_DENIED}, {1260 /* ERROR_ACCESS_DISABLED_BY_POLICY */}, {ERROR_BAD_EXE_FORMAT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const CheckResult result = couldNotStartInWorkFolder("corner-popup", "the corner pop-up", "C:\\Temp\\x", c.error);
        EXPECT_EQ(result.name, "corner-popup");
        EXPECT_EQ(result.outcome, CheckOutcome::NotAvailable);
        EXPECT_THAT(result.detail, HasSubstr("could not start the corner pop-up from the work folder"));
        EXPECT_THAT(result.detail, HasSubstr("error " + std::to_string(c.error)));
        EXPECT_THAT(result.detail, HasSubstr("C:\\Temp\\x"));
        EXPECT_THAT(result.detail, HasSubstr("--work-dir"));
        // The run is not failed by it.
        EXPECT_EQ(judgeRun({result}), RunVerdict::PassedWithUnavailable);
    }
    const std::string host = hostNotStartedText("C:\\Temp\\x\\orva-selftest.exe", "C:\\Temp\\x", ERROR_ACCESS_DENIED);
    EXPECT_THAT(host, HasSubstr("no check ran"));
    EXPECT_THAT(host, HasSubstr("--work-dir"));
    EXPECT_FALSE(systemErrorText(ERROR_ACCESS_DENIED).empty());
}

// The watcher's programs in a work folder where the system refuses to start
// them: here a file that is no program at all.
TEST(SelftestWorkFolder, TheWatchersChecksSayTheirProgramsCouldNotStart)
{
    TempDir folder("selftest-work");
    const std::string notAProgram = folder.file("orva-selftest.exe");
    ASSERT_TRUE(writeFile(notAProgram, "not a program"));
    EventRecorder events;
    LiveContext context;
    context.events = &events;
    context.folder = folder.path();
    context.selfExe = notAProgram;
    context.blockedExe = notAProgram;
    const std::vector<CheckResult> results = runWatcherChecks(context);
    ASSERT_EQ(results.size(), 2u);
    for (const CheckResult& result : results) {
        SCOPED_TRACE(result.name);
        EXPECT_EQ(result.outcome, CheckOutcome::NotAvailable) << result.detail;
        EXPECT_THAT(result.detail, HasSubstr("from the work folder"));
        EXPECT_THAT(result.detail, HasSubstr(folder.path()));
    }
}

} // namespace
