/*
 * Picks the processes tied to swept ones by parent or file name, in one pass: a follower's own
 * children are found only once its id is in scope.swept.
 */
#include "policy/SweepFollowers.h"

#include "util/TextUtil.h"

std::vector<Follower> findFollowers(const ProcessList& list, const SweepScope& scope)
{
    std::vector<Follower> followers;
    for (const RunningProcess& process : list) {
        if (process.m_pid == 0 || process.m_pid == scope.self || scope.swept.count(process.m_pid) ||
            scope.lookedAt.count(process.m_pid))
            continue;
        // Parentage wins when both fit; fileNames must hold lower-case names.
        if (scope.swept.count(process.m_parentPid))
            followers.push_back(Follower{process, FollowReason::Child});
        else if (!process.m_name.empty() && scope.fileNames.count(toLowerAscii(process.m_name)))
            followers.push_back(Follower{process, FollowReason::SameProgram});
    }
    return followers;
}
