// The logging facade: debugger output for every call, the threshold, the
// tag, the accepted levels and the 10240-byte cut.
#include "logging/LogFacade.h"

#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Sends messages through writeLog() and watches both places they can reach: the debugger output,
// collected by m_debug, and the sink, whose calls recordSink() appends to g_records. The sink, tag
// and threshold belong to the facade and outlast a test, so SetUp() puts them back to their values
// before init. Tests that need a sink call initialise() first.
struct Record {
    std::int32_t level;
    std::string text;
    bool operator==(const Record& o) const { return level == o.level && text == o.text; }
};
std::vector<Record> g_records;
void recordSink(std::int32_t level, std::string text) { g_records.push_back({level, text}); }

class LogFacadeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_records.clear();
        setNarrowSink(nullptr);
        setLogTag("");
        setLogThreshold(32);
    }
    // The state init leaves: sink, tag and threshold 8.
    void initialise()
    {
        setNarrowSink(&recordSink);
        setLogTag("OrvaAdBlock<<<<");
        setLogThreshold(8);
    }
    orva_test::DebugOutputCapture m_debug;
};

TEST_F(LogFacadeTest, BeforeInitOnlyTheDebuggerHearsAndWithoutATag)
{
    writeLog(2, "abc", "");
    EXPECT_THAT(m_debug.lines(), ElementsAre("abc\r\n"));
    EXPECT_EQ(logThresholdLevel(), 32);
}

TEST_F(LogFacadeTest, ThresholdTagAndSink)
{
    initialise();
    // Level 16 is above the threshold of 8 and reaches the debugger alone; level 8 equals it and
    // is recorded too.
    writeLog(16, "abc", "");
    writeLog(8, "abc", "");
    // A tag passed with the call replaces the global one for that message.
    writeLog(2, "def", "Other>");
    EXPECT_THAT(m_debug.lines(), ElementsAre("OrvaAdBlock<<<<abc\r\n", "OrvaAdBlock<<<<abc\r\n", "Other>def\r\n"));
    EXPECT_THAT(g_records, ElementsAre(Record{8, "OrvaAdBlock<<<<abc"}, Record{2, "Other>def"}));
}

TEST_F(LogFacadeTest, OnlyTheFiveFacadeLevelsReachTheSink)
{
    initialise();
    // High enough to pass all ten levels, so what is missing from the records was refused for its
    // level itself.
    setLogThreshold(1000);
    for (std::int32_t level : {0, 1, 3, 64, 128, 2, 4, 8, 16, 32})
        writeLog(level, "m", "");
    EXPECT_EQ(m_debug.lines().size(), 10u);
    std::vector<std::int32_t> levels;
    for (const Record& r : g_records)
        levels.push_back(r.level);
    EXPECT_THAT(levels, ElementsAre(2, 4, 8, 16, 32));
}

TEST_F(LogFacadeTest, ThresholdOneSilencesTheSink)
{
    initialise();
    // The lowest level the sink takes is 2, so a threshold of 1 lets none through.
    setLogThreshold(1);
    writeLog(2, "m", "");
    EXPECT_THAT(g_records, IsEmpty());
    EXPECT_EQ(m_debug.lines().size(), 1u);
}

TEST_F(LogFacadeTest, LongMessagesAreCutForTheRecordOnly)
{
    initialise();
    // A message of exactly the limit stays whole; one byte more is cut and marked. The tag does
    // not count towards the limit.
    const std::string exact(kLogMessageLimit, 'x');
    const std::string longer = exact + "y";
    writeLog(8, exact, "");
    writeLog(8, longer, "");
    ASSERT_EQ(g_records.size(), 2u);
    EXPECT_EQ(g_records[0].text, "OrvaAdBlock<<<<" + exact);
    EXPECT_EQ(g_records[1].text, "OrvaAdBlock<<<<" + exact + kLogCutMarker);
    EXPECT_EQ(std::string(kLogCutMarker).size(), 25u);
    // Spelled as bytes so that the source file's encoding cannot change them: 4 in front, 20 in
    // escapes and the closing bracket make 25.
    EXPECT_EQ(std::string(kLogCutMarker),
              "...[\xc8\xd5\xd6\xbe\xb9\xfd\xb3\xa4\xa3\xac\xbd\xf6\xb4\xf2\xd3\xa1\xb2\xbf\xb7\xd6]");
    ASSERT_EQ(m_debug.lines().size(), 2u);
    EXPECT_EQ(m_debug.lines()[1], "OrvaAdBlock<<<<" + longer + "\r\n") << "the debugger gets it whole";

    writeLog(8, std::string(1 << 20, 'z'), "");
    // The 15 bytes of the tag, the 10240 kept and the 25 of the marker: 10280 in all.
    EXPECT_EQ(g_records.back().text.size(), 15 + kLogMessageLimit + 25);
}

} // namespace
