// Work sent to the window thread from other threads: it runs there, its error comes back to
// the caller, and callers still waiting when the queue goes get an error instead of hanging.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Form.h"
#include "MainThreadQueue.h"
#include "TestSupport.h"

namespace {

// Answers the thread's messages until `done`, for at most the shared patience.
bool PumpUntil(const std::atomic<bool>& done) {
    const ULONGLONG until = GetTickCount64() + kPatienceMs;
    while (!done.load()) {
        if (GetTickCount64() > until) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        ui::ProcessMessages();
    }
    return true;
}

TEST(MainThreadQueue, RunsEachCallersWorkOnItsThreadAndHandsBackItsError) {
    MainThreadQueue queue;
    const DWORD self = GetCurrentThreadId();
    int count = 0; // touched on this thread only
    std::atomic<int> elsewhere{0}, errors{0}, callersDone{0};
    std::atomic<bool> allDone{false};
    constexpr int kCallers = 8, kCalls = 100;
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back([&, c] {
            for (int i = 0; i < kCalls; ++i) {
                try {
                    queue.Run([&, i] {
                        if (GetCurrentThreadId() != self) ++elsewhere;
                        ++count;
                        if (i % 10 == c) throw std::runtime_error("refused " + std::to_string(i));
                    });
                } catch (const std::runtime_error& e) {
                    if (std::string(e.what()) == "refused " + std::to_string(i)) ++errors;
                }
            }
            if (++callersDone == kCallers) allDone = true;
        });
    const bool finished = PumpUntil(allDone);
    for (auto& t : callers) t.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(count, kCallers * kCalls);
    EXPECT_EQ(elsewhere.load(), 0);
    EXPECT_EQ(errors.load(), kCallers * kCalls / 10);
}

TEST(MainThreadQueue, CallersWaitingWhenItClosesAreRefusedAndTheirWorkNeverRuns) {
    MainThreadQueue queue;
    std::atomic<int> ran{0}, refused{0}, started{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c)
        callers.emplace_back([&] {
            ++started;
            try {
                queue.Run([&] { ++ran; });
            } catch (const std::runtime_error& e) {
                if (std::string(e.what()) == "endpoint stopped") ++refused;
            }
        });
    // Nobody answers the queue's messages: each caller waits (or comes after the close).
    while (started.load() < 4) Sleep(10);
    Sleep(200);
    queue.Close();
    for (auto& t : callers) t.join();
    ui::ProcessMessages(); // the posted wake-ups find nothing left to run
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(refused.load(), 4);
}

} // namespace
