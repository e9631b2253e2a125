#pragma once
// The base of every wrapper of the ui layer: one Win32 child window with the VCL's
// placement (bounds, align, anchors), and the containers that hold and lay out children.
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct Bounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

enum class Align { None, Top, Bottom, Left, Right, Client };

enum : unsigned {
    kAnchorLeft = 1,
    kAnchorTop = 2,
    kAnchorRight = 4,
    kAnchorBottom = 8,
    kAnchorsDefault = kAnchorLeft | kAnchorTop,
    kAnchorsAll = kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom,
};

struct FontSpec {
    std::wstring face = L"Tahoma";
    int points = 8;
    bool bold = false;
    bool underline = false;
};

// One shared font per face, size and weight, kept for the life of the process.
HFONT GetFont(const FontSpec& spec);

// Lengths in the layer's CreateArgs (bounds, client sizes, column and panel widths, image list
// sizes) are 96-DPI lengths: the layer scales them by the screen's DPI when it creates the
// window, as the VCL scales its forms. Lengths passed or read later (SetBounds, GetBounds,
// SetClientSize, ClientSize, ...) are pixels; Scale turns a 96-DPI length into pixels.
int ScreenDpi();
int Scale(int length96);
SIZE Scale(SIZE size96);
Bounds Scale(const Bounds& bounds96);

#ifdef BREV_TEST_SEAMS
// Tests lay windows out as at another DPI while it lives (fonts keep the screen's).
class ScopedScreenDpi {
public:
    explicit ScopedScreenDpi(int dpi);
    ~ScopedScreenDpi();
    ScopedScreenDpi(const ScopedScreenDpi&) = delete;
    ScopedScreenDpi& operator=(const ScopedScreenDpi&) = delete;

private:
    int previous_;
};
#endif

// The module (program or DLL) this copy of the layer is linked into. Each module registers its
// window classes under its own instance and unregisters them when it unloads, so a tool DLL
// leaves no class behind whose window procedure went away with it.
HINSTANCE ModuleInstance();
// Registers a window class of this module once (hInstance is filled in); false on failure.
bool RegisterModuleClass(WNDCLASSEXW wc);
// The error box of a window handler that failed, owned by the window's top-level window; the
// program goes on. Never throws; a failure while the box is up shows no second box.
void ShowHandlerError(HWND hwnd, const std::wstring& text) noexcept;

class Container;
class Form;

class Control {
public:
    Control() = default;
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    HWND Handle() const { return hwnd_; }
    Container* Parent() const { return parent_; }
    Form* OwnerForm() const;

    bool Enabled() const;
    virtual void SetEnabled(bool enabled);
    bool Visible() const;
    virtual void SetVisible(bool visible);
    std::wstring Text() const;
    virtual void SetText(std::wstring_view text);

    Bounds GetBounds() const; // relative to the parent's client area
    virtual void SetBounds(const Bounds& b);
    Align GetAlign() const { return align_; }
    void SetAlign(Align align);
    void SetAnchors(unsigned anchors);
    void SetFocus();
    bool Focused() const;
    // The tooltip shown over the control.
    void SetHint(std::wstring_view hint);
    // The mouse pointer over the control (IDC_HAND for links); null: the window's own.
    void SetCursor(HCURSOR cursor) { cursor_ = cursor; }
    HCURSOR Cursor() const { return cursor_; }
    // A font and text colour of the control's own (labels drawn as links).
    virtual void SetFont(const FontSpec& spec);
    void SetTextColor(COLORREF color);
    bool HasTextColor() const { return hasTextColor_; }
    COLORREF TextColor() const { return textColor_; }
    // A background of the control's own (an edit marked as holding a wrong value); CLR_NONE:
    // the system's colour again.
    void SetColor(COLORREF color);
    COLORREF Color() const { return color_; }

    // Right-click or the menu key over the control; the point is in screen coordinates.
    std::function<void(POINT)> onContextPopup;

    // The wrapper behind a window of the layer, or null.
    static Control* FromHandle(HWND hwnd);

    // Routed by the parent container from WM_COMMAND, WM_NOTIFY and WM_DRAWITEM.
    virtual void OnCommand(WORD /*code*/) {}
    // Controls with items of their own (tool bars) need the command's identifier too.
    virtual void OnCommandId(WORD /*id*/, WORD code) { OnCommand(code); }
    virtual LRESULT OnNotify(NMHDR* /*hdr*/, bool& handled) {
        handled = false;
        return 0;
    }
    virtual bool OnDrawItem(DRAWITEMSTRUCT* /*dis*/) { return false; }
    virtual void OnScroll(WORD /*code*/) {}
    // A key or mouse-button message for this window or one inside it, before it is dispatched;
    // true swallows it. The message loop asks each wrapped window from the target up to its form.
    virtual bool PreTranslateMessage(MSG& /*msg*/) { return false; }
    // PreTranslateMessage behind the handler guard of the module that made the control: the
    // message loop may belong to another module (a tool DLL's window in its host), and an
    // exception must never unwind across modules.
    virtual bool GuardedPreTranslate(MSG& msg) noexcept;
    // Runs later, after the message being handled now: OnDeferred(code) on this control.
    void Defer(WPARAM code);
    virtual void OnDeferred(WPARAM /*code*/) {}

protected:
    // The window text a caption becomes (buttons apply the caption rule of Caption.h).
    virtual std::wstring ShownText(std::wstring_view text) const { return std::wstring(text); }
    // Creates the window as a child of `parent` and places it (`b` in 96-DPI lengths).
    void CreateChild(Container& parent, const wchar_t* windowClass, std::wstring_view text, DWORD style,
                     DWORD exStyle, const Bounds& b, Align align, unsigned anchors);
    // Takes over a window that a wrapper created itself (`b` in pixels).
    void Attach(Container& parent, HWND hwnd, const Bounds& b, Align align, unsigned anchors);
    void Detach();
    // The window is destroyed by its parent; forget it.
    virtual void WindowGone();

    HWND hwnd_ = nullptr;
    Container* parent_ = nullptr;

private:
    friend class Container;
    void RememberAnchorBase();

    Align align_ = Align::None;
    unsigned anchors_ = kAnchorsDefault;
    HCURSOR cursor_ = nullptr;
    COLORREF textColor_ = 0;
    bool hasTextColor_ = false;
    COLORREF color_ = CLR_NONE;
    HBRUSH colorBrush_ = nullptr;
    Bounds anchorBounds_;
    SIZE anchorParentSize_{};
};

// A control that holds other controls: the form, panels, group boxes, tab sheets.
// Its window procedure routes the children's notifications back to their wrappers.
class Container : public Control {
public:
    ~Container() override;

    // Direct children in creation order.
    const std::vector<Control*>& Controls() const { return children_; }
    HFONT Font() const { return font_; }
    void SetFont(const FontSpec& spec) override;
    // The tooltip window that shows the hints of the controls inside; made when first needed.
    HWND HintWindow();
    SIZE ClientSize() const;
    // The rectangle of the client area that aligned children share.
    virtual RECT AlignRect() const;
    void Realign();

    // Window class of the layer's containers, registered once per name and module.
    static void RegisterClass(const wchar_t* className, HBRUSH background = nullptr, UINT classStyle = 0);

protected:
    void CreateContainer(Container* parent, HWND parentHwnd, const wchar_t* className, std::wstring_view text,
                         DWORD style, DWORD exStyle, const Bounds& b, Align align, unsigned anchors);
    // Messages of the container's own window; call the base for anything not handled.
    virtual LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
    void WindowGone() override;

    HFONT font_ = nullptr;

private:
    friend class Control;
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    void AddChild(Control* c);
    void RemoveChild(Control* c);
    void ForgetChildren();

    std::vector<Control*> children_;
    bool realigning_ = false;
    HWND hints_ = nullptr;
    bool paintFailed_ = false; // its box was shown; none again before a paint succeeds
};

} // namespace ui
