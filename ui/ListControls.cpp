/*
 * Wraps the Win32 combo box, its image-capable ComboBoxEx variant and the list box. Items and
 * selection live in the control itself, so nearly every method is a message to hwnd_ and needs
 * Create to have run first. Besides its callbacks, each class keeps one flag set in Create,
 * extended_ or multi_, which picks between the message sets that the two variants of its control
 * need. User actions come back as notification codes through OnCommand, which calls the callback
 * if one is set.
 */
#include "ListControls.h"

#include <windowsx.h>

namespace ui {

// ---------------------------------------------------------------- ComboBox

void ComboBox::Create(Container& parent, const CreateArgs& a) {
    extended_ = a.images != nullptr;
    DWORD style = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | (a.style == kDropDown ? CBS_DROPDOWN : CBS_DROPDOWNLIST);
    if (!extended_) style |= CBS_AUTOHSCROLL;
    int closed = a.bounds.height ? a.bounds.height : 21;
    // The window's height includes the open list.
    Bounds b = a.bounds;
    // With the default closed height of 21 and 8 items, this gives 21 + 8 * 16 + 4 = 153 pixels.
    b.height = closed + a.dropDownCount * 16 + 4;
    CreateChild(parent, extended_ ? WC_COMBOBOXEXW : L"COMBOBOX", L"", style, 0, b, a.align, a.anchors);
    if (extended_) SendMessageW(hwnd_, CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(a.images));
    for (const auto& i : a.items) AddItem(i);
    // Comes after the items, since an index can be selected only once its item exists; -1 leaves
    // nothing selected.
    SetItemIndex(a.itemIndex);
}

int ComboBox::Count() const { return static_cast<int>(SendMessageW(hwnd_, CB_GETCOUNT, 0, 0)); }

std::wstring ComboBox::Item(int index) const {
    if (extended_) {
        // Zero-filled, so a failed request yields an empty string; longer texts are cut to 1023
        // characters plus the terminator.
        wchar_t buf[1024] = {};
        COMBOBOXEXITEMW item{};
        item.mask = CBEIF_TEXT;
        item.iItem = index;
        item.pszText = buf;
        item.cchTextMax = 1024;
        SendMessageW(hwnd_, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        return buf;
    }
    int n = static_cast<int>(SendMessageW(hwnd_, CB_GETLBTEXTLEN, index, 0));
    // CB_ERR is -1, so an index out of range ends here as an empty string.
    if (n < 0) return {};
    // One extra character for the terminator that CB_GETLBTEXT writes; the resize below drops it
    // again.
    std::wstring s(n + 1, L'\0');
    n = static_cast<int>(SendMessageW(hwnd_, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(s.data())));
    s.resize(n > 0 ? n : 0);
    return s;
}

std::vector<std::wstring> ComboBox::Items() const {
    std::vector<std::wstring> items;
    for (int i = 0, n = Count(); i < n; ++i) items.push_back(Item(i));
    return items;
}

void ComboBox::AddItem(std::wstring_view text, int image, int selectedImage, int overlay) {
    // A view need not end in a null character, which the control's messages rely on, hence the
    // copy.
    std::wstring t(text);
    if (!extended_) {
        SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
        return;
    }
    COMBOBOXEXITEMW item{};
    item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | (overlay >= 0 ? CBEIF_OVERLAY : 0);
    // For ComboBoxEx, index -1 means append at the end.
    item.iItem = -1;
    item.pszText = t.data();
    item.iImage = image;
    item.iSelectedImage = selectedImage;
    item.iOverlay = overlay;
    SendMessageW(hwnd_, CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void ComboBox::SetItems(const std::vector<std::wstring>& items) {
    Clear();
    for (const auto& i : items) AddItem(i);
}

void ComboBox::Clear() { SendMessageW(hwnd_, CB_RESETCONTENT, 0, 0); }

int ComboBox::ItemIndex() const { return static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0)); }

void ComboBox::SetItemIndex(int index) { SendMessageW(hwnd_, CB_SETCURSEL, index, 0); }

std::wstring ComboBox::Text() const {
    if (extended_) {
        int i = ItemIndex();
        return i >= 0 ? Item(i) : std::wstring();
    }
    return Control::Text();
}

void ComboBox::SetText(std::wstring_view text) {
    // An exact match is selected as an item. Otherwise a drop-down list, which cannot hold free
    // text, loses its selection through index -1, while an editable box takes the text as typed.
    int i = IndexOf(text);
    if (i >= 0 || (GetWindowLongW(hwnd_, GWL_STYLE) & 3) == CBS_DROPDOWNLIST) SetItemIndex(i);
    else Control::SetText(text);
}

// Compares exactly, case included, and returns the first of several equal items, or -1 for none.
int ComboBox::IndexOf(std::wstring_view text) const {
    for (int i = 0, n = Count(); i < n; ++i)
        if (Item(i) == text) return i;
    return -1;
}

void ComboBox::OnCommand(WORD code) {
    if ((code == CBN_SELCHANGE || code == CBN_EDITCHANGE) && onChange) onChange();
}

// ---------------------------------------------------------------- ListBox

void ListBox::Create(Container& parent, const CreateArgs& a) {
    multi_ = a.multiSelect;
    // LBS_NOTIFY makes the control send the selection and double-click codes that OnCommand
    // handles.
    DWORD style = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    if (a.multiSelect) style |= LBS_EXTENDEDSEL;
    if (a.sorted) style |= LBS_SORT;
    CreateChild(parent, L"LISTBOX", L"", style, WS_EX_CLIENTEDGE, a.bounds, a.align, a.anchors);
    SetItems(a.items);
}

int ListBox::Count() const { return static_cast<int>(SendMessageW(hwnd_, LB_GETCOUNT, 0, 0)); }

std::wstring ListBox::Item(int index) const {
    int n = static_cast<int>(SendMessageW(hwnd_, LB_GETTEXTLEN, index, 0));
    if (n < 0) return {};
    std::wstring s(n + 1, L'\0');
    n = static_cast<int>(SendMessageW(hwnd_, LB_GETTEXT, index, reinterpret_cast<LPARAM>(s.data())));
    s.resize(n > 0 ? n : 0);
    return s;
}

std::vector<std::wstring> ListBox::Items() const {
    std::vector<std::wstring> items;
    for (int i = 0, n = Count(); i < n; ++i) items.push_back(Item(i));
    return items;
}

// Returns the index the item received, which in a sorted list need not be the last one; a negative
// value means failure.
int ListBox::AddItem(std::wstring_view text) {
    std::wstring t(text);
    return static_cast<int>(SendMessageW(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str())));
}

// LB_INSERTSTRING does not sort, so in a sorted list the item stays at the given position. Index
// -1 appends.
void ListBox::InsertItem(int index, std::wstring_view text) {
    std::wstring t(text);
    SendMessageW(hwnd_, LB_INSERTSTRING, index, reinterpret_cast<LPARAM>(t.c_str()));
}

void ListBox::DeleteItem(int index) { SendMessageW(hwnd_, LB_DELETESTRING, index, 0); }

void ListBox::SetItems(const std::vector<std::wstring>& items) {
    Clear();
    for (const auto& i : items) AddItem(i);
}

void ListBox::Clear() { SendMessageW(hwnd_, LB_RESETCONTENT, 0, 0); }

int ListBox::IndexOf(std::wstring_view text) const {
    for (int i = 0, n = Count(); i < n; ++i)
        if (Item(i) == text) return i;
    return -1;
}

int ListBox::ItemIndex() const {
    // With multiple selection there is no single current item, so the item with the focus
    // rectangle is reported, whether or not it is selected.
    if (multi_) return static_cast<int>(SendMessageW(hwnd_, LB_GETCARETINDEX, 0, 0));
    return static_cast<int>(SendMessageW(hwnd_, LB_GETCURSEL, 0, 0));
}

void ListBox::SetItemIndex(int index) {
    if (multi_) {
        // Index -1 addresses all items, so this clears the whole selection. That is also why the
        // next line tests the index: passing -1 there would select everything.
        SendMessageW(hwnd_, LB_SETSEL, FALSE, -1);
        if (index >= 0) SendMessageW(hwnd_, LB_SETSEL, TRUE, index);
        // Moves the caret too, because ItemIndex reads the caret in this mode.
        SendMessageW(hwnd_, LB_SETCARETINDEX, index, FALSE);
    } else {
        SendMessageW(hwnd_, LB_SETCURSEL, index, 0);
    }
}

bool ListBox::Selected(int index) const {
    if (!multi_) return ItemIndex() == index;
    // LB_ERR is negative, so a bad index counts as not selected.
    return SendMessageW(hwnd_, LB_GETSEL, index, 0) > 0;
}

void ListBox::SetSelected(int index, bool selected) {
    if (multi_) SendMessageW(hwnd_, LB_SETSEL, selected, index);
    else if (selected) SetItemIndex(index);
    else if (ItemIndex() == index) SetItemIndex(-1);
}

void ListBox::SetHorizontalExtent(int pixels) { SendMessageW(hwnd_, LB_SETHORIZONTALEXTENT, pixels, 0); }

int ListBox::ItemAt(POINT pt) const {
    LRESULT r = SendMessageW(hwnd_, LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y));
    // The high word is nonzero when the point lies outside the client area; the low word would
    // still name the nearest item.
    return HIWORD(r) ? -1 : LOWORD(r);
}

void ListBox::OnCommand(WORD code) {
    if (code == LBN_SELCHANGE && onClick) onClick();
    else if (code == LBN_DBLCLK && onDblClick) onDblClick();
}

} // namespace ui
