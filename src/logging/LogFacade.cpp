#include "logging/LogFacade.h"

#include "logging/LogWriter.h"

#include <atomic>
#include <utility>

#ifdef _WIN32
#  include <windows.h>
#endif

// "...[日志过长，仅打印部分]"
const char kLogCutMarker[] = "...[\xc8\xd5\xd6\xbe\xb9\xfd\xb3\xa4\xa3\xac\xbd\xf6\xb4\xf2\xd3\xa1\xb2\xbf\xb7\xd6]";

namespace {

// Written by init before any monitoring starts, read afterwards.
std::string g_logTag;
std::atomic<std::int32_t> g_logThreshold{32};

void systemDebugOutput(const char* text)
{
#ifdef _WIN32
    OutputDebugStringA(text);
#else
    (void)text;
#endif
}

std::atomic<DebugOutputFn> g_debugOutput{&systemDebugOutput};

const std::string& effectiveTag(const std::string& tag)
{
    return tag.empty() ? g_logTag : tag;
}

bool facadeAccepts(std::int32_t level)
{
    switch (level) {
    case LOG_LEVEL_ERR: case LOG_LEVEL_WAN: case LOG_LEVEL_INF:
    case LOG_LEVEL_VBS: case LOG_LEVEL_DBG:
        return true;
    default:
        return false;
    }
}

} // namespace

LogSinks& logSinks()
{
    static LogSinks sinks; // thread-safe one-time creation
    return sinks;
}

LogSinks& setWideSink(WideSinkFn sink)
{
    LogSinks& sinks = logSinks();
    sinks.wideSink = sink;
    return sinks;
}

LogSinks& setNarrowSink(NarrowSinkFn sink)
{
    LogSinks& sinks = logSinks();
    sinks.narrowSink = sink;
    return sinks;
}

LogRecord::LogRecord(LogSinks& sinks, std::int32_t level)
    : m_sinks(sinks), m_level(level)
{
}

LogRecord::~LogRecord()
{
    if (m_sinks.narrowSink) {
        try {
            m_sinks.narrowSink(m_level, std::move(m_text));
        } catch (...) {
            // A log line never takes its caller down.
        }
    }
}

LogRecord& LogRecord::operator<<(const std::string& text)
{
    m_text += text;
    return *this;
}

void setLogTag(const std::string& tag) { g_logTag = tag; }
void setLogThreshold(std::int32_t level) { g_logThreshold.store(level); }
std::string logTagText() { return g_logTag; }
std::int32_t logThresholdLevel() { return g_logThreshold.load(); }

DebugOutputFn setDebugOutputFunction(DebugOutputFn fn)
{
    return g_debugOutput.exchange(fn ? fn : &systemDebugOutput);
}

void debugOutput(const std::string& message, const std::string& tag)
{
    // Joined by hand: a format object costs about as much as the rest of
    // the line's work outside the debugger call and the file.
    const std::string& prefix = effectiveTag(tag);
    std::string line;
    line.reserve(prefix.size() + message.size() + 2);
    line.append(prefix).append(message).append("\r\n");
    g_debugOutput.load()(line.c_str());
}

void writeLog(std::int32_t level, const std::string& message, const std::string& tag)
{
    try {
        debugOutput(message, tag);
        if (level > g_logThreshold.load() || !facadeAccepts(level))
            return;
        LogRecord record(logSinks(), level);
        record << effectiveTag(tag);
        if (message.size() > kLogMessageLimit)
            record << message.substr(0, kLogMessageLimit) << kLogCutMarker;
        else
            record << message;
    } catch (...) {
        // Logging reports nothing to its caller, whatever the message.
    }
}
