// The file an instance writes its lines to while another program keeps the
// log file's lock, and their move into the log once the lock is free. Two
// instances that both wrote the log without the lock would tear each
// other's lines (appends are not atomic across processes everywhere, Wine
// for one), so each keeps its lines in a file of its own meanwhile. Nothing
// here takes a lock: the logger calls it while it holds its own.
#ifndef ORVA_LOGGING_LOGHELDLINES_H
#define ORVA_LOGGING_LOGHELDLINES_H

#include <cstdint>
#include <string>

class Log_IO;

// "<file>.<process id>.held": beside the log, named after it, so that a
// person who looks for the log finds it, and outside the backups' pattern,
// so that pruning never deletes it.
std::string log_held_file_name(const std::string& file, unsigned long pid);

// The open mode of the held file for the log's mode: the same kind of text
// (text or binary), but appending, since the log's own "write" modes would
// empty it at every open.
std::int32_t log_held_mode(std::int32_t mode);

// Whether the log's mode writes text, so that a line break reaches the disk
// as carriage return and line feed.
bool log_text_mode(std::int32_t mode);

// Appends the held file's lines to out, in order, and counts them. The held
// file was written in the log's own mode, so a text-mode line's carriage
// return is dropped before the log's stream puts it back. false when the
// file could not be read to its end (it is then kept).
bool move_held_lines(const std::string& held, Log_IO& out, bool textMode, std::uint32_t& lines);

#endif
