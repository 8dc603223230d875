// A small windowless program for the watcher's tests:
//   watcher_probe sleep <ms>     waits and ends (a program to be reported)
//   watcher_probe watch [sta]    starts the watcher with the engine's ignore
//                                list on a thread of its own; with "sta" it
//                                runs on the main thread, made single-threaded
//                                for COM first, so that its COM start fails.
// While watching, each report prints "REPORT pid|name|path" and each log call
// "LOG <text>"; the watcher's own messages go to standard output unchanged.
#include "engine/AdBlockEngine.h"
#include "engine/ProcessUtil.h"
#include "logging/LogFacade.h"
#include "policy/ProcessMonitor.h"
#include "util/LibraryThreads.h"

#include <windows.h>
#include <objbase.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

namespace {

std::mutex g_printMutex;

void printLine(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_printMutex);
    std::cout << line << std::endl;
}

void printLog(const char* text)
{
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    printLine("LOG " + line);
}

void printReport(ProcessEvent event, void*)
{
    printLine("REPORT " + std::to_string(event.m_pid) + "|" + event.m_name + "|" + event.m_path);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "sleep" && argc > 2) {
        Sleep(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
        return 0;
    }
    if (mode == "watch") {
        setDebugOutputFunction(&printLog);
        ProcessMonitor monitor(watcherIgnoreList);
        monitor.setCallback(&printReport, nullptr);
        monitor.setImagePathLookup(&getProcessImagePath); // as the engine sets it
        if (argc > 2 && std::strcmp(argv[2], "sta") == 0) {
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            monitor.run();
        } else {
            // As the engine starts it: on a thread of its own.
            LibraryThreads threads;
            monitor.startWatching(threads);
            Sleep(INFINITE);
        }
        return 0;
    }
    std::cerr << "usage: watcher_probe sleep <ms> | watch [sta]" << std::endl;
    return 2;
}
