#pragma once
// Actions (caption, shortcut, enabled, visible, checked) and the menus that show them: the
// form's menu bar and popup menus. Hidden items are left out of the built menu; a menu bar
// is built again whenever one of its items or actions changes.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Form;
class MenuItem;
class ToolBar;

// The VCL's shortcut: a virtual key with modifier bits.
using ShortCut = unsigned;
constexpr ShortCut kShift = 0x2000;
constexpr ShortCut kCtrl = 0x4000;
constexpr ShortCut kAlt = 0x8000;

// The shortcut of a key pressed now, with the modifier keys currently held.
ShortCut ShortCutOfKey(WORD vk);
// "Ctrl+N", "F1", "Ctrl+F9", as menus show shortcuts.
std::wstring ShortCutText(ShortCut sc);

class Action {
public:
    struct CreateArgs {
        std::wstring caption;
        ShortCut shortcut = 0;
        bool enabled = true;
        bool visible = true;
        bool checked = false;
        std::wstring hint;
        int imageIndex = -1; // its picture on tool bars
    };
    Action() = default;
    ~Action();
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

    // The form answers the action's shortcut while it has the focus.
    void Create(Form& form, const CreateArgs& args);

    const std::wstring& Caption() const { return caption_; }
    void SetCaption(std::wstring caption);
    ShortCut Shortcut() const { return shortcut_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    const std::wstring& Hint() const { return hint_; }
    int ImageIndex() const { return imageIndex_; }

    // Runs onExecute when the action is enabled; true when it ran.
    bool Execute();
    // The shortcut works while the action is enabled, shown in a menu or not (as in the VCL).
    bool HandleShortCut(ShortCut sc);
    std::function<void()> onExecute;

private:
    friend class MenuItem;
    friend class ToolBar;
    void Changed();
    Form* form_ = nullptr;
    std::wstring caption_;
    std::wstring hint_;
    ShortCut shortcut_ = 0;
    bool enabled_ = true;
    bool visible_ = true;
    bool checked_ = false;
    int imageIndex_ = -1;
    std::vector<MenuItem*> items_;
    std::vector<ToolBar*> bars_;
};

class MenuRoot {
public:
    virtual ~MenuRoot() = default;
    virtual void Changed() {}
};

class MenuItem {
public:
    MenuItem(MenuRoot* root, std::wstring caption, Action* action, std::function<void()> onClick, bool separator);
    ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    // An item that runs an action and shows its caption, shortcut and states.
    MenuItem& Add(Action& action);
    MenuItem& Add(std::wstring caption, std::function<void()> onClick = {});
    void AddSeparator();

    // The item's own caption, or the action's when it has none of its own.
    std::wstring Caption() const;
    void SetCaption(std::wstring caption);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    bool Visible() const;
    void SetVisible(bool visible);
    const std::wstring& Hint() const { return hint_; }
    void SetHint(std::wstring hint) { hint_ = std::move(hint); }
    Action* GetAction() const { return action_; }
    WORD Id() const { return id_; }
    const std::vector<std::unique_ptr<MenuItem>>& Items() const { return items_; }
    void Click();

    HMENU BuildPopup() const;
    void AppendTo(HMENU menu) const;

private:
    friend class Action;
    friend class MainMenu;
    friend class PopupMenu;
    void Changed();
    static void AppendItems(HMENU menu, const std::vector<std::unique_ptr<MenuItem>>& items);

    MenuRoot* root_;
    std::wstring caption_;
    std::wstring hint_;
    Action* action_;
    std::function<void()> onClick_;
    bool separator_;
    bool enabled_ = true;
    bool visible_ = true;
    WORD id_ = 0;
    std::vector<std::unique_ptr<MenuItem>> items_;
};

// The menu bar of a form.
class MainMenu : public MenuRoot {
public:
    MainMenu();
    ~MainMenu() override;
    // A top-level entry; its items are added to it.
    MenuItem& Add(std::wstring caption);
    MenuItem& Root() { return root_; }
    HMENU Handle() const { return menu_; }
    void Changed() override;

private:
    friend class Form;
    void SetForm(Form* form);
    Form* form_ = nullptr;
    HMENU menu_ = nullptr;
    MenuItem root_;
};

class PopupMenu : public MenuRoot {
public:
    PopupMenu();
    MenuItem& Add(Action& action) { return root_.Add(action); }
    MenuItem& Add(std::wstring caption, std::function<void()> onClick = {}) {
        return root_.Add(std::move(caption), std::move(onClick));
    }
    void AddSeparator() { root_.AddSeparator(); }
    MenuItem& Root() { return root_; }
    // onPopup, then the menu at a screen point; the chosen item runs before it returns.
    void Popup(HWND owner, POINT screen);
    std::function<void()> onPopup;

private:
    MenuItem root_;
};

// Runs the menu item with this command id; false when there is none.
bool DispatchMenuCommand(WORD id);

} // namespace ui
