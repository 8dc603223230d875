// The self-test's child processes, and the job that holds all of them so
// that none outlives the run.
#ifndef ORVA_SELFTEST_PROCESSES_H
#define ORVA_SELFTEST_PROCESSES_H

#include "util/WinHandle.h"

#include <string>
#include <vector>

// One child process, ended (if it still runs) when its owner goes.
class SelftestChild
{
public:
    SelftestChild() = default;
    ~SelftestChild() { end(); }
    SelftestChild(SelftestChild&&) = default;
    SelftestChild& operator=(SelftestChild&&) = default;
    SelftestChild(const SelftestChild&) = delete;
    SelftestChild& operator=(const SelftestChild&) = delete;

    // Starts exe with the full command line commandLine (argv[0] included),
    // inheriting no handles; suspended when asked, for resume(). False with
    // the system's error in error.
    bool start(const std::string& exe, const std::string& commandLine, bool suspended, unsigned long& error);
    void resume();

    unsigned long pid() const { return m_pid; }
    HANDLE handle() const { return m_process.get(); }
    // GetTickCount just before the process was created.
    unsigned long startTick() const { return m_startTick; }
    bool started() const { return m_process.valid(); }
    bool running() const;
    // Waits up to ms for the process to end; true once it has.
    bool waitEnded(unsigned long ms) const;
    unsigned long exitCode() const;
    // Ends the process if it still runs and waits for it.
    void end();

private:
    UniqueHandle m_process;
    UniqueHandle m_thread;
    unsigned long m_pid = 0;
    unsigned long m_startTick = 0;
};

// "exe" args..., each argument quoted where it holds a space or a quote.
std::string commandLineOf(const std::string& exe, const std::vector<std::string>& args);

// A job whose processes all end when it is closed (or endAll is called).
class ChildJob
{
public:
    // False when the system gives no such job (a host already inside a job
    // that admits none, on older Windows); the run goes on without it.
    bool create();
    // False (GetLastError says why) when the process could not be put in it.
    bool assign(HANDLE process);
    bool valid() const { return m_job.valid(); }
    // Processes of the job still running; -1 when that cannot be asked.
    long activeProcesses() const;
    void endAll();

private:
    UniqueHandle m_job;
};

// Polls done every 20 ms until it holds or timeoutMs have passed; its last answer.
template <class Done>
bool waitUntil(unsigned long timeoutMs, Done done)
{
    const unsigned long start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start >= timeoutMs)
            return done();
        Sleep(20);
    }
    return true;
}

#endif
