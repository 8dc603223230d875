// The class name of a window, read into a zero-filled buffer of a given
// size (at most size - 1 bytes); empty when it cannot be read.
#ifndef ORVA_UTIL_WINDOWCLASS_H
#define ORVA_UTIL_WINDOWCLASS_H

#ifdef _WIN32
#include <windows.h>

#include <string>
#include <vector>

inline std::string windowClassName(HWND window, int bufferSize)
{
    std::vector<char> buffer(static_cast<size_t>(bufferSize), '\0');
    const int length = GetClassNameA(window, buffer.data(), bufferSize);
    return std::string(buffer.data(), length > 0 ? static_cast<size_t>(length) : 0);
}

#endif
#endif
