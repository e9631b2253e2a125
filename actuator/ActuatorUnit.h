#pragma once
// The actuator: the window in which a project is run, and the run itself (copying and
// renaming the model's files, applying the output rules in SolidWorks, output.log).
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace db {
class Connection;
}

// The three programs that carry the actuator.
enum class ActuatorBuild {
    Debug,    // the design program's debug run
    Actuator, // the Actuator program
    Actupack, // Actupack's earlier form
};

// Full path of the project the window works on.
extern std::wstring ActuatorProjectFile;

// One project option of ProjSettings; no row gives empty text, false or 0.
std::wstring ReadConfigStr(db::Connection& project, const std::wstring& resultKey);
bool ReadConfigBool(db::Connection& project, const std::wstring& resultKey);
int64_t ReadConfigInt(db::Connection& project, const std::wstring& resultKey);

// What a run needs from the window that starts it.
struct RunHost {
    HWND owner = nullptr;
    ActuatorBuild build = ActuatorBuild::Actuator;
    std::function<void(int position, int max, bool visible)> progress;
    std::function<void()> processMessages;
    std::function<void(const std::wstring&)> debugLine; // debug run only
    std::function<void()> debugClear;                   // debug run only
    std::function<void(const std::wstring&)> setStatus;
    // Relinking a missing main file: the file the user picked, or empty text.
    std::function<std::wstring(const std::wstring& fileName)> chooseMainFile;
};

struct RunRequest {
    db::Connection* project = nullptr;
    std::wstring projectFile;  // ActuatorProjectFile
    std::wstring outDir;       // the output folder as typed or chosen
    std::wstring program;      // the assembled program
    std::wstring mainFile;     // as the project stores it
    std::wstring relativePath; // of the main file from the project's folder; may be empty
};

// The project run. Returns false when it did not start (no main file) or ended early.
bool RunProject(const RunRequest& request, RunHost& host);
