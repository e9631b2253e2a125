/*
 * Wraps the Windows toolbar control and ties its buttons to Action objects. A button's command id
 * is kFirstButtonId plus its index in buttons_, and clicks, tooltips and state updates all rely on
 * that sum. The bar and its actions point at each other: AddButton records both links, the
 * destructor removes the bar from its actions, and Forget clears an action from the bar. Create
 * must run before buttons are added.
 */
#include "ToolBar.h"

#include <algorithm>

#include "Menus.h"

namespace ui {
namespace {

constexpr WORD kFirstButtonId = 100;

} // namespace

ToolBar::~ToolBar() {
    for (Action* a : buttons_)
        if (a) a->bars_.erase(std::remove(a->bars_.begin(), a->bars_.end(), this), a->bars_.end());
}

void ToolBar::Create(Container& parent, const CreateArgs& a) {
    DWORD style = WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER;
    CreateChild(parent, TOOLBARCLASSNAMEW, L"", style, 0, {0, 0, 100, a.buttonSize + 6}, a.align, kAnchorsDefault);
    // The control needs the structure size before the first button is added, as it uses it to tell
    // which TBBUTTON layout the caller has.
    SendMessageW(hwnd_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    if (a.images) SendMessageW(hwnd_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(a.images));
    if (a.disabledImages) SendMessageW(hwnd_, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(a.disabledImages));
    buttonSize_ = Scale(a.buttonSize);
    KeepButtonSize();
}

// The bar measures its buttons from the pictures again when pictures or buttons come; the
// buttons keep the size asked for, which fills the bar's height at every DPI.
void ToolBar::KeepButtonSize() {
    SendMessageW(hwnd_, TB_SETBUTTONSIZE, 0, MAKELPARAM(buttonSize_, buttonSize_));
}

int ToolBar::ButtonCount() const { return static_cast<int>(SendMessageW(hwnd_, TB_BUTTONCOUNT, 0, 0)); }

void ToolBar::AddButton(Action& action) {
    TBBUTTON b{};
    b.iBitmap = action.ImageIndex() >= 0 ? action.ImageIndex() : I_IMAGENONE;
    // Taken before the push_back below, so the id matches the new slot: the third entry gets 102.
    b.idCommand = kFirstButtonId + static_cast<int>(buttons_.size());
    b.fsStyle = BTNS_BUTTON;
    b.fsState = (action.Enabled() ? TBSTATE_ENABLED : 0) | (action.Visible() ? 0 : TBSTATE_HIDDEN) |
                (action.Checked() ? TBSTATE_CHECKED : 0);
    SendMessageW(hwnd_, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&b));
    KeepButtonSize();
    buttons_.push_back(&action);
    action.bars_.push_back(this);
}

void ToolBar::AddSeparator() {
    TBBUTTON b{};
    b.idCommand = kFirstButtonId + static_cast<int>(buttons_.size());
    b.fsStyle = BTNS_SEP;
    SendMessageW(hwnd_, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&b));
    KeepButtonSize();
    // The null entry keeps later indexes in step with their ids.
    buttons_.push_back(nullptr);
}

int ToolBar::IndexOf(Action* action) const {
    auto it = std::find(buttons_.begin(), buttons_.end(), action);
    return it == buttons_.end() ? -1 : int(it - buttons_.begin());
}

// Goes through all slots without stopping at a match, so an action added twice has both its
// buttons updated.
void ToolBar::Update(Action* action) {
    for (size_t i = 0; i < buttons_.size(); ++i) {
        if (buttons_[i] != action) continue;
        WORD id = static_cast<WORD>(kFirstButtonId + i);
        SendMessageW(hwnd_, TB_ENABLEBUTTON, id, action->Enabled());
        SendMessageW(hwnd_, TB_HIDEBUTTON, id, !action->Visible());
        SendMessageW(hwnd_, TB_CHECKBUTTON, id, action->Checked());
    }
}

// Slots are emptied, not erased: erasing would shift later indexes away from the ids their buttons
// already carry.
void ToolBar::Forget(Action* action) {
    for (auto& b : buttons_)
        if (b == action) b = nullptr;
}

void ToolBar::OnCommandId(WORD id, WORD) {
    size_t i = id - kFirstButtonId;
    // An id below 100 wraps i to a huge value; separators and forgotten actions are null and do
    // nothing.
    if (id >= kFirstButtonId && i < buttons_.size() && buttons_[i]) buttons_[i]->Execute();
}

LRESULT ToolBar::OnNotify(NMHDR* hdr, bool& handled) {
    handled = false;
    if (hdr->code == TBN_GETINFOTIPW) {
        auto* tip = reinterpret_cast<NMTBGETINFOTIPW*>(hdr);
        size_t i = tip->iItem - kFirstButtonId;
        if (tip->iItem >= kFirstButtonId && i < buttons_.size() && buttons_[i] && tip->pszText && tip->cchTextMax > 0) {
            const std::wstring& hint = buttons_[i]->Hint().empty() ? buttons_[i]->Caption() : buttons_[i]->Hint();
            // Cuts the text to cchTextMax characters, counting the terminating null.
            lstrcpynW(tip->pszText, hint.c_str(), tip->cchTextMax);
        }
        handled = true;
    }
    return 0;
}

} // namespace ui
