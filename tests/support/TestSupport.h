#pragma once
// Helpers shared by the test programs.
#include <atomic>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

// Bounds on durations. CI machines are shared: with every core busy, Wine runs several times
// slower. A test bounds only what the behaviour needs (it ended; not before its limit; not
// never), with these margins; how fast it is, scripts/bench measures.
// What a step may take beyond the limit it keeps (or the moment it was asked to end).
constexpr unsigned long kSlackMs = 30000;
// The longest a test waits for what must come: a window, a file, a program's end, a reply.
constexpr unsigned long kPatienceMs = 60000;

// A fresh, empty folder under the temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::wstring& Path() const { return path_; }
    std::wstring File(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
    std::wstring path_;
};

// The names of the files (not folders) in a folder, sorted.
std::vector<std::wstring> FileNamesIn(const std::wstring& folder);

// Every visible control of a window lies inside its client area, and button and label texts
// fit their controls (gtest expectations).
void ExpectNothingClipped(void* window);
// A file drop (HDROP) of these paths, as Explorer hands it to WM_DROPFILES; the receiver frees it.
void* MakeDropFiles(const std::vector<std::wstring>& files);

// Keys as the user's arrive, through the system's input queue: down in order, up in reverse.
void SendKeyChord(std::initializer_list<unsigned short> keys);

// The folder of the suite's programs (the build's bin folder).
std::wstring BinDir();
// The text of the BrevError that `f` throws, or "(no error)".
std::wstring ErrorOf(const std::function<void()>& f);
// Takes the text of the thread's COM error object (where a boundary leaves its failure),
// or "(none)" when there is none.
std::wstring TakeErrorInfo();
std::string ReadFileBytes(const std::wstring& path);
void WriteFileBytes(const std::wstring& path, const std::string& bytes);

// A program started by a test; ended by force if still running when it goes.
class ChildProcess {
public:
    // `commandLine` holds the quoted program path and its arguments.
    explicit ChildProcess(const std::wstring& commandLine, const std::wstring& workDir = L"");
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return process_ != nullptr; }
    unsigned long Id() const { return id_; }
    // The exit code, or -1 when it is still running after `timeoutMs`.
    long Wait(unsigned long timeoutMs);
    // Ends it at once, as a crash would: nothing of its own runs.
    void Kill();

private:
    void* process_ = nullptr;
    unsigned long id_ = 0;
};

// The status code of a request to 127.0.0.1:port written byte for byte, with the Host line
// given (none: no line); 0 when no reply came. The body goes as a form.
int RawHttpStatus(int port, const std::string& method, const std::string& path, const char* host,
                  const std::string& body = {});
// What 127.0.0.1:port answers to `request`, written byte for byte, read until the server
// ends the connection; empty when nothing came.
std::string RawHttpReply(int port, const std::string& request);
// How much of a body of `size` bytes, sent after the request's head `head`, went out before
// the server at 127.0.0.1:port ended the connection; `size` when it took it all.
size_t RawHttpBodySent(int port, const std::string& head, size_t size);

// An environment variable of this program, set while the object lives (and so for the
// programs started meanwhile), then removed.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const std::wstring& name, const std::wstring& value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    std::wstring name_;
};

// The running processes of program file `exe` that the process `parent` started (it may
// have ended since).
std::vector<unsigned long> ProcessesStartedBy(unsigned long parent, const std::wstring& exe);

// Work on a thread of its own whose result the test collects later. A flag and a join rather
// than std::async: its shared state once ended a test program with future_error on a busy
// machine.
template <typename T>
class Background {
public:
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Background>>>
    explicit Background(F work) : state_(std::make_shared<State>()) {
        thread_ = std::thread([s = state_, w = std::move(work)]() mutable {
            try {
                s->value = w();
            } catch (...) {
                s->error = std::current_exception();
            }
            s->done.store(true, std::memory_order_release);
        });
    }
    Background(Background&&) = default;
    Background& operator=(Background&&) = delete;
    ~Background() {
        if (thread_.joinable()) thread_.join();
    }

    bool Ready() const { return state_->done.load(std::memory_order_acquire); }
    // Waits for the work's end and hands back its result, or throws its exception. Once.
    T Get() {
        if (thread_.joinable()) thread_.join();
        if (state_->error) std::rethrow_exception(state_->error);
        return std::move(state_->value);
    }

private:
    struct State {
        T value{};
        std::exception_ptr error;
        std::atomic<bool> done{false};
    };
    std::shared_ptr<State> state_;
    std::thread thread_;
};
