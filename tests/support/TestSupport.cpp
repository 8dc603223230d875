/*
 * Gives the tests files, child processes, captured output and process lookups on Windows.
 * Temporary folders and child processes clean up in their destructors, so a test that fails
 * halfway leaves neither behind. A child's output is collected by a reader thread into a list
 * under a lock, and the waiting methods search that list and sleep until it grows. The two
 * captures work through process-wide lists, since the hooks they install are plain functions; use
 * one capture of a kind at a time.
 */
#include "TestSupport.h"

#include "logging/LogFacade.h"
#include "policy/ProcessSnapshotWatch.h"
#include "util/CharacterText.h"
#include "util/PathText.h"
#include "util/TextUtil.h"

#include <cstdio>
#include <cstring>

namespace orva_test {

std::string exeDirectory()
{
    char buffer[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return splitPath(buffer).m_folder;
}

bool underWine()
{
    // Wine's ntdll exports this function and the one of Windows does not.
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

std::string joinPath(const std::string& a, const std::string& b)
{
    // An empty folder must not give "\\name", which would mean the root of the current drive.
    if (a.empty())
        return b;
    // 運 (DF 5C) ends in a backslash byte but not in a separator.
    if (findLastCharacterOf(a, "\\/", ansiCodePageBytes()) + 1 == a.size())
        return a + b;
    return a + "\\" + b;
}

bool writeFile(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the condition, so it happens even after a short write; it also
    // flushes, and a full disk may show only then.
    return std::fclose(f) == 0 && ok;
}

// Binary mode keeps "\r\n" as it is on disk. A file that can't be opened gives the same empty
// string as an empty one, so use fileExists to tell them apart.
std::string readFile(const std::string& path)
{
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

bool fileExists(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool directoryExists(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool makeDirectory(const std::string& path)
{
    // Creation fails for a folder that is already there, which counts as success here. Only the
    // last part of the path is created; its parent must exist.
    return CreateDirectoryA(path.c_str(), nullptr) != 0 || directoryExists(path);
}

std::vector<std::string> listFolder(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(joinPath(folder, "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        // Without this, removeTree would enter the folder itself and its parent.
        if (std::strcmp(data.cFileName, ".") != 0 && std::strcmp(data.cFileName, "..") != 0)
            names.push_back(data.cFileName);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

void removeTree(const std::string& path)
{
    if (directoryExists(path)) {
        // A folder can be removed only when empty, so its contents go first. The names are
        // collected before the deletion starts, so no search handle is open on the folder.
        for (const std::string& name : listFolder(path))
            removeTree(joinPath(path, name));
        RemoveDirectoryA(path.c_str());
    } else {
        // A read-only file can't be deleted until that attribute is gone.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
    }
}

namespace {

std::string temporaryFolder()
{
    char base[MAX_PATH] = {0};
    GetTempPathA(MAX_PATH, base);
    return base;
}

} // namespace

std::string windowsDirectory()
{
    char path[MAX_PATH] = {0};
    GetSystemWindowsDirectoryA(path, MAX_PATH);
    return path;
}

TempDir::TempDir(const std::string& prefix) : TempDir(prefix, temporaryFolder()) {}

// Tries names until one can be created, so the folder is new and belongs to this object alone. On
// any error but an existing name the path stays empty, and the destructor then removes nothing.
TempDir::TempDir(const std::string& prefix, const std::string& base)
{
    static LONG counter = 0;
    for (;;) {
        char name[MAX_PATH];
        // The process id separates test programs running at once, the counter separates folders
        // within one, and the tick separates a later process that got the same id.
        std::snprintf(name, sizeof name, "%s-%lu-%ld-%lu", prefix.c_str(), GetCurrentProcessId(),
                      InterlockedIncrement(&counter), GetTickCount());
        std::string candidate = joinPath(base, name);
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            m_path = candidate;
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return;
    }
}

TempDir::~TempDir()
{
    if (!m_path.empty())
        removeTree(m_path);
}

bool pollUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD stepMs)
{
    const DWORD begin = GetTickCount();
    for (;;) {
        if (done())
            return true;
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ms. The last check catches a condition that came true during the final sleep, and
        // even a timeout of 0 checks at least once.
        if (GetTickCount() - begin >= timeoutMs)
            return done();
        Sleep(stepMs);
    }
}

// The child has to end first: that closes its end of the output pipe, and the reader's loop, which
// the join waits for, stops. Destroying a thread that is still joinable would end the test
// program.
ChildProcess::~ChildProcess()
{
    kill();
    m_inputWrite.reset();
    if (m_reader.joinable())
        m_reader.join();
}

bool ChildProcess::start(const std::string& commandLine, const std::string& workDir)
{
    // Makes both ends of each pipe inheritable; the ends kept here are taken out again below.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    UniqueHandle outWrite, inRead;
    if (!CreatePipe(m_outputRead.receive(), outWrite.receive(), &inherit, 0))
        return false;
    // The child must not inherit the ends that stay here. With a copy of its own input's write end
    // it would never see the end of input after closeInput.
    SetHandleInformation(m_outputRead.get(), HANDLE_FLAG_INHERIT, 0);
    if (!CreatePipe(inRead.receive(), m_inputWrite.receive(), &inherit, 0))
        return false;
    SetHandleInformation(m_inputWrite.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = outWrite.get();
    // Errors share the pipe with normal output, so both appear in one list of lines.
    startup.hStdError = outWrite.get();
    startup.hStdInput = inRead.get();
    PROCESS_INFORMATION info = {};
    // CreateProcess takes a writable, zero-terminated buffer, not a constant string.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    BOOL ok = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             workDir.empty() ? nullptr : workDir.c_str(), &startup, &info);
    // The child holds its own ends now; the reader sees the end of the
    // output once the child's copies close.
    outWrite.reset();
    inRead.reset();
    if (!ok)
        return false;
    UniqueHandle thread(info.hThread); // not needed: closed at once
    m_process.reset(info.hProcess);
    m_pid = info.dwProcessId;
    // Started last, when the pipe and process handles are in place.
    m_reader = std::thread(&ChildProcess::readLoop, this);
    return true;
}

void ChildProcess::readLoop()
{
    char buffer[4096];
    DWORD n = 0;
    // Blocks without the lock held, so tests can read the lines while the child is silent. The
    // loop ends when the pipe is closed or broken.
    while (ReadFile(m_outputRead.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_partial.append(buffer, n);
        std::string::size_type pos;
        // A read may stop in the middle of a line. From "ab\r\ncd" the line "ab" is stored and
        // "cd" waits in m_partial for the rest.
        while ((pos = m_partial.find('\n')) != std::string::npos) {
            std::string one = m_partial.substr(0, pos);
            if (!one.empty() && one.back() == '\r')
                one.pop_back();
            m_lines.push_back(one);
            m_partial.erase(0, pos + 1);
        }
        m_changed.notify_all();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Output that ended without a line break still counts as a line.
    if (!m_partial.empty()) {
        m_lines.push_back(m_partial);
        m_partial.clear();
    }
    // Set under the lock together with the last lines, so a waiter that sees it has seen all
    // output.
    m_eof = true;
    m_changed.notify_all();
}

// Searches from the first line on, so a line that an earlier call already found matches again. The
// match function runs with the lock held and must not call lines or output on the same object.
bool ChildProcess::waitForLine(const std::function<bool(const std::string&)>& match, DWORD timeoutMs,
                               std::string* line)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Remembers how far the search came, so a wake-up tests only new lines.
    size_t checked = 0;
    auto found = [&]() {
        for (; checked < m_lines.size(); ++checked) {
            if (match(m_lines[checked])) {
                if (line)
                    *line = m_lines[checked];
                return true;
            }
        }
        return false;
    };
    // A fixed end point keeps the whole wait within the timeout, however often new output wakes
    // it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (found())
            return true;
        // Comes after the search, so a match in the last lines is not lost; with the output ended,
        // more waiting is pointless.
        if (m_eof)
            return false;
        if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout)
            return found();
    }
}

bool ChildProcess::waitForText(const std::string& substring, DWORD timeoutMs, std::string* line)
{
    return waitForLine([&](const std::string& l) { return l.find(substring) != std::string::npos; },
                       timeoutMs, line);
}

std::vector<std::string> ChildProcess::lines() const
{
    // The caller gets a copy and can go through it while the reader adds more.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

std::string ChildProcess::output() const
{
    std::string all;
    for (const std::string& l : lines())
        all += l + "\n";
    return all;
}

// False means not started or still running at the timeout, and exitCode is then untouched. After
// true, lines and output hold the complete output.
bool ChildProcess::waitExit(DWORD timeoutMs, DWORD* exitCode)
{
    if (!m_process)
        return false;
    if (WaitForSingleObject(m_process.get(), timeoutMs) != WAIT_OBJECT_0)
        return false;
    if (exitCode)
        GetExitCodeProcess(m_process.get(), exitCode);
    // Let the reader see the end of the output.
    if (m_reader.joinable())
        m_reader.join();
    return true;
}

bool ChildProcess::running() const
{
    // A process handle is signaled once the process has ended, so a timeout of a zero-length wait
    // means it still runs.
    return m_process && WaitForSingleObject(m_process.get(), 0) == WAIT_TIMEOUT;
}

void ChildProcess::kill()
{
    if (running()) {
        TerminateProcess(m_process.get(), 1);
        // TerminateProcess only starts the ending; the wait gives it up to five seconds, so that
        // files the child held can be removed afterwards.
        WaitForSingleObject(m_process.get(), 5000);
    }
}

// The child reads the end of its input after this, and later calls of writeInput return false.
void ChildProcess::closeInput()
{
    m_inputWrite.reset();
}

bool ChildProcess::writeInput(const std::string& text)
{
    DWORD written = 0;
    return m_inputWrite && WriteFile(m_inputWrite.get(), text.data(), (DWORD)text.size(), &written, nullptr) &&
           written == text.size();
}

// Quotes so that the Microsoft C runtime's parsing gives back the same text. Backslashes count as
// escapes there only in front of a quote, so they are held back until the next character is known.
// An empty argument becomes a pair of quotes, since it would vanish otherwise.
std::string quoteArgument(const std::string& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
        return argument;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Each held backslash is doubled and one more escapes the quote: one backslash and a quote
        // become three backslashes and a quote.
        if (c == '"')
            quoted.append(backslashes * 2 + 1, '\\');
        else
            quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

std::string commandLine(const std::string& program, const std::vector<std::string>& args)
{
    std::string line = quoteArgument(program);
    for (const std::string& a : args)
        line += " " + quoteArgument(a);
    return line;
}

// Copies a test program into a folder of its own, under another name if asName is given, with the
// libraries it needs beside it. The path is returned whether or not the copies worked, so a failed
// copy shows when the program is started.
std::string stageProgram(const std::string& folder, const std::string& program, const std::string& asName)
{
    const std::string from = exeDirectory();
    makeDirectory(folder);
    const char* const companions[] = {"OrvaAdBlock.dll", "libstdc++-6.dll", "libgcc_s_dw2-1.dll",
                                      "libgcc_s_seh-1.dll", "libwinpthread-1.dll"};
    for (const char* name : companions) {
        const std::string source = joinPath(from, name);
        // Which of these exist depends on the compiler and target, so absent ones are skipped.
        if (fileExists(source))
            CopyFileA(source.c_str(), joinPath(folder, name).c_str(), FALSE);
    }
    const std::string target = joinPath(folder, asName.empty() ? program : asName);
    CopyFileA(joinPath(from, program).c_str(), target.c_str(), FALSE);
    return target;
}

namespace {
// The hook may be called from any thread that writes debug output, hence the lock.
std::mutex g_debugMutex;
std::vector<std::string> g_debugLines;
void captureDebug(const char* text)
{
    std::lock_guard<std::mutex> lock(g_debugMutex);
    g_debugLines.push_back(text);
}
} // namespace

DebugOutputCapture::DebugOutputCapture()
{
    // Emptied before the hook goes in, so lines of an earlier capture are gone and the first new
    // one is kept.
    clear();
    setDebugOutputFunction(&captureDebug);
}

DebugOutputCapture::~DebugOutputCapture()
{
    setDebugOutputFunction(nullptr);
}

std::vector<std::string> DebugOutputCapture::lines() const
{
    std::lock_guard<std::mutex> lock(g_debugMutex);
    return g_debugLines;
}

bool DebugOutputCapture::contains(const std::string& substring) const
{
    // lines takes the lock itself and returns a copy; holding the lock here as well would block
    // for good.
    for (const std::string& l : lines())
        if (l.find(substring) != std::string::npos)
            return true;
    return false;
}

void DebugOutputCapture::clear()
{
    std::lock_guard<std::mutex> lock(g_debugMutex);
    g_debugLines.clear();
}

namespace {
std::mutex g_sinkMutex;
std::vector<std::pair<std::int32_t, std::string>> g_sinkLines;
// The sink found at the start of a capture, put back at its end.
NarrowSinkFn g_sinkBefore = nullptr;
void captureSink(std::int32_t level, std::string text)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sinkLines.emplace_back(level, text);
}
} // namespace

LogSinkCapture::LogSinkCapture()
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sinkLines.clear();
    g_sinkBefore = logSinks().narrowSink;
    setNarrowSink(&captureSink);
}

LogSinkCapture::~LogSinkCapture() { setNarrowSink(g_sinkBefore); }

// Works on the copy from linesOf and takes no lock, since the mutex can't be locked twice by one
// thread.
std::vector<std::int32_t> LogSinkCapture::levelsOf(const std::string& substring) const
{
    std::vector<std::int32_t> levels;
    for (const auto& line : linesOf(substring))
        levels.push_back(line.first);
    return levels;
}

std::vector<std::pair<std::int32_t, std::string>> LogSinkCapture::linesOf(const std::string& substring) const
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    std::vector<std::pair<std::int32_t, std::string>> lines;
    for (const auto& line : g_sinkLines)
        if (line.second.find(substring) != std::string::npos)
            lines.push_back(line);
    return lines;
}

// Uses the runtime's own %p form, so it equals only text that was printed the same way.
std::string handleText(HWND window)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", (void*)window);
    return buffer;
}

std::string handOverPrefix(DWORD pid)
{
    // The escape before "id" ends there because i is no hexadecimal digit; a letter from a to f
    // would be read as part of it.
    return "\xd0\xc2\xb4\xb0\xbf\xda\xbd\xf8\xb3\xccid\xa3\xba" + std::to_string(pid) + "\xa3\xac";
}

std::string watcherFallbackHead()
{
    // "进程创建事件订阅失败（错误码："
    return "\xbd\xf8\xb3\xcc\xb4\xb4\xbd\xa8\xca\xc2\xbc\xfe\xb6\xa9\xd4\xc4\xca\xa7\xb0\xdc\xa3\xa8\xb4\xed\xce\xf3"
           "\xc2\xeb\xa3\xba";
}

// Compares names without regard to the case of ASCII letters. An empty result can also mean that
// the list could not be taken, and a name given twice yields its process ids twice.
std::vector<DWORD> runningProcessesNamed(const std::vector<std::string>& names)
{
    std::vector<DWORD> pids;
    ProcessList list;
    if (!takeProcessList(list))
        return pids;
    for (const RunningProcess& process : list) {
        for (const std::string& name : names) {
            if (toLowerAscii(process.m_name) == toLowerAscii(name))
                pids.push_back(process.m_pid);
        }
    }
    return pids;
}

void endProcessesNamed(const std::vector<std::string>& names)
{
    for (DWORD pid : runningProcessesNamed(names)) {
        // Processes that are gone by now or refuse access are passed over. The call does not wait
        // for the others to end; use pollUntil with runningProcessesNamed for that.
        UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
        if (process)
            TerminateProcess(process.get(), 1);
    }
}

} // namespace orva_test
