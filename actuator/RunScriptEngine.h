#pragma once
// The run's script engine: the project's assembled VBScript program is loaded once into a
// Script Control, and every output rule is evaluated by calling its function by name.
// Script errors are shown as the suite's script error boxes; the callers get empty text.
#include <string>

#include "OleAuto.h"

// The box with the five lines of the Script Control's Error object (number, source,
// description, line and column, source text), owned by the foreground window.
void ShowScriptErrorBox(const ole::Dispatch& scriptControl);

class RunScriptEngine {
public:
    // A new engine on the program text. A program that does not load shows the script error
    // box and keeps the engine (its functions then fail one by one); an engine that cannot be
    // created or set up shows the COM error box and stays unassigned. True when the program loaded.
    bool CreateScriptEngine(const std::wstring& program);
    // The value of the program's function as text; empty text (and the error box) on failure.
    std::wstring RunScriptFunction(const std::wstring& functionName);
    void ReleaseScriptEngine() { engine_.Reset(); }
    bool Assigned() const { return static_cast<bool>(engine_); }

private:
    ole::Dispatch engine_;
};
