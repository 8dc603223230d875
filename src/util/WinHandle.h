// Owners of Win32 and COM resources (kernel handles, the screen's device
// context, a WinEvent hook, BSTRs, VARIANTs, a thread's COM initialisation),
// so that every one is released where it was acquired, whatever path the
// code takes out. COM objects themselves are held by Microsoft::WRL::ComPtr.
#ifndef ORVA_UTIL_WINHANDLE_H
#define ORVA_UTIL_WINHANDLE_H

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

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

// A WinEvent hook, removed with UnhookWinEvent on the thread that set it
// (whose message loop its events come through).
class UniqueWinEventHook
{
public:
    explicit UniqueWinEventHook(HWINEVENTHOOK hook) : m_hook(hook) {}
    ~UniqueWinEventHook() { if (m_hook) UnhookWinEvent(m_hook); }
    UniqueWinEventHook(const UniqueWinEventHook&) = delete;
    UniqueWinEventHook& operator=(const UniqueWinEventHook&) = delete;
    HWINEVENTHOOK get() const { return m_hook; }
    explicit operator bool() const { return m_hook != nullptr; }

private:
    HWINEVENTHOOK m_hook;
};

// A BSTR freed where it was made.
class ScopedBstr
{
public:
    explicit ScopedBstr(const wchar_t* text) : m_text(SysAllocString(text)) {}
    ~ScopedBstr() { SysFreeString(m_text); }
    ScopedBstr(const ScopedBstr&) = delete;
    ScopedBstr& operator=(const ScopedBstr&) = delete;
    BSTR get() const { return m_text; }

private:
    BSTR m_text;
};

// A text the shell handed out (SHGetKnownFolderPath), freed with
// CoTaskMemFree where it was read.
class ScopedCoTaskText
{
public:
    ScopedCoTaskText() = default;
    ~ScopedCoTaskText() { CoTaskMemFree(m_text); }
    ScopedCoTaskText(const ScopedCoTaskText&) = delete;
    ScopedCoTaskText& operator=(const ScopedCoTaskText&) = delete;
    wchar_t** receive() { CoTaskMemFree(m_text); m_text = nullptr; return &m_text; }
    const wchar_t* get() const { return m_text; }

private:
    wchar_t* m_text = nullptr;
};

// A VARIANT cleared (its text freed, its object released) where it was read.
class ScopedVariant
{
public:
    ScopedVariant() { VariantInit(&m_value); }
    ~ScopedVariant() { VariantClear(&m_value); }
    ScopedVariant(const ScopedVariant&) = delete;
    ScopedVariant& operator=(const ScopedVariant&) = delete;
    VARIANT* receive() { VariantClear(&m_value); return &m_value; }
    const VARIANT& get() const { return m_value; }

private:
    VARIANT m_value;
};

// COM initialised on this thread, uninitialised by its owner on the same
// thread. Every successful initialisation (S_OK, and S_FALSE when COM was
// already initialised) must be undone once; a failed one must not be.
class ComInitialisation
{
public:
    typedef void (*Uninitialise)();

    ComInitialisation() = default;
    // Takes over an initialisation that succeeded; uninitialise undoes it
    // (a seam of the code that initialised COM, or CoUninitialize).
    explicit ComInitialisation(Uninitialise uninitialise) : m_uninitialise(uninitialise) {}
    ~ComInitialisation() { reset(); }
    ComInitialisation(ComInitialisation&& other) noexcept : m_uninitialise(other.release()) {}
    ComInitialisation& operator=(ComInitialisation&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_uninitialise = other.release();
        }
        return *this;
    }
    ComInitialisation(const ComInitialisation&) = delete;
    ComInitialisation& operator=(const ComInitialisation&) = delete;

    // CoInitializeEx on the calling thread; result tells how it went, and
    // the owner is empty unless it succeeded.
    static ComInitialisation initialise(DWORD model, HRESULT& result)
    {
        result = CoInitializeEx(nullptr, model);
        return SUCCEEDED(result) ? ComInitialisation(&systemUninitialise) : ComInitialisation();
    }
    static void systemUninitialise() { CoUninitialize(); }

    // Hands the initialisation over to an owner made later (the caller's).
    Uninitialise release()
    {
        Uninitialise uninitialise = m_uninitialise;
        m_uninitialise = nullptr;
        return uninitialise;
    }
    void reset()
    {
        if (Uninitialise uninitialise = release())
            uninitialise();
    }

private:
    Uninitialise m_uninitialise = nullptr;
};

#endif
#endif
