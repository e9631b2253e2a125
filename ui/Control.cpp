/*
 * Wraps Win32 windows in C++ objects, routes their notifications and lays them out inside their
 * containers. A window property leads from a handle back to its wrapper: the container's window
 * procedure receives a child's message, looks the wrapper up and calls its virtual handler.
 * Creation runs from CreateChild or CreateContainer through Attach, which records the placement
 * and links the child to its parent; Realign then works from those records. Containers hold plain
 * pointers and do not delete child wrappers, so either side may go first, and both the destructors
 * and WM_NCDESTROY cut the links. Fonts, window classes and control identifiers are shared by the
 * whole module.
 */
#include "Control.h"

#include <windowsx.h>
#include <commctrl.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

#include "ExportGuard.h"
#include "Form.h"
#include "MessageBox.h"

namespace ui {
namespace {

constexpr wchar_t kWrapperProp[] = L"BrevCtl";
// WM_APP is 0x8000, so this is 0xBF00, near the end of the private range at 0xBFFF. A container
// subclass must not use the same number for a message of its own.
constexpr UINT kDeferredMessage = WM_APP + 0x3F00;
// Shared by CreateChild and CreateContainer. Notifications are routed by window handle, so the
// identifier does not decide which wrapper is called.
int gNextId = 1000;

// The classes this module registered; unregistered when the module unloads (a DLL's static
// objects end at DLL_PROCESS_DETACH). A class with windows left fails quietly.
struct ModuleClasses {
    // Guards names and also the check-then-register sequence in RegisterModuleClass.
    std::mutex m;
    std::vector<std::wstring> names;
    ~ModuleClasses() {
        for (const auto& n : names) UnregisterClassW(n.c_str(), ModuleInstance());
    }
};

// A function-local static is built on first use, so a class can be registered even while other
// static objects are still being initialized.
ModuleClasses& Classes() {
    static ModuleClasses classes;
    return classes;
}

// 0 means no override; ScreenDpi then reports the real value.
int gDpiOverride = 0;

bool IsRadio(HWND w) {
    wchar_t cls[16] = {};
    GetClassNameW(w, cls, 16);
    // The button type is a number in the low bits, not a set of flags, so it is masked and
    // compared whole. BS_AUTO3STATE (6) shares a bit with BS_RADIOBUTTON (4) and would pass a
    // plain bit test.
    LONG type = GetWindowLongW(w, GWL_STYLE) & BS_TYPEMASK;
    return _wcsicmp(cls, L"Button") == 0 && (type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON);
}

} // namespace

int ScreenDpi() {
    // Tested before the cached value, so an override takes effect at once and never ends up in the
    // cache.
    if (gDpiOverride) return gDpiOverride;
    // The program declares itself DPI aware: the screen's DPI holds for the whole session.
    static const int dpi = [] {
        HDC dc = GetDC(nullptr);
        int d = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(nullptr, dc);
        return d > 0 ? d : 96;
    }();
    return dpi;
}

// MulDiv rounds to the nearest integer: at 120 DPI a length of 13 becomes 16 (16.25), at 144 DPI
// it becomes 20 (19.5).
int Scale(int length96) { return MulDiv(length96, ScreenDpi(), 96); }

SIZE Scale(SIZE s) { return {Scale(s.cx), Scale(s.cy)}; }

// Position and size are rounded separately, so the right edge need not equal Scale(left + width):
// at 144 DPI left 1 and width 1 give 2 + 2 = 4, while Scale(2) is 3.
Bounds Scale(const Bounds& b) { return {Scale(b.left), Scale(b.top), Scale(b.width), Scale(b.height)}; }

#ifdef BREV_TEST_SEAMS
// Remembers the override in force, so nested scopes work as long as they end in reverse order.
ScopedScreenDpi::ScopedScreenDpi(int dpi) : previous_(gDpiOverride) { gDpiOverride = dpi; }
ScopedScreenDpi::~ScopedScreenDpi() { gDpiOverride = previous_; }
#endif

// Supplied by the linker at the module's load address; only its address is used.
// GetModuleHandleW(nullptr) would name the program even when this code is in a DLL.
extern "C" IMAGE_DOS_HEADER __ImageBase;

HINSTANCE ModuleInstance() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

// The first registration of a name wins: a later call with another style or background still
// returns true and changes nothing. wc is a copy, so filling in its fields does not touch the
// caller's structure.
bool RegisterModuleClass(WNDCLASSEXW wc) {
    HINSTANCE inst = ModuleInstance();
    ModuleClasses& classes = Classes();
    std::lock_guard lock(classes.m);
    WNDCLASSEXW existing{sizeof(existing)};
    if (GetClassInfoExW(inst, wc.lpszClassName, &existing)) return true;
    wc.cbSize = sizeof(wc);
    wc.hInstance = inst;
    if (!RegisterClassExW(&wc)) return false;
    // Keeps a copy of the name, since the caller's string need not live until the module unloads.
    classes.names.emplace_back(wc.lpszClassName);
    return true;
}

// The returned handle is shared through the cache, so callers must not delete it.
HFONT GetFont(const FontSpec& spec) {
    static std::mutex m;
    static std::map<std::tuple<std::wstring, int, bool, bool>, HFONT> fonts;
    std::lock_guard lock(m);
    auto key = std::make_tuple(spec.face, spec.points, spec.bold, spec.underline);
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    HDC dc = GetDC(nullptr);
    // A negative height asks for the character height without the internal leading, which is what
    // a point size means. 8 points at 96 DPI give 8 * 96 / 72 = 10.67, so -11.
    int height = -MulDiv(spec.points, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(nullptr, dc);
    HFONT f = CreateFontW(height, 0, 0, 0, spec.bold ? FW_BOLD : FW_NORMAL, 0, spec.underline, 0, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                          spec.face.c_str());
    fonts.emplace(key, f);
    return f;
}

// ---------------------------------------------------------------- Control

Control::~Control() {
    // parent_ is null for a top-level window and after the parent's own destructor has run
    // ForgetChildren. For a container, ~Container has already finished here, so destroying the
    // window in Detach no longer reaches its HandleMessage.
    if (parent_) parent_->RemoveChild(this);
    Detach();
    if (colorBrush_) DeleteObject(colorBrush_);
}

void Control::Detach() {
    if (!hwnd_) return;
    // Removed before the window is destroyed, so a notification sent during destruction finds no
    // wrapper that is half gone.
    RemovePropW(hwnd_, kWrapperProp);
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
    hwnd_ = nullptr;
}

// The wrapper may outlive its window. With a null handle the setters skip their window calls and
// the getters return empty values.
void Control::WindowGone() { hwnd_ = nullptr; }

Control* Control::FromHandle(HWND hwnd) {
    // The property holds an untyped pointer, stored as Control* by Attach but as Container* by
    // CreateContainer. Reading both as Control* relies on Control being the base at the start of
    // Container.
    return hwnd ? static_cast<Control*>(GetPropW(hwnd, kWrapperProp)) : nullptr;
}

bool Control::GuardedPreTranslate(MSG& msg) noexcept {
    bool used = false;
    std::wstring error;
    if (RunGuarded([&] { used = PreTranslateMessage(msg); }, error)) return used;
    // The handler may have destroyed its own window before it failed; the message's target then
    // serves to find an owner.
    ShowHandlerError(hwnd_ ? hwnd_ : msg.hwnd, error);
    return true; // the key was meant for the handler that failed
}

void ShowHandlerError(HWND hwnd, const std::wstring& text) noexcept {
    // A handler that fails again while its box is up (a timer, a repaint) adds no second box.
    thread_local bool showing = false;
    if (showing) return;
    showing = true;
    try {
        // The box belongs to the top-level window above hwnd, or has no owner when the window is
        // already gone.
        HWND owner = hwnd && IsWindow(hwnd) ? GetAncestor(hwnd, GA_ROOT) : nullptr;
        ShowError(owner, text);
    } catch (...) {
    }
    // Reached after an exception too, since the catch swallows it. If the flag stayed set, this
    // thread would never show another handler error.
    showing = false;
}

Form* Control::OwnerForm() const {
    const Control* c = this;
    while (c->parent_) c = c->parent_;
    // Null when the topmost parent is not a Form, for example for a control that is not attached
    // yet.
    return dynamic_cast<Form*>(const_cast<Control*>(c));
}

void Control::CreateChild(Container& parent, const wchar_t* windowClass, std::wstring_view text, DWORD style,
                          DWORD exStyle, const Bounds& b96, Align align, unsigned anchors) {
    Bounds b = Scale(b96);
    std::wstring t = ShownText(text);
    // Notifications the control sends while it is being created find no wrapper, because Attach
    // sets the property only afterwards.
    HWND h = CreateWindowExW(exStyle, windowClass, t.c_str(), style | WS_CHILD | WS_CLIPSIBLINGS, b.left, b.top,
                             b.width, b.height, parent.Handle(), reinterpret_cast<HMENU>(INT_PTR(gNextId++)),
                             ModuleInstance(), nullptr);
    Attach(parent, h, b, align, anchors);
}

void Control::Attach(Container& parent, HWND hwnd, const Bounds& b, Align align, unsigned anchors) {
    hwnd_ = hwnd;
    // The radio buttons of one parent are one group, as in the VCL. For the dialog manager a
    // group runs from a WS_GROUP control to the next one: every other control starts a group,
    // and a later radio button is placed right after the parent's last one.
    HWND lastRadio = nullptr;
    // This control is not in children_ yet, so the scan finds the last radio button created before
    // it.
    if (IsRadio(hwnd_))
        for (Control* c : parent.children_)
            if (c->hwnd_ && IsRadio(c->hwnd_)) lastRadio = c->hwnd_;
    // Tab order follows the z-order. Creating radio A, an edit and radio B gives A, B, edit: B has
    // no WS_GROUP and stays in A's group, which the edit's WS_GROUP ends.
    if (lastRadio) SetWindowPos(hwnd_, lastRadio, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    else SetWindowLongW(hwnd_, GWL_STYLE, GetWindowLongW(hwnd_, GWL_STYLE) | WS_GROUP);
    SetPropW(hwnd_, kWrapperProp, this);
    if (parent.Font()) SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(parent.Font()), FALSE);
    align_ = align;
    anchors_ = anchors;
    parent_ = &parent;
    // The base for anchoring: Realign compares the parent's later size with the one stored here.
    // It has to be taken before any resize of the parent that should move the control.
    anchorBounds_ = b;
    anchorParentSize_ = parent.ClientSize();
    parent.AddChild(this);
    // Comes after AddChild, since Realign places only the controls in children_.
    if (align_ != Align::None) parent.Realign();
}

bool Control::Enabled() const { return hwnd_ && !(GetWindowLongW(hwnd_, GWL_STYLE) & WS_DISABLED); }

void Control::SetEnabled(bool enabled) {
    if (hwnd_) EnableWindow(hwnd_, enabled);
}

// Reads the control's own style bit. IsWindowVisible would also ask the parents, so Realign would
// skip every aligned child of a hidden tab sheet.
bool Control::Visible() const { return hwnd_ && (GetWindowLongW(hwnd_, GWL_STYLE) & WS_VISIBLE); }

void Control::SetVisible(bool visible) {
    if (!hwnd_ || Visible() == visible) return;
    ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
    // A hidden control gives up its strip to the other aligned children and takes it back when
    // shown.
    if (align_ != Align::None && parent_) parent_->Realign();
}

std::wstring Control::Text() const {
    if (!hwnd_) return {};
    // The reported length can exceed the real one, so the string is cut to the count actually
    // copied. The extra character is room for the terminator.
    int n = GetWindowTextLengthW(hwnd_);
    std::wstring s(n + 1, L'\0');
    n = GetWindowTextW(hwnd_, s.data(), n + 1);
    s.resize(n);
    return s;
}

void Control::SetText(std::wstring_view text) {
    if (hwnd_) SetWindowTextW(hwnd_, ShownText(text).c_str());
}

Bounds Control::GetBounds() const {
    if (!hwnd_) return {};
    RECT r;
    GetWindowRect(hwnd_, &r);
    // GetParent returns the owner for a popup window, hence the WS_CHILD test; a top-level window
    // keeps screen coordinates.
    if (HWND p = GetParent(hwnd_); p && (GetWindowLongW(hwnd_, GWL_STYLE) & WS_CHILD))
        MapWindowPoints(nullptr, p, reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void Control::SetBounds(const Bounds& b) {
    if (!hwnd_) return;
    SetWindowPos(hwnd_, nullptr, b.left, b.top, b.width, b.height, SWP_NOZORDER | SWP_NOACTIVATE);
    // Without a new base, the next Realign would move an anchored control back to its old place.
    // For an aligned control only the thickness survives the Realign below: a Top control keeps
    // b.height, while its position and width are computed again.
    RememberAnchorBase();
    if (align_ != Align::None && parent_) parent_->Realign();
}

void Control::RememberAnchorBase() {
    anchorBounds_ = GetBounds();
    if (parent_) anchorParentSize_ = parent_->ClientSize();
}

void Control::SetAlign(Align align) {
    align_ = align;
    if (parent_) parent_->Realign();
}

void Control::SetAnchors(unsigned anchors) {
    anchors_ = anchors;
    RememberAnchorBase();
}

void Control::SetFocus() {
    if (hwnd_) ::SetFocus(hwnd_);
}

void Control::SetHint(std::wstring_view hint) {
    Container* top = parent_;
    while (top && top->Parent()) top = top->Parent();
    if (!hwnd_ || !top) return;
    // The hints of all controls under one topmost container share its tooltip window. The control
    // must already be attached, or the call has no effect.
    HWND tips = top->HintWindow();
    std::wstring text(hint);
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof(ti);
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = top->Handle();
    ti.uId = reinterpret_cast<UINT_PTR>(hwnd_);
    ti.lpszText = text.data();
    // The tool is identified by ti.hwnd and ti.uId. Deleting it first replaces an earlier hint
    // instead of adding a second, and an empty hint just removes it.
    SendMessageW(tips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    if (!text.empty()) SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

void Control::SetFont(const FontSpec& spec) {
    if (hwnd_) SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(GetFont(spec)), TRUE);
}

void Control::SetTextColor(COLORREF color) {
    textColor_ = color;
    // A separate flag is needed because 0 is a valid colour, black.
    hasTextColor_ = true;
    if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

void Control::SetColor(COLORREF color) {
    if (colorBrush_) DeleteObject(colorBrush_);
    // The brush belongs to this control. The parent hands it out in answer to WM_CTLCOLOREDIT and
    // WM_CTLCOLORLISTBOX, so it must live as long as the colour is set.
    colorBrush_ = color == CLR_NONE ? nullptr : CreateSolidBrush(color);
    color_ = color;
    if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

// Posts to the parent, whose window procedure belongs to this layer, while the control's own may
// be a system one. Without a parent window nothing is posted.
void Control::Defer(WPARAM code) {
    // The window handle, not the wrapper, travels: a wrapper gone meanwhile is not called.
    if (hwnd_ && parent_ && parent_->Handle())
        PostMessageW(parent_->Handle(), kDeferredMessage, code, reinterpret_cast<LPARAM>(hwnd_));
}

bool Control::Focused() const { return hwnd_ && GetFocus() == hwnd_; }

// ---------------------------------------------------------------- Container

Container::~Container() {
    ForgetChildren();
    // ~Control destroys the window next. With the pointer cleared, WndProc sends the remaining
    // messages to DefWindowProcW instead of calling virtual methods on an object already partly
    // destroyed.
    if (hwnd_) SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
}

void Container::ForgetChildren() {
    for (Control* c : children_) {
        // The child may be destroyed later and must not call RemoveChild on a container that is
        // gone.
        c->parent_ = nullptr;
        if (c->hwnd_) RemovePropW(c->hwnd_, kWrapperProp);
        c->WindowGone();
    }
    children_.clear();
}

void Container::WindowGone() {
    // Destroying a window destroys its children.
    for (Control* c : children_) {
        if (c->hwnd_) RemovePropW(c->hwnd_, kWrapperProp);
        c->WindowGone();
    }
    // Unlike ForgetChildren, this keeps children_ and the parent links: the windows are gone but
    // the wrapper objects still exist.
    hwnd_ = nullptr;
}

void Container::AddChild(Control* c) { children_.push_back(c); }

void Container::RemoveChild(Control* c) {
    children_.erase(std::remove(children_.begin(), children_.end(), c), children_.end());
}

void Container::SetFont(const FontSpec& spec) {
    // Remembered even without a window: CreateContainer keeps a font set earlier, and Attach
    // passes it to children added later.
    font_ = GetFont(spec);
    if (hwnd_) SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
}

SIZE Container::ClientSize() const {
    RECT r{};
    if (hwnd_) GetClientRect(hwnd_, &r);
    return {r.right - r.left, r.bottom - r.top};
}

HWND Container::HintWindow() {
    if (!hints_) {
        hints_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0,
                                 0, 0, hwnd_, nullptr, ModuleInstance(), nullptr);
        // Setting a maximum width also lets a tooltip break its text over several lines.
        SendMessageW(hints_, TTM_SETMAXTIPWIDTH, 0, 400);
    }
    return hints_;
}

RECT Container::AlignRect() const {
    RECT r{};
    if (hwnd_) GetClientRect(hwnd_, &r);
    return r;
}

void Container::RegisterClass(const wchar_t* className, HBRUSH background, UINT classStyle) {
    WNDCLASSEXW wc{sizeof(wc)};
    wc.style = classStyle | CS_DBLCLKS;
    wc.lpfnWndProc = WndProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = background ? background : GetSysColorBrush(COLOR_BTNFACE);
    // A tool DLL without an icon of its own shows the program's.
    wc.hIcon = LoadIconW(ModuleInstance(), MAKEINTRESOURCEW(1));
    if (!wc.hIcon) wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    wc.lpszClassName = className;
    RegisterModuleClass(wc);
}

void Container::CreateContainer(Container* parent, HWND parentHwnd, const wchar_t* className, std::wstring_view text,
                                DWORD style, DWORD exStyle, const Bounds& given, Align align, unsigned anchors) {
    RegisterClass(className);
    // A child's bounds are 96-DPI lengths; a form passes its outer size in pixels.
    Bounds b = parent ? Scale(given) : given;
    std::wstring t(text);
    // For a window that is not a child this parameter is a menu handle, so no identifier may be
    // passed.
    HMENU id = (style & WS_CHILD) ? reinterpret_cast<HMENU>(INT_PTR(gNextId++)) : nullptr;
    // Passing this lets WndProc set hwnd_ at WM_NCCREATE, so HandleMessage overrides already run
    // inside this call. At that point parent_ is not set, and font_ is null unless SetFont was
    // called before.
    HWND h = CreateWindowExW(exStyle, className, t.c_str(), style, b.left, b.top, b.width, b.height, parentHwnd, id,
                             ModuleInstance(), this);
    if (!font_) font_ = parent && parent->Font() ? parent->Font() : GetFont({});
    if (parent) {
        Attach(*parent, h, b, align, anchors);
        // Attach has just sent the parent's font; this puts the container's own in its place if
        // they differ.
        SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    } else {
        SetPropW(h, kWrapperProp, this);
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    }
}

LRESULT CALLBACK Container::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<Container*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        if (self) self->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<Container*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE has stored the
    // pointer.
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    // The last message a window gets. It bypasses HandleMessage, and WindowGone then clears the
    // handles of this wrapper and of those inside it.
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        RemovePropW(hwnd, kWrapperProp);
        LRESULT r = DefWindowProcW(hwnd, msg, wp, lp);
        self->WindowGone();
        return r;
    }
    LRESULT result = 0;
    std::wstring error;
    // An exception must not leave a window procedure, because the caller is system code.
    if (RunGuarded([&] { result = self->HandleMessage(msg, wp, lp); }, error)) {
        if (msg == WM_PAINT) self->paintFailed_ = false;
        return result;
    }
    if (msg == WM_PAINT) {
        // A paint that failed would be asked for again at once; and closing its box uncovers
        // the window, which paints again: one box until a paint of the window succeeds.
        ValidateRect(hwnd, nullptr);
        if (self->paintFailed_) return 0;
        self->paintFailed_ = true;
    }
    ShowHandlerError(hwnd, error);
    return 0;
}

LRESULT Container::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_COMMAND:
        // lp is null for commands from menus and accelerators; those go on to the default
        // handling.
        if (Control* c = FromHandle(reinterpret_cast<HWND>(lp)); c && lp) {
            c->OnCommandId(LOWORD(wp), HIWORD(wp));
            return 0;
        }
        break;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lp);
        if (Control* c = FromHandle(hdr->hwndFrom)) {
            // An OnNotify override must clear handled for codes it does not process, or the
            // control loses the default handling for them.
            bool handled = true;
            LRESULT r = c->OnNotify(hdr, handled);
            if (handled) return r;
        }
        break;
    }
    case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        // For a menu item hwndItem holds a menu handle, not a window.
        if (dis->CtlType != ODT_MENU)
            if (Control* c = FromHandle(dis->hwndItem); c && c->OnDrawItem(dis)) return TRUE;
        break;
    }
    case WM_CONTEXTMENU: {
        Control* c = FromHandle(reinterpret_cast<HWND>(wp));
        if (c && c->onContextPopup) {
            // The macros keep the sign; coordinates are negative on a monitor left of or above the
            // primary one.
            POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            if (lp == -1) { // from the keyboard: below the control's top-left corner
                RECT r;
                GetWindowRect(c->Handle(), &r);
                pt = {r.left + 4, r.top + 4};
            }
            c->onContextPopup(pt);
            return 0;
        }
        break;
    }
    case WM_SETCURSOR:
        // Limited to the client area, so borders and scroll bars keep their own pointers. TRUE
        // stops the control from setting its pointer afterwards.
        if (Control* c = FromHandle(reinterpret_cast<HWND>(wp)); c && c->Cursor() && LOWORD(lp) == HTCLIENT) {
            ::SetCursor(c->Cursor());
            return TRUE;
        }
        break;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        if (Control* c = FromHandle(reinterpret_cast<HWND>(lp)); c && c->colorBrush_) {
            // Called first because it puts the system colours into the device context; the
            // control's own then replace them. SetBkColor covers the area behind the text, the
            // returned brush the rest.
            DefWindowProcW(hwnd_, msg, wp, lp);
            SetBkColor(reinterpret_cast<HDC>(wp), c->color_);
            if (c->HasTextColor()) ::SetTextColor(reinterpret_cast<HDC>(wp), c->TextColor());
            return reinterpret_cast<LRESULT>(c->colorBrush_);
        }
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        if (Control* c = FromHandle(reinterpret_cast<HWND>(lp)); c && c->HasTextColor()) {
            LRESULT brush = DefWindowProcW(hwnd_, msg, wp, lp);
            ::SetTextColor(reinterpret_cast<HDC>(wp), c->TextColor());
            return brush;
        }
        break;
    case kDeferredMessage:
        if (Control* c = FromHandle(reinterpret_cast<HWND>(lp))) c->OnDeferred(wp);
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        // lp is null for the container's own standard scroll bars, which have no wrapper to call.
        if (Control* c = FromHandle(reinterpret_cast<HWND>(lp)); c && lp) {
            c->OnScroll(LOWORD(wp));
            return 0;
        }
        break;
    case WM_SIZE:
        Realign();
        return 0;
    case WM_CLOSE:
        // A memo posts WM_CLOSE to its parent on Esc; only a form closes.
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

void Container::Realign() {
    // Placing children can send messages that lead back here; the flag ends such a nested call. A
    // child container lays out its own children when it gets WM_SIZE.
    if (!hwnd_ || realigning_) return;
    realigning_ = true;
    RECT r = AlignRect();
    auto place = [](Control* c, int x, int y, int w, int h) {
        // Strips can use up more than the client area, which would leave a negative size.
        SetWindowPos(c->hwnd_, nullptr, x, y, std::max(w, 0), std::max(h, 0), SWP_NOZORDER | SWP_NOACTIVATE);
    };
    // The VCL's order: top, bottom, left, right, then the client control takes what is left.
    for (Align pass : {Align::Top, Align::Bottom, Align::Left, Align::Right, Align::Client}) {
        // Each strip shrinks r for the ones after it, in creation order within a pass. In a 300 x
        // 200 area, Top 30, Bottom 20 and Left 50 leave the client control 250 x 150 at (50, 30).
        for (Control* c : children_) {
            if (c->align_ != pass || !c->hwnd_ || !c->Visible()) continue;
            Bounds b = c->GetBounds();
            switch (pass) {
            case Align::Top:
                place(c, r.left, r.top, r.right - r.left, b.height);
                r.top += b.height;
                break;
            case Align::Bottom:
                place(c, r.left, r.bottom - b.height, r.right - r.left, b.height);
                r.bottom -= b.height;
                break;
            case Align::Left:
                place(c, r.left, r.top, b.width, r.bottom - r.top);
                r.left += b.width;
                break;
            case Align::Right:
                place(c, r.right - b.width, r.top, b.width, r.bottom - r.top);
                r.right -= b.width;
                break;
            default:
                // r is not reduced here, so several Client children cover the same area.
                place(c, r.left, r.top, r.right - r.left, r.bottom - r.top);
                break;
            }
        }
    }
    // Anchored controls keep their distances to the anchored edges of the parent.
    SIZE now = ClientSize();
    for (Control* c : children_) {
        // Hidden controls are included, unlike in the aligned passes, so they are in the right
        // place when shown.
        if (c->align_ != Align::None || !c->hwnd_) continue;
        const Bounds& b = c->anchorBounds_;
        // Measured from the stored base and not from the previous layout, so the rounding of dx /
        // 2 does not add up over many resizes.
        int dx = now.cx - c->anchorParentSize_.cx;
        int dy = now.cy - c->anchorParentSize_.cy;
        int x = b.left, w = b.width, y = b.top, h = b.height;
        bool left = c->anchors_ & kAnchorLeft, right = c->anchors_ & kAnchorRight;
        bool top = c->anchors_ & kAnchorTop, bottom = c->anchors_ & kAnchorBottom;
        // With left 10, width 100 and a parent grown from 300 to 340, dx is 40: both anchors give
        // width 140, right alone gives left 50, neither gives left 30.
        if (left && right) w += dx;
        else if (right) x += dx;
        else if (!left) x += dx / 2;
        if (top && bottom) h += dy;
        else if (bottom) y += dy;
        else if (!top) y += dy / 2;
        // With the default anchors the result would be the base bounds again, so the control is
        // left where it is.
        if (c->anchors_ != kAnchorsDefault) place(c, x, y, w, h);
    }
    realigning_ = false;
}

} // namespace ui
