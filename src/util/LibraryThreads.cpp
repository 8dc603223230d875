#include "util/LibraryThreads.h"

#include <utility>

namespace {

struct ThreadStart {
    std::function<void()> body;
    HMODULE module;
};

void runBody(ThreadStart* start)
{
    std::unique_ptr<ThreadStart> owned(start);
    try {
        owned->body();
    } catch (...) {
        // Nothing may leave a thread of the library: it would end the host.
    }
}

DWORD WINAPI threadEntry(void* parameter)
{
    ThreadStart* start = static_cast<ThreadStart*>(parameter);
    const HMODULE module = start->module;
    // Every object of the body is gone before the reference is dropped; no
    // code of this module runs after it.
    runBody(start);
    FreeLibraryAndExitThread(module, 0);
    return 0;
}

// A reference to the module that holds this code (the library, or the
// program it is linked into).
HMODULE referenceThisModule()
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&threadEntry), &module))
        return nullptr;
    return module;
}

DWORD remainingOf(DWORD timeoutMs, DWORD startTick)
{
    if (timeoutMs == INFINITE)
        return INFINITE;
    const DWORD spent = GetTickCount() - startTick;
    return spent >= timeoutMs ? 0 : timeoutMs - spent;
}

} // namespace

bool LibraryThreads::launch(std::function<void()> body)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stop.requested())
        return false;
    const HMODULE module = referenceThisModule();
    if (!module)
        return false;
    std::unique_ptr<ThreadStart> start(new ThreadStart{std::move(body), module});
    DWORD id = 0;
    HANDLE handle = CreateThread(nullptr, 0, &threadEntry, start.get(), 0, &id);
    if (!handle) {
        FreeLibrary(module);
        return false;
    }
    start.release(); // the thread owns it now
    std::vector<Thread> live = liveThreads();
    live.push_back(Thread{std::make_shared<UniqueHandle>(handle), id});
    m_threads.swap(live);
    return true;
}

void LibraryThreads::requestStop()
{
    // Under the lock, so that no launch that began before the request can
    // add a thread after a waiter has taken its list.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop.request();
}

void LibraryThreads::reset() { m_stop.reset(); }

std::vector<LibraryThreads::Thread> LibraryThreads::liveThreads()
{
    std::vector<Thread> live;
    for (const Thread& thread : m_threads) {
        if (WaitForSingleObject(thread.handle->get(), 0) == WAIT_TIMEOUT)
            live.push_back(thread);
    }
    return live;
}

bool LibraryThreads::waitAll(DWORD timeoutMs)
{
    const DWORD startTick = GetTickCount();
    // Threads launched while this one waits (when no stop was asked for)
    // are waited for too.
    for (;;) {
        std::vector<Thread> threads;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_threads = liveThreads();
            threads = m_threads;
        }
        if (threads.empty())
            return true;
        for (const Thread& thread : threads) {
            if (WaitForSingleObject(thread.handle->get(), remainingOf(timeoutMs, startTick)) != WAIT_OBJECT_0)
                return false;
        }
    }
}

std::size_t LibraryThreads::running()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_threads = liveThreads();
    return m_threads.size();
}

bool LibraryThreads::callerIsOne()
{
    const DWORD self = GetCurrentThreadId();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Thread& thread : m_threads) {
        // An id is reused once its thread has ended.
        if (thread.id == self && WaitForSingleObject(thread.handle->get(), 0) == WAIT_TIMEOUT)
            return true;
    }
    return false;
}
