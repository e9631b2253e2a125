/*
 * Turns trees of menu items into Win32 menus and leads a chosen command back to the code it runs.
 * Items take caption, shortcut and states from a linked action or hold their own, and those that
 * belong to a menu, separators aside, enter a command id in a shared registry. A change to an
 * action goes to its items and tool bars, and from an item to its root, where a menu bar is built
 * anew; a popup menu is built each time it opens. Items and actions point to each other, so each
 * destructor cuts the link on the other side.
 */
#include "Menus.h"

#include <algorithm>
#include <map>

#include "Caption.h"
#include "Form.h"
#include "Modal.h"
#include "ToolBar.h"

namespace ui {
namespace {

// Built on first use, so a menu that is itself a static object can register its items during
// start-up. The map holds plain pointers: an item enters itself in its constructor and leaves in
// its destructor.
std::map<WORD, MenuItem*>& Registry() {
    static std::map<WORD, MenuItem*> items;
    return items;
}

// Ids stay within 0xA000 to 0xEFFF, so they fit a WORD and are never 0, which stands for no id.
// The counter steps before it is checked: the first id is 0xA001, and 0xEFFF is followed by
// 0xA000. Ids of live items are skipped, so the loop needs one free id to end.
WORD NextId() {
    static WORD next = 0xA000;
    auto& reg = Registry();
    do {
        next = next >= 0xEFFF ? 0xA000 : next + 1;
    } while (reg.count(next));
    return next;
}

} // namespace

ShortCut ShortCutOfKey(WORD vk) {
    ShortCut sc = vk;
    // GetKeyState sets the top bit of its result while the key is down, which makes the value
    // negative.
    if (GetKeyState(VK_SHIFT) < 0) sc |= kShift;
    if (GetKeyState(VK_CONTROL) < 0) sc |= kCtrl;
    if (GetKeyState(VK_MENU) < 0) sc |= kAlt;
    return sc;
}

std::wstring ShortCutText(ShortCut sc) {
    if (!sc) return {};
    std::wstring t;
    if (sc & kShift) t += L"Shift+";
    if (sc & kCtrl) t += L"Ctrl+";
    if (sc & kAlt) t += L"Alt+";
    // The low byte is the key and the bits above it are the modifiers: kCtrl | 'N' is 0x404E,
    // which gives "Ctrl+" and then 0x4E, the character N itself.
    WORD vk = sc & 0xFF;
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return t + wchar_t(vk);
    // VK_F9 is 0x78 and VK_F1 is 0x70, so the number is 8 + 1 = 9.
    if (vk >= VK_F1 && vk <= VK_F24) return t + L"F" + std::to_wstring(vk - VK_F1 + 1);
    static const std::map<WORD, const wchar_t*> names = {
        {VK_BACK, L"BkSp"}, {VK_TAB, L"Tab"},    {VK_RETURN, L"Enter"}, {VK_ESCAPE, L"Esc"},  {VK_SPACE, L"Space"},
        {VK_PRIOR, L"PgUp"}, {VK_NEXT, L"PgDn"}, {VK_END, L"End"},      {VK_HOME, L"Home"},   {VK_LEFT, L"Left"},
        {VK_UP, L"Up"},      {VK_RIGHT, L"Right"}, {VK_DOWN, L"Down"},  {VK_INSERT, L"Ins"},  {VK_DELETE, L"Del"},
    };
    auto it = names.find(vk);
    return it == names.end() ? t + L"#" + std::to_wstring(vk) : t + it->second;
}

// ---------------------------------------------------------------- Action

Action::~Action() {
    // Items keep a plain pointer to the action and would go on asking it for caption and state.
    // The form given to Create must still exist here, as it is called too.
    for (MenuItem* i : items_) i->action_ = nullptr;
    for (ToolBar* b : bars_) b->Forget(this);
    if (form_) form_->RemoveAction(this);
}

void Action::Create(Form& form, const CreateArgs& a) {
    form_ = &form;
    caption_ = a.caption;
    shortcut_ = a.shortcut;
    enabled_ = a.enabled;
    visible_ = a.visible;
    checked_ = a.checked;
    hint_ = a.hint;
    imageIndex_ = a.imageIndex;
    form.AddAction(this);
}

// An action with two items in one menu bar has that bar built twice, once for each item.
void Action::Changed() {
    for (MenuItem* i : items_) i->Changed();
    for (ToolBar* b : bars_) b->Update(this);
}

void Action::SetCaption(std::wstring caption) {
    caption_ = std::move(caption);
    Changed();
}

void Action::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    Changed();
}

void Action::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    Changed();
}

void Action::SetChecked(bool checked) {
    if (checked_ == checked) return;
    checked_ = checked;
    Changed();
}

bool Action::Execute() {
    if (!enabled_) return false;
    if (onExecute) onExecute();
    return true;
}

// An action without a shortcut holds 0, which is ruled out first so that it cannot match an sc of
// 0.
bool Action::HandleShortCut(ShortCut sc) { return shortcut_ && sc == shortcut_ && enabled_ && Execute(); }

// ---------------------------------------------------------------- MenuItem

MenuItem::MenuItem(MenuRoot* root, std::wstring caption, Action* action, std::function<void()> onClick, bool separator)
    : root_(root), caption_(std::move(caption)), action_(action), onClick_(std::move(onClick)), separator_(separator) {
    if (root_ && !separator_) {
        id_ = NextId();
        Registry()[id_] = this;
    }
    if (action_) action_->items_.push_back(this);
}

MenuItem::~MenuItem() {
    if (id_) Registry().erase(id_);
    if (action_) action_->items_.erase(std::remove(action_->items_.begin(), action_->items_.end(), this), action_->items_.end());
}

// The empty caption makes the item show the action's. The returned reference stays good while more
// items are added, because the vector moves the pointers and not the items.
MenuItem& MenuItem::Add(Action& action) {
    items_.push_back(std::make_unique<MenuItem>(root_, L"", &action, nullptr, false));
    Changed();
    return *items_.back();
}

MenuItem& MenuItem::Add(std::wstring caption, std::function<void()> onClick) {
    items_.push_back(std::make_unique<MenuItem>(root_, std::move(caption), nullptr, std::move(onClick), false));
    Changed();
    return *items_.back();
}

void MenuItem::AddSeparator() {
    items_.push_back(std::make_unique<MenuItem>(root_, L"-", nullptr, nullptr, true));
    Changed();
}

std::wstring MenuItem::Caption() const { return caption_.empty() && action_ ? action_->Caption() : caption_; }

void MenuItem::SetCaption(std::wstring caption) {
    caption_ = std::move(caption);
    Changed();
}

bool MenuItem::Enabled() const { return enabled_ && (!action_ || action_->Enabled()); }

void MenuItem::SetEnabled(bool enabled) {
    enabled_ = enabled;
    Changed();
}

bool MenuItem::Visible() const { return visible_ && (!action_ || action_->Visible()); }

void MenuItem::SetVisible(bool visible) {
    visible_ = visible;
    Changed();
}

void MenuItem::Click() {
    if (!Enabled()) return;
    if (action_) action_->Execute();
    else if (onClick_) onClick_();
}

void MenuItem::Changed() {
    if (root_) root_->Changed();
}

// Hidden items are left out; separators never lead, trail or double up, as in the VCL's action menus.
void MenuItem::AppendItems(HMENU menu, const std::vector<std::unique_ptr<MenuItem>>& items) {
    bool pendingSeparator = false, any = false;
    for (const auto& i : items) {
        if (i->separator_) {
            // A separator is only noted here and drawn when a visible item follows. For separator,
            // A, separator, hidden item, separator, B the first is dropped as any is still false,
            // the other two become one line before B, and a separator after B would never be
            // drawn.
            pendingSeparator = any;
            continue;
        }
        if (!i->Visible()) continue;
        if (pendingSeparator) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        pendingSeparator = false;
        any = true;
        i->AppendTo(menu);
    }
}

void MenuItem::AppendTo(HMENU menu) const {
    std::wstring text = ShownCaption(Caption());
    if (action_ && action_->Shortcut()) text += L"\t" + ShortCutText(action_->Shortcut());
    UINT flags = MF_STRING | (Enabled() ? 0 : MF_GRAYED) | (action_ && action_->Checked() ? MF_CHECKED : 0);
    // The submenu's handle passes to the menu it is appended to and is destroyed with it. An item
    // with children gets no command id in the menu, so choosing it only opens the submenu.
    if (!items_.empty()) AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(BuildPopup()), text.c_str());
    else AppendMenuW(menu, flags, id_, text.c_str());
}

HMENU MenuItem::BuildPopup() const {
    HMENU m = CreatePopupMenu();
    AppendItems(m, items_);
    return m;
}

// True means that the id belongs to an item, even when that item is disabled and Click does
// nothing.
bool DispatchMenuCommand(WORD id) {
    auto& reg = Registry();
    auto it = reg.find(id);
    if (it == reg.end()) return false;
    it->second->Click();
    return true;
}

// ---------------------------------------------------------------- MainMenu

MainMenu::MainMenu() : root_(this, L"", nullptr, nullptr, false) {}

MainMenu::~MainMenu() {
    if (form_) form_->SetMenu(nullptr);
    if (menu_) DestroyMenu(menu_);
}

MenuItem& MainMenu::Add(std::wstring caption) { return root_.Add(std::move(caption)); }

void MainMenu::SetForm(Form* form) {
    form_ = form;
    Changed();
}

void MainMenu::Changed() {
    // Without a form or its window there is nothing to attach a bar to; changes then stay in the
    // item tree until a later call builds from it.
    if (!form_ || !form_->Handle()) return;
    HMENU old = menu_;
    menu_ = CreateMenu();
    MenuItem::AppendItems(menu_, root_.items_);
    ::SetMenu(form_->Handle(), menu_);
    DrawMenuBar(form_->Handle());
    // Replacing a window's menu does not free the old one. It is destroyed last, with its
    // submenus, when the window no longer uses it.
    if (old) DestroyMenu(old);
}

// ---------------------------------------------------------------- PopupMenu

PopupMenu::PopupMenu() : root_(this, L"", nullptr, nullptr, false) {}

namespace {

// Searches depth first and matches only items without children. A hidden item is skipped with all
// that is below it, as the user could not reach it either.
MenuItem* FindShown(const std::vector<std::unique_ptr<MenuItem>>& items, const std::wstring& caption) {
    for (const auto& i : items) {
        if (!i->Visible()) continue;
        if (i->Items().empty() && i->Caption() == caption) return i.get();
        if (MenuItem* sub = FindShown(i->Items(), caption)) return sub;
    }
    return nullptr;
}

} // namespace

void PopupMenu::Popup(HWND owner, POINT screen) {
    if (onPopup) onPopup();
    if (ScopedModalDriver* driver = ScopedModalDriver::Active()) {
        ModalRecord r{L"popup", L"", L"", {}};
        // Only the top level is recorded, while the choice below may also name an item of a
        // submenu.
        for (const auto& i : root_.Items())
            if (i->Visible()) r.items.push_back(i->Caption());
        std::wstring choice = driver->TakeChoice(r);
        if (MenuItem* item = choice.empty() ? nullptr : FindShown(root_.Items(), choice)) item->Click();
        return;
    }
    HMENU m = root_.BuildPopup();
    // The owner must be in front or the menu does not close when the user clicks elsewhere.
    SetForegroundWindow(owner);
    // TPM_RETURNCMD makes the call return the chosen id, or 0 when the menu is dismissed, in place
    // of sending WM_COMMAND to the owner. The menu is destroyed before the item runs, as the id is
    // all that is needed.
    UINT id = TrackPopupMenu(m, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN, screen.x, screen.y, 0, owner, nullptr);
    DestroyMenu(m);
    if (id) DispatchMenuCommand(static_cast<WORD>(id));
}

} // namespace ui
