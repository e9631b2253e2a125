/*
 * Gives tests throwaway folders, child processes, raw HTTP exchanges over loopback, and checks on
 * windows and COM errors. Objects that hold something outside the program (a folder, a process, a
 * variable) release it in their destructors, so a test that leaves early still cleans up. The HTTP
 * functions each start and end Winsock themselves and share the two socket helpers; the status
 * function builds a request and reads the code from the raw reply. Failures mostly come back as
 * values such as an empty list, 0 or -1, which the test has to check.
 */
#include "TestSupport.h"

#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <oleauto.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "BrevError.h"
#include "commonfunction.h"

TempDir::TempDir() {
    // Shared by all objects of the process, so two folders made at once on different threads get
    // different numbers.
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
    // The shell expects a list of paths closed by an extra null. This one and the one c_str() adds
    // make the pair; without it the shell would read on past the string.
    std::wstring from = path_ + L'\0';
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationW(&op);
}

std::vector<std::wstring> FileNamesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        // The directory test also drops the entries "." and "..".
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    // The order of enumeration depends on the file system; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::wstring BinDir() {
    wchar_t buf[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableW(L"BREV_BIN", buf, MAX_PATH * 2);
    // When the buffer is too small, the call returns the size needed instead of the length and the
    // text can't be used. Such a value, like an unset or empty one, falls through to the current
    // directory.
    if (n && n < MAX_PATH * 2) {
        // CTest passes the Unix path; Wine maps it through drive Z:.
        std::wstring p(buf, n);
        if (!p.empty() && p[0] == L'/') {
            for (auto& c : p)
                if (c == L'/') c = L'\\';
            // For example, /build/bin becomes Z:\build\bin.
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
    // CreateProcessW may write into its command line, so it gets a copy of its own.
    std::wstring cmd = commandLine;
    if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       workDir.empty() ? nullptr : workDir.c_str(), &si, &pi)) {
        CloseHandle(pi.hThread);
        // Stays null when the start fails; the other methods test for that. While the handle is
        // open, the system doesn't give the process id to another process.
        process_ = pi.hProcess;
        id_ = pi.dwProcessId;
    }
}

ChildProcess::~ChildProcess() {
    if (!process_) return;
    if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) {
        TerminateProcess(process_, 1);
        // Termination is only requested by the call above. Waiting for the end matters because a
        // process that is still closing can hold files open that the test wants to delete.
        WaitForSingleObject(process_, 5000);
    }
    CloseHandle(process_);
}

long ChildProcess::Wait(unsigned long timeoutMs) {
    // A program that never started also gives -1, without any wait.
    if (!process_ || WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<long>(code);
}

namespace {

// A connected socket to 127.0.0.1:port that gives up on a send or receive after the shared
// patience; INVALID_SOCKET when none.
SOCKET ConnectLoopback(int port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return s;
    // Winsock takes these time-outs as a DWORD of milliseconds, not as a timeval.
    const DWORD patience = kPatienceMs;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&patience), sizeof patience);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&patience), sizeof patience);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

bool SendAll(SOCKET s, const char* data, size_t size) {
    while (size) {
        // send takes an int length and may accept less than offered, hence the cap of 1 MiB a call
        // and the loop. A block of 2.5 MiB needs at least three calls.
        const int n = send(s, data, static_cast<int>(std::min<size_t>(size, 1 << 20)), 0);
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

std::string RawHttpReply(int port, const std::string& request) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    std::string reply;
    SOCKET s = ConnectLoopback(port);
    if (s != INVALID_SOCKET) {
        // What the server answers before it stops reading counts too.
        SendAll(s, request.data(), request.size());
        char buf[4096];
        // 0 is the server's orderly close, a negative value an error or time-out. Either ends the
        // loop, and what came before is kept.
        for (int n; (n = recv(s, buf, sizeof buf, 0)) > 0;) reply.append(buf, n);
        closesocket(s);
    }
    WSACleanup();
    return reply;
}

size_t RawHttpBodySent(int port, const std::string& head, size_t size) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    size_t sent = 0;
    SOCKET s = ConnectLoopback(port);
    if (s != INVALID_SOCKET && SendAll(s, head.data(), head.size())) {
        const std::string block(64 << 10, 'x');
        while (sent < size) {
            const int n = send(s, block.data(), static_cast<int>(std::min(block.size(), size - sent)), 0);
            if (n <= 0) break;
            // Counts what the local socket accepted, which can be more than the server has read.
            sent += n;
        }
    }
    if (s != INVALID_SOCKET) closesocket(s);
    WSACleanup();
    return sent;
}

int RawHttpStatus(int port, const std::string& method, const std::string& path, const char* host,
                  const std::string& body) {
    std::string request = method + " " + path + " HTTP/1.1\r\n";
    if (host) request += std::string("Host: ") + host + "\r\n";
    // The reply is read until the connection ends; on one kept open, the read would last until the
    // socket's time-out.
    request += "Connection: close\r\n";
    if (!body.empty())
        request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    const std::string reply = RawHttpReply(port, request);
    // The prefix is 9 characters long, and atoi stops at the blank after the number: "HTTP/1.1 404
    // Not Found" gives 404. A reply that starts otherwise gives 0, as an empty one does.
    return reply.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(reply.c_str() + 9) : 0;
}

void ChildProcess::Kill() {
    if (!process_) return;
    TerminateProcess(process_, 1);
    // The handle stays open for the destructor, and a later Wait can still fetch the exit code, 1
    // if this call ended the process.
    WaitForSingleObject(process_, 5000);
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const std::wstring& name, const std::wstring& value) : name_(name) {
    SetEnvironmentVariableW(name_.c_str(), value.c_str());
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() { SetEnvironmentVariableW(name_.c_str(), nullptr); }

std::vector<unsigned long> ProcessesStartedBy(unsigned long parent, const std::wstring& exe) {
    std::vector<unsigned long> ids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return ids;
    // The first field is the structure's size, which Process32FirstW requires to be set.
    PROCESSENTRY32W pe{sizeof pe};
    for (BOOL more = Process32FirstW(snap, &pe); more; more = Process32NextW(snap, &pe))
        if (pe.th32ParentProcessID == parent && _wcsicmp(pe.szExeFile, exe.c_str()) == 0) ids.push_back(pe.th32ProcessID);
    CloseHandle(snap);
    return ids;
}

std::wstring TakeErrorInfo() {
    IErrorInfo* info = nullptr;
    // GetErrorInfo also clears the thread's error object, so a second call finds none. The
    // reference now belongs to this function, hence the Release below.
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
    // Nested children are visited too, and each is measured against the top window, not its direct
    // parent.
    EnumChildWindows(
        static_cast<HWND>(window),
        [](HWND h, LPARAM lp) -> BOOL {
            HWND top = reinterpret_cast<HWND>(lp);
            if (!IsWindowVisible(h)) return TRUE;
            RECT r, c;
            GetWindowRect(h, &r);
            // The rectangle is converted as two points from screen to client coordinates of the
            // top window, where the client area starts at 0,0.
            MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&r), 2);
            GetClientRect(top, &c);
            wchar_t cls[64], text[256];
            GetClassNameW(h, cls, 64);
            int n = GetWindowTextW(h, text, 256);
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= c.right && r.bottom <= c.bottom) << WideToUtf8(text);
            if (n && (!_wcsicmp(cls, L"Button") || !_wcsicmp(cls, L"Static"))) {
                HDC dc = GetDC(h);
                // A fresh device context has the system font selected. Measuring needs the
                // control's own font, and the old one goes back before the context is released.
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
    // One for the null that closes the list, then each name with its own: "a" and "bc" need 1 + 2
    // + 3 = 6 characters.
    size_t chars = 1;
    for (const auto& f : files) chars += f.size() + 1;
    // GHND zeroes the block, so the closing null is there without being written.
    HGLOBAL mem = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto df = static_cast<DROPFILES*>(GlobalLock(mem));
    // Offset in bytes from the start of the structure to the first name.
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

void SendKeyChord(std::initializer_list<unsigned short> keys) {
    std::vector<INPUT> in;
    for (WORD k : keys) {
        INPUT i{};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = k;
        in.push_back(i);
    }
    // Walks backwards: Ctrl, S goes down as Ctrl, S and up as S, Ctrl, so the modifier is held
    // throughout the other key's press.
    for (auto it = keys.end(); it != keys.begin();) {
        INPUT i{};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = *--it;
        i.ki.dwFlags = KEYEVENTF_KEYUP;
        in.push_back(i);
    }
    // Sent in a single call, so that no other input can come between the events of the chord.
    SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}
