// Pieces the benchmarks share: paths and files for the stand-in, and the answers of a window
// that another thread keeps sending messages to.
#pragma once

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "BrevError.h"
#include "JoinAnswering.h"
#include "commonfunction.h"

// A Unix path as Wine's Z: drive shows it.
inline std::wstring HostPath(const char* unixPath) {
    std::wstring p = Utf8ToWide(unixPath);
    for (auto& c : p)
        if (c == L'/') c = L'\\';
    return L"Z:" + p;
}

inline void WriteText(const std::wstring& path, const std::string& text) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw BrevError(L"cannot write " + path);
    DWORD n = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(h);
}

// Sends `window` a WM_NULL every `everyMs` from a thread of its own and times each answer.
class WindowAnswers {
public:
    WindowAnswers(HWND window, DWORD everyMs) {
        QueryPerformanceFrequency(&frequency_);
        asker_ = std::thread([this, window, everyMs] {
            while (running_) {
                LARGE_INTEGER before, after;
                DWORD_PTR result = 0;
                QueryPerformanceCounter(&before);
                SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
                QueryPerformanceCounter(&after);
                answers_.push_back(1000.0 * double(after.QuadPart - before.QuadPart) / double(frequency_.QuadPart));
                Sleep(everyMs);
            }
        });
    }
    ~WindowAnswers() {
        running_ = false;
        if (asker_.joinable()) JoinAnswering(asker_);
    }

    // Ends the asking, its last message answered rather than left to its time-out. The answer
    // times in ms, sorted.
    std::vector<double> Stop() {
        running_ = false;
        JoinAnswering(asker_);
        std::sort(answers_.begin(), answers_.end());
        return answers_;
    }

private:
    LARGE_INTEGER frequency_{};
    std::atomic<bool> running_{true};
    std::vector<double> answers_;
    std::thread asker_;
};
