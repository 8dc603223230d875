// The threads a library starts on its own, kept track of so that they can be
// told to stop and waited for. Each holds a reference to the module its code
// lives in for as long as it runs and drops it as its very last act
// (FreeLibraryAndExitThread): a host that unloads the library while such a
// thread still runs only drops its own reference, and the code stays mapped
// until the thread has left it.
#ifndef ORVA_UTIL_LIBRARYTHREADS_H
#define ORVA_UTIL_LIBRARYTHREADS_H

#include "util/StopSignal.h"
#include "util/WinHandle.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class LibraryThreads
{
public:
    LibraryThreads() = default;
    LibraryThreads(const LibraryThreads&) = delete;
    LibraryThreads& operator=(const LibraryThreads&) = delete;

    // Runs body on a new thread; nothing it throws leaves that thread. False
    // when no thread was started: a stop has been asked for, or the system
    // gave no thread.
    bool launch(std::function<void()> body);

    // Asks every thread to end; from now until reset no thread is launched.
    void requestStop();
    // Ends the stop, once the threads have ended, so that new ones may start.
    void reset();
    const StopSignal& stopSignal() const { return m_stop; }

    // Waits until every launched thread has completely ended (its module
    // reference dropped), at most timeoutMs; true when they all have.
    bool waitAll(DWORD timeoutMs);
    // Threads launched that have not yet ended.
    std::size_t running();
    // Whether the calling thread is one of them.
    bool callerIsOne();

private:
    struct Thread {
        std::shared_ptr<UniqueHandle> handle;
        DWORD id;
    };
    // The entries of threads that are still running; closes the others.
    std::vector<Thread> liveThreads();

    StopSignal m_stop;
    std::mutex m_mutex; // guards m_threads and orders launches after a stop
    std::vector<Thread> m_threads;
};

#endif
