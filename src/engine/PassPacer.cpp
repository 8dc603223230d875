/*
 * Works out the wait from two elapsed times, one since the pass began and one since it ended, and
 * sleeps it out on a condition variable that wake() can interrupt; m_mutex guards the woken flag
 * and the pause.
 */
#include "engine/PassPacer.h"

using std::chrono::milliseconds;

milliseconds remainingPause(bool woken, milliseconds sincePassBegan, milliseconds sincePassEnded, milliseconds pause,
                            milliseconds minimumGap)
{
    // With a pause of 1000 ms and a gap of 200, a wake right after a 50 ms pass leaves min(1000,
    // 150) = 150.
    milliseconds left = pause - sincePassEnded;
    if (woken && minimumGap - sincePassBegan < left)
        left = minimumGap - sincePassBegan;
    return left > milliseconds::zero() ? left : milliseconds::zero();
}

PassPacer::PassPacer(milliseconds pause, milliseconds minimumGap) : m_pause(pause), m_minimumGap(minimumGap) {}

void PassPacer::setPause(milliseconds pause)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pause = pause;
}

void PassPacer::wake()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_woken = true;
    }
    m_wakeUp.notify_all();
}

void PassPacer::waitForNextPass(PassClock::time_point passBegan)
{
    const PassClock::time_point passEnded = PassClock::now();
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        const PassClock::time_point now = PassClock::now();
        const milliseconds left =
            remainingPause(m_woken, std::chrono::duration_cast<milliseconds>(now - passBegan),
                           std::chrono::duration_cast<milliseconds>(now - passEnded), m_pause, m_minimumGap);
        if (left == milliseconds::zero())
            break;
        // A wake while waiting shortens the wait; the loop then computes
        // what is left of the gap.
        m_wakeUp.wait_for(lock, left);
    }
    // Still under the lock held for the last check, so no wake can slip in between and be lost.
    m_woken = false;
}
