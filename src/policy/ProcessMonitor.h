// The process-creation watcher: reports every newly started process that is
// not on its ignore list to a handler, on a thread of its own.
#ifndef ORVA_POLICY_PROCESSMONITOR_H
#define ORVA_POLICY_PROCESSMONITOR_H

#include "policy/ProcessEvent.h"

#include <string>

class ProcessMonitor
{
public:
    typedef void (*Callback)(ProcessEvent event, void* context);

    explicit ProcessMonitor(const std::string& ignoreList);

    void setCallback(Callback callback, void* context);
    // Runs run() on a detached thread and returns at once.
    void startWatching();
    // The watcher thread's body.
    void run();

    const std::string& ignoreList() const { return m_ignoreList; }

private:
    Callback m_callback = nullptr;
    void* m_context = nullptr;
    std::string m_ignoreList;
};

// The first non-empty run of characters between two successive double quotes.
std::string firstQuotedText(const std::string& text);

#endif
