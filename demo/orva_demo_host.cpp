// A demonstration host: loads OrvaAdBlock.dll as a classroom client would,
// initialises it, hands over a set of rules, saves them and prints what the
// library reports back with the rule file it wrote. Then it starts
// monitoring and launches a few programs of the kind the library is meant to
// stop, printing each event as it arrives. Last it tries white-list mode in
// audit mode first, as a school would before a lockdown: a program no list
// names is reported with the reason it would be ended, keeps running, and is
// ended once audit mode is switched off.
#include "OrvaAdBlock.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex g_printMutex;

std::string hostDirectory()
{
    char buffer[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    std::string path = buffer;
    return path.substr(0, path.rfind('\\'));
}

void printList(const char* label, const std::vector<std::string>& list)
{
    std::printf("%s (%u):\n", label, static_cast<unsigned>(list.size()));
    for (const std::string& entry : list)
        std::printf("  %s\n", entry.c_str());
}

void printFile(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::printf("(no file at %s)\n", path.c_str());
        return;
    }
    std::printf("---- %s ----\n", path.c_str());
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        std::fwrite(buffer, 1, n, stdout);
    std::fclose(f);
    std::printf("---- end ----\n");
    std::fflush(stdout);
}

struct Program {
    std::string role;
    PROCESS_INFORMATION info{};
};

bool launch(Program& program, const std::string& exe, const std::string& mode)
{
    std::string line = "\"" + exe + "\" " + mode;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    if (!CreateProcessA(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &program.info)) {
        std::printf("could not start %s\n", exe.c_str());
        return false;
    }
    CloseHandle(program.info.hThread);
    std::printf("started %-28s pid %lu  %s\n", program.role.c_str(), program.info.dwProcessId, exe.c_str());
    return true;
}

// --- how init found the rule file ---------------------------------------------
// One line for a person: the outcome, where reading stopped or why the file
// was refused, and whether the rules came from an unfinished save's .tmp.
std::string ruleLoadText(const OrvaRuleLoad& load)
{
    std::string text;
    switch (load.status) {
    case OrvaRulesComplete: text = "complete"; break;
    case OrvaRulesPartial: text = "partial, reading stopped in " + load.stoppedIn; break;
    case OrvaRulesRefused: text = "refused (" + load.reason + ")"; break;
    case OrvaRulesMissing: text = "missing (a first start)"; break;
    }
    if (load.fromTemporary)
        text += ", rules taken whole from the temporary file of an unfinished save";
    return text;
}
// --- end of the rule file's load -------------------------------------------------

void printReport(const char* kind, const OrvaBlockReport& report)
{
    std::lock_guard<std::mutex> lock(g_printMutex);
    std::printf("%-14s pid %lu  %s  reason %d  folder rule \"%s\"  entry \"%s\"\n", kind, report.processId,
                report.fileName.c_str(), report.reason, report.folder.c_str(), report.entry.c_str());
    std::fflush(stdout);
}

bool stillRunning(const Program& program)
{
    return program.info.hProcess && WaitForSingleObject(program.info.hProcess, 0) == WAIT_TIMEOUT;
}

// White-list mode, tried in audit mode first: the same decisions, nothing
// ended, each program that would be ended reported with its reason.
void tryWhiteListMode(const std::string& popup)
{
    std::printf("\n== white-list mode, in audit mode first\n");
    OrvaAdBlock::regAuditEvent([](const OrvaBlockReport& report) { printReport("AUDIT EVENT", report); });
    OrvaAdBlock::setAuditMode(true);
    OrvaAdBlock::setBlockType(OrvaBlockWhiteList);
    std::printf("audit mode: %s, blocking mode: %d (white list)\n", OrvaAdBlock::getAuditMode() ? "on" : "off",
                (int)OrvaAdBlock::getBlockType());
    Program homework{"a program no list names"};
    if (!launch(homework, popup, "plain"))
        return;
    std::fflush(stdout);
    Sleep(3000);
    std::printf("%-28s %s\n", homework.role.c_str(),
                stillRunning(homework) ? "still running: audit mode ends nothing" : "ended");
    std::printf("switching audit mode off: the program still running is judged again\n");
    std::fflush(stdout);
    OrvaAdBlock::setAuditMode(false);
    Sleep(3000);
    std::printf("%-28s %s\n", homework.role.c_str(), stillRunning(homework) ? "still running" : "ended");
    if (stillRunning(homework))
        TerminateProcess(homework.info.hProcess, 0);
    CloseHandle(homework.info.hProcess);
    std::fflush(stdout);
}

const char* suspectKind(int code)
{
    switch (code) {
    case 0: return "title rule";
    case 1: return "embedded browser";
    case 2: return "corner pop-up";
    default: return "?";
    }
}

} // namespace

int main()
{
    const std::string dir = hostDirectory();
    // The library keeps its rules in "data" beside the host; the host makes it.
    CreateDirectoryA((dir + "\\data").c_str(), nullptr);

    OrvaAdBlock::init();
    std::printf("initialised; blocking mode from the rule file: %d\n", (int)OrvaAdBlock::getBlockType());
    // The library runs on what it could read; rules not read whole are the
    // host's to hand over again, which this host does below in any case.
    const OrvaRuleLoad load = OrvaAdBlock::getRuleLoad();
    std::printf("rule file: %s\n", ruleLoadText(load).c_str());
    if ((load.status == OrvaRulesPartial || load.status == OrvaRulesRefused) && !load.fromTemporary)
        std::printf("the rules were not read whole: handing them over again\n");

    // A program the host wants gone, at a path the client black list names.
    const std::string toolbarDir = dir + "\\Toolbar";
    const std::string toolbar = toolbarDir + "\\Toolbar.exe";
    CreateDirectoryA(toolbarDir.c_str(), nullptr);
    CopyFileA((dir + "\\orva_demo_popup.exe").c_str(), toolbar.c_str(), FALSE);
    for (const char* runtime : {"libstdc++-6.dll", "libgcc_s_dw2-1.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"})
        CopyFileA((dir + "\\" + runtime).c_str(), (toolbarDir + "\\" + runtime).c_str(), FALSE);

    OrvaAdBlock::clearAdData(false);
    OrvaAdBlock::clearAdWhiteData(false);
    OrvaAdBlock::clearClientAdData(false);
    OrvaAdBlock::clearClientAdWhiteData(false);
    OrvaAdBlock::insertAdData(OrvaAdItem{1, "AdVendor", ""}, false);
    OrvaAdBlock::insertAdData(OrvaAdItem{0, "Games", "Popup.EXE"}, false);
    OrvaAdBlock::insertAdWhiteData("Notepad.EXE", false);
    OrvaAdBlock::insertClientAdData(toolbar, false);
    OrvaAdBlock::insertClientAdWhiteData("C:\\Program Files\\Classroom\\Client.exe", false);
    OrvaAdBlock::setSuspectedRules({"Ad Window", "Special Offer"}, false);
    OrvaAdBlock::setAdBlockVersion("2026.12.22");
    OrvaAdBlock::setAdSuspectVersion("7");
    OrvaAdBlock::setBlockType(OrvaBlockBlackList);

    std::printf("blocking mode: %d (black list)\n", (int)OrvaAdBlock::getBlockType());
    std::printf("advertisement rules version: %s\n", OrvaAdBlock::getAdBlockVersion().c_str());
    std::printf("suspected rules version: %s\n", OrvaAdBlock::getAdSuspectVersion().c_str());
    printList("client black list", OrvaAdBlock::getClientBlackList());
    printList("client white list", OrvaAdBlock::getClientWhiteList());
    printFile(dir + "\\data\\OrvaAdData.db");

    OrvaAdBlock::regBlockEvent([](unsigned long pid, const std::string& name, const std::string& path) {
        std::lock_guard<std::mutex> lock(g_printMutex);
        std::printf("BLOCK EVENT    pid %lu  %s  %s\n", pid, name.c_str(), path.c_str());
        std::fflush(stdout);
    });
    OrvaAdBlock::regSuspectEvent([](HWND const& window, int code, const std::string& text) {
        std::lock_guard<std::mutex> lock(g_printMutex);
        // Corner labels arrive in code page 936; print them as they are.
        std::printf("SUSPECT EVENT  window %p  code %d (%s)  text \"%s\"\n", (void*)window, code, suspectKind(code),
                    text.c_str());
        std::fflush(stdout);
    });
    // Right after each block event: why.
    OrvaAdBlock::regBlockReasonEvent([](const OrvaBlockReport& report) { printReport("REASON EVENT", report); });
    OrvaAdBlock::start();
    std::printf("monitoring started\n");
    std::fflush(stdout);

    const std::string popup = dir + "\\orva_demo_popup.exe";
    std::vector<Program> programs = {{"a corner pop-up"}, {"a browser-hosting window"},
                                     {"a 'Special Offer' window"}, {"a black-listed program"}};
    launch(programs[0], popup, "corner");
    launch(programs[1], popup, "browser");
    launch(programs[2], popup, "offer");
    launch(programs[3], toolbar, "plain");
    std::fflush(stdout);

    // Long enough for a census, the worker's pause and a block's wait.
    Sleep(6000);

    for (Program& program : programs) {
        if (!program.info.hProcess)
            continue;
        const bool running = WaitForSingleObject(program.info.hProcess, 0) == WAIT_TIMEOUT;
        std::printf("%-28s %s\n", program.role.c_str(), running ? "still running (reported only)" : "ended");
        if (running)
            TerminateProcess(program.info.hProcess, 0);
        CloseHandle(program.info.hProcess);
    }
    std::fflush(stdout);
    tryWhiteListMode(popup);
    return 0;
}
