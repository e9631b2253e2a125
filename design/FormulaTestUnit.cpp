#include "FormulaTestUnit.h"

#include "MessageBox.h"
#include "ExportGuard.h"
#include "commonfunction.h"

namespace {

constexpr UINT_PTR kPollTimer = 1;
constexpr UINT kPollMs = 10;
constexpr DWORD kPipeBuffer = 1 << 20;
constexpr uint64_t kStaleGraceMs = 300;

bool WriteAll(HANDLE pipe, const void* data, DWORD size) {
    const char* p = static_cast<const char*>(data);
    while (size) {
        DWORD written = 0;
        if (!WriteFile(pipe, p, size, &written, nullptr) || !written) return false;
        p += written;
        size -= written;
    }
    return true;
}

bool ReadAll(HANDLE pipe, void* data, DWORD size) {
    char* p = static_cast<char*>(data);
    while (size) {
        DWORD read = 0;
        if (!ReadFile(pipe, p, size, &read, nullptr) || !read) return false;
        p += read;
        size -= read;
    }
    return true;
}

std::wstring TimeoutText(DWORD limitMs) {
    return L"错误:公式运行超过 " + std::to_wstring(limitMs / 1000) + L" 秒仍未结束，已停止（公式中是否有不会结束的循环？）\r\n";
}

} // namespace

bool WriteFields(HANDLE pipe, const std::vector<std::wstring>& fields) {
    // One buffer, one write: the reader sees the message whole or not yet.
    std::vector<char> buf;
    auto put = [&buf](const void* p, size_t n) { buf.insert(buf.end(), static_cast<const char*>(p), static_cast<const char*>(p) + n); };
    uint32_t count = static_cast<uint32_t>(fields.size());
    put(&count, sizeof count);
    for (const std::wstring& f : fields) {
        uint32_t n = static_cast<uint32_t>(f.size());
        put(&n, sizeof n);
        put(f.data(), f.size() * sizeof(wchar_t));
    }
    return WriteAll(pipe, buf.data(), static_cast<DWORD>(buf.size()));
}

bool ReadFields(HANDLE pipe, std::vector<std::wstring>& fields) {
    fields.clear();
    uint32_t count = 0;
    if (!ReadAll(pipe, &count, sizeof count) || count > 16) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t n = 0;
        if (!ReadAll(pipe, &n, sizeof n) || n > (64u << 20)) return false;
        std::wstring f(n, L'\0');
        if (n && !ReadAll(pipe, f.data(), n * sizeof(wchar_t))) return false;
        fields.push_back(std::move(f));
    }
    return true;
}

FormulaTestRunner::FormulaTestRunner(std::wstring hostPath, DWORD limitMs) : hostPath_(std::move(hostPath)), limitMs_(limitMs) {
    timerWindow_ = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(timerWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

FormulaTestRunner::~FormulaTestRunner() {
    if (timerWindow_) {
        KillTimer(timerWindow_, kPollTimer);
        DestroyWindow(timerWindow_);
    }
    StopHost();
}

void FormulaTestRunner::Run(std::wstring code, std::wstring language, std::wstring name, int lineOffset, Done done) {
    pending_ = std::make_unique<Request>(Request{std::move(code), std::move(language), std::move(name), lineOffset, std::move(done)});
    if (running_) {
        // A stale test that has run a while is likely stuck: end it rather than wait for its limit.
        if (GetTickCount64() - startedAt_ < kStaleGraceMs) {
            stale_ = true;
            return;
        }
        KillTimer(timerWindow_, kPollTimer);
        StopHost();
        running_ = false;
    }
    StartNext();
}

void FormulaTestRunner::Cancel() {
    pending_.reset();
    if (running_) stale_ = true;
}

bool FormulaTestRunner::WaitIdle(DWORD ms) {
    uint64_t until = GetTickCount64() + ms;
    while (Busy()) {
        if (GetTickCount64() > until) return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (Busy()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return true;
}

bool FormulaTestRunner::StartHost(std::wstring& error) {
    if (process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) return true;
    StopHost();
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr;
    if (!CreatePipe(&childIn, &toHost_, &inherit, kPipeBuffer) || !CreatePipe(&fromHost_, &childOut, &inherit, kPipeBuffer)) {
        if (childIn) CloseHandle(childIn);
        StopHost();
        error = L"错误:无法启动公式测试程序 " + hostPath_ + L"\r\n";
        return false;
    }
    SetHandleInformation(toHost_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(fromHost_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = childIn;
    si.hStdOutput = childOut;
    si.hStdError = childOut;
    PROCESS_INFORMATION pi{};
    std::wstring cmd = L"\"" + hostPath_ + L"\"";
    BOOL started = CreateProcessW(hostPath_.c_str(), cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_SUSPENDED,
                                  nullptr, nullptr, &si, &pi);
    CloseHandle(childIn);
    CloseHandle(childOut);
    if (!started) {
        StopHost();
        error = L"错误:无法启动公式测试程序 " + hostPath_ + L"\r\n";
        return false;
    }
    // The test program goes with this one, even when it is stuck in a loop.
    job_ = CreateJobObjectW(nullptr, nullptr);
    if (job_) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        AssignProcessToJobObject(job_, pi.hProcess);
    }
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    return true;
}

void FormulaTestRunner::StopHost() {
    if (toHost_) CloseHandle(toHost_);
    toHost_ = nullptr;
    if (process_) {
        // Its input closed, an idle test program ends by itself; a busy one is ended.
        if (WaitForSingleObject(process_, 200) == WAIT_TIMEOUT) {
            TerminateProcess(process_, 1);
            WaitForSingleObject(process_, 2000);
        }
        CloseHandle(process_);
    }
    process_ = nullptr;
    if (fromHost_) CloseHandle(fromHost_);
    fromHost_ = nullptr;
    if (job_) CloseHandle(job_);
    job_ = nullptr;
}

void FormulaTestRunner::StartNext() {
    if (!pending_) return;
    current_ = std::move(*pending_);
    pending_.reset();
    stale_ = false;
    std::wstring error;
    bool sent = StartHost(error) && WriteFields(toHost_, {current_.code, current_.language, current_.name,
                                                          std::to_wstring(current_.lineOffset)});
    if (!sent) {
        if (error.empty()) error = L"错误:公式测试程序没有响应\r\n";
        StopHost();
        running_ = true; // Finish ends it and starts what waits
        Finish({kRunError, error, false});
        return;
    }
    running_ = true;
    startedAt_ = GetTickCount64();
    SetTimer(timerWindow_, kPollTimer, kPollMs, &FormulaTestRunner::TimerProc);
}

void CALLBACK FormulaTestRunner::TimerProc(HWND hwnd, UINT, UINT_PTR, DWORD) {
    auto* self = reinterpret_cast<FormulaTestRunner*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return;
    std::wstring error;
    if (!RunGuarded([self] { self->Poll(); }, error)) {
        self->polling_ = false;
        ui::ShowError(GetActiveWindow(), error);
    }
}

void FormulaTestRunner::Poll() {
    if (!running_ || polling_) return;
    polling_ = true;
    DWORD available = 0;
    bool replied = PeekNamedPipe(fromHost_, nullptr, 0, nullptr, &available, nullptr) && available > 0;
    if (replied) {
        std::vector<std::wstring> reply;
        if (ReadFields(fromHost_, reply) && reply.size() == 2) {
            Finish({reply[0], reply[1], false});
        } else {
            StopHost();
            Finish({kRunError, L"错误:公式测试程序没有响应\r\n", false});
        }
    } else if (WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) {
        StopHost();
        Finish({kRunError, L"错误:公式测试程序意外结束\r\n", false});
    } else if (GetTickCount64() - startedAt_ >= limitMs_) {
        StopHost();
        Finish({kRunError, TimeoutText(limitMs_), true});
    }
    polling_ = false;
}

void FormulaTestRunner::Finish(const FormulaTestOutcome& outcome) {
    KillTimer(timerWindow_, kPollTimer);
    running_ = false;
    Done done = stale_ ? Done{} : std::move(current_.done);
    current_ = {};
    stale_ = false;
    if (done) done(outcome);
    if (!running_) StartNext();
}
