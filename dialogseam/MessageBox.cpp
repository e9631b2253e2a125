/*
 * Shows message boxes through one function, ShowMessageBox, which the helpers with fixed captions
 * and icons call too. It picks an owner window, then lets an installed hook answer, then in test
 * builds a log file, and shows the Windows box if neither did. The hook is process-wide state
 * behind a mutex. ScopedDialogRecorder swaps its own hook in and puts the previous one back, so
 * nested recorders must end in reverse order.
 */
#include "MessageBox.h"

#include <cstdio>
#include <mutex>

namespace ui {
namespace {

std::mutex gHookMutex;
DialogHook gHook;

#ifdef BREV_TEST_SEAMS
// The first conversion measures and the second fills. Passing the length keeps a terminating null
// out of the count.
std::string WideToUtf8(const std::wstring& wide) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring EnvText(const wchar_t* name) {
    wchar_t buf[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableW(name, buf, static_cast<DWORD>(std::size(buf)));
    // For a value that does not fit, the call returns the size it needs, which is more than the
    // buffer's 520 characters. Such a value reads as unset, and so does an empty one.
    return n && n < std::size(buf) ? std::wstring(buf, n) : std::wstring();
}

// Programs started by tests log their boxes instead of showing them.
bool LogToFile(const DialogRecord& r, int& answer) {
    std::wstring path = EnvText(L"BREV_DIALOG_LOG");
    if (path.empty()) return false;
    std::wstring line = r.caption + L"|" + std::to_wstring(r.flags) + L"|";
    for (wchar_t c : r.text) {
        // A box's text must stay on one line of the log: CR is dropped and LF becomes a backslash
        // and an n.
        if (c == L'\r') continue;
        line += c == L'\n' ? std::wstring(L"\\n") : std::wstring(1, c);
    }
    std::string utf8 = WideToUtf8(line) + "\n";
    if (FILE* f = _wfopen(path.c_str(), L"ab")) {
        fwrite(utf8.data(), 1, utf8.size(), f);
        fclose(f);
    }
    std::wstring a = EnvText(L"BREV_DIALOG_ANSWER");
    UINT buttons = r.flags & MB_TYPEMASK;
    answer = !a.empty() ? _wtoi(a.c_str()) : (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) ? IDYES : IDOK;
    return true;
}
#endif

std::wstring ProgramTitle() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path, n);
    // Without a separator npos + 1 wraps to 0 and keeps the whole name. "C:\a\Tool.exe" becomes
    // "Tool.exe" here and "Tool" below.
    name = name.substr(name.find_last_of(L"\\/") + 1);
    return name.substr(0, name.rfind(L'.'));
}

} // namespace

DialogHook SetDialogHook(DialogHook hook) {
    std::lock_guard lock(gHookMutex);
    // After the swap the parameter holds the previous hook, which goes back to the caller.
    std::swap(gHook, hook);
    return hook;
}

HWND DialogOwner(HWND given) {
    const DWORD self = GetCurrentThreadId();
    auto ours = [self](HWND w) { return w && IsWindow(w) && GetWindowThreadProcessId(w, nullptr) == self; };
    if (ours(given) && !(GetWindowLongW(given, GWL_STYLE) & WS_CHILD)) return given;
    if (HWND active = GetActiveWindow(); ours(active)) return active;
    // The program is not in front: the window around a child of ours, or the thread's first
    // visible, enabled top-level window.
    if (ours(given))
        if (HWND root = GetAncestor(given, GA_ROOT); ours(root)) return root;
    struct Find {
        static BOOL CALLBACK Visible(HWND w, LPARAM p) {
            if (IsWindowVisible(w) && IsWindowEnabled(w) && !(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)) {
                *reinterpret_cast<HWND*>(p) = w;
                // Stops at the first match. With no match `found` stays null and the box gets no
                // owner.
                return FALSE;
            }
            return TRUE;
        }
    };
    HWND found = nullptr;
    EnumThreadWindows(self, Find::Visible, reinterpret_cast<LPARAM>(&found));
    return found;
}

int ShowMessageBox(HWND owner, std::wstring_view text, std::wstring_view caption, UINT flags) {
    DialogRecord r{DialogOwner(owner), std::wstring(text), std::wstring(caption), flags};
    DialogHook hook;
    {
        // The hook is copied under the lock and called outside it, so a hook may show a box or set
        // another hook without locking the mutex twice.
        std::lock_guard lock(gHookMutex);
        hook = gHook;
    }
    if (hook) return hook(r);
#ifdef BREV_TEST_SEAMS
    int answer = 0;
    if (LogToFile(r, answer)) return answer;
#endif
    return MessageBoxW(r.owner, r.text.c_str(), r.caption.c_str(), flags);
}

void ShowInfo(HWND owner, std::wstring_view text) { ShowMessageBox(owner, text, L"信息", MB_OK | MB_ICONINFORMATION); }
void ShowWarning(HWND owner, std::wstring_view text) { ShowMessageBox(owner, text, L"警告", MB_OK | MB_ICONWARNING); }
void ShowError(HWND owner, std::wstring_view text) { ShowMessageBox(owner, text, L"错误", MB_OK | MB_ICONERROR); }
bool AskYesNo(HWND owner, std::wstring_view text) {
    return ShowMessageBox(owner, text, L"询问", MB_YESNO | MB_ICONQUESTION) == IDYES;
}
void ShowMessage(HWND owner, std::wstring_view text) { ShowMessageBox(owner, text, ProgramTitle(), MB_OK); }

ScopedDialogRecorder::ScopedDialogRecorder(int defaultAnswer) : defaultAnswer_(defaultAnswer) {
    // The hook captures `this`, so the recorder must stay at its address while installed.
    previous_ = SetDialogHook([this](const DialogRecord& r) {
        records_.push_back(r);
        if (answers_.empty()) return defaultAnswer_;
        int a = answers_.front();
        answers_.pop_front();
        return a;
    });
}

ScopedDialogRecorder::~ScopedDialogRecorder() { SetDialogHook(std::move(previous_)); }

} // namespace ui
