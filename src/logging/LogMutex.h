// The lock that serialises the file logger's file access, on a Win32 mutex,
// and the GUID text that makes the name of the logger's creation lock unique.
#ifndef ORVA_LOGGING_LOGMUTEX_H
#define ORVA_LOGGING_LOGMUTEX_H

#include "logging/LogLockWait.h"
#include "util/WinHandle.h"

#include <cstdint>
#include <string>

const std::uint32_t kLogWaitForever = 0xFFFFFFFFu;

class Log_Mutex {
public:
    virtual std::int32_t open(const char* name) = 0;
    virtual std::int32_t close() = 0;
    virtual std::int32_t lock(std::uint32_t timeout) = 0;
    virtual std::int32_t unlock() = 0;
    virtual const char* name() const = 0;

protected:
    ~Log_Mutex() = default; // never deleted through the interface
};

class Log_Win32_Process_Mutex final : public Log_Mutex {
public:
    static constexpr std::size_t kNameSize = 252;

    explicit Log_Win32_Process_Mutex(const char* name = nullptr, bool open_now = false);
    ~Log_Win32_Process_Mutex();
    Log_Win32_Process_Mutex(const Log_Win32_Process_Mutex&) = delete;
    Log_Win32_Process_Mutex& operator=(const Log_Win32_Process_Mutex&) = delete;

    // Creates or opens the named mutex: 0, or the system's error code. When
    // the name is refused the object still holds a mutex of its own, so
    // that threads sharing this object stay serialised.
    std::int32_t open(const char* name) override;
    std::int32_t close() override;
    // 0 once held (also after an owner that ended holding it),
    // kLogLockTimedOut when someone else kept it for the whole wait, the
    // system's error code when the wait fails.
    std::int32_t lock(std::uint32_t timeout) override;
    std::int32_t unlock() override;
    const char* name() const override { return m_name; }

    HANDLE native_handle() const { return m_handle.get(); }

private:
    void store_name(const char* name);

    UniqueHandle m_handle;
    char m_name[kNameSize];
};

// A fresh GUID as 36 upper-case hexadecimal characters in the groups
// 8_4_4_4 and 12 ("%08X_%04X_%04X_%02X%02X_%02X%02X%02X%02X%02X%02X").
std::string log_guid_text();

#endif
