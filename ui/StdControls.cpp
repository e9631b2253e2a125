/*
 * Wraps the standard Win32 controls, from labels and buttons to edits and progress bars. Each
 * Create turns its arguments into window styles, makes the window through CreateChild and then
 * sends the settings that need a live window. State such as text, check marks and positions is
 * mostly read back from the window and not kept twice. Notifications come in through OnCommand,
 * OnScroll or OnDrawItem and go on to the callbacks. Radio buttons also work on their siblings,
 * and a labelled edit moves its label along with itself.
 */
#include "StdControls.h"

#include <commctrl.h>

#include <algorithm>

#include "Caption.h"
#include "Form.h"

namespace ui {

// ---------------------------------------------------------------- Label

SIZE Label::TextSize(HWND hwnd, std::wstring_view text) {
    // A fresh device context holds the system font, so the control's own font is selected for
    // measuring and the old one put back before the release.
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, text.data(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_LEFT);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return {r.right - r.left, r.bottom - r.top};
}

namespace {

// A static control's type is one value, never or-ed: SS_LEFTNOWORDWRAP | SS_CENTER is
// SS_OWNERDRAW. Static controls cannot centre or right-align without wrapping: those labels
// draw themselves.
DWORD LabelType(TextAlign alignment, bool wordWrap) {
    if (alignment == TextAlign::Left) return wordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP;
    if (wordWrap) return alignment == TextAlign::Center ? SS_CENTER : SS_RIGHT;
    return SS_OWNERDRAW;
}

} // namespace

void Label::Create(Container& parent, const CreateArgs& a) {
    alignment_ = a.alignment;
    wordWrap_ = a.wordWrap;
    // A width or height of 0 asks for automatic size in that direction. This is remembered here
    // because FitToText later writes measured sizes into the bounds.
    autoWidth_ = !a.bounds.width;
    autoHeight_ = !a.bounds.height;
    CreateChild(parent, L"STATIC", a.text, WS_VISIBLE | SS_NOTIFY | LabelType(alignment_, wordWrap_), 0, a.bounds,
                a.align, a.anchors);
    FitToText();
}

void Label::ApplyStyle() {
    if (!hwnd_) return;
    LONG style = GetWindowLongW(hwnd_, GWL_STYLE);
    // The old type is cleared first, since type values do not combine. The window does not repaint
    // on a style change, hence the InvalidateRect.
    SetWindowLongW(hwnd_, GWL_STYLE, (style & ~SS_TYPEMASK) | LabelType(alignment_, wordWrap_));
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void Label::SetAlignment(TextAlign alignment) {
    alignment_ = alignment;
    ApplyStyle();
}

void Label::SetWordWrap(bool wordWrap) {
    wordWrap_ = wordWrap;
    ApplyStyle();
    FitToText();
}

void Label::SetText(std::wstring_view text) {
    Control::SetText(text);
    FitToText();
}

void Label::SetFont(const FontSpec& spec) {
    Control::SetFont(spec);
    FitToText();
}

// Measures the text and resizes the label only in its automatic directions. Runs after each change
// of text, font or wrapping; alignment alone leaves the size as it is. Empty text is measured as
// one space, so that the label keeps the height of a line.
void Label::FitToText() {
    if (!hwnd_ || (!autoWidth_ && !autoHeight_)) return;
    std::wstring text = Text();
    Bounds b = GetBounds();
    SIZE s{};
    if (wordWrap_ && !autoWidth_) {
        // A wrapped label of a given width grows downwards.
        HDC dc = GetDC(hwnd_);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0)));
        // With DT_CALCRECT and DT_WORDBREAK the width given here is the limit for the lines and
        // the bottom grows to hold them. The width that comes back is not used, as this branch
        // runs only for a fixed width.
        RECT r{0, 0, b.width, 0};
        DrawTextW(dc, text.empty() ? L" " : text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK);
        SelectObject(dc, old);
        ReleaseDC(hwnd_, dc);
        s = {r.right, r.bottom};
    } else {
        s = TextSize(hwnd_, text.empty() ? std::wstring_view(L" ") : std::wstring_view(text));
    }
    // A right-aligned label at left 100 and width 80 whose text now needs 60 moves to left 120, so
    // its right edge stays at 180. A width still at 0 has no right edge to keep, and left is not
    // touched.
    if (autoWidth_) {
        // A right-aligned label keeps its right edge, as the VCL's AutoSize does.
        if (alignment_ == TextAlign::Right && b.width) b.left += b.width - s.cx;
        b.width = s.cx;
    }
    if (autoHeight_) b.height = s.cy;
    SetBounds(b);
}

// Reached for centred or right-aligned labels without wrapping, the ones that LabelType makes
// owner-drawn.
bool Label::OnDrawItem(DRAWITEMSTRUCT* dis) {
    // The static control leaves owner-drawn text to us: the parent's colours and brush, as a
    // static of the other types gets them.
    HDC dc = dis->hDC;
    HWND parent = GetParent(hwnd_);
    auto brush = reinterpret_cast<HBRUSH>(
        SendMessageW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd_)));
    FillRect(dc, &dis->rcItem, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
    // Comes after WM_CTLCOLORSTATIC, in which the parent may set its own text colour; a disabled
    // label must end up grey all the same.
    if (!IsWindowEnabled(hwnd_)) ::SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0)));
    UINT flags = DT_EXPANDTABS | (wordWrap_ ? DT_WORDBREAK : 0);
    flags |= alignment_ == TextAlign::Center ? DT_CENTER : alignment_ == TextAlign::Right ? DT_RIGHT : DT_LEFT;
    std::wstring text = Text();
    RECT r = dis->rcItem;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags);
    SelectObject(dc, old);
    return true;
}

void Label::OnCommand(WORD code) {
    // Static controls report clicks only with SS_NOTIFY, which Create sets.
    if (code == STN_CLICKED && onClick) onClick();
}

// ---------------------------------------------------------------- Image

void Image::Create(Container& parent, const CreateArgs& a) {
    // An icon wins when both pictures are given, because the control's type allows only one kind.
    DWORD style = WS_VISIBLE | SS_NOTIFY | (a.icon ? SS_ICON : SS_BITMAP);
    CreateChild(parent, L"STATIC", L"", style, 0, a.bounds, a.align, a.anchors);
    if (a.icon) SendMessageW(hwnd_, STM_SETICON, reinterpret_cast<WPARAM>(a.icon), 0);
    else if (a.bitmap) SetBitmap(a.bitmap);
    // The picture sizes the control; given bounds win.
    if (a.bounds.width && a.bounds.height) SetBounds(Scale(a.bounds));
}

// The control takes a bitmap only with the SS_BITMAP type, which Create chooses when no icon is
// given.
void Image::SetBitmap(HBITMAP bitmap) { SendMessageW(hwnd_, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)); }

void Image::OnCommand(WORD code) {
    if (code == STN_CLICKED && onClick) onClick();
}

// ---------------------------------------------------------------- Button

void Button::Create(Container& parent, const CreateArgs& a) {
    // Kept for Click and SetDefaultFrame, which run long after the arguments are gone.
    modalResult_ = a.modalResult;
    commandLink_ = a.commandLink;
    DWORD kind = a.commandLink ? (a.isDefault ? BS_DEFCOMMANDLINK : BS_COMMANDLINK)
                               : (a.isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    CreateChild(parent, L"BUTTON", a.text, WS_VISIBLE | WS_TABSTOP | kind, 0, a.bounds, a.align, a.anchors);
    if (a.commandLink && !a.note.empty()) SendMessageW(hwnd_, BCM_SETNOTE, 0, reinterpret_cast<LPARAM>(a.note.c_str()));
    if (Form* f = OwnerForm()) {
        if (a.isDefault) f->SetDefaultButton(this);
        if (a.isCancel) f->SetCancelButton(this);
    }
}

std::wstring Button::ShownText(std::wstring_view text) const { return ShownCaption(text); }

// The modal result is set before onClick runs, so the handler comes last and can still set another
// one on the form. A result of 0 means that the button does not end the form.
void Button::Click() {
    if (modalResult_)
        if (Form* f = OwnerForm()) f->SetModalResult(modalResult_);
    if (onClick) onClick();
}

void Button::OnCommand(WORD code) {
    if (code == BN_CLICKED) Click();
}

void Button::SetDefaultFrame(bool on) {
    if (!hwnd_) return;
    // Command links have their own pair of styles; the push button pair would turn a link into a
    // plain button. The message is sent only on a real change, which saves a repaint.
    DWORD want = commandLink_ ? (on ? BS_DEFCOMMANDLINK : BS_COMMANDLINK) : (on ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    if ((GetWindowLongW(hwnd_, GWL_STYLE) & BS_TYPEMASK) != want) SendMessageW(hwnd_, BM_SETSTYLE, want, TRUE);
}

// ---------------------------------------------------------------- Edit

void Edit::Create(Container& parent, const CreateArgs& a) {
    DWORD style = WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
    if (a.passwordChar) style |= ES_PASSWORD;
    if (a.readOnly) style |= ES_READONLY;
    if (a.digitsOnly) style |= ES_NUMBER;
    CreateChild(parent, L"EDIT", a.text, style, WS_EX_CLIENTEDGE, a.bounds, a.align, a.anchors);
    // ES_PASSWORD alone shows the system's default character; this puts the wanted one in its
    // place.
    if (a.passwordChar) SendMessageW(hwnd_, EM_SETPASSWORDCHAR, a.passwordChar, 0);
    // The limit holds for typing and does not cut the text already set. With 0 the control's own
    // default limit stays.
    if (a.maxLength) SendMessageW(hwnd_, EM_SETLIMITTEXT, a.maxLength, 0);
}

// Reads the window style, which EM_SETREADONLY keeps up to date, so no copy of the flag is needed.
bool Edit::ReadOnly() const { return GetWindowLongW(hwnd_, GWL_STYLE) & ES_READONLY; }

void Edit::SetReadOnly(bool readOnly) { SendMessageW(hwnd_, EM_SETREADONLY, readOnly, 0); }

void Edit::SelectAll() { SendMessageW(hwnd_, EM_SETSEL, 0, -1); }

void Edit::OnCommand(WORD code) {
    if (code == EN_CHANGE && onChange) onChange();
    else if (code == EN_SETFOCUS && onEnter) onEnter();
    else if (code == EN_KILLFOCUS && onExit) onExit();
}

// ---------------------------------------------------------------- LabeledEdit

void LabeledEdit::Create(Container& parent, const CreateArgs& a) {
    labelLeft_ = a.labelLeft;
    // The label first, so it comes before the edit in the tab order, as its caption.
    label_.Create(parent, {.text = a.label});
    unsigned labelAnchors = a.anchors;
    // An edit anchored to both sides stretches with its parent, but its label must not. With left,
    // right and top anchors the label keeps left and top and so stays at the edit's left edge.
    if ((labelAnchors & kAnchorLeft) && (labelAnchors & kAnchorRight)) labelAnchors &= ~kAnchorRight;
    if ((labelAnchors & kAnchorTop) && (labelAnchors & kAnchorBottom)) labelAnchors &= ~kAnchorBottom;
    Edit::Create(parent, {.bounds = a.bounds,
                          .text = a.text,
                          .passwordChar = a.passwordChar,
                          .readOnly = a.readOnly,
                          .digitsOnly = a.digitsOnly,
                          .align = a.align,
                          .anchors = a.anchors});
    PlaceLabel();
    label_.SetAnchors(labelAnchors);
}

// Centres the label on the edit's height when it stands to the left, otherwise puts it above the
// left edge. With a spacing of 3, an edit at 100, 50 with height 21 and a label of 40 by 13, the
// label goes to 57, 54 on the left or to 100, 34 above.
void LabeledEdit::PlaceLabel() {
    Bounds e = GetBounds();
    Bounds l = label_.GetBounds();
    const int kSpacing = Scale(3);
    if (labelLeft_) label_.SetBounds({e.left - kSpacing - l.width, e.top + (e.height - l.height) / 2, l.width, l.height});
    else label_.SetBounds({e.left, e.top - kSpacing - l.height, l.width, l.height});
}

void LabeledEdit::SetBounds(const Bounds& b) {
    Edit::SetBounds(b);
    // The edit can be given bounds before the label has a window; then there is nothing to place
    // yet.
    if (label_.Handle()) PlaceLabel();
}

void LabeledEdit::SetEnabled(bool enabled) {
    Edit::SetEnabled(enabled);
    label_.SetEnabled(enabled);
}

void LabeledEdit::SetVisible(bool visible) {
    Edit::SetVisible(visible);
    label_.SetVisible(visible);
}

// ---------------------------------------------------------------- UpDown

void UpDown::Create(Container& parent, const CreateArgs& a) {
    DWORD style = WS_VISIBLE | UDS_ARROWKEYS | UDS_NOTHOUSANDS | UDS_SETBUDDYINT;
    if (a.associate) style |= UDS_ALIGNRIGHT;
    CreateChild(parent, UPDOWN_CLASSW, L"", style, 0, a.bounds, a.align, a.anchors);
    // The buddy comes before the position, because UDS_SETBUDDYINT writes the position into the
    // buddy's text. The range comes before it too, as SetPosition clamps to min_ and max_.
    if (a.associate) SendMessageW(hwnd_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(a.associate->Handle()), 0);
    SetRange(a.min, a.max);
    SetPosition(a.position);
}

// With a buddy the control takes the number from the buddy's text, so digits typed by the user
// count as well.
int UpDown::Position() const {
    BOOL error = FALSE;
    int p = static_cast<int>(SendMessageW(hwnd_, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)));
    return p;
}

// Clamping to a range of 1 to 10 turns 20 into 10. min_ must not be above max_, as std::clamp
// requires.
void UpDown::SetPosition(int position) { SendMessageW(hwnd_, UDM_SETPOS32, 0, std::clamp(position, min_, max_)); }

void UpDown::SetRange(int min, int max) {
    min_ = min;
    max_ = max;
    SendMessageW(hwnd_, UDM_SETRANGE32, min, max);
}

void UpDown::OnScroll(WORD code) {
    // The control sends SB_THUMBPOSITION for a new position and SB_ENDSCROLL when the mouse button
    // is let go; only the first is a change.
    if (code == SB_THUMBPOSITION && onChange) onChange();
}

// ---------------------------------------------------------------- CheckBox

void CheckBox::Create(Container& parent, const CreateArgs& a) {
    CreateChild(parent, L"BUTTON", a.text, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, a.bounds, a.align, a.anchors);
    // Sent directly and not through SetChecked, so that the initial state does not run onClick.
    if (a.checked) SendMessageW(hwnd_, BM_SETCHECK, BST_CHECKED, 0);
}

std::wstring CheckBox::ShownText(std::wstring_view text) const { return ShownCaption(text); }

bool CheckBox::Checked() const { return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// BM_SETCHECK sends no BN_CLICKED, so onClick is called here to make a change from code look like
// a click. Setting the present state again does nothing.
void CheckBox::SetChecked(bool checked) {
    if (Checked() == checked) return;
    SendMessageW(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    if (onClick) onClick();
}

void CheckBox::OnCommand(WORD code) {
    // An automatic check box has already changed its state when this arrives, so the handler sees
    // the new value in Checked.
    if (code == BN_CLICKED && onClick) onClick();
}

// ---------------------------------------------------------------- RadioButton

void RadioButton::Create(Container& parent, const CreateArgs& a) {
    // WS_TABSTOP is left out on purpose: UpdateTabStops gives it to one button of the group.
    CreateChild(parent, L"BUTTON", a.text, WS_VISIBLE | BS_AUTORADIOBUTTON, 0, a.bounds, a.align, a.anchors);
    if (a.checked) SendMessageW(hwnd_, BM_SETCHECK, BST_CHECKED, 0);
    UpdateTabStops();
}

// All radio buttons directly on the same parent form one group, in the order of the parent's
// controls. Two independent groups therefore need two containers. A button without a parent is a
// group of its own.
std::vector<RadioButton*> RadioButton::Group() const {
    if (!parent_) return {const_cast<RadioButton*>(this)};
    std::vector<RadioButton*> group;
    for (Control* c : parent_->Controls())
        if (auto* r = dynamic_cast<RadioButton*>(c)) group.push_back(r);
    return group;
}

void RadioButton::UpdateTabStops() {
    // One tab stop per group, at the checked button (the first when none is checked): a radio
    // button that gets the focus unchecked is clicked, so Tab must not land on the others.
    std::vector<RadioButton*> group = Group();
    // Of three buttons with the second checked, only the second ends up with WS_TABSTOP. If more
    // than one is checked while the group is being built, the last of them is the stop.
    RadioButton* stop = group.empty() ? nullptr : group.front();
    for (RadioButton* r : group)
        if (r->hwnd_ && r->Checked()) stop = r;
    for (RadioButton* r : group) {
        if (!r->hwnd_) continue;
        LONG style = GetWindowLongW(r->hwnd_, GWL_STYLE);
        LONG want = r == stop ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
        if (want != style) SetWindowLongW(r->hwnd_, GWL_STYLE, want);
    }
}

std::wstring RadioButton::ShownText(std::wstring_view text) const { return ShownCaption(text); }

bool RadioButton::Checked() const { return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void RadioButton::SetChecked(bool checked) {
    if (Checked() == checked) return;
    SendMessageW(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    // BM_SETCHECK acts on one button only, so the others are unchecked by hand. Unchecking a
    // button checks no other, and the group may be left with none.
    if (checked)
        for (RadioButton* r : Group())
            if (r != this) SendMessageW(r->Handle(), BM_SETCHECK, BST_UNCHECKED, 0);
    // Must follow the check messages, since it reads the state of each button to find the tab
    // stop.
    UpdateTabStops();
    if (checked && onClick) onClick();
}

void RadioButton::OnCommand(WORD code) {
    if (code != BN_CLICKED) return;
    // The system's own unchecking skips disabled and hidden buttons of the group; a click
    // there (BM_CLICK from a program) would leave two of them checked.
    if (Checked())
        for (RadioButton* r : Group())
            if (r != this) SendMessageW(r->Handle(), BM_SETCHECK, BST_UNCHECKED, 0);
    UpdateTabStops();
    if (onClick) onClick();
}

// ---------------------------------------------------------------- Memo

void Memo::Create(Container& parent, const CreateArgs& a) {
    DWORD style = WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
    // A multiline edit wraps its lines exactly when it lacks ES_AUTOHSCROLL.
    if (!a.wordWrap) style |= ES_AUTOHSCROLL;
    if (a.readOnly) style |= ES_READONLY;
    if (a.scrollBars & kScrollVertical) style |= WS_VSCROLL;
    if (a.scrollBars & kScrollHorizontal) style |= WS_HSCROLL;
    CreateChild(parent, L"EDIT", a.text, style, WS_EX_CLIENTEDGE, a.bounds, a.align, a.anchors);
    // The control's default limit would stop the user's typing far sooner.
    SendMessageW(hwnd_, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
}

void Memo::AddLine(std::wstring_view line) {
    std::wstring add = std::wstring(line) + L"\r\n";
    int end = GetWindowTextLengthW(hwnd_);
    // An empty selection at the end makes EM_REPLACESEL insert there, without writing the whole
    // text again. The new line starts right behind the existing text, so it stands on its own only
    // when that text ends with a line break. FALSE keeps the insertion out of undo.
    SendMessageW(hwnd_, EM_SETSEL, end, end);
    SendMessageW(hwnd_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(add.c_str()));
}

// The break after the last line adds no empty line: "a\r\nb\r\n" gives a and b, with start
// reaching the length 6 after the second. Lines written by SetLines thus come back unchanged,
// empty ones included, as long as they hold no line break themselves. Empty text gives no lines.
std::vector<std::wstring> Memo::Lines() const {
    std::vector<std::wstring> lines;
    std::wstring text = Text();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

void Memo::SetLines(const std::vector<std::wstring>& lines) {
    std::wstring text;
    for (const auto& l : lines) text += l + L"\r\n";
    SetText(text);
}

void Memo::OnCommand(WORD code) {
    // Windows sends no EN_CHANGE when the text of a multiline edit is set with WM_SETTEXT, so
    // onChange is not a sign of such a change.
    if (code == EN_CHANGE && onChange) onChange();
}

// ---------------------------------------------------------------- ProgressBar

void ProgressBar::Create(Container& parent, const CreateArgs& a) {
    CreateChild(parent, PROGRESS_CLASSW, L"", WS_VISIBLE | PBS_SMOOTH, 0, a.bounds, a.align, a.anchors);
    // The range goes first, because the control forces a position into the range it has at that
    // time.
    SetRange(a.min, a.max);
    SetPosition(a.position);
}

int ProgressBar::Position() const { return static_cast<int>(SendMessageW(hwnd_, PBM_GETPOS, 0, 0)); }
void ProgressBar::SetPosition(int position) { SendMessageW(hwnd_, PBM_SETPOS, position, 0); }
void ProgressBar::SetRange(int min, int max) { SendMessageW(hwnd_, PBM_SETRANGE32, min, max); }
// FALSE asks for the upper limit; TRUE would give the lower one.
int ProgressBar::Max() const { return static_cast<int>(SendMessageW(hwnd_, PBM_GETRANGE, FALSE, 0)); }
void ProgressBar::StepBy(int delta) { SendMessageW(hwnd_, PBM_DELTAPOS, delta, 0); }
// Moves only the window, for example into a panel of a status bar. The control's parent_ stays as
// it was.
void ProgressBar::SetParentWindow(HWND parent) { ::SetParent(hwnd_, parent); }

} // namespace ui
