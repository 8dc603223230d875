#include "engine/ProcessLookupCache.h"

#include "engine/ProcessUtil.h"

ProcessLookupCalls systemProcessLookupCalls()
{
    ProcessLookupCalls calls;
    calls.enablePrivilege = [] { enableDebugPrivilege(); };
    calls.open = [](std::uint32_t pid) { return OpenProcess(kProcessLimitedAccess, FALSE, pid); };
    calls.exited = [](HANDLE process) {
        // The access the lookup opens with allows no wait; the exit code
        // does as well. A process that ended with STILL_ACTIVE as its code
        // is taken for running, which is harmless: its id stays reserved
        // while the handle is held, so no other process can be met under it.
        DWORD code = 0;
        return !GetExitCodeProcess(process, &code) || code != STILL_ACTIVE;
    };
    calls.imagePath = &imagePathOfProcess;
    return calls;
}

ProcessLookupCache::ProcessLookupCache() : m_calls(systemProcessLookupCalls()) {}

ProcessLookupCache::ProcessLookupCache(const ProcessLookupCalls& calls) : m_calls(calls) {}

void ProcessLookupCache::beginPass()
{
    ++m_pass;
    m_failedThisPass.clear();
    m_privilegeAsked = false;
}

ProcessImage ProcessLookupCache::lookup(std::uint32_t pid)
{
    auto known = m_entries.find(pid);
    if (known != m_entries.end()) {
        Entry& entry = known->second;
        if (entry.m_lastPass == m_pass)
            return entry.m_image;
        // Between passes the process may have ended; its id is free again as
        // soon as the handle is closed, and may then name another program.
        if (!m_calls.exited(entry.m_process.get())) {
            entry.m_lastPass = m_pass;
            return entry.m_image;
        }
        m_entries.erase(known);
    }
    if (m_failedThisPass.count(pid))
        return ProcessImage();
    return open(pid);
}

ProcessImage ProcessLookupCache::open(std::uint32_t pid)
{
    if (!m_privilegeAsked) {
        // Without the privilege the lookup simply reaches fewer processes.
        m_calls.enablePrivilege();
        m_privilegeAsked = true;
    }
    UniqueHandle process(m_calls.open(pid));
    ProcessImage image;
    if (process)
        image.m_path = m_calls.imagePath(process.get());
    if (image.m_path.empty()) {
        m_failedThisPass.insert(pid);
        return image;
    }
    image.m_name = fileNameFromPath(image.m_path);
    Entry& entry = m_entries[pid];
    entry.m_process = std::move(process);
    entry.m_image = image;
    entry.m_lastPass = m_pass;
    return image;
}

void ProcessLookupCache::endPass()
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->second.m_lastPass != m_pass)
            it = m_entries.erase(it);
        else
            ++it;
    }
}
