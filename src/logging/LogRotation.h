// What the logger writes and deletes around its file besides the lines: the
// banners at open, rotation and close, the names of the dated backups that
// rotation keeps, and the pruning that bounds their number. The logger calls
// these while it holds its lock; none of them takes it.
#ifndef ORVA_LOGGING_LOGROTATION_H
#define ORVA_LOGGING_LOGROTATION_H

#include <cstddef>
#include <cstdint>
#include <string>

// Size of the buffer a banner is built in.
const std::size_t kLogBannerSize = 4096;

// The banners at open ("Created"), after a rotation ("Continued"), before a
// rotation ("Continue") and at close ("End").
std::size_t format_head_banner(char* out, std::size_t size, const std::string& title, bool created,
                               const char* stamp, const std::string& application, unsigned long pid,
                               const std::string& version);
std::size_t format_tail_banner(char* out, std::size_t size, const std::string& title, bool end, const char* stamp,
                               unsigned long pid);

// Rotation's names: the backup of file for a file-name stamp (the name
// part's last extension replaced by "_<stamp>.log"), and the pattern that
// finds its backups.
std::string backup_name_for(const std::string& file, const char* stamp);
std::string backup_pattern_for(const std::string& file);
// Which backup pruning deletes from count backups sorted oldest first: -1
// none; the oldest is kept while there are two or more.
int prune_choice(std::size_t count, std::int32_t maxcount);
// Deletes one backup of file when maxcount or more exist.
void prune_backups(const std::string& file, std::int32_t maxcount);

#endif
