// Labels as the user sees them: the text drawn (pixels read back from the window) with every
// alignment and wrap setting, and labels sized by their text after a font change.
#include <gtest/gtest.h>

#include <string>

#include "Form.h"
#include "StdControls.h"

using namespace ui;

namespace {

struct LabelForm : Form {
    LabelForm() {
        Create({.caption = L"标签", .clientSize = {420, 300}});
        Show();
    }
};

// Where the text was drawn: the first and last columns, within the label, whose pixels differ
// from the label's background (its top-left pixel is background in every case here).
struct Ink {
    int left = -1;
    int right = -1;
    int pixels = 0;
    COLORREF colour = CLR_INVALID;
};

Ink InkOf(HWND label) {
    RedrawWindow(GetParent(label), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT rc;
    GetClientRect(label, &rc);
    HDC dc = GetDC(label);
    COLORREF back = GetPixel(dc, 0, 0);
    Ink ink;
    for (int x = 0; x < rc.right; ++x)
        for (int y = 0; y < rc.bottom; ++y) {
            COLORREF c = GetPixel(dc, x, y);
            if (c == back || c == CLR_INVALID) continue;
            if (ink.left < 0) ink.left = x;
            ink.right = x;
            ++ink.pixels;
            // The darkest pixel is the text's own colour (the rest is smoothing).
            if (ink.colour == CLR_INVALID || GetRValue(c) + GetGValue(c) + GetBValue(c) <
                                                 GetRValue(ink.colour) + GetGValue(ink.colour) + GetBValue(ink.colour))
                ink.colour = c;
        }
    ReleaseDC(label, dc);
    return ink;
}

} // namespace

TEST(Labels, DrawTheirTextWithEveryAlignmentAndWrapSetting) {
    struct Case {
        TextAlign alignment;
        bool wordWrap;
        const wchar_t* name;
    };
    const Case cases[] = {
        {TextAlign::Left, false, L"left"},    {TextAlign::Left, true, L"left, wrap"},
        {TextAlign::Center, false, L"centre"}, {TextAlign::Center, true, L"centre, wrap"},
        {TextAlign::Right, false, L"right"},  {TextAlign::Right, true, L"right, wrap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + wcslen(c.name)));
        LabelForm f;
        Label label;
        label.Create(f, {.bounds = {10, 10, 300, 20}, .text = L"版本:1.4 ABC", .wordWrap = c.wordWrap,
                         .alignment = c.alignment});
        Label blue;
        blue.Create(f, {.bounds = {10, 50, 300, 20}, .text = L"www.example.com", .wordWrap = c.wordWrap,
                        .alignment = c.alignment});
        blue.SetTextColor(RGB(0, 0, 255));
        Label off;
        off.Create(f, {.bounds = {10, 90, 300, 20}, .text = L"不可用", .wordWrap = c.wordWrap, .alignment = c.alignment});
        off.SetEnabled(false);

        int width = label.GetBounds().width;
        Ink ink = InkOf(label.Handle());
        ASSERT_GT(ink.pixels, 20) << "no text drawn";
        int middle = (ink.left + ink.right) / 2;
        switch (c.alignment) {
        case TextAlign::Left: EXPECT_LT(ink.left, width / 10); break;
        case TextAlign::Center: EXPECT_NEAR(middle, width / 2, width / 20); break;
        case TextAlign::Right: EXPECT_GT(ink.right, width - width / 10); break;
        }
        Ink blueInk = InkOf(blue.Handle());
        ASSERT_GT(blueInk.pixels, 20);
        EXPECT_GT(GetBValue(blueInk.colour), 3 * std::max(GetRValue(blueInk.colour), GetGValue(blueInk.colour)));
        Ink offInk = InkOf(off.Handle());
        ASSERT_GT(offInk.pixels, 10);
        EXPECT_NE(offInk.colour, ink.colour); // greyed
    }
}

// A form that sets the static control's type bits itself (centring or-ed onto a label made
// without wrap gives an owner-drawn static) still shows the text.
TEST(Labels, DrawTheirTextWhenTheStyleWasChangedBehindTheirBack) {
    LabelForm f;
    Label label;
    label.Create(f, {.bounds = {0, 20, 400, 20}, .text = L"本软件是Brevanto的一部分。"});
    SetWindowLongW(label.Handle(), GWL_STYLE, GetWindowLongW(label.Handle(), GWL_STYLE) | SS_CENTER);
    EXPECT_GT(InkOf(label.Handle()).pixels, 20);
    label.SetAlignment(TextAlign::Center);
    Ink ink = InkOf(label.Handle());
    EXPECT_GT(ink.pixels, 20);
    EXPECT_NEAR((ink.left + ink.right) / 2, 200 * ScreenDpi() / 96, 20);
}

// A label sized by its text is sized for the font it shows, whenever the font or text comes.
TEST(Labels, SizedByTheirTextAfterAFontOrTextChange) {
    LabelForm f;
    Label heading;
    heading.Create(f, {.bounds = {24, 20, 0, 0}, .text = L"Brevanto"});
    Label right;
    right.Create(f, {.bounds = {100, 120, 0, 0}, .text = L"版本", .alignment = TextAlign::Right});
    const FontSpec big{.face = L"Tahoma", .points = 14, .bold = true};
    heading.SetFont(big);

    auto extent = [](const FontSpec& spec, const std::wstring& text) {
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, GetFont(spec));
        SIZE s{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &s);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        return s;
    };
    SIZE want = extent(big, L"Brevanto");
    Bounds b = heading.GetBounds();
    EXPECT_EQ(b.left, ui::Scale(24));
    EXPECT_GE(b.width, want.cx);
    EXPECT_GE(b.height, want.cy);
    // Every letter is drawn: the ink reaches the last letter's column.
    Ink ink = InkOf(heading.Handle());
    EXPECT_GT(ink.right, want.cx - want.cx / 8);

    heading.SetText(L"Brevanto 2026");
    EXPECT_GE(heading.GetBounds().width, extent(big, L"Brevanto 2026").cx);

    // A right-aligned label keeps its right edge.
    int rightEdge = right.GetBounds().left + right.GetBounds().width;
    right.SetText(L"版本:1.4.2.7");
    EXPECT_EQ(right.GetBounds().left + right.GetBounds().width, rightEdge);
    EXPECT_GE(right.GetBounds().width, extent({}, L"版本:1.4.2.7").cx);

    // Given lengths stay as given.
    Label fixed;
    fixed.Create(f, {.bounds = {10, 200, 80, 20}, .text = L"固定"});
    fixed.SetFont(big);
    EXPECT_EQ(fixed.GetBounds().width, ui::Scale(80));
    EXPECT_EQ(fixed.GetBounds().height, ui::Scale(20));
}
