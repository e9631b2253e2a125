// The caption rule of native menus and buttons: a lone trailing "&" marks no key and is not
// drawn; in "&(&X)" the key is X. Keys go to the real menu's own keyboard handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Caption.h"
#include "Form.h"
#include "Menus.h"
#include "StdControls.h"

using namespace ui;

namespace {

std::wstring MenuText(HMENU menu, int pos) {
    wchar_t buf[128] = {};
    GetMenuStringW(menu, pos, buf, 128, MF_BYPOSITION);
    return buf;
}

// The menu as the user works it: shown at the form, the keys typed while it is open. Returns
// the command chosen, 0 when the keys chose none (an Esc at the end closes it).
UINT TypeIntoMenu(HWND owner, HMENU menu, const std::vector<std::pair<UINT, WPARAM>>& keys) {
    for (auto [msg, wp] : keys) PostMessageW(owner, msg, wp, 1);
    PostMessageW(owner, WM_KEYDOWN, VK_ESCAPE, 1);
    RECT r;
    GetWindowRect(owner, &r);
    SetForegroundWindow(owner);
    UINT id = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN, r.left + 20, r.top + 60, 0, owner, nullptr);
    MSG m;
    while (PeekMessageW(&m, owner, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    return id;
}

} // namespace

TEST(Captions, TrailingAndBracketedKeyMarks) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"保存&", L"保存"},
        {L"文件 &", L"文件"},
        {L"另存为...&", L"另存为..."},
        {L"加 + &", L"加 +"},
        {L"获取SolidWorks数据&(&S)", L"获取SolidWorks数据(&S)"},
        {L"关于Tavrin&(&L)", L"关于Tavrin(&L)"},
        {L"新建(&N)...", L"新建(&N)..."},
        {L"&File", L"&File"},
        {L"A && B", L"A && B"},
        {L"A &&", L"A &&"},
        {L"", L""},
    };
    for (auto [caption, shown] : cases) EXPECT_EQ(ShownCaption(caption), shown) << "caption " << testing::PrintToString(std::wstring(caption));
}

TEST(Captions, NativeMenusShowNoTrailingMarkAndTakeTheBracketedKey) {
    Form f;
    f.Create({.caption = L"菜单", .clientSize = {400, 200}});
    int fetches = 0, saves = 0, abouts = 0;
    Action fetch, save, about;
    fetch.Create(f, {.caption = L"获取SolidWorks数据&(&S)"});
    save.Create(f, {.caption = L"保存&", .shortcut = kCtrl | 'S'});
    about.Create(f, {.caption = L"关于Tavrin&(&L)"});
    fetch.onExecute = [&] { ++fetches; };
    save.onExecute = [&] { ++saves; };
    about.onExecute = [&] { ++abouts; };
    MainMenu menu;
    MenuItem& file = menu.Add(L"文件 &");
    file.Add(save);
    file.Add(fetch);
    file.Add(about);
    f.SetMenu(&menu);
    f.Show();

    HMENU bar = GetMenu(f.Handle());
    EXPECT_EQ(MenuText(bar, 0), L"文件");
    HMENU sub = GetSubMenu(bar, 0);
    EXPECT_EQ(MenuText(sub, 0), L"保存\tCtrl+S");
    EXPECT_EQ(MenuText(sub, 1), L"获取SolidWorks数据(&S)");
    EXPECT_EQ(MenuText(sub, 2), L"关于Tavrin(&L)");

    // "(" (Shift+9) is no key; S is.
    EXPECT_EQ(TypeIntoMenu(f.Handle(), sub, {{WM_CHAR, L'('}}), 0u);
    UINT id = TypeIntoMenu(f.Handle(), sub, {{WM_CHAR, L's'}});
    EXPECT_EQ(id, GetMenuItemID(sub, 1));
    if (id) DispatchMenuCommand(static_cast<WORD>(id));
    id = TypeIntoMenu(f.Handle(), sub, {{WM_CHAR, L'L'}});
    EXPECT_EQ(id, GetMenuItemID(sub, 2));
    if (id) DispatchMenuCommand(static_cast<WORD>(id));
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(abouts, 1);
    EXPECT_EQ(saves, 0);

    // A popup menu follows the same rule.
    PopupMenu popup;
    popup.Add(save);
    popup.Add(fetch);
    HMENU built = popup.Root().BuildPopup();
    EXPECT_EQ(MenuText(built, 0), L"保存\tCtrl+S");
    EXPECT_EQ(TypeIntoMenu(f.Handle(), built, {{WM_CHAR, L'S'}}), GetMenuItemID(built, 1));
    DestroyMenu(built);
}

// Buttons draw "保存&" exactly as "保存": the pixels of both read back the same.
TEST(Captions, ButtonsDrawNoTrailingMark) {
    Form f;
    f.Create({.caption = L"按钮", .clientSize = {400, 200}});
    Edit focus;
    focus.Create(f, {.bounds = {10, 150, 100, 21}});
    Button marked, plain;
    marked.Create(f, {.bounds = {10, 10, 120, 28}, .text = L"保存&"});
    plain.Create(f, {.bounds = {10, 60, 120, 28}, .text = L"保存"});
    CheckBox check;
    check.Create(f, {.bounds = {160, 10, 200, 20}, .text = L"获取数据&(&S)"});
    f.Show();
    focus.SetFocus();
    EXPECT_EQ(marked.Text(), L"保存");
    EXPECT_EQ(check.Text(), L"获取数据(&S)");
    marked.SetText(L"另存为...&");
    EXPECT_EQ(marked.Text(), L"另存为...");
    plain.SetText(L"另存为...");

    RedrawWindow(f.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    auto pixels = [](HWND h) {
        RECT rc;
        GetClientRect(h, &rc);
        HDC dc = GetDC(h);
        std::vector<COLORREF> out;
        for (int y = 0; y < rc.bottom; ++y)
            for (int x = 0; x < rc.right; ++x) out.push_back(GetPixel(dc, x, y));
        ReleaseDC(h, dc);
        return out;
    };
    std::vector<COLORREF> a = pixels(marked.Handle()), b = pixels(plain.Handle());
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b);
    // Something was drawn at all: the text's pixels differ from the button's face.
    std::map<COLORREF, int> counts;
    for (COLORREF c : a) ++counts[c];
    COLORREF face = std::max_element(counts.begin(), counts.end(), [](auto& x, auto& y) { return x.second < y.second; })->first;
    int ink = 0;
    for (COLORREF c : a) ink += c != face;
    EXPECT_GT(ink, 20);
}
