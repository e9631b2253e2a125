#include "PipeProcess.h"

#include <atomic>
#include <cstring>
#include <cwchar>

namespace {

constexpr DWORD kPipeBuffer = 1 << 20;
constexpr DWORD kReadChunk = 64 << 10;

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

// The reply pipe is a named pipe because only those can be read overlapped; its name is this
// process's own, and the only instance, which the helper's end takes at once.
bool CreateReplyPipe(HANDLE& ours, HANDLE& theirs) {
    static std::atomic<unsigned> serial{0};
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    wchar_t name[96];
    wsprintfW(name, L"\\\\.\\pipe\\Brevanto.%lu.%u.%08lx%08lx", GetCurrentProcessId(), ++serial,
              static_cast<unsigned long>(now.HighPart), static_cast<unsigned long>(now.LowPart));
    ours = CreateNamedPipeW(name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
                            kPipeBuffer, 0, nullptr);
    if (ours == INVALID_HANDLE_VALUE) {
        ours = nullptr;
        return false;
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    theirs = CreateFileW(name, GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (theirs == INVALID_HANDLE_VALUE) {
        theirs = nullptr;
        CloseAndClear(ours);
        return false;
    }
    return true;
}

// The job that ends the helper with this program; null when the helper could not be put in one.
HANDLE JobFor(HANDLE process) {
#ifdef BREV_TEST_SEAMS
    // Tests stand in for a program whose own job allows its helpers none.
    if (GetEnvironmentVariableW(L"BREV_HELPER_JOB_FAILS", nullptr, 0)) return nullptr;
#endif
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !AssignProcessToJobObject(job, process)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// Names the helper's inherited handle of this program in the helper's environment.
constexpr wchar_t kStarterVariable[] = L"BrevantoStarter";

// At once, without the orderly exit: the script engine may be stuck in the helper's main thread.
void CALLBACK StarterEnded(PVOID, BOOLEAN) { TerminateProcess(GetCurrentProcess(), 1); }

// This program's environment for the helper: the same, with the starter's handle.
std::vector<wchar_t> HelperEnvironment(HANDLE starter) {
    wchar_t* env = GetEnvironmentStringsW();
    std::vector<wchar_t> block =
        EnvironmentWith(env, kStarterVariable, std::to_wstring(reinterpret_cast<uintptr_t>(starter)));
    if (env) FreeEnvironmentStringsW(env);
    return block;
}

} // namespace

std::vector<wchar_t> EnvironmentWith(const wchar_t* block, std::wstring_view name, std::wstring_view value) {
    // An entry's name runs to its first "=" after the first character: the drives' current
    // folders are kept as "=C:=C:\work".
    auto entryName = [](std::wstring_view entry) { return entry.substr(0, entry.find(L'=', 1)); };
    // As Windows orders names: by capitals, whatever the locale.
    auto compare = [](std::wstring_view a, std::wstring_view b) {
        return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE);
    };
    std::vector<wchar_t> out;
    auto put = [&out](std::wstring_view text) {
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(L'\0');
    };
    const std::wstring entry = std::wstring(name) + L"=" + std::wstring(value);
    bool placed = false;
    for (const wchar_t* p = block; p && *p; p += wcslen(p) + 1) {
        const std::wstring_view other(p);
        const int order = compare(entryName(other), name);
        if (order == CSTR_EQUAL) continue;
        if (order == CSTR_GREATER_THAN && !placed) {
            put(entry);
            placed = true;
        }
        put(other);
    }
    if (!placed) put(entry);
    out.push_back(L'\0');
    return out;
}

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
    if (!ReadAll(pipe, &count, sizeof count) || count > kMaxFields) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t n = 0;
        if (!ReadAll(pipe, &n, sizeof n) || n > kMaxFieldChars) return false;
        std::wstring f(n, L'\0');
        if (n && !ReadAll(pipe, f.data(), n * sizeof(wchar_t))) return false;
        fields.push_back(std::move(f));
    }
    return true;
}

void EndWithStarter() {
    wchar_t text[32];
    const DWORD n = GetEnvironmentVariableW(kStarterVariable, text, 32);
    if (!n || n >= 32) return;
    // Not for a program this helper might start.
    SetEnvironmentVariableW(kStarterVariable, nullptr);
    HANDLE starter = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(_wcstoui64(text, nullptr, 10)));
    // The handle is inherited and stays open as long as this helper lives.
    HANDLE wait = nullptr;
    RegisterWaitForSingleObject(&wait, starter, StarterEnded, nullptr, INFINITE, WT_EXECUTEONLYONCE);
}

bool PipeProcess::Start(const std::wstring& program, const std::wstring& arguments) {
    Stop();
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr;
    readEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!readEvent_ || !CreatePipe(&childIn, &toChild_, &inherit, kPipeBuffer) || !CreateReplyPipe(fromChild_, childOut)) {
        CloseAndClear(childIn);
        Stop();
        return false;
    }
    SetHandleInformation(toChild_, HANDLE_FLAG_INHERIT, 0);

    // The helper's way to end with this program when no job ends it (EndWithStarter).
    HANDLE starter = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &starter, SYNCHRONIZE, TRUE, 0)) {
        CloseAndClear(childIn);
        CloseAndClear(childOut);
        Stop();
        return false;
    }
    std::vector<wchar_t> environment = HelperEnvironment(starter);

    // Only the ends the helper works with are inherited: a handle of this program that another
    // child holds open would keep the reply pipe from breaking when the helper ends.
    HANDLE inherited[] = {childIn, childOut, starter};
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributes(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    bool listed = InitializeProcThreadAttributeList(list, 1, 0, &size);
    if (listed && !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                             nullptr, nullptr)) {
        DeleteProcThreadAttributeList(list);
        listed = false;
    }
    BOOL started = FALSE;
    PROCESS_INFORMATION pi{};
    if (listed) {
        STARTUPINFOEXW si{};
        si.StartupInfo.cb = sizeof si;
        si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        si.StartupInfo.hStdInput = childIn;
        si.StartupInfo.hStdOutput = childOut;
        // Whatever the helper's runtime says on its standard error must not mix into the replies.
        si.StartupInfo.hStdError = nullptr;
        si.lpAttributeList = list;
        std::wstring cmd = L"\"" + program + L"\"";
        if (!arguments.empty()) cmd += L" " + arguments;
        started = CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, TRUE,
                                 CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT |
                                     CREATE_UNICODE_ENVIRONMENT,
                                 environment.data(), nullptr, &si.StartupInfo, &pi);
        DeleteProcThreadAttributeList(list);
    }
    CloseHandle(childIn);
    CloseHandle(childOut);
    CloseHandle(starter);
    if (!started) {
        Stop();
        return false;
    }
    process_ = pi.hProcess;
    // Without its job the helper is still ended by Stop, and ends by itself with this program.
    job_ = JobFor(process_);
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    chunk_.resize(kReadChunk);
    return true;
}

bool PipeProcess::Running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

bool PipeProcess::Ended() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }

void PipeProcess::Pull() {
    if (!fromChild_) {
        broken_ = true;
        return;
    }
    while (!broken_) {
        DWORD got = 0;
        if (!reading_) {
            read_ = {};
            read_.hEvent = readEvent_;
            if (ReadFile(fromChild_, chunk_.data(), static_cast<DWORD>(chunk_.size()), nullptr, &read_)) {
                // Done at once; its count comes from the overlapped result below.
            } else if (GetLastError() != ERROR_IO_PENDING) {
                broken_ = true;
                return;
            }
            reading_ = true;
        }
        if (!GetOverlappedResult(fromChild_, &read_, &got, FALSE)) {
            if (GetLastError() == ERROR_IO_INCOMPLETE) return;
            reading_ = false;
            broken_ = true;
            return;
        }
        reading_ = false;
        if (!got) {
            broken_ = true;
            return;
        }
        if (inboxStart_ && inboxStart_ == inbox_.size()) {
            inbox_.clear();
            inboxStart_ = 0;
        }
        inbox_.insert(inbox_.end(), chunk_.data(), chunk_.data() + got);
    }
}

PipeProcess::Reply PipeProcess::Parse(std::vector<std::wstring>& fields) {
    fields.clear();
    const char* p = inbox_.data() + inboxStart_;
    size_t left = inbox_.size() - inboxStart_;
    auto take = [&](void* to, size_t n) {
        if (left < n) return false;
        std::memcpy(to, p, n);
        p += n;
        left -= n;
        return true;
    };
    uint32_t count = 0;
    if (!take(&count, sizeof count)) return Reply::None;
    if (count > kMaxFields) return Reply::Lost;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t n = 0;
        if (!take(&n, sizeof n)) return Reply::None;
        if (n > kMaxFieldChars) return Reply::Lost;
        if (left < size_t(n) * sizeof(wchar_t)) return Reply::None;
        std::wstring f(n, L'\0');
        take(f.data(), size_t(n) * sizeof(wchar_t));
        fields.push_back(std::move(f));
    }
    inboxStart_ = inbox_.size() - left;
    return Reply::Whole;
}

PipeProcess::Reply PipeProcess::TakeReply(std::vector<std::wstring>& fields) {
    if (!process_) return Reply::Lost;
    if (held_) {
        fields = std::move(*held_);
        held_.reset();
        return Reply::Whole;
    }
    Pull();
    Reply r = Parse(fields);
    if (r == Reply::Whole) return r;
    if (r == Reply::None && !broken_ && Ended()) {
        // What the helper wrote before it ended is in the pipe; the read that takes it may
        // complete a moment later. Whatever is not whole then never will be.
        for (int i = 0; i < 4 && !broken_ && r == Reply::None; ++i) {
            WaitForSingleObject(readEvent_, 50);
            Pull();
            r = Parse(fields);
        }
        if (r == Reply::Whole) return r;
        broken_ = true;
    }
    fields.clear();
    // A message cut short by a broken pipe is lost too.
    if (r == Reply::Lost || broken_) {
        broken_ = true;
        return Reply::Lost;
    }
    return Reply::None;
}

bool PipeProcess::ReplyWaiting() {
    if (!process_) return false;
    if (!held_) {
        std::vector<std::wstring> fields;
        Reply r = TakeReply(fields);
        if (r == Reply::None) return false;
        // A helper that ended without a reply is for Ended to tell.
        if (r == Reply::Lost) return !Ended();
        // Held for Receive.
        held_ = std::move(fields);
    }
    return true;
}

bool PipeProcess::Receive(std::vector<std::wstring>& fields, DWORD waitMs) {
    const uint64_t started = GetTickCount64();
    for (;;) {
        Reply r = TakeReply(fields);
        if (r != Reply::None) return r == Reply::Whole;
        const uint64_t passed = GetTickCount64() - started;
        if (passed >= waitMs) return false;
        HANDLE both[] = {readEvent_, process_};
        WaitForMultipleObjects(2, both, FALSE, static_cast<DWORD>(waitMs - passed));
    }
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
    if (reading_) {
        // The read writes into chunk_ until it is over.
        DWORD got = 0;
        CancelIoEx(fromChild_, &read_);
        GetOverlappedResult(fromChild_, &read_, &got, TRUE);
        reading_ = false;
    }
    CloseAndClear(fromChild_);
    CloseAndClear(readEvent_);
    CloseAndClear(job_);
    broken_ = false;
    held_.reset();
    inbox_.clear();
    inboxStart_ = 0;
}
