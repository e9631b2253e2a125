#include "TreeView.h"

#include <utility>

namespace ui {

void TreeView::Create(Container& parent, const CreateArgs& a) {
    DWORD style = WS_VISIBLE | WS_TABSTOP | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT;
    if (!a.readOnly) style |= TVS_EDITLABELS;
    if (!a.hideSelection) style |= TVS_SHOWSELALWAYS;
    CreateChild(parent, WC_TREEVIEWW, L"", style, WS_EX_CLIENTEDGE, a.bounds, a.align, a.anchors);
    if (a.images) SetImages(a.images);
    if (a.checkBoxes) SetCheckBoxes();
}

void TreeView::SetCheckBoxes() {
    // The control builds its state images only when the style is added after creation.
    SetWindowLongW(hwnd_, GWL_STYLE, GetWindowLongW(hwnd_, GWL_STYLE) | TVS_CHECKBOXES);
}

void TreeView::SetImages(HIMAGELIST images) { TreeView_SetImageList(hwnd_, images, TVSIL_NORMAL); }

TreeView::Node TreeView::AddChild(Node parent, std::wstring_view text, int image, int selectedImage) {
    std::wstring t(text);
    TVINSERTSTRUCTW ins{};
    ins.hParent = parent ? parent : TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    ins.item.pszText = t.data();
    ins.item.iImage = image;
    ins.item.iSelectedImage = selectedImage;
    Node n = TreeView_InsertItem(hwnd_, &ins);
    if (GetWindowLongW(hwnd_, GWL_STYLE) & TVS_CHECKBOXES) SetStateIndex(n, 1);
    return n;
}

void TreeView::Delete(Node node) { TreeView_DeleteItem(hwnd_, node); }

void TreeView::Clear() {
    clearing_ = true;
    TreeView_DeleteAllItems(hwnd_);
    clearing_ = false;
}

int TreeView::Count() const { return static_cast<int>(TreeView_GetCount(hwnd_)); }

namespace {

// Depth-first order: first child, else next sibling, else the next sibling of an ancestor.
HTREEITEM NextInOrder(HWND tree, HTREEITEM n) {
    if (HTREEITEM c = TreeView_GetChild(tree, n)) return c;
    while (n) {
        if (HTREEITEM s = TreeView_GetNextSibling(tree, n)) return s;
        n = TreeView_GetParent(tree, n);
    }
    return nullptr;
}

} // namespace

TreeView::Node TreeView::NodeAt(int absoluteIndex) const {
    if (absoluteIndex < 0) return nullptr;
    Node n = TreeView_GetRoot(hwnd_);
    for (int i = 0; n && i < absoluteIndex; ++i) n = NextInOrder(hwnd_, n);
    return n;
}

int TreeView::AbsoluteIndex(Node node) const {
    int i = 0;
    for (Node n = TreeView_GetRoot(hwnd_); n; n = NextInOrder(hwnd_, n), ++i)
        if (n == node) return i;
    return -1;
}

TreeView::Node TreeView::Parent(Node node) const { return TreeView_GetParent(hwnd_, node); }

std::vector<TreeView::Node> TreeView::Children(Node node) const {
    std::vector<Node> out;
    for (Node c = node ? TreeView_GetChild(hwnd_, node) : TreeView_GetRoot(hwnd_); c; c = TreeView_GetNextSibling(hwnd_, c))
        out.push_back(c);
    return out;
}

std::wstring TreeView::NodeText(Node node) const {
    wchar_t buf[1024] = {};
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    item.hItem = node;
    item.pszText = buf;
    item.cchTextMax = 1024;
    TreeView_GetItem(hwnd_, &item);
    return buf;
}

void TreeView::SetNodeText(Node node, std::wstring_view text) {
    std::wstring t(text);
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    item.hItem = node;
    item.pszText = t.data();
    TreeView_SetItem(hwnd_, &item);
}

void TreeView::SetNodeImages(Node node, int image, int selectedImage, int overlay) {
    TVITEMW item{};
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    item.hItem = node;
    item.iImage = image;
    item.iSelectedImage = selectedImage;
    if (overlay >= 0) {
        item.mask |= TVIF_STATE;
        item.stateMask = TVIS_OVERLAYMASK;
        item.state = INDEXTOOVERLAYMASK(overlay);
    }
    TreeView_SetItem(hwnd_, &item);
}

int TreeView::NodeImage(Node node) const {
    TVITEMW item{};
    item.mask = TVIF_IMAGE;
    item.hItem = node;
    TreeView_GetItem(hwnd_, &item);
    return item.iImage;
}

int TreeView::StateIndex(Node node) const {
    return static_cast<int>(TreeView_GetItemState(hwnd_, node, TVIS_STATEIMAGEMASK) >> 12);
}

void TreeView::SetStateIndex(Node node, int index) {
    TreeView_SetItemState(hwnd_, node, INDEXTOSTATEIMAGEMASK(index), TVIS_STATEIMAGEMASK);
}

TreeView::Node TreeView::Selected() const { return TreeView_GetSelection(hwnd_); }

void TreeView::Select(Node node) { TreeView_SelectItem(hwnd_, node); }

void TreeView::Expand(Node node, bool all) {
    TreeView_Expand(hwnd_, node, TVE_EXPAND);
    if (all)
        for (Node c : Children(node)) Expand(c, true);
}

void TreeView::Collapse(Node node) { TreeView_Expand(hwnd_, node, TVE_COLLAPSE); }

bool TreeView::Expanded(Node node) const { return TreeView_GetItemState(hwnd_, node, TVIS_EXPANDED) & TVIS_EXPANDED; }

TreeView::Node TreeView::NodeAtPoint(POINT pt) const {
    TVHITTESTINFO hit{};
    hit.pt = pt;
    return TreeView_HitTest(hwnd_, &hit);
}

POINT TreeView::CheckBoxPoint(Node node) const {
    RECT r{};
    TreeView_GetItemRect(hwnd_, node, &r, TRUE);
    // The state image sits left of the icon (when there is an image list) and of the text.
    int indent = TreeView_GetImageList(hwnd_, TVSIL_NORMAL) ? 16 : 0;
    return {r.left - indent - 8, (r.top + r.bottom) / 2};
}

LRESULT TreeView::OnNotify(NMHDR* hdr, bool& handled) {
    handled = true;
    switch (hdr->code) {
    case TVN_SELCHANGEDW:
        if (!clearing_) {
            auto* nm = reinterpret_cast<NMTREEVIEWW*>(hdr);
            if (nm->itemNew.hItem && onChange) onChange(nm->itemNew.hItem);
            if (nm->itemNew.hItem && onKeySelect && nm->action == TVC_BYKEYBOARD) onKeySelect(nm->itemNew.hItem);
        }
        return 0;
    case TVN_KEYDOWN:
        // The control toggles the selected node's check box on Space and tells no one: the
        // node and its check are taken now and compared once the key has been handled.
        if (reinterpret_cast<NMTVKEYDOWN*>(hdr)->wVKey == VK_SPACE && onKeyCheck) {
            keyNode_ = Selected();
            keyState_ = keyNode_ ? StateIndex(keyNode_) : 0;
            if (keyNode_) Defer(kDeferKeyCheck);
        }
        return 0;
    case NM_CLICK:
        // The control toggles a hit check box after this notification; report after that.
        if (onMouseUp) Defer(kDeferMouseUp);
        return 0;
    case NM_RCLICK:
        // A right click toggles nothing: reported at once, so the popup that the control asks
        // for next (answering 0) sees what the handler made of the click.
        if (onMouseUp) onMouseUp(clickPoint_);
        return 0;
    default:
        handled = false;
        return 0;
    }
}

// The click's point, from the button message itself: the control reports none with NM_CLICK.
bool TreeView::PreTranslateMessage(MSG& msg) {
    if (msg.hwnd != hwnd_) return false;
    // Wine's tree takes the system keys for its own and drops them, so Alt+F4 did nothing while
    // it had the focus: they go to the window, whose default handling closes it or opens its
    // menu, as they do past Windows' tree.
    if (msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSKEYUP) {
        msg.hwnd = GetAncestor(hwnd_, GA_ROOT);
        return false;
    }
    if (msg.message == WM_LBUTTONDOWN || msg.message == WM_LBUTTONUP || msg.message == WM_RBUTTONDOWN ||
        msg.message == WM_RBUTTONUP)
        clickPoint_ = {static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
    return false;
}

void TreeView::OnDeferred(WPARAM code) {
    if (code == kDeferMouseUp) {
        if (onMouseUp) onMouseUp(clickPoint_);
        return;
    }
    // The node may have gone with a tree rebuilt meanwhile; a key that changed nothing is no tick.
    Node n = std::exchange(keyNode_, nullptr);
    if (n && onKeyCheck && AbsoluteIndex(n) >= 0 && StateIndex(n) != keyState_) onKeyCheck(n);
}

} // namespace ui
