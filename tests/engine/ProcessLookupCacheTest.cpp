// The census's memory of processes, on a fake system whose "process
// handles" are events: signalled means the process has ended, as a real
// process handle turns signalled. Each scenario runs passes the way the
// census does and checks what the lookups answer and what they cost.
#include "engine/ProcessLookupCache.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Processes by id, each an event that the fake signals when it ends; the
// cache gets duplicates, which it closes itself.
class FakeProcesses
{
public:
    void start(std::uint32_t pid, const std::string& path)
    {
        m_running[pid] = std::make_shared<Process>(path);
    }
    // The process ends; its id may be taken by another one at once.
    void end(std::uint32_t pid)
    {
        SetEvent(m_running.at(pid)->ended.get());
        m_running.erase(pid);
    }
    void failPathQueries(bool fail) { m_failPaths = fail; }

    ProcessLookupCalls calls()
    {
        ProcessLookupCalls calls;
        calls.enablePrivilege = [this] { ++privilegeCalls; };
        calls.open = [this](std::uint32_t pid) -> HANDLE {
            ++opens;
            auto it = m_running.find(pid);
            if (it == m_running.end())
                return nullptr;
            HANDLE copy = nullptr;
            DuplicateHandle(GetCurrentProcess(), it->second->ended.get(), GetCurrentProcess(), &copy, 0, FALSE,
                            DUPLICATE_SAME_ACCESS);
            m_opened[copy] = it->second; // a handle value the cache closed may come back for another
            return copy;
        };
        calls.exited = [](HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; };
        calls.imagePath = [this](HANDLE process) {
            return m_failPaths ? std::string() : m_opened.at(process)->path;
        };
        return calls;
    }

    int opens = 0;
    int privilegeCalls = 0;

private:
    struct Process {
        explicit Process(const std::string& p) : path(p), ended(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
        std::string path;
        UniqueHandle ended;
    };
    std::map<std::uint32_t, std::shared_ptr<Process>> m_running;
    std::map<HANDLE, std::shared_ptr<Process>> m_opened;
    bool m_failPaths = false;
};

// One pass that looks up pids in order (one entry per window), giving the
// paths it got.
std::vector<std::string> pass(ProcessLookupCache& cache, const std::vector<std::uint32_t>& pids)
{
    cache.beginPass();
    std::vector<std::string> paths;
    for (std::uint32_t pid : pids)
        paths.push_back(cache.lookup(pid).m_path);
    cache.endPass();
    return paths;
}

typedef std::vector<std::string> Paths;

TEST(ProcessLookupCache, AProcessIsOpenedOnceWhileItShowsWindows)
{
    FakeProcesses system;
    system.start(7, "C:\\Apps\\Seven\\seven.exe");
    system.start(8, "C:\\Apps\\eight.exe");
    ProcessLookupCache cache(system.calls());

    cache.beginPass();
    const ProcessImage image = cache.lookup(7);
    EXPECT_EQ(image.m_path, "C:\\Apps\\Seven\\seven.exe");
    EXPECT_EQ(image.m_name, "seven.exe");
    cache.endPass();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pass(cache, {7, 8, 7, 8, 7}), Paths({"C:\\Apps\\Seven\\seven.exe", "C:\\Apps\\eight.exe",
                                                       "C:\\Apps\\Seven\\seven.exe", "C:\\Apps\\eight.exe",
                                                       "C:\\Apps\\Seven\\seven.exe"}));
    EXPECT_EQ(system.opens, 2);
    // Asked once, in the passes that opened something.
    EXPECT_EQ(system.privilegeCalls, 2);
}

TEST(ProcessLookupCache, AnEndedProcessIsNotMetAgainUnderItsId)
{
    FakeProcesses system;
    system.start(7, "C:\\Apps\\first.exe");
    ProcessLookupCache cache(system.calls());
    EXPECT_EQ(pass(cache, {7}), Paths({"C:\\Apps\\first.exe"}));

    // Ended between two passes, its id at once taken by another program.
    system.end(7);
    system.start(7, "C:\\Other\\second.exe");
    EXPECT_EQ(pass(cache, {7, 7}), Paths({"C:\\Other\\second.exe", "C:\\Other\\second.exe"}));

    // Ended, and nothing under the id: the empty path, as a fresh lookup gives.
    system.end(7);
    EXPECT_EQ(pass(cache, {7}), Paths({""}));
    EXPECT_FALSE(cache.holds(7));
}

TEST(ProcessLookupCache, AProcessThatNoWindowNeededIsForgotten)
{
    FakeProcesses system;
    system.start(7, "C:\\seven.exe");
    system.start(8, "C:\\eight.exe");
    ProcessLookupCache cache(system.calls());
    pass(cache, {7, 8});
    pass(cache, {7});
    EXPECT_TRUE(cache.holds(7));
    EXPECT_FALSE(cache.holds(8)) << "its handle would keep an id of a process without windows reserved";
    EXPECT_EQ(pass(cache, {8}), Paths({"C:\\eight.exe"}));
    EXPECT_EQ(system.opens, 3);
    EXPECT_EQ(cache.size(), 1u);
}

TEST(ProcessLookupCache, AFailedLookupIsAskedAgainInTheNextPassOnly)
{
    struct Case {
        const char* what;
        bool running;   // else the open fails
        bool pathFails; // the open succeeds, the path cannot be read
    } cases[] = {
        {"process cannot be opened", false, false},
        {"path cannot be read", true, true},
    };
    for (const Case& c : cases) {
        FakeProcesses system;
        if (c.running)
            system.start(9, "C:\\nine.exe");
        system.failPathQueries(c.pathFails);
        ProcessLookupCache cache(system.calls());
        const ProcessImage failed = (cache.beginPass(), cache.lookup(9));
        EXPECT_EQ(failed.m_path, "") << c.what;
        EXPECT_EQ(failed.m_name, "") << c.what;
        EXPECT_EQ(cache.lookup(9).m_path, "") << c.what;
        cache.endPass();
        EXPECT_EQ(system.opens, 1) << c.what << ": asked again within the pass";
        EXPECT_FALSE(cache.holds(9)) << c.what;

        if (!c.running)
            system.start(9, "C:\\nine.exe");
        system.failPathQueries(false);
        EXPECT_EQ(pass(cache, {9}), Paths({"C:\\nine.exe"})) << c.what;
        EXPECT_EQ(system.opens, 2) << c.what;
    }
}

TEST(ProcessLookupCache, ThePrivilegeIsAskedForAtMostOncePerPass)
{
    FakeProcesses system;
    for (std::uint32_t pid = 1; pid <= 5; ++pid)
        system.start(pid, "C:\\p" + std::to_string(pid) + ".exe");
    ProcessLookupCache cache(system.calls());
    pass(cache, {1, 2, 3, 404, 4, 5});
    EXPECT_EQ(system.privilegeCalls, 1);
    pass(cache, {1, 2, 3, 4, 5}); // nothing to open
    EXPECT_EQ(system.privilegeCalls, 1);
    pass(cache, {1, 404});        // one open
    EXPECT_EQ(system.privilegeCalls, 2);
}

} // namespace
