// A program for the tests of what happens once per process: init, the
// process-wide logger and its creation. It links the library's code
// statically, so "this library" is the probe itself and the log folder lies
// beside it. Operations run in the order given, one argument each:
//   init                 OrvaAdBlock::init
//   debug                prints the debugger output as "DEBUG <text>"
//   ids                  prints "ids [Px....][Tx....]" of the main thread
//   log|level|text       writeLog(level, text, "")
//   example              the new-window message of process 812 at level 8
//   wide|level|text      the wide sink with text (ASCII)
//   logger               prints "logger=<address>" ("none" while none exists)
//   setup|path           setupFileLogger(path); prints "status=<n>"
//   race|n               n threads call setupFileLogger for the host's log
//                        path at once; prints "race loggers=<distinct>
//                        statuses=<sum of the absolute statuses>"
//   threads|n|count      n threads log count lines each at level 8
//   clock|seconds|step   the log clock: the wall clock stays at seconds and
//                        every reading of the tick counter moves it on by
//                        step seconds
//   rotating             creates the process-wide logger for the host's log
//                        path as init would, but rotating at the smallest
//                        maxsize and keeping every backup
//   mark|text            prints text
//   wait                 waits for a line on standard input
#include "OrvaAdBlock.h"
#include "engine/ModuleInfo.h"
#include "logging/LogClock.h"
#include "logging/LogFacade.h"
#include "logging/LogWriter.h"

#include <boost/format.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// "新窗口进程id：%d，路径【%s】"
const char kNewWindowLine[] = "\xd0\xc2\xb4\xb0\xbf\xda\xbd\xf8\xb3\xccid\xa3\xba%d\xa3\xac\xc2\xb7\xbe\xb6\xa1\xbe%s\xa1\xbf";

std::mutex g_printMutex;

void printLine(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_printMutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printDebug(const char* text)
{
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    printLine("DEBUG " + line);
}

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> parts;
    std::string::size_type begin = 0;
    for (;;) {
        const std::string::size_type end = text.find('|', begin);
        parts.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos)
            return parts;
        begin = end + 1;
    }
}

int number(const std::vector<std::string>& a, size_t i) { return i < a.size() ? std::atoi(a[i].c_str()) : 0; }

void race(int count)
{
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    std::vector<Log_Impl*> loggers(count, nullptr);
    std::vector<int> statuses(count, -1);
    const std::string path = logFilePath(moduleDirectory(), moduleBaseName());
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i]() {
            while (!go.load())
                std::this_thread::yield();
            statuses[i] = setupFileLogger(path);
            loggers[i] = processLogger();
        });
    }
    go.store(true);
    for (std::thread& t : threads)
        t.join();
    const std::set<Log_Impl*> distinct(loggers.begin(), loggers.end());
    long sum = 0;
    for (int s : statuses)
        sum += std::labs(s);
    printLine("race loggers=" + std::to_string(distinct.size()) + " statuses=" + std::to_string(sum));
}

void threads(int count, int lines)
{
    std::vector<std::thread> workers;
    std::atomic<bool> go{false};
    for (int t = 0; t < count; ++t) {
        workers.emplace_back([&, t]() {
            while (!go.load())
                std::this_thread::yield();
            for (int n = 0; n < lines; ++n)
                writeLog(LOG_LEVEL_INF, "T" + std::to_string(t) + " N" + std::to_string(n) + " " + std::string(60, 'x'),
                         "");
        });
    }
    go.store(true);
    for (std::thread& w : workers)
        w.join();
}

std::atomic<std::int64_t> g_clockSeconds{0};
std::atomic<std::uint32_t> g_clockTick{1000};
std::atomic<std::uint32_t> g_clockStep{0};

std::int64_t probeSeconds() { return g_clockSeconds.load(); }
std::uint32_t probeTick() { return g_clockTick.fetch_add(g_clockStep.load()); }

void installClock(std::int64_t seconds, int stepSeconds)
{
    g_clockSeconds.store(seconds);
    g_clockStep.store(static_cast<std::uint32_t>(stepSeconds) * 1000u);
    set_log_clock(Log_Clock{&probeSeconds, &probeTick});
}

int rotatingLogger()
{
    Log_Cfg_Default cfg(logFilePath(moduleDirectory(), moduleBaseName()), "Vantic Logging File", 0);
    cfg.set_level(15);
    cfg.set_maxsize(kLogMinimumMaxSize);
    cfg.set_maxcount(0);
    return initLogger(&cfg, nullptr, nullptr);
}

bool run(const std::vector<std::string>& a)
{
    const std::string& op = a[0];
    char text[128];
    if (op == "init") {
        OrvaAdBlock::init();
    } else if (op == "debug") {
        setDebugOutputFunction(&printDebug);
    } else if (op == "ids") {
        std::snprintf(text, sizeof text, "ids [Px%04lx][Tx%04lx]", GetCurrentProcessId(), GetCurrentThreadId());
        printLine(text);
    } else if (op == "log") {
        writeLog(number(a, 1), a.size() > 2 ? a[2] : std::string(), "");
    } else if (op == "wide") {
        const std::string narrow = a.size() > 2 ? a[2] : std::string();
        wideLogSink(number(a, 1), std::wstring(narrow.begin(), narrow.end()));
    } else if (op == "example") {
        writeLog(LOG_LEVEL_INF, (boost::format(kNewWindowLine) % 812 % "C:\\Apps\\Client\\app.exe").str(), "");
    } else if (op == "logger") {
        std::snprintf(text, sizeof text, "logger=%p", static_cast<void*>(processLogger()));
        printLine(processLogger() ? text : "logger=none");
    } else if (op == "setup") {
        printLine("status=" + std::to_string(setupFileLogger(a.size() > 1 ? a[1] : std::string())));
    } else if (op == "race") {
        race(number(a, 1));
    } else if (op == "threads") {
        threads(number(a, 1), number(a, 2));
    } else if (op == "clock") {
        installClock(a.size() > 1 ? std::atoll(a[1].c_str()) : 0, number(a, 2));
    } else if (op == "rotating") {
        printLine("status=" + std::to_string(rotatingLogger()));
    } else if (op == "mark") {
        printLine(a.size() > 1 ? a[1] : std::string());
    } else if (op == "wait") {
        char line[64];
        if (!std::fgets(line, sizeof line, stdin))
            return true; // no more input: nothing to wait for
    } else {
        printLine("unknown operation " + op);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!run(split(argv[i])))
            return 2;
    }
    printLine("DONE");
    return 0;
}
