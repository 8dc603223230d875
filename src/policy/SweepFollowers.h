// The programs a sweep looks at beside the ones it was given: those that a
// blocked program started (found by their parent's id), and other copies of
// a blocked program (found by file name, then compared by image path), so
// that a program that hands over to a successor, or two copies that restart
// each other, are ended in the same sweep.
#ifndef ORVA_POLICY_SWEEPFOLLOWERS_H
#define ORVA_POLICY_SWEEPFOLLOWERS_H

#include "policy/ProcessSnapshotWatch.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Why a listed process is looked at.
enum class FollowReason {
    Child,      // its parent is a process of the sweep
    SameProgram // its file name is that of a process of the sweep
};

struct Follower {
    RunningProcess process;
    FollowReason reason;
};

// What the sweep holds: the ids it took and the folded file names of their
// images, and the ids it looked at already (taken or not).
struct SweepScope {
    std::set<std::uint32_t> swept;
    std::set<std::string> fileNames;
    std::set<std::uint32_t> lookedAt;
    std::uint32_t self = 0; // the host's own process, never a follower
};

// The processes of list the sweep is to look at, in list order. A parent
// id may be stale (its process gone and the id reused): the caller checks
// that a child was created after its parent, and that a copy's image path is
// the blocked one.
std::vector<Follower> findFollowers(const ProcessList& list, const SweepScope& scope);

#endif
