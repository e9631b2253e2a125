#pragma once
// The VBScript code editor: a rich edit with the script coloured as it is typed, line numbers
// in a gutter at its left, Tab that inserts a tab, an undo of its own (colouring changes no
// text and leaves nothing to undo) and the editing commands in its context menu.
#include <windows.h>
#include <richedit.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Control.h"
#include "Menus.h"

namespace ui {

// The token classes of the colouring.
enum class VbsToken { Space, Comment, Identifier, Reserved, Number, String, Symbol };

struct VbsTokenSpan {
    VbsToken kind;
    int start;  // position in the text
    int length;
};

// Splits VBScript text into coloured tokens. Line breaks (CR or LF) end comments and strings;
// runs of blanks and line breaks are Space and never returned.
std::vector<VbsTokenSpan> VbsTokens(std::wstring_view text);

struct VbsTokenStyle {
    COLORREF color;
    bool bold;
};
VbsTokenStyle VbsTokenStyleOf(VbsToken kind);

class TVbsMemo;

// The rich edit inside the memo: hands its notifications and keys to the memo.
class VbsRichEdit : public Control {
public:
    explicit VbsRichEdit(TVbsMemo& memo) : memo_(memo) {}
    void Create(Container& parent);
    void OnCommand(WORD code) override;
    bool PreTranslateMessage(MSG& msg) override;

private:
    TVbsMemo& memo_;
};

class TVbsMemo : public Container {
public:
    struct CreateArgs {
        Bounds bounds;
        Align align = Align::None;
        unsigned anchors = kAnchorsDefault;
    };
    TVbsMemo();
    ~TVbsMemo() override;
    void Create(Container& parent, const CreateArgs& args);

    // The whole text with CR LF line breaks.
    std::wstring Text() const;
    // Replaces the whole text; fires onChange once.
    void SetText(std::wstring_view text);
    // The lines, as the VCL's string list: a final line break adds no empty line.
    std::vector<std::wstring> Lines() const;
    // Each line followed by CR LF.
    void SetLines(const std::vector<std::wstring>& lines);
    void Clear() { SetText(L""); }

    std::wstring SelText() const;
    // Replaces the selection (or inserts at the caret); the caret ends after the new text.
    void ReplaceSel(std::wstring_view text);
    // Selection in characters of Text() minus one for each line break before it (the rich
    // edit keeps a line break as one character).
    void SetSelection(int start, int length);
    CHARRANGE Selection() const;

    bool CanUndo() const { return !undo_.empty(); }
    void Undo();
    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard(); // plain text only
    void DeleteSelection();
    void SelectAll();

    void SetEnabled(bool enabled) override;
    void SetFocusToEditor();
    HWND EditHandle() const { return edit_.Handle(); }
    // Digits the gutter has room for: two, or more once the text has more lines.
    int GutterDigits() const { return gutterDigits_; }
    int GutterWidth() const { return gutterWidth_; }

    std::function<void()> onChange;

    // The context menu, in the order the user sees it.
    PopupMenu RightMenu;
    MenuItem* ItemUndo = nullptr;
    MenuItem* ItemCut = nullptr;
    MenuItem* ItemCopy = nullptr;
    MenuItem* ItemPaste = nullptr;
    MenuItem* ItemDelete = nullptr;
    MenuItem* ItemSelectAll = nullptr;

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    friend class VbsRichEdit;
    struct Snapshot {
        std::wstring text; // as the rich edit keeps it (CR line breaks)
        CHARRANGE selection;
    };
    std::wstring RawText() const;
    void EditChanged();
    void Recolour();
    void PlaceEditor();
    void PaintGutter(HDC dc);
    void UpdateGutter();
    void SetRawTextQuietly(const std::wstring& raw);
    void UpdateMenu();

    VbsRichEdit edit_;
    std::wstring lastRaw_;
    CHARRANGE lastSelection_{};
    std::vector<Snapshot> undo_;
    bool quiet_ = false;
    int gutterDigits_ = 2;
    int gutterWidth_ = 0;
    HFONT codeFont_ = nullptr;
};

} // namespace ui
