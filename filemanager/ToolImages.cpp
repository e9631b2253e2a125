/*
 * Draws small pictures as rounded, coloured tiles with white letters, using GDI at run time.
 * AddGlyphs paints a row of tiles side by side into one strip bitmap and hands the strip to an
 * image list, with a mask colour for the parts outside the tiles. ProgramPicture paints a single
 * tile on the button-face colour and returns the bitmap. Both leave the tile itself to DrawTile.
 */
#include "ToolImages.h"

#include <commctrl.h>

#include "Control.h"
#include "StatusBar.h"

namespace {

constexpr COLORREF kMask = RGB(255, 0, 255);

// The weights add up to 100, so y starts in 0 to 255 and ends in 128 to 213: every grey is light.
// RGB(0, 102, 204) gives 82, then 128 + 27 = 155.
COLORREF Grey(COLORREF c) {
    int y = (GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11) / 100;
    y = 128 + y / 3;
    return RGB(y, y, y);
}

// An empty text draws nothing, so the background the caller filled in stays visible. The old pen,
// brush and font go back into the DC before the new ones are deleted, since GDI objects must not
// be deleted while selected.
void DrawTile(HDC dc, const RECT& r, const Glyph& g, bool greyed, int fontPixels) {
    if (g.text.empty()) return;
    COLORREF fill = greyed ? Grey(g.color) : g.color;
    HBRUSH brush = CreateSolidBrush(fill);
    HPEN pen = CreatePen(PS_SOLID, 1, greyed ? RGB(150, 150, 150) : RGB(60, 60, 60));
    HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
    int round = (r.right - r.left) / 4;
    RoundRect(dc, r.left, r.top, r.right, r.bottom, round, round);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
    // The negative height asks for the character height in pixels rather than the height of the
    // whole cell.
    HFONT font = CreateFontW(-fontPixels, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Tahoma");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, greyed ? RGB(235, 235, 235) : RGB(255, 255, 255));
    RECT t = r;
    DrawTextW(dc, g.text.c_str(), static_cast<int>(g.text.size()), &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

} // namespace

void AddGlyphs(ui::ImageList& list, const std::vector<Glyph>& glyphs, bool greyed) {
    int cx = 16, cy = 16;
    ImageList_GetIconSize(list.Handle(), &cx, &cy);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen DC because a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with it would lose the colours.
    HBITMAP bmp = CreateCompatibleBitmap(screen, cx * static_cast<int>(glyphs.size()), cy);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, cx * static_cast<int>(glyphs.size()), cy};
    SetBkColor(dc, kMask);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        RECT r{static_cast<int>(i) * cx, 0, static_cast<int>(i + 1) * cx, cy};
        InflateRect(&r, -1, -1);
        // Two characters get a font 2 pixels smaller to fit the width: at cy = 16, one character
        // has 10 pixels and two have 8.
        DrawTile(dc, r, glyphs[i], greyed, cy * 5 / 8 + (glyphs[i].text.size() > 1 ? -2 : 0));
    }
    // The strip must leave the DC before the list reads it and before it is deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    list.AddBitmap(bmp, kMask);
    DeleteObject(bmp);
}

HBITMAP ProgramPicture(int size) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, size, size);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, size, size};
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
    InflateRect(&all, -size / 10, -size / 10);
    DrawTile(dc, all, {L"BT", RGB(0, 102, 204)}, false, size * 2 / 5);
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return bmp;
}
