/*
 * Helpers for the live checks: they locate the library's log and rule file under the context's
 * folder, read a file whole, make code page 936 text showable in the machine's ANSI code page, and
 * build results. The result builders rest on passed, which fills in everything; the other two then
 * change the outcome.
 */
#include "LiveChecks.h"

#include "Codepage.h"
#include "util/PathText.h"
#include "util/WinHandle.h"

namespace {

const unsigned kLibraryCodepage = 936;

} // namespace

std::string libraryLogFile(const LiveContext& context)
{
    // The library names its log after the host's executable.
    std::string base = fileNameFromPath(context.selfExe);
    // Just the last extension goes: my.host.exe gives my.host.OrvaAdBlock.log.
    const std::size_t dot = base.find_last_of('.');
    if (dot != std::string::npos)
        base.erase(dot);
    return context.folder + "\\log\\" + base + ".OrvaAdBlock.log";
}

std::string ruleFile(const LiveContext& context)
{
    return context.folder + "\\data\\OrvaAdData.db";
}

std::string readWholeFile(const std::string& path)
{
    // Sharing read, write and delete lets the open succeed beside a process that is still writing
    // the file, if that one shares reading. An empty result means an empty file or one that could
    // not be opened or read.
    UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string text;
    if (!file)
        return text;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read > 0)
        text.append(buffer, read);
    return text;
}

std::string libraryText(const std::string& cp936)
{
    const unsigned ansi = GetACP();
    std::string shown;
    if (ansi == kLibraryCodepage)
        return cp936;
    if (convertCodepage(cp936, kLibraryCodepage, ansi, shown))
        return shown;
    // Starts over from the original bytes, whatever the failed conversion left in shown. Each byte
    // from 0x80 up becomes its own question mark, so a character of two such bytes shows as two.
    shown = cp936;
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) >= 0x80)
            c = '?';
    }
    return shown;
}

CheckResult passed(const std::string& name, long timeMs, const std::string& detail)
{
    CheckResult result;
    result.name = name;
    result.outcome = CheckOutcome::Pass;
    result.timeMs = timeMs;
    result.detail = detail;
    return result;
}

CheckResult failed(const std::string& name, long timeMs, const std::string& detail)
{
    CheckResult result = passed(name, timeMs, detail);
    result.outcome = CheckOutcome::Fail;
    return result;
}

CheckResult unavailable(const std::string& name, long timeMs, const std::string& detail)
{
    CheckResult result = passed(name, timeMs, detail);
    result.outcome = CheckOutcome::NotAvailable;
    return result;
}
