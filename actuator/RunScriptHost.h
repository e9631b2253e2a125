#pragma once
// The run's script engine lives in a helper process: the program that runs projects starts
// itself again with kRunScriptHostSwitch, and that copy keeps the Script Control and answers
// over its standard input and output. A formula that never ends then only takes the helper,
// which the run ends; the window goes on answering.
#include <string>
#include <vector>

#include "commonfunction.h"

inline constexpr wchar_t kRunScriptHostSwitch[] = L"/BrevRunScriptHost";

namespace ole {
class Dispatch;
}
// The Error object of a Script Control after a failed call.
ScriptError ReadScriptError(const ole::Dispatch& scriptControl);
// A VBScript Script Control without UI; `safeSubset` keeps the script from creating objects
// that are not marked safe. Throws BrevError when the control cannot be made.
ole::Dispatch CreateScriptControl(bool safeSubset);

// The requests and replies, as texts (WriteFields):
//   {"load", program, steps}  ->  {"loaded"} | {"failed", the six ScriptError texts} | {"nocontrol"}
//       steps: procedures (names joined by CR LF) run in turn once the program is added, as
//       part of loading it; before each the host sends {"step", name}
//   {"run", function}  ->  {"value", text} | {"error", description, text}
//   {"page", program}  ->  {"value", text} | {"failed", the six ScriptError texts} | {"nocontrol"}
//       a control script of the input page: GetResultFunc of the program in a Script Control
//       of its own that may create any object, dropped with the reply
// Any request may also be answered {"fault", text}: the helper failed on its own (it ran
// out of memory, or the value is longer than a reply carries), not the script; its engine
// is then of no further use.
namespace scripthost {
inline constexpr wchar_t kLoad[] = L"load";
inline constexpr wchar_t kRun[] = L"run";
inline constexpr wchar_t kPage[] = L"page";
inline constexpr wchar_t kStep[] = L"step";
inline constexpr wchar_t kLoaded[] = L"loaded";
inline constexpr wchar_t kFailed[] = L"failed";
inline constexpr wchar_t kNoControl[] = L"nocontrol";
inline constexpr wchar_t kValue[] = L"value";
inline constexpr wchar_t kError[] = L"error";
inline constexpr wchar_t kFault[] = L"fault";
} // namespace scripthost

// True when this program was started as a run's script host; it has then served the run
// that started it (until its input closes) and `exitCode` is what the program returns.
// The programs that run projects call it first thing.
bool ServeRunScriptHost(int& exitCode);
