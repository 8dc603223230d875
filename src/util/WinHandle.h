// Owners of Win32 handles, so that every handle is released where it was
// acquired, whatever path the code takes out.
#ifndef ORVA_UTIL_WINHANDLE_H
#define ORVA_UTIL_WINHANDLE_H

#ifdef _WIN32
#include <windows.h>

#include <utility>

// A kernel handle closed with CloseHandle. Both null and
// INVALID_HANDLE_VALUE count as no handle.
class UniqueHandle
{
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : m_handle(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : m_handle(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
    explicit operator bool() const { return valid(); }
    HANDLE* receive() { reset(); return &m_handle; }
    HANDLE release() { HANDLE h = m_handle; m_handle = nullptr; return h; }
    void reset(HANDLE handle = nullptr)
    {
        if (valid())
            CloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle = nullptr;
};

// The screen's device context, released with ReleaseDC.
class ScreenDC
{
public:
    ScreenDC() : m_dc(GetDC(nullptr)) {}
    ~ScreenDC() { if (m_dc) ReleaseDC(nullptr, m_dc); }
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;
    HDC get() const { return m_dc; }

private:
    HDC m_dc;
};

#endif
#endif
