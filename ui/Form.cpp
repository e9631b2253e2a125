/*
 * Runs forms, their modal loop and the message dispatch they share. RunMessageLoop,
 * ProcessMessages and ShowModal all pass messages to DispatchOne, which offers keys and mouse
 * buttons to the controls from the target window outwards, then keys to the dialog manager, before
 * normal dispatch. Close asks the handlers and then hides, minimizes or destroys the window;
 * modalResult_ both ends the loop in ShowModal and becomes its return value, and mrNone means that
 * the form stays up. Callers give client sizes, which WindowSizeFor turns into window sizes from
 * the current border style.
 */
#include "Form.h"

#include <shellapi.h>

#include <algorithm>

#include "Menus.h"
#include "MessageBox.h"
#include "Modal.h"
#include "StdControls.h"

namespace ui {

Form::~Form() {
    // The menu is not deleted here; it only has to forget this form before the form is gone.
    if (menu_) menu_->SetForm(nullptr);
}

DWORD Form::StyleBits(DWORD& ex) const {
    DWORD s = WS_CLIPCHILDREN;
    ex = WS_EX_CONTROLPARENT;
    switch (borderStyle_) {
    case bsNone: s |= WS_POPUP; break;
    case bsSingle: s |= WS_CAPTION; break;
    case bsDialog:
        s |= WS_CAPTION | WS_DLGFRAME;
        ex |= WS_EX_DLGMODALFRAME;
        break;
    case bsToolWindow:
        s |= WS_CAPTION;
        ex |= WS_EX_TOOLWINDOW;
        break;
    case bsSizeToolWin:
        s |= WS_CAPTION | WS_THICKFRAME;
        ex |= WS_EX_TOOLWINDOW;
        break;
    default: s |= WS_CAPTION | WS_THICKFRAME; break;
    }
    if (borderStyle_ != bsNone && (borderIcons_ & biSystemMenu)) {
        s |= WS_SYSMENU;
        // As in the VCL: dialog and tool-window borders carry no minimize or maximize button.
        if (borderStyle_ == bsSingle || borderStyle_ == bsSizeable) {
            if (borderIcons_ & biMinimize) s |= WS_MINIMIZEBOX;
            if (borderIcons_ & biMaximize) s |= WS_MAXIMIZEBOX;
        }
        // Windows does not combine the help button with minimize or maximize boxes, so it is set
        // only when both are absent.
        if ((borderIcons_ & biHelp) && !(s & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) ex |= WS_EX_CONTEXTHELP;
    }
    return s;
}

SIZE Form::WindowSizeFor(SIZE client) const {
    RECT r{0, 0, client.cx, client.cy};
    DWORD ex = 0;
    DWORD style = StyleBits(ex);
    // An existing window is measured by its real styles, since SetParentWindow may have made it a
    // child. For a child, GetMenu would return its control id and not a menu, hence the WS_CHILD
    // test below.
    if (hwnd_) {
        style = GetWindowLongW(hwnd_, GWL_STYLE);
        ex = GetWindowLongW(hwnd_, GWL_EXSTYLE);
    }
    AdjustWindowRectEx(&r, style, !(style & WS_CHILD) && hwnd_ && GetMenu(hwnd_) != nullptr, ex);
    return {r.right - r.left, r.bottom - r.top};
}

void Form::Create(const CreateArgs& a) {
    borderStyle_ = a.borderStyle;
    borderIcons_ = a.borderIcons;
    centred_ = a.centred;
    mainForm_ = a.mainForm;
    keyPreview_ = a.keyPreview;
    // A child window or another thread's window (SolidWorks') cannot own the form.
    owner_ = a.owner ? DialogOwner(a.owner) : nullptr;
    // The sizes in the arguments are scaled here; SetClientSize and SetMinClientSize take theirs
    // as they are.
    minClientSize_ = Scale(a.minClientSize);
    font_ = GetFont(a.font);
    SIZE client = Scale(a.clientSize);
    client.cx = std::max(client.cx, minClientSize_.cx);
    client.cy = std::max(client.cy, minClientSize_.cy);
    DWORD ex = 0;
    DWORD style = StyleBits(ex);
    // There is no window yet, so the size comes from StyleBits and matches the style passed below.
    SIZE outer = WindowSizeFor(client);
    CreateContainer(nullptr, owner_, a.className, a.caption, style, ex, {CW_USEDEFAULT, CW_USEDEFAULT, outer.cx, outer.cy},
                    Align::None, kAnchorsDefault);
    if (a.acceptFiles) DragAcceptFiles(hwnd_, TRUE);
}

void Form::SetClientSize(SIZE size) {
    SIZE outer = WindowSizeFor(size);
    SetWindowPos(hwnd_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::SetMinClientSize(SIZE size) {
    minClientSize_ = size;
    SIZE now = ClientSize();
    // Only the side that is too small grows: 300x200 with a minimum of 400x150 becomes 400x200.
    if (now.cx < size.cx || now.cy < size.cy) SetClientSize({std::max(now.cx, size.cx), std::max(now.cy, size.cy)});
}

void Form::SetBorderStyle(uint8_t style) {
    // Taken before the style changes, because another border leaves a different client area in the
    // same window; it is restored at the end.
    SIZE client = ClientSize();
    borderStyle_ = style;
    DWORD ex = 0;
    DWORD s = StyleBits(ex);
    // Visible, disabled and child are states of the window that StyleBits knows nothing of. A
    // hosted form must not get its caption and frame back, so those bits are taken out again for a
    // child.
    DWORD keep = GetWindowLongW(hwnd_, GWL_STYLE) & (WS_VISIBLE | WS_DISABLED | WS_CHILD);
    if (keep & WS_CHILD) s &= ~(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    SetWindowLongW(hwnd_, GWL_STYLE, s | keep);
    // WS_EX_ACCEPTFILES was set by DragAcceptFiles and would be lost with a plain overwrite,
    // ending file drops.
    SetWindowLongW(hwnd_, GWL_EXSTYLE, ex | (GetWindowLongW(hwnd_, GWL_EXSTYLE) & WS_EX_ACCEPTFILES));
    // Windows keeps the old frame after a style change until SWP_FRAMECHANGED makes it compute the
    // frame again.
    SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    SetClientSize(client);
}

void Form::SetBorderIcons(uint8_t icons) {
    borderIcons_ = icons;
    SetBorderStyle(borderStyle_);
}

void Form::CenterOnScreen() {
    // The monitor of the owner, or of the window in front (SolidWorks may be on another one).
    HWND nearby = GetWindow(hwnd_, GW_OWNER);
    if (!nearby) nearby = GetForegroundWindow();
    if (!nearby) nearby = hwnd_;
    MONITORINFO mi{sizeof(mi)};
    GetMonitorInfoW(MonitorFromWindow(nearby, MONITOR_DEFAULTTOPRIMARY), &mi);
    RECT work = mi.rcWork;
    Bounds b = GetBounds();
    int x = work.left + (work.right - work.left - b.width) / 2;
    int y = work.top + (work.bottom - work.top - b.height) / 2;
    // A form larger than the work area keeps its top left corner visible: with a height of 1200 in
    // a work area of 0 to 1040, y would be -80 and becomes 0.
    SetWindowPos(hwnd_, nullptr, std::max<int>(x, work.left), std::max<int>(y, work.top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Hosts the form in another window, or makes it top-level again with null. SetParent does not
// change the style itself, so the child bit and the border bits are switched here.
void Form::SetParentWindow(HWND parent) {
    DWORD style = GetWindowLongW(hwnd_, GWL_STYLE);
    if (parent) {
        style &= ~(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
        style |= WS_CHILD;
    } else {
        DWORD ex = 0;
        style = StyleBits(ex) | (style & (WS_VISIBLE | WS_DISABLED));
    }
    SetWindowLongW(hwnd_, GWL_STYLE, style);
    ::SetParent(hwnd_, parent);
    SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void Form::SetMenu(MainMenu* menu) {
    if (menu_) menu_->SetForm(nullptr);
    // A menu bar takes its height from the client area, so the client size is measured before the
    // change and set again after it.
    SIZE client = ClientSize();
    menu_ = menu;
    if (menu_) menu_->SetForm(this);
    else ::SetMenu(hwnd_, nullptr);
    SetClientSize(client);
}

void Form::AddAction(Action* a) {
    // A second registration is ignored. The order of the list decides which action gets a shortcut
    // first.
    if (std::find(actions_.begin(), actions_.end(), a) == actions_.end()) actions_.push_back(a);
}

void Form::RemoveAction(Action* a) { actions_.erase(std::remove(actions_.begin(), actions_.end(), a), actions_.end()); }

void Form::Show() {
    if (!hwnd_) return;
    // Centring happens on the first showing only, so a form shown again stays where it was moved
    // to.
    if (!shownOnce_) {
        shownOnce_ = true;
        if (centred_ && !(GetWindowLongW(hwnd_, GWL_STYLE) & WS_CHILD)) CenterOnScreen();
    }
    // Runs while the form is still hidden, so the handler can fill the controls before they are
    // seen. Show on a visible form does not call it again.
    if (!Visible() && onShow) onShow();
    ShowWindow(hwnd_, SW_SHOW);
    if (!(GetWindowLongW(hwnd_, GWL_STYLE) & WS_CHILD)) SetForegroundWindow(hwnd_);
    // A focus already inside the form is kept, for example one set by onShow.
    if (!GetFocus() || !IsChild(hwnd_, GetFocus())) {
        HWND first = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
        if (first) ::SetFocus(first);
    }
    UpdateDefaultButton();
}

void Form::Hide() {
    if (!hwnd_ || !Visible()) return;
    ShowWindow(hwnd_, SW_HIDE);
    if (onHide) onHide();
}

// The handlers run first and may refuse: onCloseQuery by returning false, onClose by setting
// CloseAction::None. Both refusals reset modalResult_, which is how CloseModal recognises them.
// closing_ blocks a nested Close while the window is being hidden or destroyed.
void Form::Close() {
    if (!hwnd_ || closing_) return;
    if (onCloseQuery && !onCloseQuery()) {
        modalResult_ = mrNone;
        return;
    }
    // Closing the main form destroys it by default, which posts the quit message in WM_DESTROY;
    // other forms are only hidden and can be shown again.
    CloseAction action = mainForm_ && !modal_ ? CloseAction::Free : CloseAction::Hide;
    if (onClose) onClose(action);
    // onClose may have destroyed the window itself.
    if (!hwnd_) return;
    if (action == CloseAction::None) {
        modalResult_ = mrNone;
        return;
    }
    // A modal form closed by its caption button has no result yet and counts as cancelled.
    if (modal_ && modalResult_ == mrNone) modalResult_ = mrCancel;
    closing_ = true;
    switch (action) {
    case CloseAction::Minimize: ShowWindow(hwnd_, SW_MINIMIZE); break;
    case CloseAction::Free:
        // ShowModal still works with the window after its loop, so a modal form is hidden even for
        // Free.
        if (modal_) Hide();
        else DestroyWindow(hwnd_);
        break;
    default: Hide(); break;
    }
    closing_ = false;
}

// A set modal result ends the modal loop through the close handlers, which may refuse.
bool Form::CloseModal() {
    // The result is saved because handlers may change it during Close. If mrOk is refused,
    // modalResult_ is mrNone and the form visible, so the loop goes on. A minimized form is still
    // visible but keeps its result, so this returns true and ShowModal hides it.
    int result = modalResult_;
    Close();
    if (hwnd_ && Visible() && modalResult_ == mrNone) return false;
    modalResult_ = result;
    return true;
}

int Form::ShowModal() {
    modalResult_ = mrNone;
    modal_ = true;
    // With a driver there is no message loop: the form is shown, driven and closed in one go. A
    // refused close is overruled by Hide, so the call cannot hang, and a missing result becomes
    // mrCancel.
    if (ScopedModalDriver* driver = ScopedModalDriver::Active()) {
        auto drive = driver->TakeForm({L"form", Text(), L""});
        Show();
        if (drive) drive(*this);
        if (hwnd_ && Visible()) {
            if (modalResult_ == mrNone) modalResult_ = mrCancel;
            Close();
            if (hwnd_ && Visible()) Hide();
        }
        modal_ = false;
        return modalResult_ == mrNone ? mrCancel : modalResult_;
    }

    // As the VCL does: every other window of the thread is disabled while the form is up.
    struct Disabled {
        HWND self;
        std::vector<HWND> list;
    } disabled{hwnd_, {}};
    struct Enum {
        static BOOL CALLBACK Disable(HWND w, LPARAM p) {
            auto* d = reinterpret_cast<Disabled*>(p);
            // Only windows that were enabled are listed. A nested modal form therefore does not
            // enable those that the outer one has disabled.
            if (w != d->self && IsWindowVisible(w) && IsWindowEnabled(w)) {
                EnableWindow(w, FALSE);
                d->list.push_back(w);
            }
            return TRUE;
        }
    };
    // Without an owner the form would get a taskbar button and could fall behind the disabled
    // window; it takes the thread's active window, as a message box does.
    HWND setOwner = nullptr;
    if (!(GetWindowLongW(hwnd_, GWL_STYLE) & WS_CHILD) && !GetWindow(hwnd_, GW_OWNER)) {
        setOwner = DialogOwner(nullptr);
        // A window cannot own itself. A borrowed owner is remembered in setOwner and taken off
        // again after the loop.
        if (setOwner == hwnd_) setOwner = nullptr;
        if (setOwner) SetWindowLongPtrW(hwnd_, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(setOwner));
    }
    HWND previousActive = GetActiveWindow();
    EnumThreadWindows(GetCurrentThreadId(), Enum::Disable, reinterpret_cast<LPARAM>(&disabled));
    Show();
    MSG msg;
    while (hwnd_ && Visible()) {
        // Tested before waiting for a message, so a result set in onShow ends the loop at once.
        // After a refusal the result is mrNone and the next pass waits again.
        if (modalResult_ != mrNone) {
            if (CloseModal()) break;
            continue;
        }
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
            // The quit message was consumed here; posting it again lets the outer loop end as
            // well, with the same exit code.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        DispatchOne(msg);
    }
    for (HWND w : disabled.list) EnableWindow(w, TRUE);
    // The window may have been destroyed while the form was up.
    if (previousActive && IsWindow(previousActive)) SetActiveWindow(previousActive);
    // Still visible here after a quit message or when onClose chose Minimize.
    if (hwnd_ && Visible()) Hide();
    if (hwnd_ && setOwner) SetWindowLongPtrW(hwnd_, GWLP_HWNDPARENT, 0);
    modal_ = false;
    return modalResult_ == mrNone ? mrCancel : modalResult_;
}

namespace {

// Edits, memos, rich edits and the edit of a combo box: keys without Ctrl or Alt are theirs.
bool IsTextEditor(HWND w) { return w && (SendMessageW(w, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL); }

bool IsMultiLineEditor(HWND w) {
    wchar_t cls[32] = {};
    GetClassNameW(w, cls, 32);
    // The ES_MULTILINE bit means something else in other window classes, so the class name is
    // checked too. Eight characters are compared so that names such as RichEdit20W match.
    return (GetWindowLongW(w, GWL_STYLE) & ES_MULTILINE) && (_wcsicmp(cls, L"Edit") == 0 || _wcsnicmp(cls, L"RichEdit", 8) == 0);
}

void ForEachButton(const Container& c, const std::function<void(Button&)>& fn) {
    for (Control* child : c.Controls()) {
        if (auto* b = dynamic_cast<Button*>(child)) fn(*b);
        else if (auto* inner = dynamic_cast<Container*>(child)) ForEachButton(*inner, fn);
    }
}

} // namespace

bool Form::IsDialog() const {
    // A form hosted in another window (a tool window) is part of that window, not a dialog.
    if (!hwnd_ || (GetWindowLongW(hwnd_, GWL_STYLE) & WS_CHILD)) return false;
    // A modal form is a dialog with any border; the main form, when not modal, is not one, so Esc
    // does not end the program.
    return modal_ || (borderStyle_ == bsDialog && !mainForm_);
}

// A hidden or disabled Cancel button is passed over. For a modal form only the result is set, and
// the loop in ShowModal does the closing.
bool Form::CancelKey() {
    if (cancelButton_ && cancelButton_->Handle() && IsWindowEnabled(cancelButton_->Handle()) &&
        IsWindowVisible(cancelButton_->Handle())) {
        cancelButton_->Click();
        return true;
    }
    // As Windows dialogs do: Esc closes a dialog that has no Cancel button.
    if (!IsDialog()) return false;
    if (modal_) modalResult_ = mrCancel;
    else Close();
    return true;
}

void Form::UpdateDefaultButton() {
    if (!hwnd_) return;
    // The focused push button is the default while it has the focus; otherwise the form's own.
    HWND focus = GetFocus();
    Button* focused = focus && IsChild(hwnd_, focus) ? dynamic_cast<Button*>(Control::FromHandle(focus)) : nullptr;
    // A focused command link does not take the default frame; the form's own button keeps it.
    if (focused && focused->IsCommandLink()) focused = nullptr;
    Button* def = focused ? focused : defaultButton_;
    ForEachButton(*this, [def](Button& b) { b.SetDefaultFrame(&b == def); });
}

// Returns true when the key is used up. The order is onKeyDown, then the actions' shortcuts, then
// Enter and Esc; onKeyUp only listens. Alt combinations arrive as WM_SYSKEYDOWN and so reach the
// actions but not onKeyDown.
bool Form::PreTranslateMessage(MSG& msg) {
    if (keyPreview_) {
        if (msg.message == WM_KEYDOWN && onKeyDown) {
            bool handled = false;
            onKeyDown(static_cast<WORD>(msg.wParam), handled);
            if (handled) return true;
        } else if (msg.message == WM_KEYUP && onKeyUp) {
            onKeyUp(static_cast<WORD>(msg.wParam));
        }
    }
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
    WORD vk = static_cast<WORD>(msg.wParam);
    ShortCut sc = ShortCutOfKey(vk);
    HWND focus = GetFocus();
    // Del, letters and the like belong to an edit (a grid's cell editor too) that has the focus;
    // shortcuts with Ctrl or Alt and function keys still work over it.
    bool editorsKey = !(sc & (kCtrl | kAlt)) && !(vk >= VK_F1 && vk <= VK_F24) && IsTextEditor(focus);
    // With an edit focused, Del stays with the edit, while Ctrl+S and F5 go to the actions.
    if (!editorsKey)
        for (Action* a : actions_)
            if (a->HandleShortCut(sc)) return true;
    if (msg.message != WM_KEYDOWN || (sc & (kCtrl | kAlt))) return false;

    if (vk == VK_RETURN || vk == VK_ESCAPE) {
        if (focus) {
            // Esc in a memo is the form's, as in the VCL (the edit itself would close its parent).
            if (vk == VK_ESCAPE && IsMultiLineEditor(focus)) {
                CancelKey();
                return true;
            }
            // The control is asked about this very key. A memo wants all keys and so keeps Enter
            // for a new line.
            LRESULT code = SendMessageW(focus, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
            if (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) return false;
            wchar_t cls[32] = {};
            GetClassNameW(focus, cls, 32);
            // With its list dropped down, a combo box needs Enter and Esc to close the list, not
            // the form.
            if (SendMessageW(focus, CB_GETDROPPEDSTATE, 0, 0) && _wcsicmp(cls, L"ComboBox") == 0) return false;
            // A focused push button takes Enter before the form's default button.
            if (vk == VK_RETURN && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
                if (auto* b = dynamic_cast<Button*>(Control::FromHandle(focus))) {
                    b->Click();
                    return true;
                }
            }
        }
        if (vk == VK_ESCAPE) return CancelKey();
        if (defaultButton_ && defaultButton_->Handle() && IsWindowEnabled(defaultButton_->Handle()) &&
            IsWindowVisible(defaultButton_->Handle())) {
            defaultButton_->Click();
            return true;
        }
    }
    return false;
}

LRESULT Form::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CLOSE:
        Close();
        // Not passed on, as Windows would otherwise destroy the window even after a refusal.
        return 0;
    case WM_DESTROY:
        if (mainForm_) PostQuitMessage(0);
        break;
    case WM_COMMAND:
        // The dialog manager's Esc when no control has the id IDCANCEL.
        if (!lp && HIWORD(wp) == 0 && LOWORD(wp) == IDCANCEL) {
            CancelKey();
            return 0;
        }
        // A zero lp and high word mark a menu command; controls send their handle in lp.
        if (!lp && HIWORD(wp) == 0 && DispatchMenuCommand(LOWORD(wp))) return 0;
        break;
    case WM_NEXTDLGCTL: {
        // The dialog manager moves the focus this way: Alt with a label's mnemonic, arrows.
        HWND target = LOWORD(lp) ? reinterpret_cast<HWND>(wp) : GetNextDlgTabItem(hwnd_, GetFocus(), wp != 0);
        if (target && IsChild(hwnd_, target)) {
            ::SetFocus(target);
            // Selects the whole text, as tabbing into an edit of a dialog does.
            if (SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(target, EM_SETSEL, 0, -1);
            UpdateDefaultButton();
        }
        return 0;
    }
    case WM_INITMENUPOPUP:
        break;
    case WM_GETMINMAXINFO:
        if (minClientSize_.cx || minClientSize_.cy) {
            // Windows wants the minimum for the whole window, so the client minimum is converted
            // first.
            SIZE min = WindowSizeFor(minClientSize_);
            auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
            mmi->ptMinTrackSize.x = std::max<LONG>(mmi->ptMinTrackSize.x, min.cx);
            mmi->ptMinTrackSize.y = std::max<LONG>(mmi->ptMinTrackSize.y, min.cy);
            return 0;
        }
        break;
    case WM_WINDOWPOSCHANGING:
        // The minimum holds for programmatic sizes too, as the VCL's constraints do.
        if ((minClientSize_.cx || minClientSize_.cy) && !IsIconic(hwnd_)) {
            auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
            // With SWP_NOSIZE the cx and cy fields carry no size. A minimized window is exempt
            // above because it is smaller than the minimum by nature.
            if (!(pos->flags & SWP_NOSIZE)) {
                SIZE min = WindowSizeFor(minClientSize_);
                pos->cx = std::max<int>(pos->cx, min.cx);
                pos->cy = std::max<int>(pos->cy, min.cy);
            }
        }
        break;
    case WM_SIZE:
        Realign();
        if (onResize && wp != SIZE_MINIMIZED) onResize();
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wp) == WA_INACTIVE) {
            // Remembers the focused control when the form is deactivated. On activation the
            // default handling would focus the form itself, so the code restores the control and
            // returns 0; the control may have been destroyed or moved elsewhere meanwhile, hence
            // the tests.
            HWND f = GetFocus();
            if (f && IsChild(hwnd_, f)) lastFocus_ = f;
        } else {
            if (lastFocus_ && IsWindow(lastFocus_) && IsChild(hwnd_, lastFocus_)) ::SetFocus(lastFocus_);
            if (onActivate) onActivate();
            return 0;
        }
        break;
    case WM_DROPFILES: {
        auto drop = reinterpret_cast<HDROP>(wp);
        std::vector<std::wstring> files = DroppedFiles(drop);
        // Frees the drop handle, so the names have to be copied before it.
        DragFinish(drop);
        if (onDropFiles) onDropFiles(files);
        return 0;
    }
    // The dialog manager asks this way for the button that Enter should press; 0 means there is
    // none.
    case DM_GETDEFID:
        if (defaultButton_ && defaultButton_->Handle())
            return MAKELRESULT(GetDlgCtrlID(defaultButton_->Handle()), DC_HASDEFID);
        return 0;
    default:
        break;
    }
    LRESULT result = 0;
    // Sees only what the switch has not answered; WM_CLOSE and WM_SIZE, for example, do not get
    // here.
    if (onMessage && onMessage(msg, wp, lp, result)) return result;
    return Container::HandleMessage(msg, wp, lp);
}

std::vector<std::wstring> DroppedFiles(HDROP drop) {
    std::vector<std::wstring> files;
    // The index 0xFFFFFFFF asks for the number of files.
    UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
        wchar_t buf[1025] = {};
        UINT len = DragQueryFileW(drop, i, buf, 1025);
        // The buffer holds 1024 characters and a zero; a longer path is cut there.
        files.emplace_back(buf, std::min<UINT>(len, 1024));
    }
    return files;
}

namespace {

// The layer's part of a key or mouse-button message; true when it was used up. `forms` are the
// forms around the target window, the innermost first.
bool PreDispatch(MSG& msg, std::vector<HWND>& forms) {
    bool key = msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST;
    bool button = msg.message >= WM_LBUTTONDOWN && msg.message <= WM_MBUTTONDBLCLK;
    if (!(key || button) || !msg.hwnd) return false;
    // The walk stops at the first window that is not a child, because GetParent would return the
    // owner of a popup and lead into another form.
    for (HWND w = msg.hwnd; w; w = (GetWindowLongW(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr)
        if (dynamic_cast<Form*>(Control::FromHandle(w))) forms.push_back(w);
    // The innermost window first (a browser control, a hosted tool window), then those around it.
    for (HWND w = msg.hwnd; w; w = (GetWindowLongW(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr)
        if (Control* c = Control::FromHandle(w); c && c->GuardedPreTranslate(msg)) return true;
    // The outermost form gets the key, so Tab moves through the whole window, hosted forms
    // included.
    return key && !forms.empty() && IsDialogMessageW(forms.back(), &msg);
}

} // namespace

void DispatchOne(MSG& msg) {
    // Handles are kept, not pointers: a handler may destroy a form during the dispatch, and each
    // handle is looked up again afterwards.
    std::vector<HWND> forms;
    if (!PreDispatch(msg, forms)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The dialog manager takes the default frame off on Tab; each form puts its own back.
    for (HWND w : forms)
        if (auto* f = dynamic_cast<Form*>(Control::FromHandle(w))) f->UpdateDefaultButton();
}

int RunMessageLoop() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchOne(msg);
    return static_cast<int>(msg.wParam);
}

void ProcessMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Put back for the enclosing message loop, which would otherwise never see it and keep
            // running.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        DispatchOne(msg);
    }
}

} // namespace ui
