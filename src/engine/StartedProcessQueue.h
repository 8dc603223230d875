// The started programs that the process watcher reports, waiting to be
// judged. The watcher's thread only queues them, so that it goes on watching
// while they are judged; workers on the engine's threads judge them, a few at
// most at once, and block the ones to block together, in one sweep: two
// programs that restart each other are then ended at the same moment, and
// neither is left running to restart the other.
#ifndef ORVA_ENGINE_STARTEDPROCESSQUEUE_H
#define ORVA_ENGINE_STARTEDPROCESSQUEUE_H

#include "policy/ProcessRecord.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class LibraryThreads;

class StartedProcessQueue : public std::enable_shared_from_this<StartedProcessQueue>
{
public:
    // Judges one program (and logs the decision); true when it is to be
    // blocked, its reason then set on the record.
    typedef std::function<bool(ProcessRecord&)> Judge;
    // Blocks the programs of one sweep.
    typedef std::function<void(const std::vector<ProcessRecord>&)> Sweep;

    // Workers at once: one judges what comes in while the others block
    // what was judged before.
    static const std::size_t kMaxWorkers = 4;
    // Programs judged before their sweep begins, however many more wait.
    static const std::size_t kMaxSweep = 64;

    // threads must outlive the queue's workers; create the queue with
    // std::make_shared (its workers hold it).
    StartedProcessQueue(LibraryThreads& threads, Judge judge, Sweep sweep, std::size_t maxWorkers = kMaxWorkers);
    StartedProcessQueue(const StartedProcessQueue&) = delete;
    StartedProcessQueue& operator=(const StartedProcessQueue&) = delete;

    // Queues the program and returns at once. A worker takes it: the one
    // that is judging, or a new one unless kMaxWorkers are at work already
    // (then the first of them that is done). Nothing is taken once a stop is
    // asked for: what waits then is dropped.
    void add(const ProcessRecord& record);

    // Programs waiting for a worker, and workers at work.
    std::size_t waiting() const;
    std::size_t workers() const;

private:
    void work();
    // Judges waiting programs until none waits, the sweep is full or a stop
    // is asked for; the ones to block go into toBlock.
    void collect(std::vector<ProcessRecord>& toBlock);
    // Whether the worker that has swept goes on judging, or ends.
    bool continueAfterSweep();
    bool stopAsked() const;

    LibraryThreads& m_threads;
    Judge m_judge;
    Sweep m_sweep;
    std::size_t m_maxWorkers;
    mutable std::mutex m_mutex; // guards the three below
    std::deque<ProcessRecord> m_waiting;
    std::size_t m_workers = 0;
    bool m_judging = false; // a worker takes what comes in
};

#endif
