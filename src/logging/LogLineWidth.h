// Where the narrow and the wide line writer differ; everything else they
// share. Each output takes the line in its own width, so the differences sit
// in one place instead of two copies of the writer.
#ifndef ORVA_LOGGING_LOGLINEWIDTH_H
#define ORVA_LOGGING_LOGLINEWIDTH_H

#include "logging/LogFileIO.h"
#include "logging/LogText.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

// "Other width" is the charset at which a line is converted to the other
// width before it reaches the file or the console.
template <class CH>
struct Log_Line_Width;

template <>
struct Log_Line_Width<char> {
    static const std::int32_t kOtherWidthCharset = 2;
    static const char* subject_format() { return "[%-8.8s]"; }
    static const char* catch_text() { return "\nLog_Impl_T<IO, LOCK, CFG>::log_msg_i catch exception CATCHED.\n"; }
    static void write_file(Log_IO& io, const char* line, bool other)
    {
        if (other)
            io.write_text_w(log_to_wide(line).c_str());
        else
            io.write_text(line);
    }
    static void print(const char* line, bool other)
    {
        if (other)
            std::fputws(log_to_wide(line).c_str(), stdout);
        else
            std::fputs(line, stdout);
    }
    static void debugger(const char* line) { OutputDebugStringA(line); }
    static int message_box(const char* line, const std::string& title, UINT icon)
    {
        return MessageBoxA(nullptr, line, title.c_str(), icon);
    }
};

template <>
struct Log_Line_Width<wchar_t> {
    static const std::int32_t kOtherWidthCharset = 1;
    static const wchar_t* subject_format() { return L"[%-8.8s]"; }
    static const char* catch_text() { return "\nLog_Impl_T<IO, LOCK, CFG>::log_msg_i_w catch exception CATCHED.\n"; }
    static void write_file(Log_IO& io, const wchar_t* line, bool other)
    {
        if (other)
            io.write_text(log_to_multibyte(line).c_str());
        else
            io.write_text_w(line);
    }
    static void print(const wchar_t* line, bool other)
    {
        if (other)
            std::fputs(log_to_multibyte(line).c_str(), stdout);
        else
            std::fputws(line, stdout);
    }
    static void debugger(const wchar_t* line) { OutputDebugStringW(line); }
    static int message_box(const wchar_t* line, const std::string& /*title*/, UINT icon)
    {
        return MessageBoxW(nullptr, line, L"Logger", icon);
    }
};

#endif
