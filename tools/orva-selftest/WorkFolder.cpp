/*
 * Settles where the self-test's work folder is made and words the messages for programs that will
 * not start there. Both start-failure messages, one for a single check and one for the whole run,
 * are built from the same error text and the same advice, so they cannot drift apart.
 */
#include "WorkFolder.h"

#include "SelftestFolder.h"

#include <windows.h>

namespace {

// Gives "error 5 (Access is denied)" on an English system, or just "error 5" when the system has
// no text for the code.
std::string errorText(unsigned long error)
{
    const std::string text = systemErrorText(error);
    return "error " + std::to_string(error) + (text.empty() ? "" : " (" + text + ")");
}

// What the reader should do about it.
std::string remedy(const std::string& folder)
{
    return "this PC may not let programs run from " + folder +
           " (a software restriction or application control policy, or a virus scanner); run the self-test "
           "again with --work-dir naming a folder where programs may run";
}

} // namespace

bool workFolderBase(const std::string& workDir, std::string& base, std::string& error)
{
    // A given folder wins and is not tested for existence here; main turns away one that does not
    // exist before the run starts.
    if (!workDir.empty()) {
        base = withoutTrailingBackslash(longPathOf(workDir));
        return true;
    }
    char temp[MAX_PATH * 2] = {0};
    if (!GetTempPathA(sizeof temp, temp)) {
        error = "the system names no temporary folder";
        return false;
    }
    base = withoutTrailingBackslash(longPathOf(temp));
    return true;
}

std::string systemErrorText(unsigned long error)
{
    // Inserts are ignored because no arguments are passed for placeholders such as %1 in a system
    // message. On failure the length is 0 and the result is empty.
    char buffer[512] = {0};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                  buffer, sizeof buffer, nullptr);
    // Strips from the end, so "Access is denied.\r\n" loses the line end and then the full stop,
    // and fits inside brackets in the middle of a sentence.
    while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n' || buffer[length - 1] == ' ' ||
                          buffer[length - 1] == '.'))
        --length;
    return std::string(buffer, length);
}

CheckResult couldNotStartInWorkFolder(const std::string& check, const std::string& what, const std::string& folder,
                                      unsigned long error)
{
    CheckResult result;
    result.name = check;
    result.outcome = CheckOutcome::NotAvailable;
    result.detail = "could not start " + what + " from the work folder, " + errorText(error) +
                    ", so the library was not tested here: " + remedy(folder);
    return result;
}

std::string hostNotStartedText(const std::string& exe, const std::string& folder, unsigned long error)
{
    return "could not start " + exe + ", the self-test's copy in its work folder, " + errorText(error) +
           ": no check ran; " + remedy(folder);
}
