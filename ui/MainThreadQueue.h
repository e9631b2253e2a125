#pragma once
// Runs work from other threads on the thread that opened the queue, through a hidden
// message window, while that thread processes its window messages. The caller waits for
// the work to finish; when the queue closes, waiting callers get an exception instead.
#include <windows.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

class MainThreadQueue {
public:
    MainThreadQueue();  // opens on the calling thread
    ~MainThreadQueue(); // closes
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    // Runs fn on the queue's thread (at once when called there) and rethrows its exception.
    void Run(const std::function<void()>& fn);
    // Refuses further work and fails the work still waiting. Call on the queue's thread.
    void Close();

private:
    // Each task carries its own wait, so a caller still waking keeps it alive after the
    // queue has gone. A flag rather than std::promise, whose shared state once ended a
    // program with future_error on a busy machine.
    struct Task {
        std::function<void()> fn;
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        std::exception_ptr error;

        void Finish(std::exception_ptr e);
    };
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    void Drain();

    DWORD threadId_;
    HWND hwnd_ = nullptr;
    std::mutex mutex_;
    std::deque<std::shared_ptr<Task>> tasks_;
    bool closed_ = false;
};
