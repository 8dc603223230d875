// How long the logger waits for its file's lock, and what it does when the
// wait ends. The lock is a named mutex that any program can open; since
// every decision of the library is logged before it acts, a program that
// holds the lock must not be able to hold up the library's threads.
#ifndef ORVA_LOGGING_LOGLOCKWAIT_H
#define ORVA_LOGGING_LOGLOCKWAIT_H

#include <cstdint>

// A line waits at most this long for the file's lock ...
const std::uint32_t kLogLockWaitMs = 500;
// ... and the logger's creation at most this long for its creation lock.
const std::uint32_t kLogStartupLockWaitMs = 1000;
// What Log_Mutex::lock returns when the lock stayed taken for the whole wait.
const std::int32_t kLogLockTimedOut = 258; // WAIT_TIMEOUT

enum class LogLockVerdict {
    Held,      // the lock is held: write (and rotate) as usual
    HeldAgain, // held after lines went out without it: say so, then write
    Bypassed,  // someone else kept it for the whole wait: write without it
    Unusable   // the wait failed or there is no lock: write without it
};

// The wait for the next line: the full bound while the lock comes when asked
// for; none while it is known to be taken by someone else, so that only the
// first line of a foreign hold waits at all.
std::uint32_t logLockWaitFor(bool bypassing);

// The verdict on one wait, from Log_Mutex::lock's result and whether the
// lines before went out without the lock.
LogLockVerdict judgeLogLockWait(std::int32_t lockResult, bool bypassing);

// Whether the verdict leaves the lock held, so that it must be released and
// the file may be rotated.
bool logLockHeld(LogLockVerdict verdict);

#endif
