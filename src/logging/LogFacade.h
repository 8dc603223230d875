// The one logging call of the library and the sinks behind it. Every call
// goes to the debugger output; calls whose level passes the threshold also
// reach the file logger through the installed narrow sink.
#ifndef ORVA_LOGGING_LOGFACADE_H
#define ORVA_LOGGING_LOGFACADE_H

#include <cstdint>
#include <string>

// Level bits, shared with the file logger.
enum LogLevel : std::int32_t {
    LOG_LEVEL_CRT = 1,
    LOG_LEVEL_ERR = 2,
    LOG_LEVEL_WAN = 4,
    LOG_LEVEL_INF = 8,
    LOG_LEVEL_VBS = 16,
    LOG_LEVEL_DBG = 32
};

// A record keeps at most this many bytes of the caller's message.
const std::size_t kLogMessageLimit = 10240;
// "...[日志过长，仅打印部分]" in code page 936, appended to a cut message.
extern const char kLogCutMarker[];

typedef void (*WideSinkFn)(std::int32_t level, std::wstring text);
typedef void (*NarrowSinkFn)(std::int32_t level, std::string text);

struct LogSinks {
    WideSinkFn wideSink = nullptr;
    NarrowSinkFn narrowSink = nullptr;
};

// The registry, created on first use.
LogSinks& logSinks();
LogSinks& setWideSink(WideSinkFn sink);
LogSinks& setNarrowSink(NarrowSinkFn sink);

// One line on its way to the narrow sink, which it calls when it ends.
class LogRecord {
public:
    LogRecord(LogSinks& sinks, std::int32_t level);
    ~LogRecord();
    LogRecord(const LogRecord&) = delete;
    LogRecord& operator=(const LogRecord&) = delete;
    LogRecord& operator<<(const std::string& text);

private:
    LogSinks& m_sinks;
    std::int32_t m_level;
    std::string m_text;
};

void writeLog(std::int32_t level, const std::string& message, const std::string& tag);
void debugOutput(const std::string& message, const std::string& tag);
void setLogTag(const std::string& tag);
void setLogThreshold(std::int32_t level);
std::string logTagText();
std::int32_t logThresholdLevel();

// Forwarders to the process-wide file logger; records are dropped while none
// exists.
void narrowLogSink(std::int32_t level, std::string text);
void wideLogSink(std::int32_t level, std::wstring text);

// Where debugger output goes: OutputDebugStringA unless a test listens.
typedef void (*DebugOutputFn)(const char* text);
DebugOutputFn setDebugOutputFunction(DebugOutputFn fn);

#endif
