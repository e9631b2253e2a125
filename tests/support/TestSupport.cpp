#include "TestSupport.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <oleauto.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "BrevError.h"
#include "commonfunction.h"

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    // Process ids come round again: a folder left by an earlier run is never taken over.
    do {
        path_ = std::wstring(tmp) + L"brevtest_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                std::to_wstring(++counter);
    } while (!CreateDirectoryW(path_.c_str(), nullptr) && GetLastError() == ERROR_ALREADY_EXISTS);
}

TempDir::~TempDir() {
    std::wstring from = path_ + L'\0';
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationW(&op);
}

std::wstring BinDir() {
    wchar_t buf[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableW(L"BREV_BIN", buf, MAX_PATH * 2);
    if (n && n < MAX_PATH * 2) {
        // CTest passes the Unix path; Wine maps it through drive Z:.
        std::wstring p(buf, n);
        if (!p.empty() && p[0] == L'/') {
            for (auto& c : p)
                if (c == L'/') c = L'\\';
            p = L"Z:" + p;
        }
        return p;
    }
    GetCurrentDirectoryW(MAX_PATH * 2, buf);
    return buf;
}

std::string ReadFileBytes(const std::wstring& path) {
    std::ifstream f(std::filesystem::path(path), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream f(std::filesystem::path(path), std::ios::binary);
    f << bytes;
}

ChildProcess::ChildProcess(const std::wstring& commandLine, const std::wstring& workDir) {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    std::wstring cmd = commandLine;
    if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       workDir.empty() ? nullptr : workDir.c_str(), &si, &pi)) {
        CloseHandle(pi.hThread);
        process_ = pi.hProcess;
        id_ = pi.dwProcessId;
    }
}

ChildProcess::~ChildProcess() {
    if (!process_) return;
    if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) {
        TerminateProcess(process_, 1);
        WaitForSingleObject(process_, 5000);
    }
    CloseHandle(process_);
}

long ChildProcess::Wait(unsigned long timeoutMs) {
    if (!process_ || WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<long>(code);
}

std::wstring TakeErrorInfo() {
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return L"(none)";
    std::wstring text;
    BSTR desc = nullptr;
    if (SUCCEEDED(info->GetDescription(&desc)) && desc) {
        text.assign(desc, SysStringLen(desc));
        SysFreeString(desc);
    }
    info->Release();
    return text;
}

std::wstring ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const BrevError& e) {
        return e.Text();
    }
    return L"(no error)";
}

void ExpectNothingClipped(void* window) {
    EnumChildWindows(
        static_cast<HWND>(window),
        [](HWND h, LPARAM lp) -> BOOL {
            HWND top = reinterpret_cast<HWND>(lp);
            if (!IsWindowVisible(h)) return TRUE;
            RECT r, c;
            GetWindowRect(h, &r);
            MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&r), 2);
            GetClientRect(top, &c);
            wchar_t cls[64], text[256];
            GetClassNameW(h, cls, 64);
            int n = GetWindowTextW(h, text, 256);
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= c.right && r.bottom <= c.bottom) << WideToUtf8(text);
            if (n && (!_wcsicmp(cls, L"Button") || !_wcsicmp(cls, L"Static"))) {
                HDC dc = GetDC(h);
                HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)));
                SIZE extent;
                GetTextExtentPoint32W(dc, text, n, &extent);
                SelectObject(dc, old);
                ReleaseDC(h, dc);
                EXPECT_LE(extent.cx, r.right - r.left) << WideToUtf8(text);
                EXPECT_LE(extent.cy, r.bottom - r.top) << WideToUtf8(text);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(window));
}

void* MakeDropFiles(const std::vector<std::wstring>& files) {
    size_t chars = 1;
    for (const auto& f : files) chars += f.size() + 1;
    HGLOBAL mem = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto df = static_cast<DROPFILES*>(GlobalLock(mem));
    df->pFiles = sizeof(DROPFILES);
    df->fWide = TRUE;
    auto p = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(df) + sizeof(DROPFILES));
    for (const auto& f : files) {
        wcscpy(p, f.c_str());
        p += f.size() + 1;
    }
    GlobalUnlock(mem);
    return mem;
}
