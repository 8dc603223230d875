#include "detection/PopupCheck.h"

#include "detection/BrowserControlScan.h"
#include "logging/LogFacade.h"
#include "store/OrvaAdDataUtil.h"
#include "util/WinHandle.h"
#include "util/WindowClass.h"

#include <boost/format.hpp>

#include <cstdint>

namespace {

const std::int32_t kMatchLogLevel = LOG_LEVEL_ERR; // 2: every suspected pop-up
const int kTextBufferSize = 128; // class name and title: at most 127 bytes each
const float kCornerMarginAt96Dpi = 35.0f;

// "窗口类名【%s】匹配到疑似广告弹窗【%s】：标题：%s"
const char kBrowserMatchLine[] =
    "\xb4\xb0\xbf\xda\xc0\xe0\xc3\xfb\xa1\xbe%s\xa1\xbf\xc6\xa5\xc5\xe4\xb5\xbd\xd2\xc9\xcb\xc6\xb9\xe3\xb8\xe6"
    "\xb5\xaf\xb4\xb0\xa1\xbe%s\xa1\xbf\xa3\xba\xb1\xea\xcc\xe2\xa3\xba%s";
// "窗口标题【%s】匹配到疑似广告弹窗规则【%s】，类名：%s"
const char kTitleMatchLine[] =
    "\xb4\xb0\xbf\xda\xb1\xea\xcc\xe2\xa1\xbe%s\xa1\xbf\xc6\xa5\xc5\xe4\xb5\xbd\xd2\xc9\xcb\xc6\xb9\xe3\xb8\xe6"
    "\xb5\xaf\xb4\xb0\xb9\xe6\xd4\xf2\xa1\xbe%s\xa1\xbf\xa3\xac\xc0\xe0\xc3\xfb\xa3\xba%s";
// "匹配到疑似广告弹窗，标题：%s，类名：%s", after the corner label
const char kCornerMatchLine[] =
    "\xc6\xa5\xc5\xe4\xb5\xbd\xd2\xc9\xcb\xc6\xb9\xe3\xb8\xe6\xb5\xaf\xb4\xb0\xa3\xac\xb1\xea\xcc\xe2\xa3\xba%s"
    "\xa3\xac\xc0\xe0\xc3\xfb\xa3\xba%s";
// "右上角窗口", "左下角窗口", "右下角窗口"
const char kTopRightLabel[] = "\xd3\xd2\xc9\xcf\xbd\xc7\xb4\xb0\xbf\xda";
const char kBottomLeftLabel[] = "\xd7\xf3\xcf\xc2\xbd\xc7\xb4\xb0\xbf\xda";
const char kBottomRightLabel[] = "\xd3\xd2\xcf\xc2\xbd\xc7\xb4\xb0\xbf\xda";

int screenDpi()
{
    ScreenDC screen;
    return screen.get() ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 96;
}

// The corner tests on a window already known to be small enough. All four
// distances are measured from the edges of the work area of the monitor the
// window is on, so a second screen, a screen left of the primary (negative
// coordinates) or a taskbar at the top or left does not move the corners;
// a window past an edge passes.
CornerVerdict cornerOf(const RECT& window, const RECT& workArea, int margin)
{
    const bool nearRight = workArea.right - window.right <= margin;
    const bool nearBottom = workArea.bottom - window.bottom <= margin;
    const bool nearTop = window.top - workArea.top <= margin;
    const bool nearLeft = window.left - workArea.left <= margin;
    if (nearRight && nearTop)
        return CornerVerdict::TopRight;
    if (nearLeft && nearBottom)
        return CornerVerdict::BottomLeft;
    if (nearRight && nearBottom)
        return CornerVerdict::BottomRight;
    return CornerVerdict::NotInCorner;
}

// The work area of the monitor the window mostly lies on (the nearest one
// for a window on none); false when the window or its monitor is gone.
bool workAreaOfWindowMonitor(HWND window, RECT& workArea)
{
    const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (!monitor || !GetMonitorInfoW(monitor, &info))
        return false;
    workArea = info.rcWork;
    return true;
}

void markMatched(SuspectResult& result, int code, const std::string& text)
{
    result.m_matched = true;
    result.m_code = code;
    result.m_text = text;
}

} // namespace

TitleReadWay titleReadWay(DWORD windowProcess, DWORD ownProcess)
{
    return windowProcess == ownProcess ? TitleReadWay::BoundedRequest : TitleReadWay::SystemCopy;
}

std::string readWindowTitle(HWND window)
{
    char buffer[kTextBufferSize] = {0};
    DWORD windowProcess = 0;
    GetWindowThreadProcessId(window, &windowProcess);
    if (titleReadWay(windowProcess, GetCurrentProcessId()) == TitleReadWay::SystemCopy) {
        GetWindowTextA(window, buffer, kTextBufferSize);
    } else {
        DWORD_PTR copied = 0;
        if (!SendMessageTimeoutA(window, WM_GETTEXT, kTextBufferSize, reinterpret_cast<LPARAM>(buffer),
                                 SMTO_BLOCK | SMTO_ABORTIFHUNG, kTitleReadTimeoutMs, &copied))
            return std::string();
    }
    buffer[kTextBufferSize - 1] = '\0';
    return buffer;
}

int cornerMarginForDpi(int dpi)
{
    const float scale = static_cast<float>(dpi) / 96.0f;
    return static_cast<int>(kCornerMarginAt96Dpi * scale);
}

bool exceedsQuarterOfWorkArea(const RECT& window, const RECT& workArea)
{
    const std::int64_t windowArea =
        static_cast<std::int64_t>(window.right - window.left) * (window.bottom - window.top);
    const std::int64_t workAreaSize =
        static_cast<std::int64_t>(workArea.right - workArea.left) * (workArea.bottom - workArea.top);
    return 4 * windowArea > workAreaSize;
}

CornerVerdict judgeCornerPopup(const RECT& window, const RECT& workArea, int dpi)
{
    if (exceedsQuarterOfWorkArea(window, workArea))
        return CornerVerdict::TooLarge;
    return cornerOf(window, workArea, cornerMarginForDpi(dpi));
}

const char* cornerLabel(CornerVerdict verdict)
{
    switch (verdict) {
    case CornerVerdict::TopRight: return kTopRightLabel;
    case CornerVerdict::BottomLeft: return kBottomLeftLabel;
    case CornerVerdict::BottomRight: return kBottomRightLabel;
    default: return nullptr;
    }
}

bool checkSuspectWindow(const HWND& window, SuspectResult& result)
{
    result.m_matched = false;
    const std::string windowClass = windowClassName(window, kTextBufferSize);
    const std::string title = readWindowTitle(window);

    // The title rules are copied only when no browser control settles it.
    const bool browserControl = hasBrowserControl(window);
    const std::vector<std::string> rules =
        browserControl ? std::vector<std::string>() : ruleStore().getModel()->getSuspectedList();
    if (matchSuspectTexts(browserControl, windowClass, title, rules, result)) {
        const std::string line =
            result.m_code == SUSPECT_BROWSER
                ? (boost::format(kBrowserMatchLine) % windowClass % kBrowserKeyword % title).str()
                : (boost::format(kTitleMatchLine) % title % result.m_text % windowClass).str();
        writeLog(kMatchLogLevel, line, "");
        return true;
    }

    // A window that vanished since the census, or a work area that cannot be
    // read, is not a pop-up.
    RECT rect, workArea;
    if (!GetWindowRect(window, &rect) || !workAreaOfWindowMonitor(window, workArea))
        return false;
    if (exceedsQuarterOfWorkArea(rect, workArea))
        return false; // the screen's DPI is only read for small windows
    const char* label = cornerLabel(judgeCornerPopup(rect, workArea, screenDpi()));
    if (!label)
        return false;
    writeLog(kMatchLogLevel, (boost::format(std::string(label) + kCornerMatchLine) % title % windowClass).str(), "");
    markMatched(result, SUSPECT_CORNER, label);
    return true;
}
