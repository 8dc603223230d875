/*
 * Looks for the keyword in the window's own class name first and walks the descendants only when
 * that fails; the walk's callback reports back through one bool whose address travels in the
 * LPARAM.
 */
#include "detection/BrowserControlScan.h"

#include "logging/LogFacade.h"
#include "util/WindowClass.h"

#include <boost/format.hpp>

namespace {

const std::int32_t kMatchLogLevel = LOG_LEVEL_ERR; // 2, like every suspected pop-up
const int kClassNameBufferSize = 512;

// "匹配到疑似广告弹窗：类名：%s，句柄：%p"
const char kChildMatchLine[] =
    "\xc6\xa5\xc5\xe4\xb5\xbd\xd2\xc9\xcb\xc6\xb9\xe3\xb8\xe6\xb5\xaf\xb4\xb0\xa3\xba\xc0\xe0\xc3\xfb\xa3\xba%s"
    "\xa3\xac\xbe\xe4\xb1\xfa\xa3\xba%p";

BOOL CALLBACK browserChildProc(HWND child, LPARAM foundAddress)
{
    try {
        const std::string name = windowClassName(child, kClassNameBufferSize);
        if (!containsBrowserKeyword(name))
            return TRUE;
        writeLog(kMatchLogLevel, (boost::format(kChildMatchLine) % name % child).str(), "");
        *reinterpret_cast<bool*>(foundAddress) = true;
        return FALSE;
    } catch (...) {
        // Nothing may unwind through the system's enumeration; this child
        // simply does not count.
        return TRUE;
    }
}

} // namespace

bool hasBrowserControl(HWND window)
{
    if (containsBrowserKeyword(windowClassName(window, kClassNameBufferSize)))
        return true;
    bool found = false;
    // The call returns only after its last callback, so the address of the local stays valid. Its
    // return value cannot tell the outcome, since a match stops the walk with FALSE; found alone
    // does.
    EnumChildWindows(window, &browserChildProc, reinterpret_cast<LPARAM>(&found));
    return found;
}
