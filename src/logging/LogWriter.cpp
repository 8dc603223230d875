#include "logging/LogWriter.h"

#include "logging/LogFacade.h"

#include <atomic>
#include <iostream>
#include <mutex>

namespace {

std::atomic<Log_Impl*> g_processLogger{nullptr};

} // namespace

Log_Impl* processLogger()
{
    return g_processLogger.load(std::memory_order_acquire);
}

const std::string& log_singleton_lock_name()
{
    static const std::string name = "Orva_Log_Singleton_Mutex_" + log_guid_text();
    return name;
}

std::int32_t initLogger(const Log_Cfg_Default* cfg, const char* ini_path, const char* section)
{
    Log_Cfg_Default working("orva.log", "Running Information", 0);
    working.set_output(LOG_OUTPUT_FILE);
    if (cfg)
        working = *cfg;
    working.parse(section, ini_path);
    working.set_module(-1);

    // The logger is one per process, so a lock within the process is what
    // keeps concurrent first calls from creating two; it also stands in
    // when the system refuses the name or the named lock stays taken past
    // its bound (a program that holds it must not keep init waiting).
    static std::mutex inProcess;
    std::lock_guard<std::mutex> inProcessHeld(inProcess);
    Log_Win32_Process_Mutex singleton;
    singleton.open(log_singleton_lock_name().c_str());
    const bool held = logLockHeld(judgeLogLockWait(singleton.lock(kLogStartupLockWaitMs), false));

    std::int32_t status = 0;
    if (!processLogger()) {
        Log_Cfg_Default copy(working);
        if (!is_absolute_path(copy.file()))
            copy.set_file(resolve_against_module(copy.file(), copy.module()));
        Log_Impl* logger = new Log_Impl(); // lives until the process ends
        status = logger->open(&copy, nullptr, 0);
        // Published only once open, so no thread meets a logger half set up.
        g_processLogger.store(logger, std::memory_order_release);
    }
    if (held)
        singleton.unlock();
    singleton.close();
    return status;
}

void closeLogger()
{
    delete g_processLogger.exchange(nullptr, std::memory_order_acq_rel);
}

int setupFileLogger(const std::string& logPath)
{
    Log_Cfg_Default cfg(logPath, "Vantic Logging File", 0);
    cfg.set_level(15);
    const Log_Cfg_Default copy(static_cast<const Log_Cfg&>(cfg));
    return initLogger(&copy, nullptr, nullptr);
}

void narrowLogSink(std::int32_t level, std::string text)
{
    Log_Impl* logger = processLogger();
    if (!logger)
        return;
    // The error and warning entry points flush on their own; an information
    // line is flushed with its write, under the same hold of the lock.
    switch (level) {
    case LOG_LEVEL_ERR: log_error(logger, "%s", text.c_str()); break;
    case LOG_LEVEL_WAN: log_warning(logger, "%s", text.c_str()); break;
    case LOG_LEVEL_INF: log_flushed(logger, LOG_LEVEL_INF, "%s", text.c_str()); break;
    case LOG_LEVEL_VBS: log_verbose(logger, "%s", text.c_str()); break;
    case LOG_LEVEL_DBG: log_debug(logger, "%s", text.c_str()); break;
    default: break;
    }
}

void wideLogSink(std::int32_t level, std::wstring text)
{
    Log_Impl* logger = processLogger();
    if (!logger)
        return;
    switch (level) {
    case LOG_LEVEL_ERR: log_error_w(logger, L"%s", text.c_str()); break;
    case LOG_LEVEL_WAN: log_warning_w(logger, L"%s", text.c_str()); break;
    case LOG_LEVEL_INF: log_flushed(logger, LOG_LEVEL_INF, L"%s", text.c_str()); break;
    case LOG_LEVEL_VBS: log_verbose_w(logger, L"%s", text.c_str()); break;
    case LOG_LEVEL_DBG: log_debug_w(logger, L"%s", text.c_str()); break;
    default: return;
    }
    std::wcout << text;
}
