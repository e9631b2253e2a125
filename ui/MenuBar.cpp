/*
 * Builds a tool bar whose buttons stand for popup menus. Add keeps the menu, caption and shown
 * text at the same index in three vectors, and the button's command id is that index plus
 * kFirstId. A click returns through OnCommandId, which turns the id back into an index for
 * DropDown.
 */
#include "MenuBar.h"

#include <commctrl.h>

#include "Caption.h"

namespace ui {

namespace {
constexpr int kFirstId = 100;
}

void MenuBar::Create(Container& parent, const CreateArgs& a) {
    DWORD style = WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER;
    CreateChild(parent, TOOLBARCLASSNAMEW, L"", style, 0, a.bounds, a.align, a.anchors);
    SendMessageW(hwnd_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(hwnd_, TB_SETBITMAPSIZE, 0, MAKELPARAM(0, 0));
    // With mixed buttons, text appears beside a button only if it has BTNS_SHOWTEXT, which Add
    // sets.
    SendMessageW(hwnd_, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_MIXEDBUTTONS);
}

PopupMenu& MenuBar::Add(std::wstring caption) {
    menus_.push_back(std::make_unique<PopupMenu>());
    captions_.push_back(caption);
    shown_.push_back(std::make_unique<std::wstring>(ShownCaption(caption)));
    if (hwnd_) {
        TBBUTTON b{};
        b.iBitmap = I_IMAGENONE;
        // The menu is already stored, so the third entry gets 100 + 3 - 1 = 102.
        b.idCommand = kFirstId + static_cast<int>(menus_.size()) - 1;
        b.fsState = TBSTATE_ENABLED;
        b.fsStyle = BTNS_BUTTON | BTNS_AUTOSIZE | BTNS_SHOWTEXT;
        b.iString = reinterpret_cast<INT_PTR>(shown_.back()->c_str());
        SendMessageW(hwnd_, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&b));
        SendMessageW(hwnd_, TB_AUTOSIZE, 0, 0);
    }
    return *menus_.back();
}

void MenuBar::DropDown(int index) {
    if (index < 0 || index >= MenuCount()) return;
    RECT r{};
    SendMessageW(hwnd_, TB_GETRECT, kFirstId + index, reinterpret_cast<LPARAM>(&r));
    MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&r), 2);
    SendMessageW(hwnd_, TB_PRESSBUTTON, kFirstId + index, TRUE);
    menus_[index]->Popup(GetAncestor(hwnd_, GA_ROOT), {r.left, r.bottom});
    // The chosen item's action has run by now and may have destroyed the bar.
    if (hwnd_) SendMessageW(hwnd_, TB_PRESSBUTTON, kFirstId + index, FALSE);
}

void MenuBar::OnCommandId(WORD id, WORD /*code*/) { DropDown(id - kFirstId); }

} // namespace ui
