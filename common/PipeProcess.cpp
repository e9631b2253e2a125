#include "PipeProcess.h"

#include <cstdint>

namespace {

constexpr DWORD kPipeBuffer = 1 << 20;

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

void CloseAndClear(HANDLE& h) {
    if (h) CloseHandle(h);
    h = nullptr;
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

bool PipeProcess::Start(const std::wstring& program, const std::wstring& arguments) {
    Stop();
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr;
    if (!CreatePipe(&childIn, &toChild_, &inherit, kPipeBuffer) || !CreatePipe(&fromChild_, &childOut, &inherit, kPipeBuffer)) {
        CloseAndClear(childIn);
        Stop();
        return false;
    }
    SetHandleInformation(toChild_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(fromChild_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = childIn;
    si.hStdOutput = childOut;
    si.hStdError = childOut;
    PROCESS_INFORMATION pi{};
    std::wstring cmd = L"\"" + program + L"\"";
    if (!arguments.empty()) cmd += L" " + arguments;
    BOOL started = CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_SUSPENDED,
                                  nullptr, nullptr, &si, &pi);
    CloseHandle(childIn);
    CloseHandle(childOut);
    if (!started) {
        Stop();
        return false;
    }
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

bool PipeProcess::Running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

bool PipeProcess::Ended() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }

bool PipeProcess::ReplyWaiting() const {
    DWORD available = 0;
    return fromChild_ && PeekNamedPipe(fromChild_, nullptr, 0, nullptr, &available, nullptr) && available > 0;
}

void PipeProcess::Stop(DWORD graceMs) {
    CloseAndClear(toChild_);
    if (process_) {
        if (WaitForSingleObject(process_, graceMs) == WAIT_TIMEOUT) {
            TerminateProcess(process_, 1);
            WaitForSingleObject(process_, 2000);
        }
        CloseAndClear(process_);
    }
    CloseAndClear(fromChild_);
    CloseAndClear(job_);
}
