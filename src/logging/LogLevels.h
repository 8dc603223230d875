// The level entry points of the logger, log_error to log_debug_w, and
// log_flushed. Errors and warnings reach the disk at once; the other levels
// as the configuration's flush says, or through log_flushed. The ten entry
// points differ only in level, flush and width, so they are ten instances of
// one body rather than ten copies of it.
#ifndef ORVA_LOGGING_LOGLEVELS_H
#define ORVA_LOGGING_LOGLEVELS_H

#include "logging/LogFacade.h"

#include <cstdarg>
#include <cstdint>

template <class LOGGER>
void flush_io(LOGGER* logger)
{
    if (logger)
        logger->flush_io();
}

// Shared body: formats and writes at level, flushed when asked.
template <class LOGGER, class CH>
std::int32_t log_level_v(LOGGER* logger, std::int32_t level, bool flush, const CH* format, va_list args)
{
    return logger ? logger->log_entry(level, flush, format, args) : 0;
}

// A line at level that reaches the disk before the call returns: the write
// and the flush share one hold of the lock.
template <class LOGGER, class CH>
std::int32_t log_flushed(LOGGER* logger, std::int32_t level, const CH* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::int32_t result = log_level_v(logger, level, true, format, args);
    va_end(args);
    return result;
}

// One entry point: called as (logger, printf-style format, arguments) for
// any logger type, with its level and flush fixed and its width given by CH.
template <std::int32_t LEVEL, bool FLUSH, class CH>
struct Log_Level_Entry {
    template <class LOGGER>
    std::int32_t operator()(LOGGER* logger, const CH* format, ...) const
    {
        va_list args;
        va_start(args, format);
        const std::int32_t result = log_level_v(logger, LEVEL, FLUSH, format, args);
        va_end(args);
        return result;
    }
};

inline constexpr Log_Level_Entry<LOG_LEVEL_ERR, true, char> log_error{};
inline constexpr Log_Level_Entry<LOG_LEVEL_ERR, true, wchar_t> log_error_w{};
inline constexpr Log_Level_Entry<LOG_LEVEL_WAN, true, char> log_warning{};
inline constexpr Log_Level_Entry<LOG_LEVEL_WAN, true, wchar_t> log_warning_w{};
inline constexpr Log_Level_Entry<LOG_LEVEL_INF, false, char> log_info{};
inline constexpr Log_Level_Entry<LOG_LEVEL_INF, false, wchar_t> log_info_w{};
inline constexpr Log_Level_Entry<LOG_LEVEL_VBS, false, char> log_verbose{};
inline constexpr Log_Level_Entry<LOG_LEVEL_VBS, false, wchar_t> log_verbose_w{};
inline constexpr Log_Level_Entry<LOG_LEVEL_DBG, false, char> log_debug{};
inline constexpr Log_Level_Entry<LOG_LEVEL_DBG, false, wchar_t> log_debug_w{};

#endif
