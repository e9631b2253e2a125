#pragma once
// The standard controls: labels, buttons, edits, labelled edits, up-downs, check boxes,
// radio buttons, memos and progress bars. Each CreateArgs starts with the bounds and ends
// with align and anchors; events are plain std::function members.
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Control.h"

namespace ui {

// The VCL's TAlignment: where a label's text sits between its left and right edges.
enum class TextAlign { Left, Center, Right };

// A label draws its text with any alignment and wrap setting: the combinations that a static
// control has no style for (centred or right-aligned without wrap) it draws itself. A label
// sized by its text (width or height 0) follows its text and font.
class Label : public Control {
public:
    struct CreateArgs {
        Bounds bounds; // width or height 0: sized to the text
        std::wstring text;
        bool wordWrap = false;
        TextAlign alignment = TextAlign::Left;
        Align align = Align::None;
        unsigned anchors = kAnchorsDefault;
    };
    void Create(Container& parent, const CreateArgs& args);
    TextAlign Alignment() const { return alignment_; }
    void SetAlignment(TextAlign alignment);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool wordWrap);
    void SetText(std::wstring_view text) override;
    void SetFont(const FontSpec& spec) override;
    std::function<void()> onClick;
    void OnCommand(WORD code) override;
    bool OnDrawItem(DRAWITEMSTRUCT* dis) override;
    // The extent of a text in a window's font.
    static SIZE TextSize(HWND hwnd, std::wstring_view text);

private:
    void ApplyStyle();
    void FitToText();
    TextAlign alignment_ = TextAlign::Left;
    bool wordWrap_ = false;
    bool autoWidth_ = false;
    bool autoHeight_ = false;
};

// A picture (bitmap or icon) that can be clicked.
class Image : public Control {
public:
    struct CreateArgs {
        Bounds bounds; // width or height 0: the picture's size
        HBITMAP bitmap = nullptr; // not owned
        HICON icon = nullptr;     // not owned
        Align align = Align::None;
        unsigned anchors = kAnchorsDefault;
    };
    void Create(Container& parent, const CreateArgs& args);
    void SetBitmap(HBITMAP bitmap);
    std::function<void()> onClick;
    void OnCommand(WORD code) override;
};

class Button : public Control {
public:
    struct CreateArgs {
        Bounds bounds;
        std::wstring text;
        bool isDefault = false; // Enter clicks it
        bool isCancel = false;  // Esc clicks it
        int modalResult = 0;    // a click sets the form's modal result (mrOk, mrCancel, ...)
        bool commandLink = false; // the arrow-and-caption button of Vista's dialogs
        std::wstring note;        // a command link's second line
        Align align = Align::None;
        unsigned anchors = kAnchorsDefault;
    };
    void Create(Container& parent, const CreateArgs& args);
    // What a user's click does: the modal result, then onClick.
    void Click();
    bool IsCommandLink() const { return commandLink_; }
    // The default button's frame (Enter clicks the framed button); set by the form.
    void SetDefaultFrame(bool on);
    std::function<void()> onClick;
    void OnCommand(WORD code) override;

protected:
    std::wstring ShownText(std::wstring_view text) const override;

private:
    int modalResult_ = 0;
    bool commandLink_ = false;
};

class Edit : public Control {
public:
    struct CreateArgs {
        Bounds bounds;
        std::wstring text;
        wchar_t passwordChar = 0; // e.g. '*': typed characters are masked
        bool readOnly = false;
        bool digitsOnly = false;
        int maxLength = 0;
        Align align = Align::None;
        unsigned anchors = kAnchorsDefault;
    };
    void Create(Container& parent, const CreateArgs& args);
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);
    void SelectAll();
    std::function<void()> onChange; // also when the program sets the text, as in the VCL
    std::function<void()> onEnter;
    std::function<void()> onExit;
    void OnCommand(WORD code) override;
};

// An edit with its caption label above it (or at its left), as the VCL's TLabeledEdit.
// The label is a sibling of the edit and follows its placement, visibility and enabled state.
class LabeledEdit : public Edit {
public:
    struct CreateArgs {
        Bounds bounds; // of the edit
        std::wstring label;
        std::wstring text;
        bool labelLeft = false;
        wchar_t passwordChar = 0;
        bool readOnly = false;
        bool digitsOnly = false;
        Align align = Align::None;
        unsigned anchors = kAnchorsDefault;
    };
    void Create(Container& parent, const CreateArgs& args);
    Label& EditLabel() { return label_; }
    void SetBounds(const Bounds& b) override;
    void SetEnabled(bool enabled) override;
    void SetVisible(bool visible) override;

private:
    void PlaceLabel();
    Label label_;
    bool labelLeft_ = false;
};

// An up-down attached to an edit, which shows its position.
class UpDown : public Control {
public:
    struct CreateArgs {
        Bounds bounds; // ignored when attached: it sits at the edit's right side
        Edit* associate = nullptr;
        int min = 0;
        int max = 100;
        int position = 0;
        Align align = Align::None;
        unsigned anchors = kAnchorsDefault;
    };
    void Create(Container& parent, const CreateArgs& args);
    int Position() const;
    void SetPosition(int position);
    int Min() const { return min_; }
    int Max() const { return max_; }
    void SetRange(int min, int max);
    std::function<void()> onChange; // after a click on the arrows or an arrow key
    void OnScroll(WORD code) override;

private:
    int min_ = 0;
    int max_ = 100;
};

class CheckBox : public Control {
public:
    struct CreateArgs {
        Bounds bounds;
        std::wstring text;
        bool checked = false;
        Align align = Align::None;
        unsigned anchors = kAnchorsDefault;
    };
    void Create(Container& parent, const CreateArgs& args);
    bool Checked() const;
    // Fires onClick when the state changes, as the VCL does.
    void SetChecked(bool checked);
    std::function<void()> onClick;
    void OnCommand(WORD code) override;

protected:
    std::wstring ShownText(std::wstring_view text) const override;
};

// Radio buttons with the same parent form one group: Tab stops only at the checked one (they
// follow each other in the tab order), the arrow keys move the choice within the group.
class RadioButton : public Control {
public:
    struct CreateArgs {
        Bounds bounds;
        std::wstring text;
        bool checked = false;
        Align align = Align::None;
        unsigned anchors = kAnchorsDefault;
    };
    void Create(Container& parent, const CreateArgs& args);
    bool Checked() const;
    // Unchecks the other radio buttons of its group; fires onClick when it becomes checked.
    void SetChecked(bool checked);
    std::function<void()> onClick;
    void OnCommand(WORD code) override;

protected:
    std::wstring ShownText(std::wstring_view text) const override;

private:
    std::vector<RadioButton*> Group() const;
    void UpdateTabStops();
};

class Memo : public Control {
public:
    enum ScrollBars { kScrollNone = 0, kScrollHorizontal = 1, kScrollVertical = 2, kScrollBoth = 3 };
    struct CreateArgs {
        Bounds bounds;
        std::wstring text;
        bool readOnly = false;
        int scrollBars = kScrollBoth;
        bool wordWrap = false;
        Align align = Align::None;
        unsigned anchors = kAnchorsDefault;
    };
    void Create(Container& parent, const CreateArgs& args);
    // Appends a line and its line break, as the VCL's Lines.Add.
    void AddLine(std::wstring_view line);
    std::vector<std::wstring> Lines() const;
    void SetLines(const std::vector<std::wstring>& lines);
    void Clear() { SetText(L""); }
    std::function<void()> onChange;
    void OnCommand(WORD code) override;
};

class ProgressBar : public Control {
public:
    struct CreateArgs {
        Bounds bounds;
        int min = 0;
        int max = 100;
        int position = 0;
        Align align = Align::None;
        unsigned anchors = kAnchorsDefault;
    };
    void Create(Container& parent, const CreateArgs& args);
    int Position() const;
    void SetPosition(int position);
    void SetRange(int min, int max);
    int Max() const;
    void StepBy(int delta);
    // Moves the bar into another window, such as a status bar panel.
    void SetParentWindow(HWND parent);
};

} // namespace ui
