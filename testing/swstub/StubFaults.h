#pragma once
// Faults the tests ask of the stand-in: a SolidWorks busy for a while, which turns incoming
// automation calls away as SolidWorks' message filter does, a named call that fails, and a
// slow SolidWorks that takes its time over every call.
#include <windows.h>

#include <string>

namespace swstub {

// Every automation call that arrives in the next `ms` milliseconds is rejected
// (RPC_E_CALL_REJECTED at the caller), before it reaches the object.
void RejectCallsFor(long ms);
// Every later call of `name` fails with a SolidWorks error: "Object.Member" for every object
// of that kind ("SldWorks.ReplaceReferencedDocument") or "Object[document].Member" for one
// document ("ModelDoc2[Block250.sldprt].Save3"). Empty: no call fails.
void FailCall(const std::wstring& name);
// Every later automation call takes `ms` milliseconds longer to answer; 0: at once again.
void SlowCalls(long ms);
// Waits as SlowCalls asked; called before each call is answered.
void DelayCall();
// Throws DispError when the call of `member` on the object the journal names `journalName` fails.
void CheckFailingCall(const std::wstring& journalName, const wchar_t* member);
// Installs the server's message filter that does the rejecting; call once, after COM starts.
void RegisterBusyFilter();

} // namespace swstub
