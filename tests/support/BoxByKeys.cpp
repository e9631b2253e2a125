/*
 * Polls every 100 ms with a thread timer, whose callback is dispatched by whatever message loop
 * the thread runs, a box's modal loop included. The state is static because the callback receives
 * no object pointer, so one object at a time can be in use.
 */
#include "BoxByKeys.h"

BoxByKeys::BoxByKeys(std::function<void(HWND)> answer) {
    answer_ = std::move(answer);
    timer_ = SetTimer(nullptr, 0, 100, Tick);
}

BoxByKeys::~BoxByKeys() {
    if (timer_) KillTimer(nullptr, timer_);
    timer_ = 0;
    answer_ = nullptr;
}

void CALLBACK BoxByKeys::Tick(HWND, UINT, UINT_PTR id, DWORD) {
    HWND box = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND h, LPARAM p) {
            wchar_t cls[16] = {};
            GetClassNameW(h, cls, 16);
            if (IsWindowVisible(h) && wcscmp(cls, L"#32770") == 0) {
                *reinterpret_cast<HWND*>(p) = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&box));
    if (!box) return;
    KillTimer(nullptr, id);
    timer_ = 0;
    // The timer is stopped and the function moved out before the call: `a` may pump messages, and
    // another tick would answer the same box twice.
    auto a = std::move(answer_);
    answer_ = nullptr;
    if (a) a(box);
}

std::wstring BoxText(HWND box) {
    std::wstring text;
    EnumChildWindows(
        box,
        [](HWND h, LPARAM p) {
            wchar_t cls[16] = {}, buf[512] = {};
            GetClassNameW(h, cls, 16);
            GetWindowTextW(h, buf, 512);
            if (_wcsicmp(cls, L"Static") == 0 && buf[0]) *reinterpret_cast<std::wstring*>(p) += buf;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    return text;
}
