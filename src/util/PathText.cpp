/*
 * Cuts a path in two at the last backslash that is a character of its own.
 */
#include "util/PathText.h"

#include "util/CharacterText.h"

PathParts splitPath(const std::string& path, const CodePageBytes& bytes)
{
    PathParts parts;
    const std::string::size_type slash = findLastCharacterOf(path, "\\", bytes);
    if (slash == std::string::npos) {
        parts.m_name = path;
        return parts;
    }
    parts.m_hasFolder = true;
    parts.m_folder = path.substr(0, slash);
    // The backslash goes to neither part: C:\app.exe gives C: and app.exe, and a path that ends in
    // one gives an empty name.
    parts.m_name = path.substr(slash + 1);
    return parts;
}

std::string fileNameFromPath(const std::string& path, const CodePageBytes& bytes)
{
    const PathParts parts = splitPath(path, bytes);
    return parts.m_hasFolder ? parts.m_name : std::string();
}
