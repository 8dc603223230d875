/*
 * Starts child processes, waits for them and ends them, builds their command lines, and groups
 * processes in a job object. A child started suspended can be given to ChildJob::assign through
 * its handle() before resume() lets it run, so that it is in the job from its first instruction.
 * SelftestChild ends its one process itself; the job ends whatever it holds.
 */
#include "Processes.h"

bool SelftestChild::start(const std::string& exe, const std::string& commandLine, bool suspended,
                          unsigned long& error)
{
    // An object used again first ends its earlier child, which would otherwise run on without an
    // owner.
    end();
    std::string line = commandLine;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    m_startTick = GetTickCount();
    // CreateProcess takes the command line as a writable buffer, hence the copy in line.
    if (!CreateProcessA(exe.c_str(), &line[0], nullptr, nullptr, FALSE, suspended ? CREATE_SUSPENDED : 0, nullptr,
                        nullptr, &startup, &info)) {
        error = GetLastError();
        return false;
    }
    m_process.reset(info.hProcess);
    m_thread.reset(info.hThread);
    m_pid = info.dwProcessId;
    error = 0;
    return true;
}

void SelftestChild::resume()
{
    if (m_thread)
        ResumeThread(m_thread.get());
    // Dropping the thread handle makes a second call do nothing.
    m_thread.reset();
}

bool SelftestChild::running() const
{
    // A wait of 0 ms only asks. The exit code would not do, as a process may itself end with the
    // value of STILL_ACTIVE.
    return m_process && WaitForSingleObject(m_process.get(), 0) == WAIT_TIMEOUT;
}

bool SelftestChild::waitEnded(unsigned long ms) const
{
    return !m_process || WaitForSingleObject(m_process.get(), ms) == WAIT_OBJECT_0;
}

unsigned long SelftestChild::exitCode() const
{
    // A child never started gives STILL_ACTIVE too, just as a running one does.
    DWORD code = STILL_ACTIVE;
    if (m_process)
        GetExitCodeProcess(m_process.get(), &code);
    return code;
}

void SelftestChild::end()
{
    if (running()) {
        TerminateProcess(m_process.get(), 1);
        // TerminateProcess returns before the process is gone, so this waits for it, five seconds
        // at most.
        waitEnded(5000);
    }
}

std::string commandLineOf(const std::string& exe, const std::vector<std::string>& args)
{
    std::string line = "\"" + exe + "\"";
    for (const std::string& arg : args) {
        line += ' ';
        // An empty argument is quoted as well, or it would vanish from the child's argv.
        if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
            line += arg;
            continue;
        }
        // The C runtime's rules: backslashes before a quote are doubled,
        // the quote is escaped.
        line += '"';
        std::size_t slashes = 0;
        for (char c : arg) {
            if (c == '\\') {
                ++slashes;
                continue;
            }
            // One backslash before a quote becomes three and the quote: two stand for the
            // backslash, the third escapes the quote. Before other characters backslashes stay as
            // they are.
            if (c == '"')
                line.append(2 * slashes + 1, '\\');
            else
                line.append(slashes, '\\');
            slashes = 0;
            line += c;
        }
        // Backslashes at the end stand before the closing quote, so they are doubled: "C:\my dir\"
        // is written as "C:\my dir\\" and the quote still closes.
        line.append(2 * slashes, '\\');
        line += '"';
    }
    return line;
}

bool ChildJob::create()
{
    m_job.reset(CreateJobObjectA(nullptr, nullptr));
    if (!m_job)
        return false;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    // Closing the last handle of the job, even by this process dying, ends the processes in it.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(m_job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return true;
}

bool ChildJob::assign(HANDLE process)
{
    if (!m_job)
        return false;
    return AssignProcessToJobObject(m_job.get(), process) != FALSE;
}

long ChildJob::activeProcesses() const
{
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = {};
    if (!m_job || !QueryInformationJobObject(m_job.get(), JobObjectBasicAccountingInformation, &info, sizeof info,
                                             nullptr))
        return -1;
    return static_cast<long>(info.ActiveProcesses);
}

void ChildJob::endAll()
{
    if (m_job)
        TerminateJobObject(m_job.get(), 1);
}
