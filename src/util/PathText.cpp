#include "util/PathText.h"

PathParts splitPath(const std::string& path)
{
    PathParts parts;
    const std::string::size_type slash = path.rfind('\\');
    if (slash == std::string::npos) {
        parts.m_name = path;
        return parts;
    }
    parts.m_hasFolder = true;
    parts.m_folder = path.substr(0, slash);
    parts.m_name = path.substr(slash + 1);
    return parts;
}

std::string fileNameFromPath(const std::string& path)
{
    const PathParts parts = splitPath(path);
    return parts.m_hasFolder ? parts.m_name : std::string();
}
