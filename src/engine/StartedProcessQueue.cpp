#include "engine/StartedProcessQueue.h"

#include "util/LibraryThreads.h"

#include <exception>
#include <utility>

const std::size_t StartedProcessQueue::kMaxWorkers;
const std::size_t StartedProcessQueue::kMaxSweep;

typedef std::lock_guard<std::mutex> Lock;

StartedProcessQueue::StartedProcessQueue(LibraryThreads& threads, Judge judge, Sweep sweep, std::size_t maxWorkers)
    : m_threads(threads), m_judge(std::move(judge)), m_sweep(std::move(sweep)),
      m_maxWorkers(maxWorkers > 0 ? maxWorkers : 1)
{
}

void StartedProcessQueue::add(const ProcessRecord& record)
{
    Lock lock(m_mutex);
    if (stopAsked())
        return;
    m_waiting.push_back(record);
    if (m_judging || m_workers >= m_maxWorkers)
        return; // taken by the worker that judges, or the next one done
    std::shared_ptr<StartedProcessQueue> self = shared_from_this();
    // Launched under the lock, so that no worker ends between the count and
    // the launch with the program still waiting. A launch takes no lock of
    // this queue.
    bool launched = false;
    try {
        launched = m_threads.launch([self] { self->work(); });
    } catch (const std::exception&) {
        launched = false;
    }
    if (launched) {
        ++m_workers;
        m_judging = true;
    } else {
        // A stop is under way, or the system gave no thread: the program is
        // seen again by the census once it shows a window.
        m_waiting.pop_back();
    }
}

std::size_t StartedProcessQueue::waiting() const
{
    Lock lock(m_mutex);
    return m_waiting.size();
}

std::size_t StartedProcessQueue::workers() const
{
    Lock lock(m_mutex);
    return m_workers;
}

bool StartedProcessQueue::stopAsked() const { return m_threads.stopSignal().requested(); }

void StartedProcessQueue::work()
{
    // A worker begins as the one that judges.
    do {
        std::vector<ProcessRecord> toBlock;
        collect(toBlock);
        {
            Lock lock(m_mutex);
            m_judging = false;
        }
        // Judged but not blocked when a stop came: the host is shutting the
        // library down.
        if (!toBlock.empty() && !stopAsked()) {
            try {
                m_sweep(toBlock);
            } catch (...) {
                // The sweep logs its own failures; the worker goes on.
            }
        }
    } while (continueAfterSweep());
}

void StartedProcessQueue::collect(std::vector<ProcessRecord>& toBlock)
{
    for (std::size_t judged = 0; judged < kMaxSweep; ++judged) {
        ProcessRecord record;
        {
            Lock lock(m_mutex);
            // Between programs: a stop leaves the rest where they are.
            if (m_waiting.empty() || stopAsked())
                return;
            record = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        try {
            if (m_judge(record))
                toBlock.push_back(std::move(record));
        } catch (...) {
            // The judge logs its own failures; the next program is judged.
        }
    }
}

bool StartedProcessQueue::continueAfterSweep()
{
    Lock lock(m_mutex);
    if (stopAsked()) {
        m_waiting.clear();
    } else if (!m_waiting.empty() && !m_judging) {
        // What came in during the sweep, with no other worker to judge it.
        m_judging = true;
        return true;
    }
    --m_workers;
    return false;
}
