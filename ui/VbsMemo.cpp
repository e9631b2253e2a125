/*
 * Wraps a rich edit in a container that paints line numbers, colours VBScript and keeps its own
 * undo list. An edit reaches EditChanged through the rich edit's change notification; it stores
 * the previous text as a snapshot, recolours, refreshes the gutter and calls onChange. SetText and
 * Undo replace the text with notifications ignored and then do those steps themselves. Inside, a
 * line break is one CR, so string indexes equal rich edit positions; Text and SelText widen it to
 * CR LF. lastRaw_ must hold the current text before Recolour runs, because the token positions are
 * computed from it.
 */
#include "VbsMemo.h"

#include <richedit.h>

#include <algorithm>
#include <cwctype>

namespace ui {

namespace {

// Space on each side of the line numbers, before Scale is applied.
constexpr int kGutterPadding = 4;
// Each undo step holds a full copy of the text, so the list is capped; the oldest step is dropped
// first.
constexpr size_t kUndoLimit = 500;

// Entries must be lower case: IsReserved lowers the word from the script but not the entry.
const wchar_t* const kReserved[] = {
    L"and",      L"as",       L"boolean",   L"byref",    L"byte",     L"byval",    L"call",      L"case",
    L"class",    L"const",    L"currency",  L"debug",    L"dim",      L"do",       L"double",    L"each",
    L"else",     L"elseif",   L"empty",     L"end",      L"endif",    L"enum",     L"eqv",       L"erase",
    L"error",    L"event",    L"exit",      L"explicit", L"false",    L"for",      L"function",  L"get",
    L"goto",     L"if",       L"imp",       L"implements", L"in",     L"integer",  L"is",        L"let",
    L"like",     L"long",     L"loop",      L"lset",     L"me",       L"mod",      L"new",       L"next",
    L"not",      L"nothing",  L"null",      L"on",       L"option",   L"optional", L"or",        L"paramarray",
    L"preserve", L"private",  L"property",  L"public",   L"raiseevent", L"redim",  L"rem",       L"resume",
    L"rset",     L"select",   L"set",       L"shared",   L"single",   L"static",   L"stop",      L"sub",
    L"then",     L"to",       L"true",      L"type",     L"typeof",   L"until",    L"variant",   L"wend",
    L"while",    L"with",     L"xor",
};

// Compares without regard to case and only at equal length, so End matches end but Ending does
// not.
bool IsReserved(std::wstring_view word) {
    for (const wchar_t* r : kReserved) {
        size_t n = wcslen(r);
        if (n != word.size()) continue;
        bool same = true;
        for (size_t i = 0; i < n && same; ++i) same = std::towlower(word[i]) == r[i];
        if (same) return true;
    }
    return false;
}

bool IsLineBreak(wchar_t c) { return c == L'\r' || c == L'\n'; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
// Characters above 127 count as letters, so Chinese names become identifiers. VbsTokens tests
// IsBlank first, so the wide space 0x3000 starts no word.
bool IsWordStart(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_' || c > 127; }
bool IsWordChar(wchar_t c) { return IsWordStart(c) || IsDigit(c); }
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || IsLineBreak(c) || c == 0x3000; }

// Returns the index of the break itself, or the text's length on the last line, so the break stays
// outside the token.
int LineEnd(std::wstring_view t, size_t from) {
    while (from < t.size() && !IsLineBreak(t[from])) ++from;
    return static_cast<int>(from);
}

// The mask names italic and underline although neither effect is set, which clears them wherever
// the format is applied. The height is in twips, 20 to the point: 10 * 20 = 200.
CHARFORMAT2W CodeFormat(COLORREF color, bool bold) {
    CHARFORMAT2W cf{};
    cf.cbSize = sizeof(cf);
    cf.dwMask = CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_FACE | CFM_SIZE | CFM_CHARSET;
    cf.crTextColor = color;
    cf.dwEffects = bold ? CFE_BOLD : 0;
    cf.yHeight = 10 * 20;
    cf.bCharSet = DEFAULT_CHARSET;
    wcscpy_s(cf.szFaceName, L"Courier New");
    return cf;
}

void EnsureRichEditLoaded() {
    // The static runs LoadLibraryW once, on the first call. The library stays loaded, as the
    // window class it registers is needed for as long as editors exist.
    static bool loaded = LoadLibraryW(L"msftedit.dll") != nullptr;
    (void)loaded;
}

} // namespace

// One pass from left to right in which each branch moves i forward, so the loop ends on malformed
// script too. For x = 1.5 'a the spans, as start and length, are identifier 0,1, symbol 2,1,
// number 4,3 and comment 8,2.
std::vector<VbsTokenSpan> VbsTokens(std::wstring_view t) {
    std::vector<VbsTokenSpan> out;
    size_t i = 0;
    auto add = [&out](VbsToken k, size_t start, size_t end) {
        out.push_back({k, static_cast<int>(start), static_cast<int>(end - start)});
    };
    while (i < t.size()) {
        wchar_t c = t[i];
        size_t start = i;
        if (IsBlank(c)) {
            ++i;
        } else if (c == L'\'') {
            i = LineEnd(t, i);
            add(VbsToken::Comment, start, i);
        } else if (c == L'"') {
            ++i;
            while (i < t.size() && !IsLineBreak(t[i])) {
                if (t[i] == L'"') {
                    // A doubled quote is a quote inside the string, so "a""b" is one token of six
                    // characters. A string left open ends at the line break.
                    if (i + 1 < t.size() && t[i + 1] == L'"') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            add(VbsToken::String, start, i);
        } else if (IsDigit(c) || (c == L'.' && i + 1 < t.size() && IsDigit(t[i + 1]))) {
            while (i < t.size() && IsDigit(t[i])) ++i;
            // The digits before the point may be missing, as in .5, and so may those after it, as
            // in 1.
            if (i < t.size() && t[i] == L'.') {
                ++i;
                while (i < t.size() && IsDigit(t[i])) ++i;
            }
            if (i < t.size() && (t[i] == L'e' || t[i] == L'E')) {
                // The exponent is looked at through e and taken only when a digit follows. 1e+5 is
                // one number, while 1ex gives the number 1 and the identifier ex.
                size_t e = i + 1;
                if (e < t.size() && (t[e] == L'+' || t[e] == L'-')) ++e;
                if (e < t.size() && IsDigit(t[e])) {
                    i = e;
                    while (i < t.size() && IsDigit(t[i])) ++i;
                }
            }
            add(VbsToken::Number, start, i);
        } else if (c == L'&' && i + 1 < t.size() && (t[i + 1] == L'H' || t[i + 1] == L'h' || t[i + 1] == L'O' || t[i + 1] == L'o') &&
                   i + 2 < t.size() && std::iswxdigit(t[i + 2])) {
            // The test above asks for a digit after the letter, so in a&h the & stays a symbol. A
            // closing & belongs to the number: &H1F& is one token of five characters.
            i += 2;
            while (i < t.size() && std::iswxdigit(t[i])) ++i;
            if (i < t.size() && t[i] == L'&') ++i;
            add(VbsToken::Number, start, i);
        } else if (IsWordStart(c)) {
            while (i < t.size() && IsWordChar(t[i])) ++i;
            std::wstring_view word = t.substr(start, i - start);
            // Picks out Rem by its length and first letter, which works because rem is the one
            // three-letter entry in kReserved starting with r. Another such entry would be taken
            // for a comment too.
            bool rem = word.size() == 3 && IsReserved(word) && std::towlower(word[0]) == L'r';
            // Rem opens a comment only before a blank or at the end of the text; start still
            // points at the R, so the word is coloured with the rest of the line.
            if (rem && (i >= t.size() || IsBlank(t[i]))) {
                i = LineEnd(t, i);
                add(VbsToken::Comment, start, i);
            } else {
                add(IsReserved(word) ? VbsToken::Reserved : VbsToken::Identifier, start, i);
            }
        } else {
            // Symbols are one character each, so <= comes back as two tokens.
            ++i;
            add(VbsToken::Symbol, start, i);
        }
    }
    return out;
}

VbsTokenStyle VbsTokenStyleOf(VbsToken kind) {
    switch (kind) {
    case VbsToken::Comment: return {RGB(0, 128, 0), false};
    case VbsToken::Reserved: return {RGB(0, 0, 255), false};
    case VbsToken::Number: return {RGB(128, 0, 128), true};
    case VbsToken::String: return {RGB(255, 0, 255), false};
    case VbsToken::Symbol: return {RGB(255, 0, 0), false};
    // Covers identifiers in the same black, non-bold style as the plain format, which is why
    // Recolour can skip them.
    default: return {RGB(0, 0, 0), false};
    }
}

// ---------------------------------------------------------------- VbsRichEdit

void VbsRichEdit::Create(Container& parent) {
    // The class MSFTEDIT_CLASS exists only once the library is loaded, so this must come before
    // CreateChild.
    EnsureRichEditLoaded();
    // ES_NOHIDESEL keeps the selection visible while the focus is elsewhere, for instance in a
    // menu. The size given below is provisional; PlaceEditor sets the real one.
    DWORD style = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL |
                  ES_WANTRETURN | ES_NOHIDESEL | ES_DISABLENOSCROLL;
    CreateChild(parent, MSFTEDIT_CLASS, L"", style, 0, {0, 0, 10, 10}, Align::None, kAnchorsDefault);
}

// These codes arrive because TVbsMemo::Create asks for them in the event mask. A text change leads
// to undo and colouring; scrolling and updates only refresh the line numbers.
void VbsRichEdit::OnCommand(WORD code) {
    if (code == EN_CHANGE) memo_.EditChanged();
    else if (code == EN_VSCROLL || code == EN_UPDATE) memo_.UpdateGutter();
}

// Returning true consumes the key before the rich edit sees it. That sends undo to the memo's own
// list and paste through the plain text route.
bool VbsRichEdit::PreTranslateMessage(MSG& msg) {
    if (msg.hwnd != hwnd_ || msg.message != WM_KEYDOWN) return false;
    bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0, alt = GetKeyState(VK_MENU) < 0;
    // AltGr reports as Ctrl with Alt, so without this test characters typed with it could be taken
    // for shortcuts.
    if (alt) return false;
    switch (msg.wParam) {
    case VK_TAB:
        if (ctrl) return false; // Ctrl+Tab turns pages
        memo_.ReplaceSel(L"\t");
        return true;
    case 'Z':
        if (!ctrl) return false;
        memo_.Undo();
        return true;
    case 'Y':
        return ctrl; // nothing to redo: the rich edit keeps no undo of its own
    case 'V':
        if (!ctrl) return false;
        memo_.PasteFromClipboard();
        return true;
    case VK_INSERT:
        if (!shift) return false;
        memo_.PasteFromClipboard();
        return true;
    default: return false;
    }
}

// ---------------------------------------------------------------- TVbsMemo

TVbsMemo::TVbsMemo() : edit_(*this) {}

TVbsMemo::~TVbsMemo() = default;

// The order matters: the font must exist before the gutter is measured, and the text mode can be
// set only while the control is empty. A size message that arrives before the rich edit exists is
// ignored by PlaceEditor, hence the explicit call further down.
void TVbsMemo::Create(Container& parent, const CreateArgs& a) {
    RegisterClass(L"BrevVbsMemo", nullptr, CS_HREDRAW | CS_VREDRAW);
    CreateContainer(&parent, parent.Handle(), L"BrevVbsMemo", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                    WS_EX_CLIENTEDGE | WS_EX_CONTROLPARENT, a.bounds, a.align, a.anchors);
    codeFont_ = GetFont({.face = L"Courier New", .points = 10});
    edit_.Create(*this);
    HWND e = edit_.Handle();
    // Colouring would otherwise fill the control's own undo list with format changes; undo_ takes
    // its place.
    SendMessageW(e, EM_SETUNDOLIMIT, 0, 0);
    // Raises the default limit on typed and pasted text, which is 32767 characters.
    SendMessageW(e, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
    // Rich text mode is needed because plain text mode allows a single format for the whole text.
    SendMessageW(e, EM_SETTEXTMODE, TM_RICHTEXT | TM_SINGLECODEPAGE, 0);
    CHARFORMAT2W cf = CodeFormat(RGB(0, 0, 0), false);
    SendMessageW(e, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&cf));
    SendMessageW(e, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf));
    // A rich edit sends no EN_CHANGE unless it is asked to, and without it edits would be neither
    // recorded nor coloured.
    SendMessageW(e, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SCROLL | ENM_UPDATE);
    // Tab stops of four characters, as code is usually indented.
    PARAFORMAT2 pf{};
    pf.cbSize = sizeof(pf);
    pf.dwMask = PFM_TABSTOPS;
    pf.cTabCount = MAX_TAB_STOPS;
    // Tab stops are in twips. A Courier New character at 10 points is 6 points or 120 twips wide,
    // so the stops fall at 480, 960 and so on.
    for (int i = 0; i < MAX_TAB_STOPS; ++i) pf.rgxTabs[i] = (i + 1) * 4 * 120;
    // The paragraph format applies to the selection, so everything is selected first and the caret
    // then goes back to the start.
    SendMessageW(e, EM_SETSEL, 0, -1);
    SendMessageW(e, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
    SendMessageW(e, EM_SETSEL, 0, 0);
    lastRaw_.clear();
    PlaceEditor();

    ItemUndo = &RightMenu.Add(L"撤销(&U)", [this] { Undo(); });
    RightMenu.AddSeparator();
    ItemCut = &RightMenu.Add(L"剪切(&T)", [this] { CutToClipboard(); });
    ItemCopy = &RightMenu.Add(L"复制(&C)", [this] { CopyToClipboard(); });
    ItemPaste = &RightMenu.Add(L"粘贴(&P)", [this] { PasteFromClipboard(); });
    ItemDelete = &RightMenu.Add(L"删除(&D)", [this] { DeleteSelection(); });
    RightMenu.AddSeparator();
    ItemSelectAll = &RightMenu.Add(L"全选(&A)", [this] { SelectAll(); });
    // The item states are worked out each time the menu opens, so they need no upkeep while the
    // user edits.
    RightMenu.onPopup = [this] { UpdateMenu(); };
    edit_.onContextPopup = [this](POINT pt) {
        SetFocusToEditor();
        RightMenu.Popup(Handle(), pt);
    };
}

// Copy and Select All do not depend on the enabled state, since they leave the text unchanged.
void TVbsMemo::UpdateMenu() {
    CHARRANGE sel = Selection();
    bool any = sel.cpMax > sel.cpMin;
    bool editable = IsWindowEnabled(edit_.Handle());
    ItemUndo->SetEnabled(editable && CanUndo());
    ItemCut->SetEnabled(editable && any);
    ItemCopy->SetEnabled(any);
    ItemPaste->SetEnabled(editable && IsClipboardFormatAvailable(CF_UNICODETEXT));
    ItemDelete->SetEnabled(editable && any);
    ItemSelectAll->SetEnabled(GetWindowTextLengthW(edit_.Handle()) > 0);
}

// Reads the text with one CR per line break, the form in which undo_ and lastRaw_ keep it. Code
// page 1200 is UTF-16. An empty control gives an empty string.
std::wstring TVbsMemo::RawText() const {
    HWND e = edit_.Handle();
    GETTEXTLENGTHEX len{GTL_NUMCHARS | GTL_PRECISE, 1200};
    LRESULT n = SendMessageW(e, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&len), 0);
    if (n <= 0) return {};
    // One character more than the text, for the terminating null. cb counts bytes, while the
    // result of EM_GETTEXTEX counts characters without that null.
    std::wstring buf(static_cast<size_t>(n) + 1, L'\0');
    GETTEXTEX get{};
    get.cb = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
    get.flags = GT_DEFAULT;
    get.codepage = 1200;
    LRESULT got = SendMessageW(e, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(buf.data()));
    buf.resize(static_cast<size_t>(std::max<LRESULT>(got, 0)));
    // The rich edit ends its text with a paragraph mark of its own when asked; keep only typed text.
    for (wchar_t& c : buf)
        if (c == L'\n') c = L'\r';
    return buf;
}

std::wstring TVbsMemo::Text() const {
    std::wstring raw = RawText(), out;
    // Reserves room for a line break every 16 characters; the string still grows if there are
    // more.
    out.reserve(raw.size() + raw.size() / 16);
    for (wchar_t c : raw) {
        if (c == L'\r') out += L"\r\n";
        else out += c;
    }
    return out;
}

// The change notification arrives while the message is being handled, so quiet_ must cover the
// whole call. The new text has no token colours, and the caller has to refresh lastRaw_, recolour
// and call onChange.
void TVbsMemo::SetRawTextQuietly(const std::wstring& raw) {
    quiet_ = true;
    SETTEXTEX set{ST_DEFAULT, 1200};
    SendMessageW(edit_.Handle(), EM_SETTEXTEX, reinterpret_cast<WPARAM>(&set), reinterpret_cast<LPARAM>(raw.c_str()));
    quiet_ = false;
}

void TVbsMemo::SetText(std::wstring_view text) {
    std::wstring raw;
    raw.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Drops the CR of a CR LF pair and turns the LF into CR, so a pair and a lone LF both end
        // up as one CR.
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
        raw += text[i] == L'\n' ? L'\r' : text[i];
    }
    std::wstring before = RawText();
    SetRawTextQuietly(raw);
    // Setting the same text again adds no undo step, though onChange still fires.
    if (before != raw) {
        undo_.push_back({before, lastSelection_});
        if (undo_.size() > kUndoLimit) undo_.erase(undo_.begin());
    }
    // Read back from the control rather than copied from raw, so that token positions and the
    // comparison in EditChanged follow what the control really holds.
    lastRaw_ = RawText();
    SendMessageW(edit_.Handle(), EM_SETSEL, 0, 0);
    lastSelection_ = Selection();
    Recolour();
    UpdateGutter();
    if (onChange) onChange();
}

// A CR closes a line: a, CR, CR, b, CR gives a, an empty line and b. Empty text gives no lines.
std::vector<std::wstring> TVbsMemo::Lines() const {
    std::vector<std::wstring> lines;
    std::wstring raw = RawText();
    size_t start = 0;
    while (start < raw.size()) {
        size_t end = raw.find(L'\r', start);
        if (end == std::wstring::npos) {
            lines.push_back(raw.substr(start));
            break;
        }
        lines.push_back(raw.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void TVbsMemo::SetLines(const std::vector<std::wstring>& lines) {
    std::wstring text;
    for (const auto& l : lines) text += l + L"\r\n";
    SetText(text);
}

std::wstring TVbsMemo::SelText() const {
    CHARRANGE sel = Selection();
    std::wstring raw = RawText();
    // The rich edit may count its final paragraph mark in a selection, so with abc fully selected
    // cpMax can be 4. The end is cut to the text's length, and a selection starting beyond the
    // text gives an empty string.
    if (sel.cpMin < 0 || sel.cpMax <= sel.cpMin || static_cast<size_t>(sel.cpMin) >= raw.size()) return {};
    std::wstring s = raw.substr(sel.cpMin, std::min<size_t>(sel.cpMax, raw.size()) - sel.cpMin), out;
    for (wchar_t c : s) {
        if (c == L'\r') out += L"\r\n";
        else out += c;
    }
    return out;
}

void TVbsMemo::ReplaceSel(std::wstring_view text) {
    // The rich edit keeps a line break as one CR.
    std::wstring t;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
        t += text[i] == L'\n' ? L'\r' : text[i];
    }
    // quiet_ is left off here, so the change notification runs EditChanged, which records the undo
    // step, recolours and calls onChange.
    SendMessageW(edit_.Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(t.c_str()));
}

void TVbsMemo::SetSelection(int start, int length) {
    CHARRANGE r{start, start + length};
    SendMessageW(edit_.Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
    // Remembered so that the snapshot of the next edit can restore this selection.
    lastSelection_ = r;
}

CHARRANGE TVbsMemo::Selection() const {
    CHARRANGE r{};
    SendMessageW(edit_.Handle(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
    return r;
}

// The replaced text is not stored anywhere, so an undone step cannot be redone. lastRaw_ is
// refreshed before Recolour, and the selection is set after the text because its positions refer
// to the restored text.
void TVbsMemo::Undo() {
    if (undo_.empty() || !IsWindowEnabled(edit_.Handle())) return;
    Snapshot s = std::move(undo_.back());
    undo_.pop_back();
    SetRawTextQuietly(s.text);
    lastRaw_ = RawText();
    SendMessageW(edit_.Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&s.selection));
    lastSelection_ = s.selection;
    Recolour();
    UpdateGutter();
    if (onChange) onChange();
}

void TVbsMemo::CutToClipboard() { SendMessageW(edit_.Handle(), WM_CUT, 0, 0); }
void TVbsMemo::CopyToClipboard() { SendMessageW(edit_.Handle(), WM_COPY, 0, 0); }
// Naming the clipboard format keeps fonts and colours from other programs out of the script.
void TVbsMemo::PasteFromClipboard() { SendMessageW(edit_.Handle(), EM_PASTESPECIAL, CF_UNICODETEXT, 0); }
void TVbsMemo::DeleteSelection() { SendMessageW(edit_.Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"")); }
// Length -1 makes the range 0 to -1, which the rich edit takes as the whole text.
void TVbsMemo::SelectAll() { SetSelection(0, -1); }

void TVbsMemo::SetEnabled(bool enabled) {
    Container::SetEnabled(enabled);
    EnableWindow(edit_.Handle(), enabled);
    // With a nonzero first argument the control uses the system window colour and ignores the
    // colour passed; with 0 it takes the button face colour.
    SendMessageW(edit_.Handle(), EM_SETBKGNDCOLOR, enabled ? 1 : 0, GetSysColor(COLOR_BTNFACE));
    InvalidateRect(Handle(), nullptr, TRUE);
}

void TVbsMemo::SetFocusToEditor() { ::SetFocus(edit_.Handle()); }

void TVbsMemo::EditChanged() {
    if (quiet_) return;
    std::wstring raw = RawText();
    if (raw == lastRaw_) return; // a change of format only
    // The snapshot is the text before the change: typing b after a stores a. It must be pushed
    // before lastRaw_ is overwritten.
    undo_.push_back({lastRaw_, lastSelection_});
    if (undo_.size() > kUndoLimit) undo_.erase(undo_.begin());
    lastRaw_ = raw;
    Recolour();
    // Read after Recolour, which moves the selection about and then restores it.
    lastSelection_ = Selection();
    UpdateGutter();
    if (onChange) onChange();
}

// Colours the whole text anew from lastRaw_. Formatting works through the selection, so selection
// and scroll position are saved first, and redraw and notifications are off meanwhile to avoid
// flicker and re-entry.
void TVbsMemo::Recolour() {
    HWND e = edit_.Handle();
    if (!e) return;
    quiet_ = true;
    SendMessageW(e, WM_SETREDRAW, FALSE, 0);
    // Setting the mask returns the old one, which is put back at the end.
    LRESULT mask = SendMessageW(e, EM_SETEVENTMASK, 0, 0);
    CHARRANGE sel = Selection();
    POINT scroll{};
    SendMessageW(e, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));

    CHARFORMAT2W plain = CodeFormat(RGB(0, 0, 0), false);
    // Resets everything first, so that text which is no longer a keyword or string loses its old
    // colour.
    SendMessageW(e, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&plain));
    for (const VbsTokenSpan& t : VbsTokens(lastRaw_)) {
        if (t.kind == VbsToken::Identifier) continue;
        VbsTokenStyle style = VbsTokenStyleOf(t.kind);
        CHARRANGE r{t.start, t.start + t.length};
        SendMessageW(e, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
        CHARFORMAT2W cf = CodeFormat(style.color, style.bold);
        SendMessageW(e, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    }
    // What is typed next takes the plain format, not that of the token before the caret.
    SendMessageW(e, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&sel));
    // Done only for a bare caret; with a real selection it would strip the colours from the
    // selected text.
    if (sel.cpMin == sel.cpMax) SendMessageW(e, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&plain));
    // Comes after the selection is restored, because setting a selection can scroll the view.
    SendMessageW(e, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
    SendMessageW(e, EM_SETEVENTMASK, 0, mask);
    SendMessageW(e, WM_SETREDRAW, TRUE, 0);
    // Nothing was painted while redraw was off, so the control has to be repainted as a whole.
    InvalidateRect(e, nullptr, TRUE);
    quiet_ = false;
}

// Sizes the gutter to the line count and gives the rich edit the rest. The loop adds a digit for
// each power of ten from 100: 99 lines need two digits, 100 three and 1000 four.
void TVbsMemo::PlaceEditor() {
    if (!Handle() || !edit_.Handle()) return;
    int lines = static_cast<int>(SendMessageW(edit_.Handle(), EM_GETLINECOUNT, 0, 0));
    int digits = 2;
    for (int n = lines; n >= 100; n /= 10) ++digits;
    HDC dc = GetDC(Handle());
    HGDIOBJ old = SelectObject(dc, codeFont_);
    SIZE zero{};
    // Courier New gives each digit the same width, so measuring one zero is enough.
    GetTextExtentPoint32W(dc, L"0", 1, &zero);
    SelectObject(dc, old);
    ReleaseDC(Handle(), dc);
    gutterDigits_ = digits;
    gutterWidth_ = digits * zero.cx + 2 * Scale(kGutterPadding);
    RECT r;
    GetClientRect(Handle(), &r);
    // The width is held at zero when the memo is narrower than its gutter.
    SetWindowPos(edit_.Handle(), nullptr, gutterWidth_, 0, std::max(0L, r.right - gutterWidth_), r.bottom,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(Handle(), nullptr, TRUE);
}

// Counts digits as PlaceEditor does, and the two must agree or the layout would be redone on each
// update. While the count stays the same, only the gutter strip is repainted.
void TVbsMemo::UpdateGutter() {
    if (!Handle() || !edit_.Handle()) return;
    int lines = static_cast<int>(SendMessageW(edit_.Handle(), EM_GETLINECOUNT, 0, 0));
    int digits = 2;
    for (int n = lines; n >= 100; n /= 10) ++digits;
    if (digits != gutterDigits_ || gutterWidth_ == 0) {
        PlaceEditor();
        return;
    }
    RECT g{0, 0, gutterWidth_, 0};
    RECT r;
    GetClientRect(Handle(), &r);
    g.bottom = r.bottom;
    InvalidateRect(Handle(), &g, FALSE);
}

void TVbsMemo::PaintGutter(HDC dc) {
    RECT r;
    GetClientRect(Handle(), &r);
    RECT g{0, 0, gutterWidth_, r.bottom};
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    // With no text and ETO_OPAQUE this simply fills the rectangle with the background colour, so
    // the gutter needs no separate erase.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &g, nullptr, 0, nullptr);
    HWND e = edit_.Handle();
    if (!e) return;
    HGDIOBJ old = SelectObject(dc, codeFont_);
    SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    int lines = static_cast<int>(SendMessageW(e, EM_GETLINECOUNT, 0, 0));
    int first = static_cast<int>(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0));
    for (int line = first; line < lines; ++line) {
        LRESULT index = SendMessageW(e, EM_LINEINDEX, line, 0);
        if (index < 0) break;
        POINTL p{};
        // The position is relative to the rich edit, which sits at the top of the memo, so y can
        // be used unchanged in the gutter.
        SendMessageW(e, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), index);
        // Lines below the visible area are not drawn, so the cost depends on the window's height
        // and not on the script's length.
        if (p.y > r.bottom) break;
        std::wstring n = std::to_wstring(line + 1);
        RECT t{0, p.y, gutterWidth_ - Scale(kGutterPadding), p.y + tm.tmHeight};
        DrawTextW(dc, n.c_str(), -1, &t, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
    }
    SelectObject(dc, old);
}

LRESULT TVbsMemo::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(Handle(), &ps);
        PaintGutter(dc);
        EndPaint(Handle(), &ps);
        return 0;
    }
    // Reports the background as erased: PaintGutter fills the gutter and the rich edit covers the
    // rest, so erasing would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
        PlaceEditor();
        return 0;
    // Focus given to the container is passed on, as typing happens in the rich edit.
    case WM_SETFOCUS:
        SetFocusToEditor();
        return 0;
    default: return Container::HandleMessage(msg, wp, lp);
    }
}

} // namespace ui
