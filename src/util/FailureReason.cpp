/*
 * Turns a caught exception or a Win32 error number into text for the log, with fixed wording where
 * the failure brings none of its own.
 */
#include "util/FailureReason.h"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#endif

std::string reasonOf(std::exception_ptr failure)
{
    try {
        // Rethrowing gives access to the object behind the pointer, which must not be null.
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

#ifdef _WIN32
std::string systemErrorText(unsigned long error)
{
    char text[512];
    // Without IGNORE_INSERTS, placeholders such as %1 would call for arguments that are not
    // passed.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                  text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' '))
        --length;
    if (length > 0)
        return std::string(text, length);
    // "错误码%lu"
    char code[64];
    std::snprintf(code, sizeof code, "\xb4\xed\xce\xf3\xc2\xeb%lu", error);
    return code;
}
#endif
