// A host for the tests: loads OrvaAdBlock.dll like a real host and runs the
// operations named on its command line, one argument each, in order:
//   op|arg|arg...   e.g. init  insertAdWhiteData|Notepad.EXE|1  print
// Events print as they arrive: "EVENT block pid|name|path" and
// "EVENT suspect hwnd|code|text". "print" and "printRules" print what the
// getters return. "stay" keeps the host alive until its standard input
// closes, running each line it reads as one more operation; "sleep|ms"
// pauses; "stop|ms" stops monitoring and prints "STOP OK" or "STOP FAILED".
// The reason and audit events print as "EVENT reason pid|name|path|code|
// folder|entry" and "EVENT audit ..." alike; "setAuditMode|1" switches.
// "libraryVersion" prints the DLL's version. "takeAddressSpace" reserves the
// free address space but a few MiB, so that no large allocation fits any
// more.
#include "OrvaAdBlock.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::mutex g_printMutex;

void printLine(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_printMutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string::size_type begin = 0;
    for (;;) {
        auto end = text.find(separator, begin);
        parts.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos)
            return parts;
        begin = end + 1;
    }
}

std::string joined(const std::vector<std::string>& list)
{
    std::string text;
    for (size_t i = 0; i < list.size(); ++i)
        text += (i ? "|" : "") + list[i];
    return text;
}

bool flag(const std::vector<std::string>& a, size_t i) { return i < a.size() && a[i] == "1"; }
std::string arg(const std::vector<std::string>& a, size_t i) { return i < a.size() ? a[i] : std::string(); }

void printState()
{
    printLine("blockType=" + std::to_string(static_cast<int>(OrvaAdBlock::getBlockType())));
    printLine("adBlockVersion=" + OrvaAdBlock::getAdBlockVersion());
    printLine("adSuspectVersion=" + OrvaAdBlock::getAdSuspectVersion());
    printLine("clientBlack=" + joined(OrvaAdBlock::getClientBlackList()));
    printLine("clientWhite=" + joined(OrvaAdBlock::getClientWhiteList()));
}

// The readers of the other rules: "suspected=", "adWhite=" and one
// "adData=type|folder|name..." line per folder rule.
void printRules()
{
    printLine("suspected=" + joined(OrvaAdBlock::getSuspectedRules()));
    printLine("adWhite=" + joined(OrvaAdBlock::getAdWhiteList()));
    for (const OrvaAdRule& rule : OrvaAdBlock::getAdData()) {
        std::vector<std::string> fields = {std::to_string(rule.type), rule.folderName};
        fields.insert(fields.end(), rule.processNames.begin(), rule.processNames.end());
        printLine("adData=" + joined(fields));
    }
}

// Parts of 1 MiB reserved until none is left, the last few given back; the
// rest stays reserved until the host ends.
void takeAddressSpace()
{
    std::vector<void*> parts;
    parts.reserve(4096);
    while (void* part = VirtualAlloc(nullptr, 1 << 20, MEM_RESERVE, PAGE_NOACCESS))
        parts.push_back(part);
    for (size_t i = 0; i < 32 && !parts.empty(); ++i) {
        VirtualFree(parts.back(), 0, MEM_RELEASE);
        parts.pop_back();
    }
    printLine("takeAddressSpace=" + std::to_string(parts.empty() ? 0 : 1));
}

void blockEvent(unsigned long pid, const std::string& name, const std::string& path)
{
    printLine("EVENT block " + std::to_string(pid) + "|" + name + "|" + path);
}

void suspectEvent(HWND const& window, int code, const std::string& text)
{
    char handle[32];
    std::snprintf(handle, sizeof handle, "%p", (void*)window);
    printLine(std::string("EVENT suspect ") + handle + "|" + std::to_string(code) + "|" + text);
}

void reportLine(const char* kind, const OrvaBlockReport& report)
{
    printLine(std::string("EVENT ") + kind + " " + std::to_string(report.processId) + "|" + report.fileName + "|" +
              report.imagePath + "|" + std::to_string(report.reason) + "|" + report.folder + "|" + report.entry);
}

void reasonEvent(const OrvaBlockReport& report) { reportLine("reason", report); }
void auditEvent(const OrvaBlockReport& report) { reportLine("audit", report); }

bool run(const std::vector<std::string>& a)
{
    const std::string& op = a[0];
    if (op == "init") OrvaAdBlock::init();
    else if (op == "start") OrvaAdBlock::start();
    else if (op == "stop")
        printLine(OrvaAdBlock::stop(std::strtoul(arg(a, 1).c_str(), nullptr, 10)) ? "STOP OK" : "STOP FAILED");
    else if (op == "blockAd") OrvaAdBlock::blockAd();
    else if (op == "regBlockEvent") OrvaAdBlock::regBlockEvent(&blockEvent);
    else if (op == "regSuspectEvent") OrvaAdBlock::regSuspectEvent(&suspectEvent);
    else if (op == "unregBlockEvent") OrvaAdBlock::regBlockEvent(OrvaBlockEvent());
    else if (op == "unregSuspectEvent") OrvaAdBlock::regSuspectEvent(OrvaSuspectEvent());
    else if (op == "regBlockReasonEvent") OrvaAdBlock::regBlockReasonEvent(&reasonEvent);
    else if (op == "regAuditEvent") OrvaAdBlock::regAuditEvent(&auditEvent);
    else if (op == "setAuditMode") OrvaAdBlock::setAuditMode(flag(a, 1));
    else if (op == "printAuditMode") printLine(std::string("auditMode=") + (OrvaAdBlock::getAuditMode() ? "1" : "0"));
    else if (op == "insertAdData" || op == "removeAdData") {
        OrvaAdItem item{std::atoi(arg(a, 1).c_str()), arg(a, 2), arg(a, 3)};
        if (op == "insertAdData") OrvaAdBlock::insertAdData(item, flag(a, 4));
        else OrvaAdBlock::removeAdData(item, flag(a, 4));
    }
    else if (op == "clearAdData") OrvaAdBlock::clearAdData(flag(a, 1));
    else if (op == "insertAdWhiteData") OrvaAdBlock::insertAdWhiteData(arg(a, 1), flag(a, 2));
    else if (op == "removeAdWhiteData") OrvaAdBlock::removeAdWhiteData(arg(a, 1), flag(a, 2));
    else if (op == "clearAdWhiteData") OrvaAdBlock::clearAdWhiteData(flag(a, 1));
    else if (op == "insertClientAdData") OrvaAdBlock::insertClientAdData(arg(a, 1), flag(a, 2));
    else if (op == "removeClientAdData") OrvaAdBlock::removeClientAdData(arg(a, 1), flag(a, 2));
    else if (op == "clearClientAdData") OrvaAdBlock::clearClientAdData(flag(a, 1));
    else if (op == "insertClientAdWhiteData") OrvaAdBlock::insertClientAdWhiteData(arg(a, 1), flag(a, 2));
    else if (op == "removeClientAdWhiteData") OrvaAdBlock::removeClientAdWhiteData(arg(a, 1), flag(a, 2));
    else if (op == "clearClientAdWhiteData") OrvaAdBlock::clearClientAdWhiteData(flag(a, 1));
    else if (op == "setSuspectedRules") {
        // setSuspectedRules|save|rule|rule...
        std::vector<std::string> rules(a.begin() + (a.size() > 2 ? 2 : a.size()), a.end());
        OrvaAdBlock::setSuspectedRules(rules, flag(a, 1));
    }
    else if (op == "saveAdData") OrvaAdBlock::saveAdData();
    else if (op == "setAdBlockVersion") OrvaAdBlock::setAdBlockVersion(arg(a, 1));
    else if (op == "setAdSuspectVersion") OrvaAdBlock::setAdSuspectVersion(arg(a, 1));
    else if (op == "setBlockType") OrvaAdBlock::setBlockType(static_cast<OrvaBlockType>(std::atoi(arg(a, 1).c_str())));
    else if (op == "print") printState();
    else if (op == "printRules") printRules();
    else if (op == "takeAddressSpace") takeAddressSpace();
    else if (op == "libraryVersion") printLine("libraryVersion=" + OrvaAdBlock::getLibraryVersion());
    else if (op == "sleep") Sleep(static_cast<DWORD>(std::atoi(arg(a, 1).c_str())));
    else if (op == "echo") printLine(arg(a, 1));
    else if (op == "stay") {
        printLine("STAYING");
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty() && run(split(line, '|')))
                printLine("RAN " + line);
        }
    }
    else {
        printLine("unknown operation " + op);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!run(split(argv[i], '|')))
            return 2;
    }
    printLine("DONE");
    return 0;
}
