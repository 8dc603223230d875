// Helpers shared by the Windows tests: temporary folders, files, child
// processes with captured output, a staged copy of the test host, polling,
// and a listener on the library's debugger output.
#ifndef ORVA_TESTS_TESTSUPPORT_H
#define ORVA_TESTS_TESTSUPPORT_H

#include "util/WinHandle.h"

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orva_test {

// Folder of the running test program (no trailing backslash).
std::string exeDirectory();
// True when the tests run under Wine, whose WMI gives no process-creation
// events (the watcher then compares process lists).
bool underWine();
std::string joinPath(const std::string& a, const std::string& b);

bool writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path); // empty when missing
bool fileExists(const std::string& path);
bool directoryExists(const std::string& path);
bool makeDirectory(const std::string& path);
std::vector<std::string> listFolder(const std::string& folder); // names, without . and ..
void removeTree(const std::string& path);

// A fresh folder under the system's temporary folder, removed on destruction.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "orva");
    // A new folder inside base rather than the temporary folder.
    TempDir(const std::string& prefix, const std::string& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return joinPath(m_path, name); }

private:
    std::string m_path;
};

// The system's Windows directory (GetSystemWindowsDirectory): a folder
// made there is a place ordinary users cannot write, where the library
// lets names of system programs count.
std::string windowsDirectory();

// Polls until done() holds or timeoutMs passes; true when it held.
bool pollUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD stepMs = 20);

// A child process whose standard output (and error) is read line by line on
// a thread of its own while the test goes on.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess(); // ends the process if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool start(const std::string& commandLine, const std::string& workDir = std::string());
    DWORD pid() const { return m_pid; }
    HANDLE handle() const { return m_process.get(); }

    // Waits for a line of output that satisfies match (lines seen earlier
    // count too); returns it through line.
    bool waitForLine(const std::function<bool(const std::string&)>& match, DWORD timeoutMs,
                     std::string* line = nullptr);
    bool waitForText(const std::string& substring, DWORD timeoutMs, std::string* line = nullptr);
    std::vector<std::string> lines() const;
    std::string output() const; // all lines joined with '\n'

    bool waitExit(DWORD timeoutMs, DWORD* exitCode = nullptr);
    bool running() const;
    void kill();
    // Closes the child's standard input (a host in "stay" mode then ends).
    void closeInput();
    bool writeInput(const std::string& text);

private:
    void readLoop();

    UniqueHandle m_process;
    UniqueHandle m_outputRead;
    UniqueHandle m_inputWrite;
    DWORD m_pid = 0;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    std::string m_partial;
    bool m_eof = false;
};

// The running processes whose file name is one of names (letter case
// aside), and their end: for programs that start others the test cannot
// hold, such as two that restart each other.
std::vector<DWORD> runningProcessesNamed(const std::vector<std::string>& names);
void endProcessesNamed(const std::vector<std::string>& names);

// Quotes one argument for a Windows command line.
std::string quoteArgument(const std::string& argument);
std::string commandLine(const std::string& program, const std::vector<std::string>& args);

// Copies the test host (or another program of the build) and the DLLs it
// needs into folder (made if missing), under the name asName if one is
// given (a program is judged by its file name); returns the copied
// program's path.
std::string stageProgram(const std::string& folder, const std::string& program = "orva_test_host.exe",
                         const std::string& asName = std::string());

// Collects the library's debugger output while it lives (in this process).
class DebugOutputCapture {
public:
    DebugOutputCapture();
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;
    std::vector<std::string> lines() const;
    bool contains(const std::string& substring) const;
    void clear();
};

// Collects what the logging call hands on towards the log file while it
// lives (in this process): the level and the text of each line that passed
// the threshold. The debugger output cannot tell, it ignores the level.
class LogSinkCapture {
public:
    LogSinkCapture();
    ~LogSinkCapture();
    LogSinkCapture(const LogSinkCapture&) = delete;
    LogSinkCapture& operator=(const LogSinkCapture&) = delete;
    // The levels of the lines whose text holds substring, in order.
    std::vector<std::int32_t> levelsOf(const std::string& substring) const;
    // Those lines themselves, with their levels.
    std::vector<std::pair<std::int32_t, std::string>> linesOf(const std::string& substring) const;
};

// Hexadecimal form of a handle as the test host prints it.
std::string handleText(HWND window);

// The start of the monitoring loop's line for a process it hands over,
// "新窗口进程id：<pid>，".
std::string handOverPrefix(DWORD pid);
// The head of the line the watcher logs when it falls back to comparing
// process lists (the error code follows).
std::string watcherFallbackHead();

} // namespace orva_test

#endif
