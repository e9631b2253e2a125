#pragma once
// A busy SolidWorks rejects calls (RPC_E_CALL_REJECTED, or "retry later" from its message
// filter) while it works. While a ScopedMessageFilter lives on a thread, COM's message filter
// of that thread retries such calls, and the late-bound calls of this thread (ole::Dispatch)
// retry a call that still comes back rejected, each for at most `retryFor` from the call's
// first attempt; after that the call fails as before.
#include <windows.h>
#include <objidl.h>

namespace ole {

class ScopedMessageFilter {
public:
    explicit ScopedMessageFilter(DWORD retryForMs);
    ~ScopedMessageFilter();
    ScopedMessageFilter(const ScopedMessageFilter&) = delete;
    ScopedMessageFilter& operator=(const ScopedMessageFilter&) = delete;

    // The delay before the next attempt of a call rejected `elapsedMs` after its first
    // attempt, or -1 when it is not to be tried again (no filter on this thread, or time up).
    static long RetryDelay(DWORD elapsedMs);

private:
    struct Filter;
    Filter* filter_;
    IMessageFilter* previous_ = nullptr;
    ScopedMessageFilter* outer_;
    DWORD retryForMs_;
};

// A call that a busy server turned away.
inline bool IsRejected(HRESULT hr) { return hr == RPC_E_CALL_REJECTED || hr == RPC_E_SERVERCALL_RETRYLATER; }

} // namespace ole
