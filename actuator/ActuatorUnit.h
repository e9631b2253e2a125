#pragma once
// The actuator: the window in which a project is run, and the run itself (copying and
// renaming the model's files, applying the output rules in SolidWorks, output.log).
#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Containers.h"
#include "Database.h"
#include "Form.h"
#include "RBrowser.h"
#include "RunScriptHost.h"
#include "StatusBar.h"
#include "StdControls.h"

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
    // True once the user asked to stop the run (by closing the window); checked between steps
    // and while a formula works.
    std::function<bool()> stopRequested;
};

struct RunRequest {
    db::Connection* project = nullptr;
    std::wstring projectFile;  // ActuatorProjectFile
    std::wstring outDir;       // the output folder as typed or chosen
    std::wstring program;      // the assembled program
    std::wstring mainFile;     // as the project stores it
    std::wstring relativePath; // of the main file from the project's folder; may be empty
    DWORD busyRetryMs = 60000; // how long calls that a busy SolidWorks rejects are tried again
    std::wstring scriptHost;   // the program that hosts the run's script engine (RunScriptHost.h)
    DWORD scriptLimitMs = 30000; // a formula that works longer stops the run
};

// The project run. Returns false when it did not start (no main file) or ended early.
bool RunProject(const RunRequest& request, RunHost& host);

class InputPageEndpoint;
class TDebugForm;

// The user's temporary folder with its trailing backslash, however long; empty when the
// system gives none.
std::wstring TempFolder();

// Opens the maker's home page in the default browser.
void OpenHomePage(HWND owner);

class TActuatorFrm : public ui::Form {
public:
    // The debug run works on the design program's open connection; Actuator and Actupack
    // open their own in FormShow, Actuator on `projectArgument` (its first command-line argument).
    explicit TActuatorFrm(ActuatorBuild build, db::Connection* designConnection = nullptr,
                          std::wstring projectArgument = FirstCommandLineArgument());
    ~TActuatorFrm() override;

    static std::wstring FirstCommandLineArgument();

    ui::GroupBox GroupBox1;
    TRestrictedWebBrowser WebBrowser1;
    ui::Panel Panel1;
    ui::LabeledEdit savetopath;
    ui::Button BtnBrowser;
    ui::Button BtnOK;
    ui::Label Label1;
    ui::Label Image1;
    ui::StatusBar StatusBar1;
    ui::ProgressBar ProgressBar1;
    ui::Memo MemoOutPutCode;
    db::Connection SQLite3DB;
    std::unique_ptr<InputPageEndpoint> IdHTTPServer;

    // The page's values, the JSON text of getJSONVal. Tests hand the values in here; the
    // environment variable BREV_PAGE_VALUES does the same for a program started by a test.
    std::function<std::wstring()> readPageValues;
    // The program that hosts the run's script engine: this program, which serves it when
    // started with the host switch (RunScriptHost.h). Test programs name one of the suite's.
    std::wstring scriptHost;

    bool Running() const { return running_; }
    db::Connection& Project();

    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormClose(ui::CloseAction& action);
    void BtnOKClick();
    void BtnBrowserClick();
    void Image1Click();
    void WebBrowser1DocumentComplete();
    void WebBrowser1NewWindow2(bool& cancel);
    void StatusBar1DrawPanel(int index, const RECT& rect);
    void RunProject(const std::wstring& mainFile, const std::wstring& relativePath);

private:
    void ExecuteRun(const std::wstring& mainFile, const std::wstring& relativePath);
    void SetupBrowser();
    bool BuildPage();
    void ShowDebugForm();
    // The script error boxes of the page's control scripts, shown on the window's thread and
    // owned by the window; closing the window ends the ones still open.
    void QueuePageScriptError(const ScriptError& error);
    void ShowPageScriptError();
    void EndPageScriptErrorBoxes();
    std::wstring GetJSONVal();
    // The folder dialog "输出到..."; false when cancelled.
    bool ChooseOutputFolder();

    ActuatorBuild build_;
    db::Connection* designConnection_;
    std::wstring projectArgument_;
    std::unique_ptr<TDebugForm> debugForm_;
    bool running_ = false;
    bool stopAsked_ = false; // the user chose to stop the run and close the window
    std::mutex pageScriptErrorsMutex_;
    std::deque<ScriptError> pageScriptErrors_;
    int pageScriptBoxes_ = 0; // open now
};
