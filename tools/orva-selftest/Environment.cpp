/*
 * Asks Windows for facts about the PC, turns some of them into warnings, and probes a host's
 * folder for write access. gatherEnvironment fills one EnvironmentFacts through the helpers above
 * it; where the version, the session or the work area cannot be read, the fields keep their
 * default of zero. It leaves debugPrivilege empty, so that warning can appear only if the caller
 * fills the field before calling environmentWarnings. checkHostFolder uses none of these facts and
 * works from the path alone.
 */
#include "Environment.h"

#include "SelftestFolder.h"
#include "TokenFacts.h"
#include "util/WinHandle.h"

#include <windows.h>

namespace {

typedef LONG(WINAPI* RtlGetVersionFunction)(OSVERSIONINFOW*);
typedef const char*(CDECL* WineVersionFunction)();

// The system's own version: GetVersionEx answers what the program's
// manifest claims to support.
void readVersion(EnvironmentFacts& facts)
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // GetModuleHandle takes no reference on the module, so there is nothing to free afterwards.
    if (!ntdll)
        return;
    // The step through void (*)() keeps compilers that check function pointer casts from warning
    // about the differing signatures.
    auto rtlGetVersion =
        reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlGetVersion")));
    OSVERSIONINFOW info = {};
    // The size must be set before the call: it tells the function which form of the structure it
    // is to fill.
    info.dwOSVersionInfoSize = sizeof info;
    // The result is an NTSTATUS, so 0 means success; otherwise the three numbers stay 0.
    if (rtlGetVersion && rtlGetVersion(&info) == 0) {
        facts.major = info.dwMajorVersion;
        facts.minor = info.dwMinorVersion;
        facts.build = info.dwBuildNumber;
    }
    // Windows' own ntdll has no such export: the lookup then gives null and facts.wine stays
    // empty.
    auto wineVersion =
        reinterpret_cast<WineVersionFunction>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "wine_get_version")));
    if (wineVersion)
        facts.wine = wineVersion();
}

// EnumDisplayMonitors makes these calls before it returns, so parameter may point to a local
// vector of the caller. A monitor whose details cannot be read is left out of the list.
BOOL CALLBACK addMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM parameter)
{
    MONITORINFO info = {};
    // GetMonitorInfo fails unless the size is filled in first.
    info.cbSize = sizeof info;
    if (GetMonitorInfoA(monitor, &info)) {
        MonitorFacts facts;
        facts.left = info.rcMonitor.left;
        facts.top = info.rcMonitor.top;
        facts.right = info.rcMonitor.right;
        facts.bottom = info.rcMonitor.bottom;
        facts.workLeft = info.rcWork.left;
        facts.workTop = info.rcWork.top;
        facts.workRight = info.rcWork.right;
        facts.workBottom = info.rcWork.bottom;
        facts.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
        reinterpret_cast<std::vector<MonitorFacts>*>(parameter)->push_back(facts);
    }
    // FALSE would end the enumeration, so a monitor that failed must still answer TRUE.
    return TRUE;
}

// The answer depends on the DPI awareness of the calling thread at that moment, which is what
// systemAwareDpi makes use of. 0 means there was no screen DC to ask.
int screenDeviceDpi()
{
    ScreenDC screen;
    return screen.get() ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 0;
}

// The thread DPI functions of Windows 10 (1607 on), looked up by name.
typedef HANDLE(WINAPI* SetThreadDpiContextFunction)(HANDLE);
typedef HANDLE(WINAPI* GetThreadDpiContextFunction)();
typedef int(WINAPI* AwarenessFunction)(HANDLE);

// Looking the function up at run time lets the program start on a Windows that lacks it. The
// result is null when user32 is not loaded or has no such export, so callers must test it before
// the call.
template <class Function>
Function user32Function(const char* name)
{
    HMODULE user32 = GetModuleHandleA("user32.dll");
    return user32 ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name))) : nullptr;
}

// The screen's DPI as a system-aware program reads it: a DPI-unaware
// process is told 96 on a scaled screen.
int systemAwareDpi()
{
    auto setContext = user32Function<SetThreadDpiContextFunction>("SetThreadDpiAwarenessContext");
    if (!setContext)
        return 0;
    // This pseudo-handle is the value of DPI_AWARENESS_CONTEXT_SYSTEM_AWARE.
    const HANDLE systemAware = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-2));
    const HANDLE previous = setContext(systemAware);
    // Null means the switch was refused and the thread keeps its context, so there is nothing to
    // put back.
    if (!previous)
        return 0;
    const int dpi = screenDeviceDpi();
    // The thread must get its own context back, or the work area and monitor rectangles that
    // readScreens reads next would come in system-aware coordinates.
    setContext(previous);
    return dpi;
}

// Asks for the calling thread's context, which is the process's own as long as nothing has
// switched the thread; systemAwareDpi has switched it back by the time this runs.
std::string dpiAwarenessOfProcess()
{
    auto getContext = user32Function<GetThreadDpiContextFunction>("GetThreadDpiAwarenessContext");
    auto awareness = user32Function<AwarenessFunction>("GetAwarenessFromDpiAwarenessContext");
    if (getContext && awareness) {
        // The numbers are those of DPI_AWARENESS; an invalid context gives -1 and so ends in
        // "unknown".
        switch (awareness(getContext())) {
        case 0: return "unaware";
        case 1: return "system";
        case 2: return "per-monitor";
        default: return "unknown";
        }
    }
    // The older call answers only yes or no, so a per-monitor process is reported as "system"
    // here.
    return IsProcessDPIAware() ? "system" : "unaware";
}

// Reads the DPI twice on purpose: on a screen scaled to 150%, an unaware process gets 96 in dpi
// and 144 in screenDpi, and environmentWarnings compares the two.
void readScreens(EnvironmentFacts& facts)
{
    facts.dpi = screenDeviceDpi();
    facts.screenDpi = systemAwareDpi();
    facts.dpiAwareness = dpiAwarenessOfProcess();
    RECT work = {};
    // This is the primary monitor's work area; those of the other monitors are in facts.monitors.
    if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) {
        facts.workLeft = work.left;
        facts.workTop = work.top;
        facts.workRight = work.right;
        facts.workBottom = work.bottom;
    }
    facts.monitors = readMonitors();
}

// Makes a file of the self-test's own in folder and removes it again.
bool canWriteIn(const std::string& folder, unsigned long& error)
{
    // The process ID keeps two self-tests running at once from using the same name.
    const std::string probe = folder + "\\orva-selftest-probe-" + std::to_string(GetCurrentProcessId()) + ".tmp";
    // CREATE_NEW fails rather than open a file that is already there, so no existing file is
    // touched. DELETE_ON_CLOSE removes the probe when the handle is closed on return.
    UniqueHandle file(CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    error = file ? 0 : GetLastError();
    return file.valid();
}

// False for a plain file as well as for a path whose attributes cannot be read.
bool isFolder(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// An existing folder is judged by its own probe alone. A missing one passes only if libraryMakesIt
// is set and a file can be made in parent, which shows that parent can be written without making
// the folder itself.
CheckResult folderCheck(const std::string& name, const std::string& folder, const std::string& parent,
                        bool libraryMakesIt)
{
    CheckResult result;
    result.name = name;
    unsigned long error = 0;
    if (isFolder(folder)) {
        const bool writable = canWriteIn(folder, error);
        result.outcome = writable ? CheckOutcome::Pass : CheckOutcome::Fail;
        result.detail = folder + (writable ? " can be written" : " cannot be written, error " + std::to_string(error));
        return result;
    }
    // With libraryMakesIt false no probe runs and error stays 0; the failure text for that case
    // therefore gives no number.
    if (libraryMakesIt && canWriteIn(parent, error)) {
        result.outcome = CheckOutcome::Pass;
        result.detail = folder + " does not exist yet; the library makes it, and " + parent + " can be written";
        return result;
    }
    result.outcome = CheckOutcome::Fail;
    result.detail = libraryMakesIt ? folder + " does not exist and " + parent + " cannot be written, error " +
                                         std::to_string(error)
                                   : folder + " does not exist: the host must make it, or no rule is ever saved";
    return result;
}

} // namespace

EnvironmentFacts gatherEnvironment()
{
    EnvironmentFacts facts;
    readVersion(facts);
    // This is the width of this build, not of Windows: a 32-bit build on 64-bit Windows reports
    // x86.
    facts.architecture = sizeof(void*) == 8 ? "x64" : "x86";
    facts.ansiCodePage = GetACP();
    facts.oemCodePage = GetOEMCP();
    facts.elevated = elevationState();
    facts.integrityLevel = integrityLevel();
    DWORD session = 0;
    if (ProcessIdToSessionId(GetCurrentProcessId(), &session))
        facts.sessionId = session;
    // While no session is attached to the console this returns 0xFFFFFFFF, which matches no real
    // session, so the session warning appears then too.
    facts.consoleSessionId = WTSGetActiveConsoleSessionId();
    readScreens(facts);
    return facts;
}

std::vector<std::string> environmentWarnings(const EnvironmentFacts& facts)
{
    std::vector<std::string> warnings;
    if (facts.ansiCodePage != 936)
        warnings.push_back("the ANSI code page is " + std::to_string(facts.ansiCodePage) +
                           ", not 936: the library's Chinese log lines and corner labels are code page 936 bytes, "
                           "and rules and paths are read in this code page");
    // Only these two texts raise the warning; an empty field does not.
    if (facts.debugPrivilege == "not held" || facts.debugPrivilege == "held but not enabled")
        warnings.push_back("SeDebugPrivilege is " + facts.debugPrivilege +
                           ": the library cannot read the paths of elevated programs or of other users' "
                           "programs, and does not judge them, nor end programs that protect themselves "
                           "(an empty access list); run the host elevated, so that its token holds the "
                           "privilege");
    if (facts.sessionId != facts.consoleSessionId)
        warnings.push_back("this session (" + std::to_string(facts.sessionId) +
                           ") is not the console's: only the windows of this session's desktop are watched");
    // At most one of the two DPI warnings is given. With dpi 96 and screenDpi 144 it is the first;
    // with 144 in both, or with screenDpi 0 and dpi 144, it is the second; with 96 in both there
    // is none.
    if (facts.screenDpi != 0 && facts.screenDpi != facts.dpi)
        warnings.push_back("the screen is scaled to " + std::to_string(facts.screenDpi) +
                           " DPI, but a host without a DPI-aware manifest, like this self-test, is told " +
                           std::to_string(facts.dpi) + " DPI and sees every window's rectangle scaled to match");
    else if (facts.dpi != 0 && facts.dpi != 96)
        warnings.push_back("the screen is scaled (" + std::to_string(facts.dpi) +
                           " DPI): the corner margin grows with it");
    return warnings;
}

std::vector<CheckResult> checkHostFolder(const std::string& hostDir)
{
    const std::string dir = withoutTrailingBackslash(hostDir);
    std::vector<CheckResult> checks;
    // The flags differ because a missing data folder is a failure, while a missing log folder is
    // accepted if dir can be written.
    checks.push_back(folderCheck("host-data-folder", dir + "\\data", dir, false));
    checks.push_back(folderCheck("host-log-folder", dir + "\\log", dir, true));
    return checks;
}

std::vector<MonitorFacts> readMonitors()
{
    std::vector<MonitorFacts> monitors;
    EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

// The pointer leads into the caller's vector, so it is valid only while that vector lives
// unchanged; do not pass a temporary.
const MonitorFacts* firstOtherMonitor(const std::vector<MonitorFacts>& monitors)
{
    for (const MonitorFacts& monitor : monitors)
        if (!monitor.primary)
            return &monitor;
    return nullptr;
}

// Coordinates may be negative: a monitor left of the primary can read "(-1920,0)-(0,1080)".
std::string rectText(long left, long top, long right, long bottom)
{
    return "(" + std::to_string(left) + "," + std::to_string(top) + ")-(" + std::to_string(right) + "," +
           std::to_string(bottom) + ")";
}
