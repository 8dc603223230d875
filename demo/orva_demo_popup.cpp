// A stand-in for the programs the library is meant to stop, for the demo:
//   orva_demo_popup corner   a small window in the bottom-right corner
//   orva_demo_popup browser  a window hosting an embedded-browser-class child
//   orva_demo_popup offer    a window whose title reads "Special Offer"
//   orva_demo_popup plain    an ordinary window (run as a black-listed program)
// It runs until its windows are closed or it is ended.
#include <windows.h>

#include <cstring>
#include <string>

namespace {

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void registerClass(const char* name)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

HWND showWindow(const char* title, int x, int y, int w, int h)
{
    HWND window = CreateWindowExA(0, "OrvaDemoPopup", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, w, h,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "plain";
    registerClass("OrvaDemoPopup");
    RECT work = {0, 0, 1280, 1024};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);

    if (mode == "corner") {
        showWindow("Win a prize", work.right - 320, work.bottom - 220, 320, 220);
    } else if (mode == "browser") {
        registerClass("Internet Explorer_Server");
        HWND frame = showWindow("News", 200, 150, 480, 360);
        CreateWindowExA(0, "Internet Explorer_Server", "", WS_CHILD | WS_VISIBLE, 0, 0, 460, 320, frame, nullptr,
                        GetModuleHandleA(nullptr), nullptr);
    } else if (mode == "offer") {
        showWindow("Special Offer - today only", 300, 200, 500, 400);
    } else {
        showWindow("Toolbar", 100, 100, 600, 400);
    }

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
