// Stand-in until the watcher lands: it is created and wired, but watches
// nothing.
#include "policy/ProcessMonitor.h"

ProcessMonitor::ProcessMonitor(const std::string& ignoreList)
    : m_ignoreList(ignoreList)
{
}

void ProcessMonitor::setCallback(Callback callback, void* context)
{
    m_callback = callback;
    m_context = context;
}

void ProcessMonitor::startWatching()
{
}

void ProcessMonitor::run()
{
}

std::string firstQuotedText(const std::string& /*text*/)
{
    return std::string();
}
