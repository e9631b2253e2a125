#pragma once
// A real message box of the suite (not the seam's record) answered by keys from inside its own
// loop, as a user meets it.
#include <windows.h>

#include <functional>
#include <string>

// While it lives, the first box that shows on this thread is handed to `answer`, which runs
// inside the box's loop and answers it (by keys).
struct BoxByKeys {
    explicit BoxByKeys(std::function<void(HWND)> answer);
    ~BoxByKeys();
    BoxByKeys(const BoxByKeys&) = delete;
    BoxByKeys& operator=(const BoxByKeys&) = delete;

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD);
    static inline std::function<void(HWND)> answer_;
    static inline UINT_PTR timer_ = 0;
};

// The box's message: the text of its labels.
std::wstring BoxText(HWND box);
