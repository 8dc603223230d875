#include "policy/SweepMemory.h"

namespace {

// Past this many failures one of them is forgotten: a failure logged
// again is better than a memory without bound.
const std::size_t kMostEndFailures = 256;

} // namespace

const std::chrono::seconds SweepMemory::kClaimKept(60);

typedef std::lock_guard<std::mutex> Lock;

ClaimVerdict claimDecision(bool known, std::uint64_t knownCreation, bool opened, std::uint64_t creation)
{
    if (!known)
        return ClaimVerdict::Take;
    // Ids are reused quickly: a process created at another moment is another.
    if (opened && creation != 0 && creation != knownCreation)
        return ClaimVerdict::TakeReused;
    return ClaimVerdict::AlreadySwept;
}

ClaimVerdict SweepMemory::claim(std::uint32_t pid, bool opened, std::uint64_t creation, Clock::time_point now)
{
    Lock lock(m_mutex);
    for (auto it = m_claims.begin(); it != m_claims.end();) {
        if (now - it->second.at >= kClaimKept)
            it = m_claims.erase(it);
        else
            ++it;
    }
    auto known = m_claims.find(pid);
    const ClaimVerdict verdict = claimDecision(known != m_claims.end(),
                                               known != m_claims.end() ? known->second.creation : 0, opened,
                                               creation);
    if (verdict != ClaimVerdict::AlreadySwept)
        m_claims[pid] = Claimed{creation, now};
    return verdict;
}

void SweepMemory::release(std::uint32_t pid)
{
    Lock lock(m_mutex);
    m_claims.erase(pid);
}

bool SweepMemory::noteEndFailure(std::uint32_t pid, const std::string& path)
{
    Lock lock(m_mutex);
    auto known = m_endFailures.find(pid);
    if (known != m_endFailures.end() && known->second == path)
        return false;
    if (known == m_endFailures.end() && m_endFailures.size() >= kMostEndFailures)
        m_endFailures.erase(m_endFailures.begin());
    m_endFailures[pid] = path;
    return true;
}

void SweepMemory::forgetEndFailure(std::uint32_t pid)
{
    Lock lock(m_mutex);
    m_endFailures.erase(pid);
}

bool SweepMemory::endFailed(std::uint32_t pid, const std::string& path) const
{
    Lock lock(m_mutex);
    auto known = m_endFailures.find(pid);
    return known != m_endFailures.end() && known->second == path;
}

SweepMemory& sweepMemory()
{
    // Never destroyed: sweeps on detached threads may use it to the end.
    static SweepMemory* memory = new SweepMemory;
    return *memory;
}
