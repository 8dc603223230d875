// Reading what the library wrote into its log: the lines of its format, the
// watcher's note that it compares process lists instead of WMI's events, and
// whether two processes sharing one log file kept each other's lines whole.
#ifndef ORVA_SELFTEST_LIBRARYLOG_H
#define ORVA_SELFTEST_LIBRARYLOG_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One line of the library's format:
// [22/02/15-09:30:12 345][INF][Px032c][Tx0f3c] OrvaAdBlock<<<<message
struct LibraryLogLine {
    std::string level; // "INF", "ERR", ...
    std::uint32_t pid = 0;
    std::string message;
};

// False when line is not whole in that format (a banner line, or a line that
// another writer cut into or ran into).
bool parseLibraryLogLine(const std::string& line, LibraryLogLine& out);

// The file's text split at line ends (CR LF or LF), without them.
std::vector<std::string> splitLogLines(const std::string& text);

// The error code of the watcher's note that WMI's creation events could not
// be subscribed to and the process list is compared once a second instead;
// false when the log holds no such note.
bool findSnapshotFallbackNote(const std::string& logText, long& errorCode);

// The line the library logs for a save that wrote nothing (its fixed start).
const std::string& saveFailedLineStart();

enum class SharedLogVerdict {
    Whole,       // every writer's lines are there, each one whole
    LineCut,     // a line holds the library's tag but is not whole
    LinesMissing // a writer has fewer lines than it wrote
};

struct SharedLogReport {
    SharedLogVerdict verdict = SharedLogVerdict::LinesMissing;
    std::map<std::uint32_t, int> linesPerPid; // lines starting with messageStart
    std::string firstCutLine;
};

// Judges the log two (or more) processes wrote together, each writing
// expectedPerWriter lines of one and the same message, which starts with
// messageStart.
SharedLogReport judgeSharedLog(const std::vector<std::string>& lines, const std::vector<std::uint32_t>& writers,
                               int expectedPerWriter, const std::string& messageStart);

#endif
