/*
 * Takes log text apart into lines and fields, and judges from them whether several processes kept
 * their lines whole in one file. splitLogLines gives the lines that judgeSharedLog expects; that
 * runs parseLibraryLogLine over each and counts the good ones per process id. Text is searched as
 * raw bytes, with the Chinese phrases spelled out byte by byte, so the text handed in must not be
 * converted first.
 */
#include "LibraryLog.h"

#include <cstdlib>
#include <cstring>

namespace {

const char kTag[] = "OrvaAdBlock<<<<";

// "进程创建事件订阅失败（错误码：" - the start of the watcher's note; the code
// follows in signed decimal.
const char kFallbackNoteStart[] =
    "\xbd\xf8\xb3\xcc\xb4\xb4\xbd\xa8\xca\xc2\xbc\xfe\xb6\xa9\xd4\xc4\xca\xa7\xb0\xdc\xa3\xa8\xb4\xed\xce\xf3"
    "\xc2\xeb\xa3\xba";

// "规则文件保存失败："
const char kSaveFailedStart[] = "\xb9\xe6\xd4\xf2\xce\xc4\xbc\xfe\xb1\xa3\xb4\xe6\xca\xa7\xb0\xdc\xa3\xba";

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Reads "[<open><hex digits>]" at position at; moves at past it.
bool readHexField(const std::string& line, std::size_t& at, const char* open, std::uint32_t& value)
{
    const std::size_t openLength = std::strlen(open);
    if (line.compare(at, openLength, open) != 0)
        return false;
    std::size_t end = at + openLength;
    while (end < line.size() && isHexDigit(line[end]))
        ++end;
    // At least one digit is needed and a ']' right after the digits, so a field cut short fails.
    // "[Px032c]" gives 812.
    if (end == at + openLength || end >= line.size() || line[end] != ']')
        return false;
    value = static_cast<std::uint32_t>(std::strtoul(line.substr(at + openLength, end - at - openLength).c_str(),
                                                    nullptr, 16));
    at = end + 1;
    return true;
}

} // namespace

bool parseLibraryLogLine(const std::string& line, LibraryLogLine& out)
{
    // [time][LVL][Px..][Tx..] tag message
    if (line.empty() || line[0] != '[')
        return false;
    std::size_t at = line.find(']');
    // In the header's sample line the first ']' is at 22, so '[' must be at 23, the level fills 24
    // to 26 and its ']' is at 27. The size test also keeps at + 6 within the line, which the
    // compare in readHexField needs in order not to throw.
    if (at == std::string::npos || at + 5 >= line.size() || line[at + 1] != '[' || line[at + 5] != ']')
        return false;
    const std::string level = line.substr(at + 2, 3);
    at += 6;
    std::uint32_t pid = 0, thread = 0;
    if (!readHexField(line, at, "[Px", pid) || !readHexField(line, at, "[Tx", thread))
        return false;
    const std::string lead = std::string(" ") + kTag;
    if (line.compare(at, lead.size(), lead) != 0)
        return false;
    const std::string message = line.substr(at + lead.size());
    // A second tag means another writer's line ran into this one.
    if (message.find(kTag) != std::string::npos)
        return false;
    // out is written only here, so a rejected line leaves it as it was.
    out.level = level;
    out.pid = pid;
    out.message = message;
    return true;
}

std::vector<std::string> splitLogLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::size_t stop = end;
        // Takes off one CR at most, and none from before the line's start. "a\r\n\r\nb" gives "a",
        // "" and "b"; a line end closing the text adds no empty line.
        if (stop > start && text[stop - 1] == '\r')
            --stop;
        lines.push_back(text.substr(start, stop - start));
        start = end + 1;
    }
    return lines;
}

bool findSnapshotFallbackNote(const std::string& logText, long& errorCode)
{
    const std::size_t at = logText.find(kFallbackNoteStart);
    if (at == std::string::npos)
        return false;
    const char* digits = logText.c_str() + at + std::strlen(kFallbackNoteStart);
    char* end = nullptr;
    // With no number after the note strtol gives 0 and leaves end at digits, so a false return may
    // still have set errorCode to 0.
    errorCode = std::strtol(digits, &end, 10);
    return end != digits;
}

const std::string& saveFailedLineStart()
{
    static const std::string start = kSaveFailedStart;
    return start;
}

SharedLogReport judgeSharedLog(const std::vector<std::string>& lines, const std::vector<std::uint32_t>& writers,
                               int expectedPerWriter, const std::string& messageStart)
{
    SharedLogReport report;
    std::string firstMessage;
    // The zero entries make a writer without a single line show up as missing, and their keys
    // decide below whose lines count.
    for (std::uint32_t writer : writers)
        report.linesPerPid[writer] = 0;
    for (const std::string& line : lines) {
        LibraryLogLine parsed;
        if (!parseLibraryLogLine(line, parsed)) {
            // Banners carry no tag; a line with the tag that does not parse
            // was cut into.
            if (line.find(kTag) != std::string::npos && report.firstCutLine.empty())
                report.firstCutLine = line;
            continue;
        }
        if (!report.linesPerPid.count(parsed.pid))
            continue;
        if (parsed.message.compare(0, messageStart.size(), messageStart) != 0) {
            // A writer's message that stops inside the fixed start was cut.
            if (messageStart.compare(0, parsed.message.size(), parsed.message) == 0 && report.firstCutLine.empty())
                report.firstCutLine = line;
            continue;
        }
        // Every writer logs the same message, so one that differs from the
        // first was cut short or had another's bytes written into it.
        if (firstMessage.empty())
            firstMessage = parsed.message;
        else if (parsed.message != firstMessage && report.firstCutLine.empty())
            report.firstCutLine = line;
        ++report.linesPerPid[parsed.pid];
    }
    // A cut line outranks missing ones, since a line that no longer parses also lowers its
    // writer's count.
    if (!report.firstCutLine.empty()) {
        report.verdict = SharedLogVerdict::LineCut;
        return report;
    }
    for (const auto& entry : report.linesPerPid) {
        // Only too few lines fail; more than expected are accepted.
        if (entry.second < expectedPerWriter) {
            report.verdict = SharedLogVerdict::LinesMissing;
            return report;
        }
    }
    report.verdict = SharedLogVerdict::Whole;
    return report;
}
