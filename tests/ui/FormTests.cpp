/*
 * Checks how forms lay out, enable, show and scale their children, mostly by comparing bounds and
 * native window state before and after a change. Two small forms serve as fixtures: NestedForm has
 * containers several levels deep for the enabling routines, and AskForm is a dialog with a default
 * and a cancel button. AskForm is shown once with a driver that answers in place of a user and
 * once in the real modal loop with keys already posted. The DPI tests set the screen DPI before
 * they create a window, because scaling happens at creation.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ContainerEnabling.h"
#include "Containers.h"
#include "Form.h"
#include "Menus.h"
#include "Modal.h"
#include "StatusBar.h"
#include "StdControls.h"
#include "Grid.h"

using namespace ui;

namespace {

// The client rectangle starts at 0,0, so its right and bottom are the width and height.
SIZE ClientOf(HWND h) {
    RECT r;
    GetClientRect(h, &r);
    return {r.right, r.bottom};
}

// Sets the outer size, frame included, so the client area comes out smaller than the numbers
// given.
void ResizeWindow(HWND h, int w, int hgt) { SetWindowPos(h, nullptr, 0, 0, w, hgt, SWP_NOMOVE | SWP_NOZORDER); }

// Appends to out a parent before its children, going down wherever a child is itself a Container.
// The container passed in is not added, and the pointers are borrowed from the form.
void Collect(const Container& c, std::vector<Control*>& out) {
    for (Control* child : c.Controls()) {
        out.push_back(child);
        if (auto* inner = dynamic_cast<Container*>(child)) Collect(*inner, out);
    }
}

// Gives a narrow string that can be streamed into a failure message to tell which kind of control
// failed.
std::string ClassOf(Control* c) {
    char name[64] = {};
    GetClassNameA(c->Handle(), name, 64);
    return name;
}

} // namespace

TEST(FormLayout, MinimumClientSizeHoldsWhenShrunk) {
    Form f;
    f.Create({.caption = L"最小尺寸", .clientSize = {400, 300}, .minClientSize = {400, 300}});
    f.Show();
    // 120 by 90 is far below the minimum client area of 400 by 300, so the form must correct the
    // size. The larger size that follows shows that the minimum is not a fixed size.
    ResizeWindow(f.Handle(), 120, 90);
    EXPECT_EQ(ClientOf(f.Handle()).cx, 400);
    EXPECT_EQ(ClientOf(f.Handle()).cy, 300);
    ResizeWindow(f.Handle(), 900, 700);
    EXPECT_GT(ClientOf(f.Handle()).cx, 400);
    // A border change keeps the client area.
    f.SetClientSize({500, 350});
    // The new border has a frame of another thickness, so the outer size must change for the
    // client area to stay at 500 by 350.
    f.SetBorderStyle(bsDialog);
    EXPECT_EQ(ClientOf(f.Handle()).cx, 500);
    EXPECT_EQ(ClientOf(f.Handle()).cy, 350);
    EXPECT_FALSE(GetWindowLongW(f.Handle(), GWL_STYLE) & WS_THICKFRAME);
}

TEST(FormLayout, BorderBytesGiveTheWindowStyles) {
    // Each case lists style bits that must be set and bits that must be clear. In the last one a
    // borderless form gets no system menu although its icons ask for one.
    struct Case {
        uint8_t style, icons;
        DWORD present, absent;
    } cases[] = {
        {bsSizeable, biSystemMenu | biMinimize | biMaximize, WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0},
        {bsSingle, biSystemMenu | biMinimize, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, WS_THICKFRAME | WS_MAXIMIZEBOX},
        {bsDialog, biSystemMenu, WS_CAPTION | WS_SYSMENU, WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX},
        {bsNone, biSystemMenu, WS_POPUP, WS_CAPTION | WS_SYSMENU},
    };
    for (const auto& c : cases) {
        Form f;
        f.Create({.caption = L"x", .clientSize = {200, 100}, .borderStyle = c.style, .borderIcons = c.icons});
        DWORD s = GetWindowLongW(f.Handle(), GWL_STYLE);
        // Compared with the full mask, not with zero, because WS_CAPTION consists of two bits and
        // a border alone would set one of them.
        EXPECT_EQ(s & c.present, c.present) << int(c.style);
        EXPECT_EQ(s & c.absent, 0u) << int(c.style);
        // The client size is the one asked for, whichever border surrounds it.
        EXPECT_EQ(ClientOf(f.Handle()).cx, 200) << int(c.style);
        EXPECT_EQ(ClientOf(f.Handle()).cy, 100) << int(c.style);
    }
}

TEST(FormLayout, AlignAndAnchorsFollowResizes) {
    Form f;
    f.Create({.caption = L"布局", .clientSize = {400, 300}});
    // The client-aligned memo is created between the bottom and top panels, so a panel added later
    // must still take its space from the memo. At a height of 300 the memo gets 300 - 59 - 30 =
    // 211, and at 420 it gets 331.
    Panel bottom;
    bottom.Create(f, {.bounds = {0, 0, 0, 59}, .align = Align::Bottom});
    Memo memo;
    memo.Create(f, {.align = Align::Client});
    Panel top;
    top.Create(f, {.bounds = {0, 0, 0, 30}, .align = Align::Top});
    Button ok;
    ok.Create(bottom, {.bounds = {310, 17, 75, 25}, .text = L"确定", .anchors = kAnchorRight | kAnchorBottom});
    Edit path;
    path.Create(bottom, {.bounds = {10, 17, 280, 21}, .anchors = kAnchorLeft | kAnchorTop | kAnchorRight});

    auto check = [&](int w, int h) {
        EXPECT_EQ(bottom.GetBounds().top, h - 59);
        EXPECT_EQ(bottom.GetBounds().width, w);
        EXPECT_EQ(top.GetBounds().top, 0);
        Bounds m = memo.GetBounds();
        EXPECT_EQ(m.top, 30);
        EXPECT_EQ(m.height, h - 59 - 30);
        EXPECT_EQ(m.width, w);
        // Anchored right, the button keeps its distance to the right edge: 310 at a width of 400
        // becomes 510 at 600. The edit is anchored on both sides, so its width grows from 280 to
        // 480 instead.
        EXPECT_EQ(ok.GetBounds().left, w - 400 + 310);
        EXPECT_EQ(path.GetBounds().width, w - 400 + 280);
    };
    check(400, 300);
    f.SetClientSize({600, 420});
    check(600, 420);
    // Going back to the first size must give the first layout exactly, with no drift from the
    // resize in between.
    f.SetClientSize({400, 300});
    check(400, 300);
}

// A tab sheet holding a panel with a page control whose pages hold group boxes.
struct NestedForm : Form {
    PageControl outer;
    TabSheet sheet;
    Panel panel;
    Button panelButton;
    PageControl inner;
    TabSheet page1, page2;
    GroupBox box1, box2, nestedBox;
    LabeledEdit edit1;
    CheckBox check1;
    RadioGroup radios;
    Edit edit2, nestedEdit;

    // A parent has to be created before its children, because Create takes the parent. The nesting
    // runs from outer through sheet, panel and inner to the two pages and their group boxes.
    NestedForm() {
        Create({.caption = L"递归启用", .clientSize = {500, 400}});
        outer.Create(*this, {.align = Align::Client});
        sheet.Create(outer, {.caption = L"文件结构"});
        panel.Create(sheet, {.align = Align::Client});
        panelButton.Create(panel, {.bounds = {8, 8, 75, 25}, .text = L"连接"});
        inner.Create(panel, {.bounds = {8, 40, 450, 280}});
        page1.Create(inner, {.caption = L"尺寸、特征和部件"});
        page2.Create(inner, {.caption = L"属性"});
        box1.Create(page1, {.bounds = {8, 8, 400, 200}, .caption = L"组一"});
        edit1.Create(box1, {.bounds = {8, 40, 150, 21}, .label = L"名称："});
        check1.Create(box1, {.bounds = {8, 70, 150, 17}, .text = L"选中"});
        nestedBox.Create(box1, {.bounds = {200, 20, 180, 100}, .caption = L"内组"});
        nestedEdit.Create(nestedBox, {.bounds = {8, 30, 100, 21}});
        radios.Create(page2, {.bounds = {8, 110, 200, 80}, .caption = L"方式", .items = {L"一", L"二"}});
        box2.Create(page2, {.bounds = {8, 8, 400, 100}, .caption = L"组二"});
        edit2.Create(box2, {.bounds = {8, 30, 100, 21}});
    }
};

TEST(ContainerEnabling, TabSheetDisablesAndEnablesEveryLeaf) {
    NestedForm f;
    f.Show();
    std::vector<Control*> all;
    Collect(f.sheet, all);
    // The form declares 13 controls below the sheet, so reaching 15 also takes parts that
    // composite controls make for themselves. The check also keeps the loops below from passing on
    // a short list.
    ASSERT_GE(all.size(), 15u);

    SetTabSheetEnabled(f.sheet, false);
    EXPECT_FALSE(f.sheet.Enabled());
    // IsWindowEnabled looks at the window's own flag and not at its parents, so disabling just the
    // sheet would not pass here.
    for (Control* c : all) EXPECT_FALSE(IsWindowEnabled(c->Handle())) << ClassOf(c);
    for (int i = 0; i < f.radios.Count(); ++i) EXPECT_FALSE(f.radios.Button(i).Enabled());

    SetTabSheetEnabled(f.sheet, true);
    EXPECT_TRUE(f.sheet.Enabled());
    for (Control* c : all) EXPECT_TRUE(IsWindowEnabled(c->Handle())) << ClassOf(c);
}

TEST(ContainerEnabling, EachRoutineSetsItsOwnContainerOrLeavesIt) {
    NestedForm f;
    // A group box and a page control keep their own state: their callers set it.
    SetGroupBoxEnabled(f.box1, false);
    EXPECT_TRUE(f.box1.Enabled());
    EXPECT_FALSE(f.edit1.Enabled());
    EXPECT_FALSE(f.edit1.EditLabel().Enabled());
    // Only the outermost group box is left alone. One nested inside it is disabled like other
    // children, and so is its content.
    EXPECT_FALSE(f.nestedBox.Enabled());
    EXPECT_FALSE(f.nestedEdit.Enabled());
    EXPECT_TRUE(f.edit2.Enabled());

    SetPageControlEnabled(f.inner, false);
    EXPECT_TRUE(f.inner.Enabled());
    // The page control stays enabled, but its pages do not, and the call goes on into their group
    // boxes.
    EXPECT_FALSE(f.page1.Enabled());
    EXPECT_FALSE(f.page2.Enabled());
    EXPECT_FALSE(f.edit2.Enabled());
    // The button is a sibling of the page control, not inside it.
    EXPECT_TRUE(f.panelButton.Enabled());

    // A panel does set its own state. The call then goes down through the page control and undoes
    // both earlier calls, as far as the edit in the nested group box.
    SetPanelEnabled(f.panel, true);
    EXPECT_TRUE(f.panel.Enabled());
    EXPECT_TRUE(f.page2.Enabled());
    EXPECT_TRUE(f.box1.Enabled());
    EXPECT_TRUE(f.nestedEdit.Enabled());
}

// A small dialog: an edit, OK (default, mrOk) and Cancel (cancel, mrCancel).
struct AskForm : Form {
    Edit input;
    Button ok, cancel;
    // Counted apart from the modal result, to tell whether the button's click handler really ran.
    int okClicks = 0;
    AskForm() {
        Create({.caption = L"输入", .clientSize = {300, 100}, .borderStyle = bsDialog, .borderIcons = biSystemMenu});
        input.Create(*this, {.bounds = {10, 10, 200, 21}});
        ok.Create(*this, {.bounds = {60, 60, 75, 25}, .text = L"确认", .isDefault = true, .modalResult = mrOk});
        cancel.Create(*this, {.bounds = {150, 60, 75, 25}, .text = L"取消", .isCancel = true, .modalResult = mrCancel});
        ok.onClick = [this] { ++okClicks; };
    }
};

TEST(ModalSeam, DriverWorksTheFormThroughItsControls) {
    ScopedModalDriver driver;
    // Queued before ShowModal, which runs it with the shown form. The cast holds because an
    // AskForm is the only form shown while this driver exists.
    driver.QueueForm([](Form& f) {
        auto& a = static_cast<AskForm&>(f);
        EXPECT_TRUE(IsWindowVisible(a.Handle()));
        SetWindowTextW(a.input.Handle(), L"abc");
        SendMessageW(a.ok.Handle(), BM_CLICK, 0, 0);
    });
    AskForm f;
    // The click sets the modal result from the button, which ends ShowModal and hides the form.
    // The object stays usable, as the second call shows.
    EXPECT_EQ(f.ShowModal(), mrOk);
    EXPECT_EQ(f.okClicks, 1);
    EXPECT_EQ(f.input.Text(), L"abc");
    EXPECT_FALSE(IsWindowVisible(f.Handle()));
    // Nothing queued: the form closes at once as cancelled.
    EXPECT_EQ(f.ShowModal(), mrCancel);
    ASSERT_EQ(driver.Records().size(), 2u);
    EXPECT_EQ(driver.Records()[0].kind, L"form");
    EXPECT_EQ(driver.Records()[0].title, L"输入");
}

// The real modal loop, fed with keys: Enter clicks the default button, Esc the cancel button.
TEST(ModalLoop, EnterAndEscapeReachTheDefaultAndCancelButtons) {
    // No driver exists here, so ShowModal runs its own message loop.
    for (auto [key, expected] : {std::pair{VK_RETURN, mrOk}, std::pair{VK_ESCAPE, mrCancel}}) {
        AskForm f;
        // A second visible window, used to check that other windows are disabled while the dialog
        // is up and enabled again afterwards.
        Form owner;
        owner.Create({.caption = L"主窗口", .clientSize = {200, 100}});
        owner.Show();
        // Should the key be lost, the timer ends the loop instead of hanging the test.
        UINT_PTR timer = SetTimer(nullptr, 0, 5000, nullptr);
        // Posted before the loop starts: the keys wait in the thread's queue until the loop takes
        // them out.
        PostMessageW(f.input.Handle(), WM_KEYDOWN, key, 1);
        PostMessageW(f.input.Handle(), WM_KEYUP, key, 0xC0000001);
        f.onActivate = [&] { EXPECT_FALSE(IsWindowEnabled(owner.Handle())); };
        int r = [&] {
            // Stops the timer on leaving the lambda, also when ShowModal throws.
            struct Guard {
                UINT_PTR t;
                ~Guard() { KillTimer(nullptr, t); }
            } g{timer};
            return f.ShowModal();
        }();
        EXPECT_EQ(r, expected);
        // Enter must go through the OK button's click handler, while Esc must not touch it.
        EXPECT_EQ(f.okClicks, expected == mrOk ? 1 : 0);
        EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
    }
}

TEST(Menus, ActionsShowInTheMenuBarAndAnswerShortcuts) {
    Form f;
    f.Create({.caption = L"菜单", .clientSize = {400, 200}});
    Action newAct, saveAct, hiddenAct, exitAct;
    int runs = 0, exits = 0;
    newAct.Create(f, {.caption = L"新建(&N)...", .shortcut = kCtrl | 'N'});
    // The trailing ampersand marks no letter and is dropped from the menu text, as the expected 保存
    // shows.
    saveAct.Create(f, {.caption = L"保存&", .shortcut = kCtrl | 'S', .enabled = false});
    hiddenAct.Create(f, {.caption = L"运行( &R)    ", .shortcut = kCtrl | VK_F9, .visible = false});
    exitAct.Create(f, {.caption = L"退出(&E)"});
    newAct.onExecute = [&] { ++runs; };
    saveAct.onExecute = [&] { ++runs; };
    hiddenAct.onExecute = [&] { runs += 10; };
    exitAct.onExecute = [&] { ++exits; };
    MainMenu menu;
    MenuItem& file = menu.Add(L"文件 &");
    file.Add(newAct);
    file.AddSeparator();
    file.Add(hiddenAct);
    file.Add(saveAct);
    // Two separators in a row, of which the menu is expected to show one.
    file.AddSeparator();
    file.AddSeparator();
    file.Add(exitAct);
    f.SetMenu(&menu);
    f.Show();

    // Reads the native menu afresh on every call, so changes to actions are seen. A separator
    // becomes "-", and a greyed item gets " [off]".
    auto items = [&] {
        HMENU sub = GetSubMenu(GetMenu(f.Handle()), 0);
        std::vector<std::wstring> out;
        for (int i = 0; i < GetMenuItemCount(sub); ++i) {
            wchar_t buf[128] = {};
            GetMenuStringW(sub, i, buf, 128, MF_BYPOSITION);
            UINT state = GetMenuState(sub, i, MF_BYPOSITION);
            out.push_back(state & MF_SEPARATOR ? L"-" : std::wstring(buf) + (state & MF_GRAYED ? L" [off]" : L""));
        }
        return out;
    };
    EXPECT_EQ(items(), (std::vector<std::wstring>{L"新建(&N)...\tCtrl+N", L"-", L"保存\tCtrl+S [off]", L"-", L"退出(&E)"}));
    saveAct.SetEnabled(true);
    hiddenAct.SetVisible(true);
    // The item made visible appears at its place in the order added, not at the end.
    EXPECT_EQ(items(), (std::vector<std::wstring>{L"新建(&N)...\tCtrl+N", L"-", L"运行( &R)    \tCtrl+F9",
                                                  L"保存\tCtrl+S", L"-", L"退出(&E)"}));

    // A click on an item runs its action.
    HMENU sub = GetSubMenu(GetMenu(f.Handle()), 0);
    // Position 5 is the exit item, now that the hidden item shows: new, separator, run, save,
    // separator, exit.
    SendMessageW(f.Handle(), WM_COMMAND, GetMenuItemID(sub, 5), 0);
    EXPECT_EQ(exits, 1);

    // Ctrl+N through the layer's dispatch; a disabled action ignores its shortcut.
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    // The high bit means the key is down. The rest of the keyboard state is kept as read.
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    MSG m{f.Handle(), WM_KEYDOWN, 'N', 1};
    DispatchOne(m);
    EXPECT_EQ(runs, 1);
    saveAct.SetEnabled(false);
    m.wParam = 'S';
    DispatchOne(m);
    EXPECT_EQ(runs, 1);
    // The key state belongs to the thread, so Ctrl must be let go again or later tests on it would
    // see it held.
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
}

// Forms and controls are made from 96-DPI lengths and scaled once, when created.
TEST(FormDpi, CreationLengthsAreScaledByTheScreensDpi) {
    // Must come before the form is created. 144 is one and a half times 96, so 300 by 200 becomes
    // 450 by 300.
    ScopedScreenDpi dpi(144);
    Form f;
    f.Create({.caption = L"缩放", .clientSize = {300, 200}, .minClientSize = {200, 100}});
    EXPECT_EQ(ClientOf(f.Handle()).cx, 450);
    EXPECT_EQ(ClientOf(f.Handle()).cy, 300);
    EXPECT_EQ(f.MinClientSize().cx, 300);
    Panel bottom;
    bottom.Create(f, {.bounds = {0, 0, 0, 40}, .align = Align::Bottom});
    Button ok;
    ok.Create(bottom, {.bounds = {210, 8, 75, 25}, .text = L"确定", .anchors = kAnchorRight | kAnchorTop});
    Label auto_;
    auto_.Create(f, {.bounds = {10, 20, 0, 0}, .text = L"自动大小"});
    LabeledEdit named;
    named.Create(f, {.bounds = {100, 60, 120, 21}, .label = L"名称："});
    RadioGroup radios;
    radios.Create(f, {.bounds = {10, 90, 150, 60}, .caption = L"方式", .items = {L"一", L"二"}});

    EXPECT_EQ(bottom.GetBounds().height, 60);
    // 210 and 8 scale to 315 and 12. The size of 75 by 25 gives 112.5 by 37.5, and the halves
    // round up to 113 and 38.
    Bounds b = ok.GetBounds();
    EXPECT_EQ(b.left, 315);
    EXPECT_EQ(b.top, 12);
    EXPECT_EQ(b.width, 113);
    EXPECT_EQ(b.height, 38);
    EXPECT_EQ(auto_.GetBounds().left, 15);
    EXPECT_EQ(auto_.GetBounds().top, 30);
    Bounds e = named.GetBounds(), l = named.EditLabel().GetBounds();
    EXPECT_EQ(e.left, 150);
    EXPECT_EQ(e.top, 90);
    EXPECT_EQ(l.top + l.height + 5, e.top); // the gap of 3 scaled, rounded up
    EXPECT_EQ(radios.Button(0).GetBounds().height, 26);
    // After creation lengths are pixels: anchors keep the scaled distances.
    f.SetClientSize({600, 300});
    // The form was 450 pixels wide after scaling. At 600 it has grown by 150, and the
    // right-anchored button moves by the same amount.
    EXPECT_EQ(ok.GetBounds().left, 315 + 150);
}

TEST(FormDpi, ColumnsPanelsAndImagesAreScaled) {
    ScopedScreenDpi dpi(144);
    Form f;
    f.Create({.caption = L"缩放", .clientSize = {400, 300}});
    Grid g;
    g.Create(f, {.bounds = {0, 0, 300, 200}, .columns = {{L"序号", 40}, {L"文件名", 100}}});
    EXPECT_EQ(g.ColumnWidth(0), 60);
    EXPECT_EQ(g.ColumnWidth(1), 150);
    g.SetColumnVisible(0, false);
    // Showing the column again must restore the 60 pixels as they are; scaling them a second time
    // would give 90.
    g.SetColumnVisible(0, true);
    EXPECT_EQ(g.ColumnWidth(0), 60); // pixels stay pixels
    StatusBar bar;
    bar.Create(f, {.panels = {{100}, {50}}});
    RECT p0 = bar.PanelRect(0);
    // Allows two pixels of difference around the scaled 150.
    EXPECT_NEAR(p0.right - p0.left, 150, 2);
    ImageList images(16, 16);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(images.Handle(), &cx, &cy);
    EXPECT_EQ(cx, 24);
    EXPECT_EQ(cy, 24);
    // A strip of two 16-pixel pictures gives two scaled images.
    HDC screen = GetDC(nullptr);
    // 32 by 16 at the unscaled picture size, so the strip is cut into two before the parts are
    // scaled to 24 by 24.
    HBITMAP strip = CreateCompatibleBitmap(screen, 32, 16);
    ReleaseDC(nullptr, screen);
    // Returns the index of the first picture added, here 0 because the list was empty.
    EXPECT_EQ(images.AddBitmap(strip), 0);
    EXPECT_EQ(images.Count(), 2);
    // The list keeps its own pictures, so the test still owns the strip and deletes it.
    DeleteObject(strip);
}
