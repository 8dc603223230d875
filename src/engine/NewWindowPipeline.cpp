#include "engine/NewWindowPipeline.h"

#include "logging/LogFacade.h"

#include <boost/format.hpp>

namespace {
// "新窗口进程id：%d，路径【%s】"
const char kNewWindowLine[] = "\xd0\xc2\xb4\xb0\xbf\xda\xbd\xf8\xb3\xccid\xa3\xba%d\xa3\xac\xc2\xb7\xbe\xb6\xa1\xbe%s\xa1\xbf";
}

WindowSnapshot findNewProcesses(const WindowSnapshot& previous, const WindowSnapshot& current)
{
    WindowSnapshot news;
    for (const auto& entry : current) {
        auto before = previous.find(entry.first);
        if (before != previous.end() && before->second.m_windows == entry.second.m_windows)
            continue;
        news.insert(entry);
        writeLog(LOG_LEVEL_INF, (boost::format(kNewWindowLine) % entry.first % entry.second.m_path).str(), "");
    }
    return news;
}

// Stand-in until the judging lands: nothing is judged yet.
void dispatchNewProcesses(const WindowSnapshot& /*entries*/, const OrvaBlockEvent& /*blockEvent*/,
                          const OrvaSuspectEvent& /*suspectEvent*/)
{
}

void onProcessCreated(ProcessEvent /*event*/, void* /*context*/)
{
}
