/*
 * Implements the containers as registered window classes: panels and group boxes paint themselves,
 * a radio group spreads its buttons over a group box, and a page control puts a native tab strip
 * over tab sheets. Sheets and page control point at each other, and each destructor clears the
 * other side's pointer. Adding, removing or changing a page refills the strip through UpdateTabs,
 * which ends in LayoutPages. A switch of page, by click, key or code, goes through ShowActive, so
 * active_, the visible window and the selected tab move together.
 */
#include "Containers.h"

#include <algorithm>

namespace ui {
namespace {

constexpr DWORD kChildContainer = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;

int FontHeight(HWND hwnd, HFONT font) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return tm.tmHeight;
}

} // namespace

// ---------------------------------------------------------------- Panel

void Panel::Create(Container& parent, const CreateArgs& a) {
    bevel_ = a.bevelOuter;
    RegisterClass(L"BrevPanel", nullptr, CS_HREDRAW | CS_VREDRAW);
    CreateContainer(&parent, parent.Handle(), L"BrevPanel", a.caption, kChildContainer, WS_EX_CONTROLPARENT, a.bounds,
                    a.align, a.anchors);
}

LRESULT Panel::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        RECT r;
        GetClientRect(hwnd_, &r);
        if (bevel_ != kBevelNone) DrawEdge(dc, &r, bevel_ == kBevelRaised ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
        std::wstring caption = Text();
        if (!caption.empty()) {
            HGDIOBJ old = SelectObject(dc, font_);
            SetBkMode(dc, TRANSPARENT);
            ::SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd_) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
            DrawTextW(dc, caption.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            SelectObject(dc, old);
        }
        EndPaint(hwnd_, &ps);
        return 0;
    }
    if (msg == WM_SETTEXT || msg == WM_ENABLE) {
        // The base handles the new text or state first; the repaint then draws it, since the
        // window paints its own caption.
        LRESULT r = Container::HandleMessage(msg, wp, lp);
        InvalidateRect(hwnd_, nullptr, TRUE);
        return r;
    }
    return Container::HandleMessage(msg, wp, lp);
}

// ---------------------------------------------------------------- GroupBox

void GroupBox::Create(Container& parent, const CreateArgs& a) {
    RegisterClass(L"BrevGroupBox", nullptr, CS_HREDRAW | CS_VREDRAW);
    CreateContainer(&parent, parent.Handle(), L"BrevGroupBox", a.caption, kChildContainer, WS_EX_CONTROLPARENT,
                    a.bounds, a.align, a.anchors);
}

// Keeps aligned children inside the etched frame and below the caption. At a scale of 1 and a font
// height of 16, a base rectangle of 0, 0, 200, 100 becomes 2, 18, 198, 98.
RECT GroupBox::AlignRect() const {
    RECT r = Container::AlignRect();
    r.left += Scale(2);
    r.right -= Scale(2);
    r.bottom -= Scale(2);
    r.top += FontHeight(hwnd_, font_) + Scale(2);
    return r;
}

LRESULT GroupBox::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        RECT r;
        GetClientRect(hwnd_, &r);
        HGDIOBJ old = SelectObject(dc, font_);
        int h = FontHeight(hwnd_, font_);
        RECT frame = r;
        // The frame's top line runs through the middle of the caption: a height of 16 puts it at
        // 8.
        frame.top += h / 2;
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        std::wstring caption = Text();
        if (!caption.empty()) {
            RECT t{8, 0, r.right - 8, h};
            // DT_CALCRECT only shrinks t to the text. Widened by 2 on both sides, it then wipes a
            // gap in the frame line, and left goes back so the text starts at 8.
            DrawTextW(dc, caption.c_str(), -1, &t, DT_SINGLELINE | DT_CALCRECT);
            t.left -= 2;
            t.right += 2;
            FillRect(dc, &t, GetSysColorBrush(COLOR_BTNFACE));
            t.left += 2;
            SetBkMode(dc, TRANSPARENT);
            ::SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd_) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
            DrawTextW(dc, caption.c_str(), -1, &t, DT_SINGLELINE);
        }
        SelectObject(dc, old);
        EndPaint(hwnd_, &ps);
        return 0;
    }
    if (msg == WM_SETTEXT || msg == WM_ENABLE) {
        LRESULT res = Container::HandleMessage(msg, wp, lp);
        InvalidateRect(hwnd_, nullptr, TRUE);
        return res;
    }
    return Container::HandleMessage(msg, wp, lp);
}

// ---------------------------------------------------------------- RadioGroup

void RadioGroup::Create(Container& parent, const CreateArgs& a) {
    GroupBox::Create(parent, {.bounds = a.bounds, .caption = a.caption, .align = a.align, .anchors = a.anchors});
    for (size_t i = 0; i < a.items.size(); ++i) {
        auto b = std::make_unique<RadioButton>();
        // The bounds are placeholders until PlaceButtons; an itemIndex outside the list, such as
        // -1, checks none.
        b->Create(*this, {.bounds = {8, 0, 10, 17}, .text = a.items[i], .checked = int(i) == a.itemIndex});
        // Looks up the group's onClick at the moment of the click, so a handler assigned after
        // Create works; the captured this ties the buttons to the group's address.
        b->onClick = [this] {
            if (onClick) onClick();
        };
        buttons_.push_back(std::move(b));
    }
    PlaceButtons();
}

void RadioGroup::PlaceButtons() {
    if (buttons_.empty()) return;
    RECT r = AlignRect();
    const int height = Scale(17);
    // Shares the height evenly but never below a button's own. At a scale of 1, 90 for three
    // buttons gives 30 each with 6 above the button, while 40 would give 13 and is raised to 17.
    int each = std::max<int>((r.bottom - r.top) / int(buttons_.size()), height);
    for (size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->SetBounds(
            {r.left + Scale(6), r.top + int(i) * each + (each - height) / 2, r.right - r.left - Scale(10), height});
}

int RadioGroup::ItemIndex() const {
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->Checked()) return int(i);
    return -1;
}

void RadioGroup::SetItemIndex(int index) {
    if (index >= 0 && index < Count()) {
        buttons_[index]->SetChecked(true);
        return;
    }
    for (auto& b : buttons_) b->SetChecked(false);
}

// Disabling a parent window does not grey its children, so the buttons are set one by one;
// SetChildrenEnabled counts on this.
void RadioGroup::SetEnabled(bool enabled) {
    GroupBox::SetEnabled(enabled);
    for (auto& b : buttons_) b->SetEnabled(enabled);
}

// ---------------------------------------------------------------- TabSheet

TabSheet::~TabSheet() {
    // pages_ is already null when the page control died first, so either order of destruction
    // works.
    if (pages_) pages_->RemovePage(this);
}

void TabSheet::Create(PageControl& pages, const CreateArgs& a) {
    pages_ = &pages;
    imageIndex_ = a.imageIndex;
    tabVisible_ = a.tabVisible;
    RegisterClass(L"BrevTabSheet");
    // No WS_VISIBLE: a sheet stays hidden until ShowActive shows it.
    CreateContainer(&pages, pages.Handle(), L"BrevTabSheet", a.caption,
                    WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | (a.enabled ? 0 : WS_DISABLED),
                    WS_EX_CONTROLPARENT, {}, Align::None, kAnchorsDefault);
    SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Last, because AddPage reads the caption and may show the window.
    pages.AddPage(this);
}

// Counts pages whose tab is hidden, so it can differ from the tab number: with the second of three
// tabs hidden, the third page has index 2 but tab 1.
int TabSheet::PageIndex() const {
    if (!pages_) return -1;
    auto& p = pages_->Pages();
    auto it = std::find(p.begin(), p.end(), this);
    return it == p.end() ? -1 : int(it - p.begin());
}

void TabSheet::SetImageIndex(int index) {
    imageIndex_ = index;
    if (pages_) pages_->UpdateTabs();
}

void TabSheet::SetTabVisible(bool visible) {
    tabVisible_ = visible;
    if (pages_) pages_->UpdateTabs();
}

void TabSheet::SetCaption(std::wstring_view caption) {
    SetText(caption);
    if (pages_) pages_->UpdateTabs();
}

// ---------------------------------------------------------------- PageControl

PageControl::~PageControl() {
    for (TabSheet* p : pages_) p->pages_ = nullptr;
}

void PageControl::Create(Container& parent, const CreateArgs& a) {
    RegisterClass(L"BrevPageControl");
    CreateContainer(&parent, parent.Handle(), L"BrevPageControl", L"", kChildContainer, WS_EX_CONTROLPARENT, a.bounds,
                    a.align, a.anchors);
    SIZE s = ClientSize();
    tabs_ = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | TCS_TABS, 0, 0,
                            s.cx, s.cy, hwnd_, nullptr, ModuleInstance(), nullptr);
    SendMessageW(tabs_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    if (a.images) SetImages(a.images);
}

void PageControl::SetImages(HIMAGELIST images) {
    SendMessageW(tabs_, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    UpdateTabs();
}

int PageControl::ActivePageIndex() const { return active_ ? active_->PageIndex() : -1; }

void PageControl::AddPage(TabSheet* page) {
    pages_.push_back(page);
    UpdateTabs();
    if (!active_) ShowActive(page);
    else LayoutPages();
}

void PageControl::RemovePage(TabSheet* page) {
    pages_.erase(std::remove(pages_.begin(), pages_.end(), page), pages_.end());
    if (active_ == page) active_ = nullptr;
    if (hwnd_) UpdateTabs();
}

void PageControl::UpdateTabs() {
    if (!tabs_) return;
    // Keeps HandleMessage from taking the strip's notifications during the refill for a user's
    // choice.
    updating_ = true;
    SendMessageW(tabs_, TCM_DELETEALLITEMS, 0, 0);
    int tab = 0, selected = -1;
    for (TabSheet* p : pages_) {
        if (!p->tabVisible_) continue;
        std::wstring caption = p->Text();
        TCITEMW item{};
        item.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM;
        item.pszText = caption.data();
        item.iImage = p->imageIndex_;
        // Each tab carries its page pointer, because hidden tabs make tab numbers and pages_
        // indexes drift apart.
        item.lParam = reinterpret_cast<LPARAM>(p);
        SendMessageW(tabs_, TCM_INSERTITEMW, tab, reinterpret_cast<LPARAM>(&item));
        if (p == active_) selected = tab;
        ++tab;
    }
    SendMessageW(tabs_, TCM_SETCURSEL, selected, 0);
    // The strip keeps its focus item (the dotted rectangle, where the arrow keys start) across
    // a refill and moves it only with a change of selection: it goes with the page that shows.
    if (SendMessageW(tabs_, TCM_GETCURFOCUS, 0, 0) != selected) {
        SendMessageW(tabs_, TCM_SETCURSEL, -1, 0);
        SendMessageW(tabs_, TCM_SETCURSEL, selected, 0);
    }
    ShowWindow(tabs_, tab ? SW_SHOWNA : SW_HIDE);
    updating_ = false;
    // After the strip is shown or hidden, since AlignRect depends on that.
    LayoutPages();
}

RECT PageControl::AlignRect() const {
    RECT r{};
    GetClientRect(hwnd_, &r);
    // Tests the strip's own style, not IsWindowVisible, which would also say no while a parent is
    // hidden.
    if (tabs_ && (GetWindowLongW(tabs_, GWL_STYLE) & WS_VISIBLE))
        SendMessageW(tabs_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    return r;
}

void PageControl::LayoutPages() {
    if (!hwnd_) return;
    SIZE s = ClientSize();
    RECT r = AlignRect();
    if (tabs_) {
        // The tab strip comes first in the tab order, so it lies above the pages; it keeps only
        // its tabs and frame, so it does not cover the page inside.
        SetWindowPos(tabs_, HWND_TOP, 0, 0, s.cx, s.cy, SWP_NOACTIVATE);
        HRGN frame = CreateRectRgn(0, 0, s.cx, s.cy);
        HRGN inside = CreateRectRgn(r.left, r.top, r.right, r.bottom);
        // The region is the whole area minus the page: for 300 by 200 with a page from 4, 24 to
        // 296, 196, a border and the tab row remain.
        CombineRgn(frame, frame, inside, RGN_DIFF);
        DeleteObject(inside);
        SetWindowRgn(tabs_, frame, TRUE); // the window owns the region now
    }
    // Hidden pages are sized too, because ShowActive shows a page before it lays anything out.
    for (TabSheet* p : pages_)
        if (p->Handle())
            SetWindowPos(p->Handle(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
}

void PageControl::ShowActive(TabSheet* page) {
    TabSheet* old = active_;
    if (old == page) return;
    // Set before UpdateTabs, which selects the tab of active_. The new page is shown before the
    // old one goes, and the events come last, so handlers find the switch complete. A null page
    // leaves no page showing.
    active_ = page;
    if (page) ShowWindow(page->Handle(), SW_SHOWNA);
    if (old && old->Handle()) ShowWindow(old->Handle(), SW_HIDE);
    UpdateTabs();
    if (old && old->onHide) old->onHide();
    if (page && page->onShow) page->onShow();
}

// Fires onHide and onShow but not onChanging or onChange, which only the tab strip and keyboard
// paths call.
void PageControl::SetActivePage(TabSheet* page) { ShowActive(page); }

namespace {

// The first control inside `parent` that Tab would stop at.
HWND FirstTabStop(HWND parent) {
    for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        LONG style = GetWindowLongW(w, GWL_STYLE);
        if ((style & (WS_VISIBLE | WS_DISABLED)) != WS_VISIBLE) continue;
        // A container is searched, never returned itself; if it holds no stop, the search goes on
        // with its next sibling.
        if (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) {
            if (HWND inner = FirstTabStop(w)) return inner;
        } else if (style & WS_TABSTOP) {
            return w;
        }
    }
    return nullptr;
}

} // namespace

bool PageControl::PreTranslateMessage(MSG& msg) {
    // GetKeyState is negative while a key is down: Ctrl must be held and Alt must not.
    if (msg.message != WM_KEYDOWN || GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0) return false;
    switch (msg.wParam) {
    case VK_TAB: SelectNextPage(GetKeyState(VK_SHIFT) < 0 ? -1 : 1); return true;
    case VK_NEXT: SelectNextPage(1); return true;
    case VK_PRIOR: SelectNextPage(-1); return true;
    default: return false;
    }
}

void PageControl::SelectNextPage(int step) {
    int n = static_cast<int>(SendMessageW(tabs_, TCM_GETITEMCOUNT, 0, 0));
    if (n < 2) return;
    int current = static_cast<int>(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0));
    // Adding n keeps the sum from going negative: from tab 0 of 3, step -1 gives 2.
    int tab = ((current < 0 ? 0 : current) + step + n) % n;
    if (onChanging && !onChanging()) return;
    HWND focus = GetFocus();
    // Asked before ShowActive, because afterwards the old page is hidden and active_ is the new
    // one.
    bool focusInPage = active_ && active_->Handle() && focus && IsChild(active_->Handle(), focus);
    TCITEMW item{};
    item.mask = TCIF_PARAM;
    SendMessageW(tabs_, TCM_GETITEMW, tab, reinterpret_cast<LPARAM>(&item));
    auto* page = reinterpret_cast<TabSheet*>(item.lParam);
    ShowActive(page);
    if (onChange) onChange();
    // The focus does not stay in a hidden page.
    if (focusInPage && page && page->Handle()) {
        HWND first = FirstTabStop(page->Handle());
        ::SetFocus(first ? first : tabs_);
    }
}

// The strip sits at 0, 0 of the control, so pt is the same in both. The result is a page index,
// not a tab number, and -1 off the tabs.
int PageControl::PageAt(POINT pt) const {
    TCHITTESTINFO hit{pt, 0};
    int tab = static_cast<int>(SendMessageW(tabs_, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (tab < 0) return -1;
    TCITEMW item{};
    item.mask = TCIF_PARAM;
    SendMessageW(tabs_, TCM_GETITEMW, tab, reinterpret_cast<LPARAM>(&item));
    auto* p = reinterpret_cast<TabSheet*>(item.lParam);
    return p ? p->PageIndex() : -1;
}

LRESULT PageControl::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NOTIFY && tabs_ && reinterpret_cast<NMHDR*>(lp)->hwndFrom == tabs_ && !updating_) {
        auto* hdr = reinterpret_cast<NMHDR*>(lp);
        // A true result makes the strip keep its selection, so onChanging answering false vetoes
        // the switch.
        if (hdr->code == TCN_SELCHANGING) return onChanging && !onChanging();
        if (hdr->code == TCN_SELCHANGE) {
            int tab = static_cast<int>(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0));
            TCITEMW item{};
            item.mask = TCIF_PARAM;
            SendMessageW(tabs_, TCM_GETITEMW, tab, reinterpret_cast<LPARAM>(&item));
            ShowActive(reinterpret_cast<TabSheet*>(item.lParam));
            if (onChange) onChange();
            return 0;
        }
    }
    if (msg == WM_SIZE) {
        LayoutPages();
        return 0;
    }
    return Container::HandleMessage(msg, wp, lp);
}

} // namespace ui
