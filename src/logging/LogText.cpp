/*
 * Turns log text into what a line can hold: clipped formatting, narrow and wide conversion, and a
 * short code for a numeric level. The variadic functions only wrap the va_list ones, so each
 * character width has its clipping rule in one place. The conversions measure the text first and
 * convert it second, under whatever C locale is in force.
 */
#include "logging/LogText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

const char* const kLevelCodes[] = {"UNK", "CRT", "ERR", "WAN", "INF", "VBS", "DBG", "PRF", "TRC", "SPK"};

} // namespace

std::size_t log_vformat(char* out, std::size_t size, const char* format, va_list args)
{
    if (!out || size == 0)
        return 0;
    const int written = std::vsnprintf(out, size, format, args);
    out[size - 1] = '\0';
    if (written < 0)
        return std::strlen(out);
    // vsnprintf returns the length the whole text needs, not what it stored: a 20-character text
    // with size 8 gives 20, while 7 characters were kept.
    return static_cast<std::size_t>(written) < size ? static_cast<std::size_t>(written) : size - 1;
}

std::size_t log_vformat(wchar_t* out, std::size_t size, const wchar_t* format, va_list args)
{
    if (!out || size == 0)
        return 0;
    // The Microsoft form: %s takes a wide text, as in the facade's L"%s".
    _vsnwprintf(out, size, format, args);
    // _vsnwprintf writes no terminator when the text fills the buffer, so without this line wcslen
    // would read past its end.
    out[size - 1] = L'\0';
    return std::wcslen(out);
}

std::size_t log_format(char* out, std::size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::size_t length = log_vformat(out, size, format, args);
    va_end(args);
    return length;
}

std::size_t log_format(wchar_t* out, std::size_t size, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::size_t length = log_vformat(out, size, format, args);
    va_end(args);
    return length;
}

std::wstring log_to_wide(const char* text)
{
    if (!text)
        return std::wstring();
    const std::size_t length = std::mbstowcs(nullptr, text, 0);
    // One invalid sequence makes mbstowcs reject the whole text. The copy goes through unsigned
    // char so that a byte such as 0xE9 becomes 0x00E9 and is not sign-extended.
    if (length == static_cast<std::size_t>(-1)) {
        std::wstring bytes;
        for (const char* p = text; *p; ++p)
            bytes += static_cast<wchar_t>(static_cast<unsigned char>(*p));
        return bytes;
    }
    std::vector<wchar_t> wide(length + 1);
    std::mbstowcs(wide.data(), text, length + 1);
    return std::wstring(wide.data(), length);
}

std::string log_to_multibyte(const wchar_t* text)
{
    if (!text)
        return std::string();
    const std::size_t length = std::wcstombs(nullptr, text, 0);
    if (length == static_cast<std::size_t>(-1)) {
        std::string narrow;
        for (const wchar_t* p = text; *p; ++p)
            narrow += *p < 0x80 ? static_cast<char>(*p) : '?';
        return narrow;
    }
    std::vector<char> narrow(length + 1);
    std::wcstombs(narrow.data(), text, length + 1);
    return std::string(narrow.data(), length);
}

const char* log_level_code(std::uint32_t level)
{
    if (level <= 1)
        return "CRT";
    // No 32-bit power of two reaches such a level, so the loop below would end up shifting by 32,
    // which is undefined.
    if (level > 0x80000000u)
        return "UNK";
    // Level 5 stops at k = 3, since 8 is the first power not below it, and entry 4 gives "INF";
    // level 512 gives index 10, past the table.
    unsigned k = 0;
    while ((std::uint32_t(1) << k) < level)
        ++k;
    const unsigned index = k + 1;
    return index < sizeof kLevelCodes / sizeof kLevelCodes[0] ? kLevelCodes[index] : "UNK";
}
