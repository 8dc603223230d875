// The reader's bound on a count or a length that the rest of the file
// cannot hold, measured in what reading such a tiny file costs: the largest
// single allocation and the entries read before the damage is found. The
// outcome alone (a partial file) would be the same without the bound.
#include "store/OrvaAdDataModel.h"
#include "store/RuleFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {

std::atomic<bool> g_measuring{false};
std::atomic<std::size_t> g_largest{0};

void noteAllocation(std::size_t size)
{
    if (!g_measuring)
        return;
    std::size_t seen = g_largest.load();
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
}

// The largest single allocation made while decoding bytes.
std::size_t largestAllocationDecoding(const std::string& bytes, RuleFileReading& reading)
{
    g_largest = 0;
    g_measuring = true;
    reading = decodeRuleFile(bytes);
    g_measuring = false;
    return g_largest;
}

const std::string kNoFolders = "22 serialization::archive 18 0 1 0\r\n0 0 0 0 0 ";

TEST(RuleFileBounds, AHugeLengthInATinyFileAsksForNoMemory)
{
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"version text of 99,999,999 bytes", kNoFolders + "0 0 0 0 0 0 0 0 0 0 99999999 x"},
        {"client black-list entry of 300,000,000 bytes", kNoFolders + "0 0 0 0 0 0 1 0 300000000 c:\\a.exe"},
        {"folder key of 50,000,000 bytes", "22 serialization::archive 18 0 1 0\r\n0 0 0 1 0 0 0 50000000 abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RuleFileReading reading;
        const std::size_t largest = largestAllocationDecoding(c.bytes, reading);
        EXPECT_EQ(reading.m_report.m_status, RuleFileStatus::Partial);
        // The bytes themselves and the archive's own buffers, never the
        // length the file names.
        EXPECT_LT(largest, 64u * 1024) << "bytes asked for at once";
    }
}

TEST(RuleFileBounds, AHugeCountReadsNoEntryOfItsList)
{
    // 4,000,000,000 suspected rules, followed by 2,000 empty ones that the
    // file does hold: the count is damage before the first entry is read.
    std::string bytes = kNoFolders + "0 0 0 0 4000000000 0";
    for (int i = 0; i < 2000; ++i)
        bytes += " 0 ";
    RuleFileReading reading;
    const std::size_t largest = largestAllocationDecoding(bytes, reading);
    ASSERT_EQ(reading.m_report.m_status, RuleFileStatus::Partial);
    EXPECT_EQ(reading.m_report.m_member, "m_suspectedList");
    EXPECT_TRUE(reading.m_model->getSuspectedList().empty()) << "entries read under a count the file cannot hold";
    EXPECT_LT(largest, 64u * 1024);
}

} // namespace

// Every allocation of this test program passes through here, so that the
// largest one made while decoding can be measured.
void* operator new(std::size_t size)
{
    noteAllocation(size);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
