/*
 * Builds the banner texts and backup names of the log file and deletes surplus backups.
 * backup_name_for and backup_pattern_for cut the extension by the same rule, which lets
 * prune_backups find what was named here; prune_choice only picks an index from a count.
 */
#include "logging/LogRotation.h"

#include "logging/LogFileIO.h"
#include "logging/LogPath.h"
#include "logging/LogText.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace {

const char kHeadBanner[] =
    "=============================================================\n"
    "\tLumenor log file\n"
    "\tSubject:\t%s\n"
    "\t%s-Time:\t%s\n"
    "\tApplication:\t%s\n"
    "\tPID: %d (0x%04x) Version: %s\n"
    "=============================================================\n";

const char kTailBanner[] =
    "=============================================================\n"
    "\t%s %s-Time: %s\n"
    "\tPID: %d (0x%04x)\n"
    "=============================================================\n";

} // namespace

std::size_t format_head_banner(char* out, std::size_t size, const std::string& title, bool created,
                               const char* stamp, const std::string& application, unsigned long pid,
                               const std::string& version)
{
    return log_format(out, size, kHeadBanner, title.c_str(), created ? "Created" : "Continued", stamp,
                      application.c_str(), static_cast<int>(pid), static_cast<unsigned>(pid), version.c_str());
}

std::size_t format_tail_banner(char* out, std::size_t size, const std::string& title, bool end, const char* stamp,
                               unsigned long pid)
{
    return log_format(out, size, kTailBanner, title.c_str(), end ? "End" : "Continue", stamp,
                      static_cast<int>(pid), static_cast<unsigned>(pid));
}

std::string backup_name_for(const std::string& file, const char* stamp)
{
    // "logs/app.txt" with stamp "S" gives "logs/app_S.log"; a null stamp gives "logs/app_.log".
    return without_extension(file) + "_" + (stamp ? stamp : "") + ".log";
}

std::string backup_pattern_for(const std::string& file)
{
    return without_extension(file.substr(name_start(file))) + "_*.log";
}

int prune_choice(std::size_t count, std::int32_t maxcount)
{
    // The sign test comes first because the cast would turn a negative maxcount into a huge count;
    // zero or less turns pruning off.
    if (maxcount <= 0 || count == 0 || count < static_cast<std::size_t>(maxcount))
        return -1;
    // With maxcount 3 and three backups, index 1 goes, the second oldest; a lone backup is chosen
    // only when maxcount is 1.
    return count >= 2 ? 1 : 0;
}

void prune_backups(const std::string& file, std::int32_t maxcount)
{
    std::string folder;
    dir_of(folder, file, '/');
    if (folder.empty())
        folder = "./";
    const std::string pattern = backup_pattern_for(file);
    if (folder.size() + 1 + pattern.size() >= kLogPathSize)
        return; // a search the system cannot take finds nothing to prune
    std::vector<std::string> backups;
    list_files(folder, pattern, backups, true);
    // Backups share folder and stem, so the stamp decides the order that prune_choice expects.
    std::sort(backups.begin(), backups.end());
    const int doomed = prune_choice(backups.size(), maxcount);
    // One call deletes at most one file, so a larger excess shrinks only over several calls.
    if (doomed >= 0)
        DeleteFileA(backups[static_cast<std::size_t>(doomed)].c_str());
}
