#pragma once
// Runs work from other threads on the thread that opened the queue, through a hidden
// message window, while that thread processes its window messages. The caller waits for
// the work to finish; when the queue closes, waiting callers get an exception instead.
#include <windows.h>

#include <deque>
#include <functional>
#include <future>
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
    struct Task {
        std::function<void()> fn;
        std::promise<void> done;
    };
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    void Drain();

    DWORD threadId_;
    HWND hwnd_ = nullptr;
    std::mutex mutex_;
    std::deque<std::shared_ptr<Task>> tasks_;
    bool closed_ = false;
};
