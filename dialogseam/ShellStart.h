#pragma once
// The one seam through which the suite starts programs, opens files, folders and addresses
// with the shell, and shows help topics. Tests switch it to record each start (and answer
// it), as the message-box seam records boxes:
//  - in-process: ScopedStartRecorder;
//  - in a program started by a test (a build with BREV_TEST_SEAMS only): the environment
//    variable BREV_START_LOG names a file that gets one UTF-8 line per start, nothing is
//    started, and BREV_START_RESULT=0 makes every start report a failure. Lines:
//      "shell|verb|file|arguments|folder|show"   (ShellStart)
//      "help|topic"                               (ShowHelpTopic)
// Sits below common and ui: it uses Win32 only.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace shell {

struct StartArgs {
    HWND owner = nullptr;
    std::wstring verb;      // empty: the default verb
    std::wstring file;      // a program, document, folder or address
    std::wstring arguments;
    std::wstring folder;    // working folder; empty: the caller's
    int show = SW_SHOWNORMAL;
};

struct StartRecord {
    std::wstring kind; // "shell" or "help"
    StartArgs args;    // for "help": owner and file (the topic) only
};

// Answers a start in place of the shell: true for a start that worked.
using StartHook = std::function<bool(const StartRecord&)>;
StartHook SetStartHook(StartHook hook);

// ShellExecute; true when the shell reports success.
bool ShellStart(const StartArgs& args);
// HtmlHelp's display-topic command with `topic` ("file.chm::/page.htm"); true when a help
// window came up.
bool ShowHelpTopic(HWND owner, const std::wstring& topic);

// Records every start made while it lives. Without `passThrough` nothing is started and
// every start answers `result`; with it, starts go to the shell and are recorded too.
class ScopedStartRecorder {
public:
    explicit ScopedStartRecorder(bool result = true, bool passThrough = false);
    ~ScopedStartRecorder();
    ScopedStartRecorder(const ScopedStartRecorder&) = delete;
    ScopedStartRecorder& operator=(const ScopedStartRecorder&) = delete;

    const std::vector<StartRecord>& Records() const { return records_; }
    void SetResult(bool result) { result_ = result; }

private:
    StartHook previous_;
    std::vector<StartRecord> records_;
    bool result_;
    bool passThrough_;
};

} // namespace shell
