#include "policy/Enforcement.h"

#include "logging/LogFacade.h"
#include "util/WinHandle.h"

#include <boost/format.hpp>

#include <windows.h>

#include <vector>

namespace {

const UINT kCloseTimeoutMs = 1000;
const DWORD kWaitAfterCloseMs = 1000;

// "准备关闭窗口【%p】..."
const char kClosingWindowLine[] = "\xd7\xbc\xb1\xb8\xb9\xd8\xb1\xd5\xb4\xb0\xbf\xda\xa1\xbe%p\xa1\xbf...";
// "窗口关闭失败，准备关闭进程:%d..."
const char kEndingProcessLine[] =
    "\xb4\xb0\xbf\xda\xb9\xd8\xb1\xd5\xca\xa7\xb0\xdc\xa3\xac\xd7\xbc\xb1\xb8\xb9\xd8\xb1\xd5\xbd\xf8\xb3\xcc:%d...";

void requestClose(HWND window)
{
    writeLog(LOG_LEVEL_INF, (boost::format(kClosingWindowLine) % window).str(), "");
    // Bounded, so that a hung window delays the block by its timeout at most.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, kCloseTimeoutMs, &ignored);
    // Fails for windows of other threads, which is every window handed over
    // here; harmless, and it ends a window of this thread that ignored WM_CLOSE.
    DestroyWindow(window);
}

} // namespace

bool processOutlivedCloseRequests(bool hadWindows, bool firstWindowVisible)
{
    return !hadWindows || firstWindowVisible;
}

void terminateProcessById(std::uint32_t pid)
{
    UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    if (!process)
        return;
    TerminateProcess(process.get(), 0);
}

void enforceBlock(const ProcessRecord& record, const OrvaBlockEvent& blockEvent)
{
    const std::vector<HWND> windows = record.m_windows;
    for (HWND window : windows)
        requestClose(window);
    Sleep(kWaitAfterCloseMs);
    const bool firstVisible = !windows.empty() && IsWindowVisible(windows.front()) != 0;
    if (processOutlivedCloseRequests(!windows.empty(), firstVisible)) {
        writeLog(LOG_LEVEL_INF, (boost::format(kEndingProcessLine) % record.m_pid).str(), "");
        terminateProcessById(record.m_pid);
    }
    if (blockEvent)
        blockEvent(record.m_pid, record.m_name, record.m_path);
}
