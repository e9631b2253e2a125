/*
 * Wraps the status bar control and a Win32 image list, both with sizes given in 96-DPI pixels and
 * scaled on creation. The bar keeps its own copy of the panel texts and sends them to the control
 * whenever the parts are set. The image list stretches unscaled pictures before it adds them.
 */
#include "StatusBar.h"

#include <algorithm>

namespace ui {

void StatusBar::Create(Container& parent, const CreateArgs& a) {
    panels_ = a.panels;
    for (Panel& p : panels_) p.width = Scale(p.width);
    texts_.assign(panels_.size(), L"");
    // The CCS styles stop the control from placing and sizing itself, which would work against the
    // Align::Bottom layout.
    DWORD style = WS_VISIBLE | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER | (a.sizeGrip ? SBARS_SIZEGRIP : 0);
    CreateChild(parent, STATUSCLASSNAMEW, L"", style, 0, {0, 0, 100, 22}, Align::Bottom, kAnchorsDefault);
    ApplyParts();
}

// The control wants right edges, not widths, and -1 for the border of the bar: widths 50, 80 and
// 60 become 50, 130 and -1. A bar without panels still gets one part.
void StatusBar::ApplyParts() {
    std::vector<int> edges;
    int x = 0;
    for (size_t i = 0; i < panels_.size(); ++i) {
        x += panels_[i].width;
        edges.push_back(i + 1 == panels_.size() ? -1 : x);
    }
    if (edges.empty()) edges.push_back(-1);
    SendMessageW(hwnd_, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    for (size_t i = 0; i < panels_.size(); ++i) SetPanelText(static_cast<int>(i), texts_[i]);
}

std::wstring StatusBar::PanelText(int index) const {
    return index >= 0 && index < PanelCount() ? texts_[index] : std::wstring();
}

void StatusBar::SetPanelText(int index, std::wstring_view text) {
    if (index < 0 || index >= PanelCount()) return;
    texts_[index] = text;
    if (panels_[index].ownerDraw) SendMessageW(hwnd_, SB_SETTEXTW, index | SBT_OWNERDRAW, 0);
    else SendMessageW(hwnd_, SB_SETTEXTW, index, reinterpret_cast<LPARAM>(texts_[index].c_str()));
}

RECT StatusBar::PanelRect(int index) const {
    RECT r{};
    SendMessageW(hwnd_, SB_GETRECT, index, reinterpret_cast<LPARAM>(&r));
    return r;
}

bool StatusBar::OnDrawItem(DRAWITEMSTRUCT* dis) {
    if (onDrawPanel) onDrawPanel(static_cast<int>(dis->itemID), dis->rcItem);
    return true;
}

// ---------------------------------------------------------------- ImageList

ImageList::~ImageList() {
    if (list_) ImageList_Destroy(list_);
}

void ImageList::Create(int width, int height) {
    if (list_) ImageList_Destroy(list_);
    width_ = width;
    height_ = height;
    list_ = ImageList_Create(Scale(width), Scale(height), ILC_COLOR32 | ILC_MASK, 8, 8);
}

int ImageList::AddIcon(HICON icon) { return ImageList_AddIcon(list_, icon); }

int ImageList::AddBitmap(HBITMAP bitmap, COLORREF mask) {
    BITMAP bm{};
    GetObjectW(bitmap, sizeof(bm), &bm);
    // A bitmap of another height than the unscaled one goes in as it is.
    if (Scale(width_) == width_ || bm.bmHeight != height_) return ImageList_AddMasked(list_, bitmap, mask);
    // Pictures drawn at 96 DPI are stretched to the list's size, mask colour kept.
    int count = std::max<int>(bm.bmWidth / width_, 1);
    // Each image is scaled before multiplying, so that the strip is an exact multiple of the
    // list's image width. At 150% a 48x16 strip of 16-pixel images becomes 3 * 24 = 72 by 24.
    SIZE to{Scale(width_) * count, Scale(height_)};
    HDC screen = GetDC(nullptr);
    HDC src = CreateCompatibleDC(screen);
    HDC dst = CreateCompatibleDC(screen);
    HBITMAP scaled = CreateCompatibleBitmap(screen, to.cx, to.cy);
    HGDIOBJ oldSrc = SelectObject(src, bitmap);
    HGDIOBJ oldDst = SelectObject(dst, scaled);
    // This mode drops or repeats whole pixels. A blending mode would mix the mask colour into the
    // edges, and those pixels would no longer be transparent.
    SetStretchBltMode(dst, COLORONCOLOR);
    StretchBlt(dst, 0, 0, to.cx, to.cy, src, 0, 0, width_ * count, height_, SRCCOPY);
    // Both bitmaps must be out of their device contexts before these are deleted and before the
    // list reads the scaled one.
    SelectObject(src, oldSrc);
    SelectObject(dst, oldDst);
    DeleteDC(src);
    DeleteDC(dst);
    ReleaseDC(nullptr, screen);
    int first = ImageList_AddMasked(list_, scaled, mask);
    DeleteObject(scaled);
    return first;
}

int ImageList::Count() const { return ImageList_GetImageCount(list_); }

} // namespace ui
