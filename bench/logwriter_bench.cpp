// Lines per second through writeLog at level 8 (each line flushed, as the
// sink does) with 1 and 8 threads, next to a plain loop of fputs and fflush
// on a file; once with the logger as init sets it up (no rotation) and once
// with a file past its maxsize, so that rotations happen.
//
//   logwriter_bench [lines]          runs both cases, each in a process of its own
//   logwriter_bench plain|rotate [lines]
#include "engine/ModuleInfo.h"
#include "logging/LogFacade.h"
#include "logging/LogWriter.h"

#include <windows.h>

#include <share.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

// The length of a typical decision line of the library.
const std::string kMessage = "process 812 C:\\Apps\\Client\\app.exe: a line of about the usual length, level 8";

double seconds(Clock::time_point begin) { return std::chrono::duration<double>(Clock::now() - begin).count(); }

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

double plainLinesPerSecond(const std::string& path, int lines)
{
    std::FILE* file = _fsopen(path.c_str(), "a+t", _SH_DENYNO);
    if (!file)
        return 0;
    const std::string line = "[22/02/15-09:30:12 345][INF][Px032c][Tx0f3c] OrvaAdBlock<<<<" + kMessage + "\n";
    const Clock::time_point begin = Clock::now();
    for (int i = 0; i < lines; ++i) {
        std::fputs(line.c_str(), file);
        std::fflush(file);
    }
    const double elapsed = seconds(begin);
    std::fclose(file);
    return lines / elapsed;
}

// Lines per second of lines lines spread over threads threads calling log.
template <class Fn>
double linesPerSecond(int threads, int lines, Fn log)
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
    const Clock::time_point begin = Clock::now();
    go.store(true);
    for (std::thread& w : workers)
        w.join();
    return each * threads / seconds(begin);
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
    setLogTag("OrvaAdBlock<<<<");
    setLogThreshold(LOG_LEVEL_INF);

    const double plain = plainLinesPerSecond(folder + "\\plain.log", lines);
    const double one = linesPerSecond(1, lines, []() { writeLog(LOG_LEVEL_INF, kMessage, ""); });
    const double eight = linesPerSecond(8, lines, []() { writeLog(LOG_LEVEL_INF, kMessage, ""); });
    // The file logger alone, without the facade's debugger output.
    const std::string record = "OrvaAdBlock<<<<" + kMessage;
    const double sinkOne = linesPerSecond(1, lines, [&]() { narrowLogSink(LOG_LEVEL_INF, record); });
    const double sinkEight = linesPerSecond(8, lines, [&]() { narrowLogSink(LOG_LEVEL_INF, record); });

    std::printf("== %s (maxsize %u, %d lines per run)\n", rotate ? "file past maxsize, rotating" : "as init sets it up",
                processLogger()->cfg().maxsize(), lines);
    std::printf("fputs+fflush loop:        %9.0f lines/s\n", plain);
    std::printf("writeLog, 1 thread:       %9.0f lines/s  ratio %.2f\n", one, one / plain);
    std::printf("writeLog, 8 threads:      %9.0f lines/s  ratio %.2f\n", eight, eight / plain);
    std::printf("sink only, 1 thread:      %9.0f lines/s  ratio %.2f\n", sinkOne, sinkOne / plain);
    std::printf("sink only, 8 threads:     %9.0f lines/s  ratio %.2f\n", sinkEight, sinkEight / plain);
    if (rotate) {
        const double bytes = 4.0 * lines * (record.size() + 48);
        std::printf("rotations: about %.0f (every %u bytes)\n", bytes / kLogMinimumMaxSize, kLogMinimumMaxSize);
    }
    std::fflush(stdout);
    removeFolder(folder);
    return 0;
}

int runChild(const std::string& mode, int lines)
{
    char self[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string command = std::string("\"") + self + "\" " + mode + " " + std::to_string(lines);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
        return 1;
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return static_cast<int>(code);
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
