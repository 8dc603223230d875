// The census's memory of the processes behind the desktop's windows: each
// process is opened and its image path read once while it lives, instead of
// once per window and pass. The held handle keeps the process's id from
// going to another process, and tells when the process has ended.
#ifndef ORVA_ENGINE_PROCESSLOOKUPCACHE_H
#define ORVA_ENGINE_PROCESSLOOKUPCACHE_H

#include "util/WinHandle.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

// What the census needs to know of a window's process.
struct ProcessImage {
    std::string m_path; // as processImagePath gives it; empty when unreadable
    std::string m_name; // fileNameFromPath of m_path
};

// The system calls the cache makes; tests put fakes in their place.
struct ProcessLookupCalls {
    std::function<void()> enablePrivilege;          // before the first open of a pass
    std::function<HANDLE(std::uint32_t)> open;      // null when the process cannot be opened
    std::function<bool(HANDLE)> exited;             // the process behind a held handle has ended
    std::function<std::string(HANDLE)> imagePath;   // empty when it cannot be read
};

// The calls of the real system (the same access and queries as
// processImagePath).
ProcessLookupCalls systemProcessLookupCalls();

// Used by one thread (the monitoring thread), one pass at a time.
class ProcessLookupCache
{
public:
    ProcessLookupCache();
    explicit ProcessLookupCache(const ProcessLookupCalls& calls);
    ProcessLookupCache(const ProcessLookupCache&) = delete;
    ProcessLookupCache& operator=(const ProcessLookupCache&) = delete;

    void beginPass();
    // The process's image as processImagePath and fileNameFromPath would
    // give it now. A process that could not be opened or read is not asked
    // again in this pass, but is in the next.
    ProcessImage lookup(std::uint32_t pid);
    // Forgets (and closes) every process that no window of this pass needed.
    void endPass();

    bool holds(std::uint32_t pid) const { return m_entries.count(pid) != 0; }
    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        UniqueHandle m_process;
        ProcessImage m_image;
        std::uint64_t m_lastPass = 0;
    };

    ProcessImage open(std::uint32_t pid);

    ProcessLookupCalls m_calls;
    std::map<std::uint32_t, Entry> m_entries;
    std::set<std::uint32_t> m_failedThisPass;
    std::uint64_t m_pass = 0;
    bool m_privilegeAsked = false;
};

#endif
