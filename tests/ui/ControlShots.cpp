// A window with one of each control kind, for a screenshot under Wine; ends after the number
// of seconds in its argument (default 20).
#include <windows.h>

#include <cstdlib>

#include "Containers.h"
#include "Form.h"
#include "Grid.h"
#include "ListControls.h"
#include "Menus.h"
#include "StatusBar.h"
#include "TreeView.h"

using namespace ui;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR cmd, int) {
    // `cmd` does not include the program name, so an empty string means that no time was given.
    // Text that is not a number gives 0.
    int seconds = cmd && *cmd ? _wtoi(cmd) : 20;
    Form f;
    f.Create({.caption = L"Brevanto 控件一览", .clientSize = {760, 540}, .minClientSize = {760, 540}, .mainForm = true});
    Action open, save;
    open.Create(f, {.caption = L"打开(&O)...", .shortcut = kCtrl | 'O'});
    // Created disabled, so that the menu shows a greyed entry next to a usable one.
    save.Create(f, {.caption = L"保存&", .shortcut = kCtrl | 'S', .enabled = false});
    MainMenu menu;
    auto& file = menu.Add(L"文件 &");
    file.Add(open);
    file.Add(save);
    menu.Add(L"帮助 &").Add(L"关于Tavrin&(&L)");
    f.SetMenu(&menu);

    ImageList images(16, 16);
    // The order sets the image numbers used below: the tree takes 0 and 1, the tabs 4 (IDI_ERROR)
    // and 5 (IDI_SHIELD).
    for (auto icon : {IDI_APPLICATION, IDI_WARNING, IDI_INFORMATION, IDI_QUESTION, IDI_ERROR, IDI_SHIELD})
        images.AddIcon(LoadIconW(nullptr, icon));
    StatusBar bar;
    bar.Create(f, {.panels = {{100}, {320}, {80}, {150, true}}});
    bar.SetPanelText(0, L"正在获取数据...");
    ProgressBar progress;
    // These bounds are placeholders; the bar gets its real place when the status bar draws its
    // panel 3.
    progress.Create(f, {.bounds = {0, 0, 10, 10}, .position = 60});
    // Makes the status bar the parent, so that the panel rectangle passed to onDrawPanel can be
    // used directly as the bar's position.
    progress.SetParentWindow(bar.Handle());
    bar.onDrawPanel = [&](int i, const RECT& r) {
        // Keeps 15 pixels free at the right: a panel rectangle 150 wide gives a progress bar 135
        // wide.
        if (i == 3) progress.SetBounds({r.left, r.top, r.right - r.left - 15, r.bottom - r.top});
    };
    PageControl pages;
    pages.Create(f, {.images = images.Handle(), .align = Align::Client});
    TabSheet tab1, tab2;
    tab1.Create(pages, {.caption = L"文件结构", .imageIndex = 4});
    tab2.Create(pages, {.caption = L"输入界面", .imageIndex = 5});
    TreeView tree;
    tree.Create(tab1, {.bounds = {0, 0, 220, 0}, .checkBoxes = true, .images = images.Handle(), .align = Align::Left});
    auto root = tree.AddChild(nullptr, L"齿轮箱", 1, 1);
    auto a = tree.AddChild(root, L"箱体.SLDPRT", 0, 0);
    tree.AddChild(root, L"齿轮轴.SLDPRT", 0, 0);
    tree.SetChecked(a, true);
    tree.Expand(root);
    Panel right;
    // Takes the space of the tab that the left-aligned tree, 220 wide, leaves over.
    right.Create(tab1, {.bevelOuter = Panel::kBevelNone, .align = Align::Client});
    LabeledEdit sw;
    sw.Create(right, {.bounds = {10, 24, 300, 21}, .label = L"Solidworks 3D 文件：", .text = L"C:\\models\\齿轮箱.SLDASM",
                      .readOnly = true, .anchors = kAnchorLeft | kAnchorTop | kAnchorRight});
    GroupBox group;
    group.Create(right, {.bounds = {10, 56, 500, 110}, .caption = L"设置"});
    LabeledEdit count;
    count.Create(group, {.bounds = {150, 24, 60, 21}, .label = L".bvx文件备份数量：", .labelLeft = true, .digitsOnly = true});
    UpDown up;
    // Tied to the `count` field, with a range of 1 to 20 and a start at 5.
    up.Create(group, {.associate = &count, .min = 1, .max = 20, .position = 5});
    ComboBox combo;
    combo.Create(group, {.bounds = {150, 54, 150, 21}, .items = {L"默认模式", L"特殊模式"}, .itemIndex = 0});
    CheckBox check;
    check.Create(group, {.bounds = {320, 24, 150, 17}, .text = L"同时保存工程图", .checked = true});
    RadioGroup radios;
    radios.Create(right, {.bounds = {10, 172, 240, 70}, .caption = L"查看", .items = {L"查看属性表达式", L"查看属性值"}, .itemIndex = 0});
    Button ok;
    ok.Create(right, {.bounds = {420, 210, 75, 25}, .text = L"确定", .isDefault = true});
    Grid grid;
    grid.Create(right, {.bounds = {10, 250, 510, 170},
                        .columns = {{L"序号", 40, true, true}, {L"文件名", 150}, {L"名称", 120}, {L"材料", 120}},
                        .anchors = kAnchorsAll});
    grid.AddRow({L"1", L"箱体.SLDPRT", L"箱体", L"HT200"});
    grid.AddRow({L"2", L"齿轮轴.SLDPRT", L"齿轮轴", L"45"});
    grid.AddRow({L"3", L"端盖.SLDPRT", L"端盖", L"Q235"});
    grid.SetRow(1);
    grid.SetCol(2);
    ListBox history;
    history.Create(tab2, {.bounds = {10, 10, 300, 120}, .items = {L"C:\\项目\\齿轮箱.bvx", L"C:\\项目\\减速机.bvx"}});
    f.Show();
    // A timer without a window or callback arrives as a WM_TIMER message with no window handle,
    // which is how the loop below recognises it.
    SetTimer(nullptr, 0, seconds * 1000, nullptr);
    MSG msg;
    // GetMessageW returns 0 for WM_QUIT and -1 for an error; the comparison ends the loop on both.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Controls may run timers of their own, and those messages carry a window handle. Only the
        // one without a handle ends the program; the others are dispatched as usual.
        if (msg.message == WM_TIMER && !msg.hwnd) break;
        DispatchOne(msg);
    }
    return 0;
}
