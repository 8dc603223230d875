// The path helpers of the logging code: which characters separate, which
// paths are absolute, the normal form with one separator, the folder and the
// name part, joining, and the folders of modules. The configuration resolves
// its files with them, the file output makes folders and lists backups, and
// rotation names its backups; one set keeps them reading a path alike.
// They are not the image-path splitters of util/PathText.h: a configured path
// may use either separator, and a folder here keeps its last separator so
// that a name can be appended. A separator byte that is the second byte of
// a double-byte character of the ANSI code page separates nothing.
#ifndef ORVA_LOGGING_LOGPATH_H
#define ORVA_LOGGING_LOGPATH_H

#include <cstddef>
#include <cstdint>
#include <string>

// Room of the path buffers of the logging code.
const std::size_t kLogPathSize = 260;

// Both separators count everywhere: the host and the INI file may spell a
// path either way.
bool is_path_separator(char c);
// Two backslashes at the start: a UNC path, whose pair is never folded.
bool has_leading_pair(const std::string& path);
// True for '/' or two backslashes at the start, or a ':' anywhere.
bool is_absolute_path(const std::string& path);
// Every '/' and '\' becomes separator and a run of them one; a leading pair of
// backslashes stays as it is. Returns the new length.
std::size_t normalize_path(std::string& path, char separator);
// The folder part of path, normalised, with its last separator; empty when
// path has none.
void dir_of(std::string& out, const std::string& path, char separator);
// Where the name part of path begins: after its last separator, else 0.
std::size_t name_start(const std::string& path);
// The path without the last extension of its name part; a dot in a folder
// name is not an extension.
std::string without_extension(const std::string& path);
// Folder of a module (0 the host executable, -1 this library, else a module
// handle), with '/' separators and a trailing '/'.
void module_dir(std::string& out, std::intptr_t module);
// Path of a module as GetModuleFileNameA gives it; empty on failure.
std::string module_path(std::intptr_t module);
// base followed by path, both normalised; a path that starts with the
// separator loses it. False (base unchanged) when the result would not fit
// the path buffers.
bool join_path(std::string& base, const std::string& path, char separator);
// A relative path resolved against a module's folder; unchanged when the
// joined path would not fit.
std::string resolve_against_module(const std::string& path, std::intptr_t module);

#endif
