/*
 * Holds the current engine in an atomic pointer, read without a lock, and keeps each replaced one
 * in a mutex-guarded list until the unload deletes them all.
 */
#include "engine/EngineInstance.h"

#include "engine/AdBlockEngine.h"
#include "logging/LogWriter.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {

std::atomic<AdBlockEngine*> g_engine{nullptr};

// Engines replaced by a later init; guarded by retiredMutex.
std::vector<AdBlockEngine*>& retiredEngines()
{
    static std::vector<AdBlockEngine*> engines;
    return engines;
}

std::mutex& retiredMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

AdBlockEngine* currentEngine() { return g_engine.load(); }

void installEngine(AdBlockEngine* engine)
{
    std::lock_guard<std::mutex> lock(retiredMutex());
    // Room is made before the exchange, so the push_back cannot throw and lose the replaced
    // engine; if reserve throws, the current engine stays.
    retiredEngines().reserve(retiredEngines().size() + 1);
    if (AdBlockEngine* previous = g_engine.exchange(engine))
        retiredEngines().push_back(previous);
}

void releaseLibraryObjects()
{
    std::vector<AdBlockEngine*> engines;
    {
        std::lock_guard<std::mutex> lock(retiredMutex());
        // The swap leaves the list empty, so a repeated call deletes nothing twice.
        engines.swap(retiredEngines());
    }
    if (AdBlockEngine* engine = g_engine.exchange(nullptr))
        engines.push_back(engine);
    for (AdBlockEngine* engine : engines)
        delete engine;
    closeLogger();
}
