#include "policy/WideText.h"

#include <climits>

std::string narrowFromWide(const wchar_t* text, std::size_t length, UINT codePage)
{
    if (!text || length == 0 || length > static_cast<std::size_t>(INT_MAX))
        return std::string();
    const int wideLength = static_cast<int>(length);
    // No default character of our own and no "used default" flag: the code
    // page's own default character stands in, and UTF-7/UTF-8 refuse both.
    const int size = WideCharToMultiByte(codePage, 0, text, wideLength, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return std::string();
    std::string narrow(static_cast<std::size_t>(size), '\0');
    const int written = WideCharToMultiByte(codePage, 0, text, wideLength, &narrow[0], size, nullptr, nullptr);
    narrow.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return narrow;
}
