/*
 * Brings paths to one spelling, takes them apart and joins them, so that a relative path can be
 * placed in a module's folder. In resolve_against_module the steps meet: module_path asks the
 * system, dir_of normalises and cuts after the last separator, and join_path appends.
 */
#include "logging/LogPath.h"

#include "util/CharacterText.h"

#include <windows.h>

namespace {

HMODULE this_library()
{
    HMODULE module = nullptr;
    // The function's own address identifies the module it is linked into, whatever its file name;
    // the reference count stays untouched, so nothing has to be freed.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&this_library), &module);
    return module;
}

} // namespace

bool is_path_separator(char c) { return c == '/' || c == '\\'; }

bool has_leading_pair(const std::string& path)
{
    return path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
}

bool is_absolute_path(const std::string& path)
{
    return (!path.empty() && path[0] == '/') || has_leading_pair(path) || path.find(':') != std::string::npos;
}

std::size_t normalize_path(std::string& path, char separator)
{
    std::string out;
    out.reserve(path.size());
    std::size_t i = 0;
    bool afterSeparator = false;
    if (has_leading_pair(path)) {
        out = "\\\\";
        i = 2;
        // Counts the pair as a separator already written, so further ones right after it are
        // dropped.
        afterSeparator = true;
    }
    std::size_t length = 0;
    for (; i < path.size(); i += length) {
        length = characterLength(path, i, ansiCodePageBytes());
        // Only a one-byte character can separate; with '/' as separator, "a\/b" becomes "a/b".
        if (length == 1 && is_path_separator(path[i])) {
            if (!afterSeparator)
                out += separator;
            afterSeparator = true;
        } else {
            out.append(path, i, length);
            afterSeparator = false;
        }
    }
    path.swap(out);
    return path.size();
}

void dir_of(std::string& out, const std::string& path, char separator)
{
    out = path;
    normalize_path(out, separator);
    const char separators[] = {separator, '\0'};
    const std::string::size_type last = findLastCharacterOf(out, separators, ansiCodePageBytes());
    if (last == std::string::npos)
        out.clear();
    else
        out.resize(last + 1);
}

std::size_t name_start(const std::string& path)
{
    const std::string::size_type separator = findLastCharacterOf(path, "/\\", ansiCodePageBytes());
    return separator == std::string::npos ? 0 : separator + 1;
}

std::string without_extension(const std::string& path)
{
    const std::string::size_type dot = path.rfind('.');
    // In "logs.d/app" the dot is at 4 and the name starts at 7, so nothing is cut.
    if (dot == std::string::npos || dot < name_start(path))
        return path;
    return path.substr(0, dot);
}

std::string module_path(std::intptr_t module)
{
    HMODULE handle = module == -1 ? this_library() : reinterpret_cast<HMODULE>(module);
    char buffer[kLogPathSize] = {0};
    const DWORD length = GetModuleFileNameA(handle, buffer, static_cast<DWORD>(kLogPathSize));
    if (length == 0)
        return std::string();
    buffer[kLogPathSize - 1] = '\0';
    return buffer;
}

void module_dir(std::string& out, std::intptr_t module)
{
    dir_of(out, module_path(module), '/');
}

bool join_path(std::string& base, const std::string& path, char separator)
{
    // Tested before anything changes, so a refusal leaves base as it was. Normalising never
    // lengthens a path, so the sum is an upper bound: 200 and 59 characters give 261 and are
    // refused.
    if (base.size() + path.size() + 2 > kLogPathSize)
        return false;
    std::string tail = path;
    normalize_path(base, separator);
    normalize_path(tail, separator);
    if (base.empty()) {
        base = tail;
        return true;
    }
    // No separator is added here: a base that names a folder must already end with one, as
    // dir_of's results do.
    if (!tail.empty() && tail[0] == separator)
        tail.erase(0, 1);
    base += tail;
    return true;
}

std::string resolve_against_module(const std::string& path, std::intptr_t module)
{
    std::string joined;
    module_dir(joined, module);
    return join_path(joined, path, '/') ? joined : path;
}
