#pragma once
// Joining a thread that may be sending this one messages. Header only: the benchmarks use it
// too, without the rest of the test support.
#include <windows.h>

#include <pthread.h>

#include <thread>

// Waits for `thread` to end while answering the messages other threads send this one, then
// joins it. A thread that asks this thread's windows just before it ends would otherwise wait
// for its answer as long as its time-out allows, and this one for it.
inline void JoinAnswering(std::thread& thread) {
    HANDLE handle = static_cast<HANDLE>(pthread_gethandle(thread.native_handle()));
    while (MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    thread.join();
}
