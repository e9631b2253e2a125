/*
 * Holds the faults as process-wide settings: a busy deadline that runs out by itself, and a
 * failing name and a delay that stay until set again. The filter turns calls away before they
 * reach an object, while CheckFailingCall and DelayCall act inside StubObject::Invoke.
 */
#include "StubFaults.h"

#include <objbase.h>

#include "StubDispatch.h"

namespace swstub {
namespace {

// The server's calls all arrive on its one thread.
DWORD gBusyUntil = 0;
std::wstring gFailing;
long gSlowMs = 0;

// The signed difference survives the wrap of GetTickCount: deadline 5 at tick 0xFFFFFFFB gives 10,
// still busy.
bool Busy() { return gBusyUntil && static_cast<LONG>(gBusyUntil - GetTickCount()) > 0; }

// What SolidWorks' own filter does while it works: automation calls are turned away;
// COM's housekeeping calls (reference counts, interface queries) still go through.
class BusyFilter : public IMessageFilter {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IMessageFilter) {
            *out = static_cast<IMessageFilter*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts: the filter is a static object and is never deleted.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP_(DWORD) HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO info) override {
        if (Busy() && info && info->iid == IID_IDispatch) {
            Journal(L"(rejected)");
            return SERVERCALL_REJECTED;
        }
        return SERVERCALL_ISHANDLED;
    }
    STDMETHODIMP_(DWORD) RetryRejectedCall(HTASK, DWORD, DWORD) override { return static_cast<DWORD>(-1); }
    STDMETHODIMP_(DWORD) MessagePending(HTASK, DWORD, DWORD) override { return PENDINGMSG_WAITDEFPROCESS; }
};

BusyFilter gFilter;

} // namespace

// Setting the low bit keeps a deadline from being 0, which means not busy; it adds at most one
// millisecond.
void RejectCallsFor(long ms) { gBusyUntil = ms > 0 ? (GetTickCount() + static_cast<DWORD>(ms)) | 1 : 0; }

void FailCall(const std::wstring& name) { gFailing = name; }

void SlowCalls(long ms) { gSlowMs = ms > 0 ? ms : 0; }

void DelayCall() {
    if (gSlowMs > 0) Sleep(static_cast<DWORD>(gSlowMs));
}

void CheckFailingCall(const std::wstring& journalName, const wchar_t* member) {
    if (gFailing.empty()) return;
    // "ModelDoc2[Block250.sldprt]" becomes "ModelDoc2"; a name without a bracket stays whole.
    std::wstring kind = journalName.substr(0, journalName.find(L'['));
    if (_wcsicmp(gFailing.c_str(), (journalName + L"." + member).c_str()) == 0 ||
        _wcsicmp(gFailing.c_str(), (kind + L"." + member).c_str()) == 0)
        throw DispError{E_FAIL, -1, L"SolidWorks could not complete " + std::wstring(member)};
}

void RegisterBusyFilter() {
    IMessageFilter* previous = nullptr;
    CoRegisterMessageFilter(&gFilter, &previous);
}

} // namespace swstub
