/*
 * Installs a COM message filter for the life of a scope and puts the previous one back afterwards.
 * Scopes on one thread form a chain through tActive and outer_, so they must end on the same
 * thread in reverse order. RetryDelay applies the innermost scope's time limit to callers that
 * retry by themselves.
 */
#include "ComMessageFilter.h"

#include <objbase.h>

namespace ole {
namespace {

// COM waits this long only for values from 100 up; 1 to 99 would mean an immediate retry.
constexpr long kRetryDelayMs = 100;

// The filter of the innermost ScopedMessageFilter of this thread.
thread_local ScopedMessageFilter* tActive = nullptr;

} // namespace

struct ScopedMessageFilter::Filter : public IMessageFilter {
    explicit Filter(DWORD retryForMs) : retryForMs(retryForMs) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IMessageFilter) {
            *out = static_cast<IMessageFilter*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG n = InterlockedDecrement(&refs);
        if (n == 0) delete this;
        return n;
    }
    STDMETHODIMP_(DWORD) HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override {
        return SERVERCALL_ISHANDLED;
    }
    // dwTickCount: the time since the call was first made.
    STDMETHODIMP_(DWORD) RetryRejectedCall(HTASK, DWORD elapsedMs, DWORD) override {
        // -1 makes COM give up and fail the call.
        return elapsedMs < retryForMs ? kRetryDelayMs : static_cast<DWORD>(-1);
    }
    STDMETHODIMP_(DWORD) MessagePending(HTASK, DWORD, DWORD) override { return PENDINGMSG_WAITDEFPROCESS; }

    LONG refs = 1;
    DWORD retryForMs;
};

ScopedMessageFilter::ScopedMessageFilter(DWORD retryForMs)
    : filter_(new Filter(retryForMs)), outer_(tActive), retryForMs_(retryForMs) {
    // Fails outside a single-threaded apartment; the calls' own retries still hold then.
    if (FAILED(CoRegisterMessageFilter(filter_, &previous_))) previous_ = nullptr;
    tActive = this;
}

ScopedMessageFilter::~ScopedMessageFilter() {
    IMessageFilter* ours = nullptr;
    // COM hands back our filter with a reference of its own, released here; the constructor's
    // reference goes last.
    if (SUCCEEDED(CoRegisterMessageFilter(previous_, &ours)) && ours) ours->Release();
    if (previous_) previous_->Release();
    tActive = outer_;
    filter_->Release();
}

long ScopedMessageFilter::RetryDelay(DWORD elapsedMs) {
    if (!tActive || elapsedMs >= tActive->retryForMs_) return -1;
    return kRetryDelayMs;
}

} // namespace ole
