// Lines per second through writeLog at level 8 with 1 and 8 threads, next to
// a floor loop measured in the same run: the calls the design needs for one
// line and nothing else (the debugger output, the time stamp, one wait and
// release of a named mutex, fputs and fflush). Once with the logger as init
// sets it up (no rotation) and once with a file past its maxsize, so that
// rotations happen.
//
//   logwriter_bench [lines]          runs both cases, each in a process of its own
//   logwriter_bench plain|rotate [lines]
#include "BenchClock.h"
#include "BenchSelf.h"
#include "logging/LogClock.h"
#include "logging/LogFacade.h"
#include "logging/LogWriter.h"

#include <windows.h>

#include <share.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

const int kBatches = 16;

// The length of a typical decision line of the library.
const std::string kMessage = "process 812 C:\\Apps\\Client\\app.exe: a line of about the usual length, level 8";
const std::string kTag = "OrvaAdBlock<<<<";

std::string benchFolder()
{
    char base[MAX_PATH] = {0};
    GetTempPathA(MAX_PATH, base);
    const std::string folder = std::string(base) + "orva-logwriter-bench-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

void removeFolder(const std::string& folder)
{
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = entry.cFileName;
            if (name == "." || name == "..")
                continue;
            const std::string path = folder + "\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeFolder(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryA(folder.c_str());
}

// Milliseconds that threads threads take to call log lines times in all.
template <class Fn>
double elapsedMs(int threads, int lines, Fn log)
{
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    const int each = lines / threads;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&]() {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < each; ++i)
                log();
        });
    }
    const double begin = nowMs();
    go.store(true);
    for (std::thread& w : workers)
        w.join();
    return nowMs() - begin;
}

// What one line needs at the least, on a file and a named mutex of its own.
class FloorLine {
public:
    explicit FloorLine(const std::string& path)
        : m_file(_fsopen(path.c_str(), "a+t", _SH_DENYNO)),
          m_mutex(CreateMutexA(nullptr, FALSE, ("Orva_Bench_Floor_" + std::to_string(GetCurrentProcessId())).c_str())),
          m_debug(kTag + kMessage + "\r\n"), m_startTime(log_wall_seconds()), m_startTick(log_tick_count())
    {
    }
    ~FloorLine()
    {
        if (m_file)
            std::fclose(m_file);
        if (m_mutex)
            CloseHandle(m_mutex);
    }
    FloorLine(const FloorLine&) = delete;
    FloorLine& operator=(const FloorLine&) = delete;
    bool ready() const { return m_file && m_mutex; }

    void write()
    {
        OutputDebugStringA(m_debug.c_str());
        char stamp[kLogStampSize];
        format_stamp(stamp, sizeof stamp, line_clock(log_wall_seconds(), log_tick_count(), m_startTime, m_startTick),
                     false, false);
        char line[512];
        std::snprintf(line, sizeof line, "[%s][INF][Px032c][Tx0f3c] %s%s\n", stamp, kTag.c_str(), kMessage.c_str());
        WaitForSingleObject(m_mutex, INFINITE);
        std::fputs(line, m_file);
        std::fflush(m_file);
        ReleaseMutex(m_mutex);
    }

private:
    std::FILE* m_file;
    HANDLE m_mutex;
    std::string m_debug;
    std::int64_t m_startTime;
    std::uint32_t m_startTick;
};

struct Figures {
    double floor = 0;
    double logger = 0;
};

// Floor and logger take turns in short batches, so that a busy moment of
// the machine falls on both alike; the figures are the totals.
Figures measure(FloorLine& floor, int threads, int lines)
{
    double floorMs = 0, loggerMs = 0;
    for (int batch = 0; batch < kBatches; ++batch) {
        floorMs += elapsedMs(threads, lines / kBatches, [&]() { floor.write(); });
        loggerMs += elapsedMs(threads, lines / kBatches, []() { writeLog(LOG_LEVEL_INF, kMessage, ""); });
    }
    const int written = lines / kBatches / threads * threads * kBatches;
    return Figures{written / (floorMs / 1000.0), written / (loggerMs / 1000.0)};
}

void printRow(const char* what, const Figures& f)
{
    std::printf("%-12s %12.0f %8.1f %12.0f %8.1f %7.2f\n", what, f.floor, 1e6 / f.floor, f.logger, 1e6 / f.logger,
                f.logger / f.floor);
}

int runCase(const std::string& mode, int lines)
{
    const std::string folder = benchFolder();
    const std::string logPath = folder + "\\log\\bench.OrvaAdBlock.log";
    const bool rotate = mode == "rotate";
    std::int32_t status;
    if (rotate) {
        Log_Cfg_Default cfg(logPath, "Vantic Logging File", 0);
        cfg.set_level(15);
        cfg.set_maxsize(kLogMinimumMaxSize);
        status = initLogger(&cfg, nullptr, nullptr);
    } else {
        status = setupFileLogger(logPath);
    }
    if (status != 0) {
        std::printf("logger did not open: %d\n", status);
        return 1;
    }
    setNarrowSink(&narrowLogSink);
    setLogTag(kTag);
    setLogThreshold(LOG_LEVEL_INF);

    FloorLine floor(folder + "\\floor.log");
    if (!floor.ready()) {
        std::printf("floor file or mutex did not open\n");
        return 1;
    }
    const Figures one = measure(floor, 1, lines);
    const Figures eight = measure(floor, 8, lines);

    std::printf("== %s (maxsize %u, %d lines each, in %d batches taking turns)\n",
                rotate ? "file past maxsize, rotating" : "as init sets it up", processLogger()->cfg().maxsize(), lines,
                kBatches);
    std::printf("%-12s %12s %8s %12s %8s %7s\n", "", "floor/s", "us", "writeLog/s", "us", "ratio");
    printRow("1 thread", one);
    printRow("8 threads", eight);
    if (rotate) {
        const double bytes = 2.0 * lines * (kTag.size() + kMessage.size() + 48);
        std::printf("rotations: about %.0f (every %u bytes)\n", bytes / kLogMinimumMaxSize, kLogMinimumMaxSize);
    }
    std::fflush(stdout);
    removeFolder(folder);
    return 0;
}

int runChild(const std::string& mode, int lines)
{
    return runSelf(mode + " " + std::to_string(lines));
}

} // namespace

int main(int argc, char** argv)
{
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "plain" || first == "rotate")
        return runCase(first, argc > 2 ? std::atoi(argv[2]) : 16000);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 16000;
    std::fflush(stdout);
    const int plain = runChild("plain", lines);
    const int rotate = runChild("rotate", lines);
    return plain || rotate;
}
