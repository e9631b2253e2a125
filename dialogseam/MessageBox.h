#pragma once
// The one seam through which every message box of the suite goes. Tests switch it
// to record each box and answer it, so no test ever waits on a window:
//  - in-process: ScopedDialogRecorder;
//  - in a program started by a test (a build with BREV_TEST_SEAMS only): the environment
//    variable BREV_DIALOG_LOG names a file that gets one UTF-8 line per box
//    ("caption|flags|text", line breaks as \n), and BREV_DIALOG_ANSWER gives the button id
//    to answer (default IDOK, or IDYES for yes/no).
#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct DialogRecord {
    HWND owner;
    std::wstring text;
    std::wstring caption;
    UINT flags;
};

using DialogHook = std::function<int(const DialogRecord&)>;

// Replaces the real boxes; an empty hook restores them. Returns the previous hook.
DialogHook SetDialogHook(DialogHook hook);

// The owner of a box or modal form: `given` when it is a top-level window of the calling
// thread; otherwise (none, a child window, another thread's window such as SolidWorks') the
// thread's active top-level window, so the box disables the program's window and stays above it.
HWND DialogOwner(HWND given);

// The box is owned by DialogOwner(owner); the record holds that owner.
int ShowMessageBox(HWND owner, std::wstring_view text, std::wstring_view caption, UINT flags);

// The suite's conventional boxes: captions "信息", "警告", "错误", "询问" with their icons.
void ShowInfo(HWND owner, std::wstring_view text);
void ShowWarning(HWND owner, std::wstring_view text);
void ShowError(HWND owner, std::wstring_view text);
bool AskYesNo(HWND owner, std::wstring_view text); // true for Yes
// A plain box with an OK button and the program's title as caption.
void ShowMessage(HWND owner, std::wstring_view text);

// Records every box shown while it lives and answers with the queued answers
// (then with `defaultAnswer`).
class ScopedDialogRecorder {
public:
    explicit ScopedDialogRecorder(int defaultAnswer = IDOK);
    ~ScopedDialogRecorder();
    ScopedDialogRecorder(const ScopedDialogRecorder&) = delete;
    ScopedDialogRecorder& operator=(const ScopedDialogRecorder&) = delete;

    void QueueAnswer(int answer) { answers_.push_back(answer); }
    const std::vector<DialogRecord>& Records() const { return records_; }

private:
    DialogHook previous_;
    std::vector<DialogRecord> records_;
    std::deque<int> answers_;
    int defaultAnswer_;
};

} // namespace ui
