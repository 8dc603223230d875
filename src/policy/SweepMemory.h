// What the sweeps remember of the processes they took: which ones a sweep
// is ending or has ended, so that the second judgement of one (the watcher's
// and the census's roads both find a program) blocks and reports nothing
// again; and which ones could not be ended, so that the failure is logged
// once per process and the census hands such a process over again.
#ifndef ORVA_POLICY_SWEEPMEMORY_H
#define ORVA_POLICY_SWEEPMEMORY_H

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

// Why a sweep takes a process or leaves it to another.
enum class ClaimVerdict {
    Take,          // no sweep has taken it
    TakeReused,    // a sweep took an earlier process of the same id
    AlreadySwept   // a sweep is ending it or has ended it (or it is gone)
};

// known: a sweep took a process of this id, created at knownCreation.
// opened: the process could be opened now, created at creation (0 when its
// times could not be read).
ClaimVerdict claimDecision(bool known, std::uint64_t knownCreation, bool opened, std::uint64_t creation);

class SweepMemory
{
public:
    typedef std::chrono::steady_clock Clock;

    // How long a sweep's claim on a process is kept: long after either road
    // can still judge it.
    static const std::chrono::seconds kClaimKept;

    // Takes the process for a sweep unless one took it already.
    ClaimVerdict claim(std::uint32_t pid, bool opened, std::uint64_t creation, Clock::time_point now);
    // Gives the process up again: it could not be ended, and a later
    // judgement is to try again.
    void release(std::uint32_t pid);

    // An end of the process at path failed; true the first time for it.
    bool noteEndFailure(std::uint32_t pid, const std::string& path);
    // The process was ended, or ended by itself.
    void forgetEndFailure(std::uint32_t pid);
    // Whether ending the process at path failed and has not succeeded since.
    bool endFailed(std::uint32_t pid, const std::string& path) const;

private:
    struct Claimed {
        std::uint64_t creation;
        Clock::time_point at;
    };
    mutable std::mutex m_mutex;
    std::map<std::uint32_t, Claimed> m_claims;
    std::map<std::uint32_t, std::string> m_endFailures; // pid to path
};

// The process-wide memory every sweep shares.
SweepMemory& sweepMemory();

#endif
