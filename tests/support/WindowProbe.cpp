// Ends with 0 when this Wine can make and show a window, else 1. scripts/wine-isolate runs it
// before each test: a Wine that came up without its desktop fails every window of a test.
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    if (!GetDesktopWindow()) return 1;
    HWND w = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"probe", WS_POPUP, 0, 0, 40, 20, nullptr, nullptr,
                             instance, nullptr);
    if (!w) return 1;
    ShowWindow(w, SW_SHOWNOACTIVATE);
    UpdateWindow(w);
    const bool shown = IsWindowVisible(w) != FALSE;
    DestroyWindow(w);
    return shown ? 0 : 1;
}
