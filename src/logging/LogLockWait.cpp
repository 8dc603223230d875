/*
 * Holds the decisions about the wait for the log file's lock; the caller carries the bypassing
 * state from one line to the next.
 */
#include "logging/LogLockWait.h"

std::uint32_t logLockWaitFor(bool bypassing)
{
    // A zero wait still tries the lock, so its release is noticed.
    return bypassing ? 0u : kLogLockWaitMs;
}

LogLockVerdict judgeLogLockWait(std::int32_t lockResult, bool bypassing)
{
    if (lockResult == 0)
        return bypassing ? LogLockVerdict::HeldAgain : LogLockVerdict::Held;
    if (lockResult == kLogLockTimedOut)
        return LogLockVerdict::Bypassed;
    return LogLockVerdict::Unusable;
}

bool logLockHeld(LogLockVerdict verdict)
{
    return verdict == LogLockVerdict::Held || verdict == LogLockVerdict::HeldAgain;
}
