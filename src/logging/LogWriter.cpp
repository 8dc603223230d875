// Stand-in until the file logger lands: no logger exists, so the sinks drop
// every record and log lines reach the debugger output only.
#include "logging/LogWriter.h"

#include "logging/LogFacade.h"

int setupFileLogger(const std::string& /*logPath*/)
{
    return 0;
}

void narrowLogSink(std::int32_t /*level*/, std::string /*text*/)
{
}

void wideLogSink(std::int32_t /*level*/, std::wstring /*text*/)
{
}
