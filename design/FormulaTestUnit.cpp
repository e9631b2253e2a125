/*
 * Runs one formula test at a time in a helper process and polls for its reply with a timer on the
 * thread that owns the runner. Run puts a request in pending_, StartNext moves it to current_ and
 * sends it, Poll watches for the reply, the end of the process or the limit, and Finish reports
 * the outcome and starts what waits. After a proper reply the process stays up for the next test;
 * a failure, a timeout or a stale test cut short stops it, and StartHost then starts a new one.
 */
#include "FormulaTestUnit.h"

#include "MessageBox.h"
#include "ExportGuard.h"
#include "commonfunction.h"

namespace {

constexpr UINT_PTR kPollTimer = 1;
constexpr UINT kPollMs = 10;
constexpr uint64_t kStaleGraceMs = 300;

std::wstring TimeoutText(DWORD limitMs) {
    return L"错误:公式运行超过 " + std::to_wstring(limitMs / 1000) + L" 秒仍未结束，已停止（公式中是否有不会结束的循环？）\r\n";
}

} // namespace

// The message-only window carries `this` to TimerProc, so the runner must keep its address for as
// long as the window exists.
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
        // Poll is reached only through dispatched timer messages; a wait that did not dispatch
        // them would never see the test end.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (Busy()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return true;
}

bool FormulaTestRunner::StartHost(std::wstring& error) {
    if (host_.Running()) return true;
    if (host_.Start(hostPath_)) return true;
    error = L"错误:无法启动公式测试程序 " + hostPath_ + L"\r\n";
    return false;
}

void FormulaTestRunner::StopHost() { host_.Stop(); }

void FormulaTestRunner::StartNext() {
    if (!pending_) return;
    current_ = std::move(*pending_);
    pending_.reset();
    stale_ = false;
    std::wstring error;
    bool sent = StartHost(error) && host_.Send({current_.code, current_.language, current_.name,
                                                          std::to_wstring(current_.lineOffset)});
    if (!sent) {
        if (error.empty()) error = L"错误:公式测试程序没有响应\r\n";
        StopHost();
        running_ = true; // Finish ends it and starts what waits
        Finish({kRunError, error, false, {}});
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
        // The exception skipped the reset at the end of Poll. Left set, polling_ would make every
        // later tick return at once.
        self->polling_ = false;
        ui::ShowError(GetActiveWindow(), error);
    }
}

void FormulaTestRunner::Poll() {
    // A `done` callback may run a message loop of its own, whose timer ticks would otherwise enter
    // here a second time.
    if (!running_ || polling_) return;
    polling_ = true;
    // The reply is looked for first, so one that has arrived still counts when the process has
    // ended or the limit has passed since the last tick.
    if (host_.ReplyWaiting()) {
        std::vector<std::wstring> reply;
        if (host_.Receive(reply) && reply.size() == 8) {
            Finish({reply[0], reply[1], false, {reply[2], reply[3], reply[4], reply[5], reply[6], reply[7]}});
        } else {
            StopHost();
            Finish({kRunError, L"错误:公式测试程序没有响应\r\n", false, {}});
        }
    } else if (host_.Ended()) {
        StopHost();
        Finish({kRunError, L"错误:公式测试程序意外结束\r\n", false, {}});
    } else if (GetTickCount64() - startedAt_ >= limitMs_) {
        StopHost();
        Finish({kRunError, TimeoutText(limitMs_), true, {}});
    }
    polling_ = false;
}

void FormulaTestRunner::Finish(const FormulaTestOutcome& outcome) {
    KillTimer(timerWindow_, kPollTimer);
    running_ = false;
    // `done` is moved out before current_ is cleared, and the state is reset before the call, so
    // that `done` can itself call Run.
    Done done = stale_ ? Done{} : std::move(current_.done);
    current_ = {};
    stale_ = false;
    if (done) done(outcome);
    // When `done` has already started a test through Run, a second start here would overwrite
    // current_.
    if (!running_) StartNext();
}
