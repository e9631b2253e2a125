/*
 * Hands a function from a calling thread to the thread that owns a message-only window. Run queues
 * a Task, posts a message and sleeps; WndProc then calls Drain on the owning thread, and Finish
 * wakes the caller with the result. mutex_ guards the deque and closed_, while each task's own
 * mutex guards its outcome.
 */
#include "MainThreadQueue.h"

#include <stdexcept>

#include "Control.h"

namespace {

constexpr UINT kRunQueued = WM_APP + 1;
constexpr const wchar_t* kClassName = L"BrevMainThreadQueue";

} // namespace

MainThreadQueue::MainThreadQueue() : threadId_(GetCurrentThreadId()) {
    WNDCLASSEXW wc{sizeof(wc)};
    wc.lpfnWndProc = WndProc;
    wc.lpszClassName = kClassName;
    ui::RegisterModuleClass(wc);
    hwnd_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ui::ModuleInstance(), nullptr);
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

MainThreadQueue::~MainThreadQueue() {
    Close();
    if (hwnd_) DestroyWindow(hwnd_);
}

void MainThreadQueue::Run(const std::function<void()>& fn) {
    // Waiting here on the owning thread would deadlock, since that same thread has to drain the
    // queue.
    if (GetCurrentThreadId() == threadId_) {
        fn();
        return;
    }
    auto task = std::make_shared<Task>();
    task->fn = fn;
    {
        std::lock_guard lock(mutex_);
        if (closed_) throw std::runtime_error("endpoint stopped");
        tasks_.push_back(task);
        // Under the lock: once closed, the queue and its window may go at any moment.
        PostMessageW(hwnd_, kRunQueued, 0, 0);
    }
    std::unique_lock lock(task->mutex);
    // The flag covers both a task finished before the wait began and spurious wake-ups.
    task->finished.wait(lock, [&] { return task->done; });
    if (task->error) std::rethrow_exception(task->error);
}

void MainThreadQueue::Close() {
    std::deque<std::shared_ptr<Task>> pending;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        pending.swap(tasks_);
    }
    for (auto& t : pending) t->Finish(std::make_exception_ptr(std::runtime_error("endpoint stopped")));
}

void MainThreadQueue::Task::Finish(std::exception_ptr e) {
    {
        std::lock_guard lock(mutex);
        error = std::move(e);
        done = true;
    }
    finished.notify_all();
}

// Empties the whole queue per message: after three quick posts the first may run all three tasks,
// and the others find nothing. The lock is released before fn runs, so other threads can keep
// queuing.
void MainThreadQueue::Drain() {
    for (;;) {
        std::shared_ptr<Task> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) return;
            task = tasks_.front();
            tasks_.pop_front();
        }
        std::exception_ptr error;
        try {
            task->fn();
        } catch (...) {
            // Kept for the caller, as an exception must not leave the window procedure.
            error = std::current_exception();
        }
        task->Finish(std::move(error));
    }
}

LRESULT CALLBACK MainThreadQueue::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kRunQueued) {
        if (auto* self = reinterpret_cast<MainThreadQueue*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) self->Drain();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}
