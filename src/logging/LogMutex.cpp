/*
 * Wraps a Win32 mutex that callers open, wait on with a time limit and release, and builds GUID
 * text for unique names. The stored name outlives the handle, so a later open without a name
 * reuses it.
 */
#include "logging/LogMutex.h"

#include <objbase.h>

#include <cstdio>
#include <cstring>

Log_Win32_Process_Mutex::Log_Win32_Process_Mutex(const char* name, bool open_now)
{
    m_name[0] = '\0';
    store_name(name);
    if (open_now)
        open(nullptr);
}

Log_Win32_Process_Mutex::~Log_Win32_Process_Mutex()
{
    close();
}

void Log_Win32_Process_Mutex::store_name(const char* name)
{
    if (name)
        std::snprintf(m_name, kNameSize, "%s", name);
}

std::int32_t Log_Win32_Process_Mutex::open(const char* name)
{
    close();
    store_name(name);
    m_handle.reset(CreateMutexA(nullptr, FALSE, m_name[0] ? m_name : nullptr));
    if (m_handle)
        return 0;
    // Read before the next CreateMutexA, which can overwrite the thread's last error.
    const std::int32_t error = static_cast<std::int32_t>(GetLastError());
    // Lines must still reach the file one after another: an unnamed mutex
    // serialises every thread that shares this object.
    m_handle.reset(CreateMutexA(nullptr, FALSE, nullptr));
    return error ? error : -1;
}

std::int32_t Log_Win32_Process_Mutex::close()
{
    m_handle.reset();
    return 0;
}

std::int32_t Log_Win32_Process_Mutex::lock(std::uint32_t timeout)
{
    switch (WaitForSingleObject(m_handle.get(), timeout)) {
    case WAIT_OBJECT_0:
    // An abandoned wait also grants ownership, so it needs the same unlock as a normal one.
    case WAIT_ABANDONED: return 0;
    case WAIT_TIMEOUT: return kLogLockTimedOut;
    default: {
        const std::int32_t error = static_cast<std::int32_t>(GetLastError());
        return error ? error : -1;
    }
    }
}

std::int32_t Log_Win32_Process_Mutex::unlock()
{
    ReleaseMutex(m_handle.get());
    return 0;
}

std::string log_guid_text()
{
    GUID guid = {};
    CoCreateGuid(&guid);
    char text[40];
    // The 8, 4, 4, 4 and 12 digits with four underscores make 36 characters, which fit the 40
    // together with the terminator.
    std::snprintf(text, sizeof text, "%08lX_%04X_%04X_%02X%02X_%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}
