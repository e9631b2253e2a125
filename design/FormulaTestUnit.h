#pragma once
// The formula test runs in a program of its own (VbsTestHost.exe beside the design program):
// the script engine has no way to interrupt a running script and a thread cannot be stopped
// safely, so a formula that never ends (a Do ... Loop without an exit) could only hang the
// window. A test that outlasts its limit ends the program; the next test starts a new one.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PipeProcess.h"
#include "commonfunction.h"

struct FormulaTestOutcome {
    std::wstring result;    // the procedure's value as text, or "BvxRunError"
    std::wstring errorText; // on failure, the lines of the script error message
    bool timedOut = false;
    ScriptError error;      // the script's own failure as the engine tells it; empty for any other
};

// The messages between the window and the test program (WriteFields, ReadFields): a request
// holds code, language, procedure name and line offset; a reply the result, the error text and
// the six texts of the script's error (empty when it is none of the script's).

class FormulaTestRunner {
public:
    static constexpr DWORD kDefaultLimitMs = 2000;
    explicit FormulaTestRunner(std::wstring hostPath, DWORD limitMs = kDefaultLimitMs);
    ~FormulaTestRunner();
    FormulaTestRunner(const FormulaTestRunner&) = delete;
    FormulaTestRunner& operator=(const FormulaTestRunner&) = delete;

    using Done = std::function<void(const FormulaTestOutcome&)>;
    // Runs the procedure `name` of `code` in the test program; `done` runs later on this thread,
    // from its message loop, with the outcome. A test asked for while one runs waits for it;
    // only the newest waiting test runs, and a running test that a newer one made stale ends
    // without calling its `done`.
    void Run(std::wstring code, std::wstring language, std::wstring name, int lineOffset, Done done);
    bool Busy() const { return running_ || pending_; }
    // Forgets the running and the waiting test (a running one still ends by its limit).
    void Cancel();
    // Answers window messages until no test runs or waits; false when `ms` passed first.
    bool WaitIdle(DWORD ms);
    DWORD LimitMs() const { return limitMs_; }

private:
    struct Request {
        std::wstring code, language, name;
        int lineOffset = 0;
        Done done;
    };
    static void CALLBACK TimerProc(HWND hwnd, UINT msg, UINT_PTR id, DWORD time);
    bool StartHost(std::wstring& error);
    void StopHost();
    void StartNext();
    void Poll();
    void Finish(const FormulaTestOutcome& outcome);

    std::wstring hostPath_;
    DWORD limitMs_;
    HWND timerWindow_ = nullptr;
    PipeProcess host_;
    bool running_ = false;
    bool stale_ = false;
    bool polling_ = false;
    uint64_t startedAt_ = 0;
    Request current_;
    std::unique_ptr<Request> pending_;
};
