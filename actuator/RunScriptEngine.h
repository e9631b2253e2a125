#pragma once
// The run's script engine: the project's assembled VBScript program is loaded once into a
// Script Control, and every output rule is evaluated by calling its function by name.
// Script errors are shown as the suite's script error boxes; the callers get empty text.
// The Script Control lives in a helper process (RunScriptHost.h), so a call that outlasts
// the engine's limit, or that the caller stops, ends with the helper instead of hanging.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "PipeProcess.h"
#include "RunScriptHost.h"

namespace ole {
class Dispatch;
}

// The box with the five lines of the Script Control's Error object (number, source,
// description, line and column, source text), owned by `owner` or else the foreground window.
void ShowScriptErrorBox(const ole::Dispatch& scriptControl);
void ShowScriptErrorBox(const ScriptError& error, HWND owner = nullptr);

// How a call of the engine ended.
enum class ScriptEnd {
    Done,     // it returned, or failed with its box shown
    TimedOut, // it ran longer than the limit: the helper was ended with it
    Stopped,  // the waiting caller asked to stop: the helper was ended with it
    Lost,     // the helper ended, or failed on its own (Failure says how): its value is unknown
};

struct ScriptValue {
    ScriptEnd end = ScriptEnd::Done;
    std::wstring text; // empty unless the function returned a value
};

class RunScriptEngine {
public:
    static constexpr DWORD kDefaultLimitMs = 30000;
    // `hostProgram` serves the engine when started with kRunScriptHostSwitch (the program
    // that runs the project, itself).
    explicit RunScriptEngine(std::wstring hostProgram, DWORD limitMs = kDefaultLimitMs);

    // Called every few milliseconds while a script works, and at once when a message comes:
    // answers the window's messages; true stops the script. The time spent in it (a question
    // the window asks, a move of the window) does not count against the limit.
    std::function<bool()> whileWaiting;

    // A new engine on the program text. A program that does not load shows the script error
    // box and keeps the engine (its functions then fail one by one); an engine that cannot be
    // created or set up shows the COM error box and stays unassigned. `loaded` tells whether
    // the program loaded. The program's own statements run as it loads, then the procedures
    // of `steps` in turn, each with the engine's limit; LoadStep names the one that ran last.
    ScriptEnd CreateScriptEngine(const std::wstring& program, bool& loaded, const std::vector<std::wstring>& steps = {});
    bool CreateScriptEngine(const std::wstring& program) {
        bool loaded = false;
        CreateScriptEngine(program, loaded);
        return loaded;
    }
    // The value of the program's function as text; empty text (and the error box) on a
    // script error. A call that does not end, or whose helper is lost, releases the engine.
    ScriptValue RunScriptFunction(const std::wstring& functionName);
    void ReleaseScriptEngine();
    bool Assigned() const { return assigned_; }
    DWORD LimitMs() const { return limitMs_; }
    // The step of the load that ran last; empty while the program's own statements ran.
    const std::wstring& LoadStep() const { return loadStep_; }
    // Why the last call ended Lost.
    const std::wstring& Failure() const { return failure_; }
    // The helper process while the engine is assigned.
    HANDLE HostProcess() const { return host_.Process(); }

private:
    // One request and its reply (Done); a fault reply ends Lost with its text in failure_.
    ScriptEnd Ask(const std::vector<std::wstring>& request, std::vector<std::wstring>& reply);
    ScriptEnd Lose(std::wstring why);

    std::wstring hostProgram_;
    DWORD limitMs_;
    PipeProcess host_;
    bool assigned_ = false;
    std::wstring loadStep_;
    std::wstring failure_;
};
