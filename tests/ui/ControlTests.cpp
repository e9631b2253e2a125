/*
 * Drives the ui controls through real windows and Win32 messages, then checks both what the
 * wrapper objects report and what the native controls hold. Controls are made on a form declared
 * before them, so the form is destroyed after them. Input is either posted, with helpers that pump
 * the queue before they return, or sent straight to the form, which is where child controls
 * deliver their notifications. Callbacks write into local counters and vectors that show which
 * events fired and in what order. File dialogs and popup menus take their answers from a
 * ScopedModalDriver, queued in the order they will be asked for.
 */
#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>
#include <vector>

#include "BrevError.h"
#include "Containers.h"
#include "FileDialogs.h"
#include "Form.h"
#include "Grid.h"
#include "ListControls.h"
#include "Menus.h"
#include "Modal.h"
#include "StatusBar.h"
#include "ToolBar.h"
#include "TreeView.h"

using namespace ui;

namespace {

// Created and shown in its constructor, so a control made on it has a visible parent from the
// start. The client height of 400 is relied on by the status bar test, which expects the bar to
// end exactly there.
struct TestForm : Form {
    TestForm() {
        Create({.caption = L"控件", .clientSize = {600, 400}});
        Show();
    }
};

// Pumps right after posting, so the caller can check the effect on its next line.
void Post(HWND h, UINT msg, WPARAM wp, LPARAM lp = 0) {
    PostMessageW(h, msg, wp, lp);
    ProcessMessages();
}

void Key(HWND h, WORD vk) {
    // An lParam of 1 is a repeat count of one with the other key flags clear.
    Post(h, WM_KEYDOWN, vk, 1);
    // Bits 30 and 31 mark a key that was down and is now being released, as a real key-up carries
    // them.
    Post(h, WM_KEYUP, vk, 0xC0000001);
}

// Sends characters without key messages, so text that has no key of its own, such as Chinese, can
// be typed. Every character goes to the same window, even if the first one opens an editor; a
// caller must then pass the editor's handle for the rest.
void Type(HWND h, const std::wstring& text) {
    for (wchar_t c : text) Post(h, WM_CHAR, c, 1);
}

// A click as the mouse gives it: button down and up at a client point.
void Click(HWND h, POINT pt) {
    LPARAM lp = MAKELPARAM(pt.x, pt.y);
    // Both messages are queued before pumping. List and tree views track the mouse inside their
    // button-down handling, so the button-up must already be waiting there, or the control would
    // sit in its own loop.
    PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, lp);
    PostMessageW(h, WM_LBUTTONUP, 0, lp);
    ProcessMessages();
    ProcessMessages();
}

} // namespace

// State image 1 means unchecked and 2 means checked. Absolute indexes run depth-first, so b, the
// child of sub, has index 3 and comes before c, the next sibling of sub, with index 4.
TEST(TreeViewControl, CheckBoxesUseStateImagesOneAndTwo) {
    TestForm f;
    TreeView tree;
    tree.Create(f, {.bounds = {10, 10, 300, 300}, .checkBoxes = true});
    auto root = tree.AddChild(nullptr, L"top");
    auto a = tree.AddChild(root, L"a.SLDPRT");
    auto sub = tree.AddChild(root, L"sub.SLDASM");
    auto b = tree.AddChild(sub, L"b.SLDPRT");
    auto c = tree.AddChild(root, L"c.SLDPRT");
    // The click further down lands on b, two levels below the root, so its row has to be open on
    // screen.
    tree.Expand(root, true);

    // Depth-first absolute indexes.
    std::vector<TreeView::Node> order{root, a, sub, b, c};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tree.NodeAt(i), order[i]);
        EXPECT_EQ(tree.AbsoluteIndex(order[i]), i);
        EXPECT_EQ(tree.StateIndex(order[i]), 1); // unchecked
    }
    // One past the last node gives null instead of failing.
    EXPECT_EQ(tree.NodeAt(5), nullptr);

    // A click on a check box: the control toggles it, then onMouseUp sees the new state.
    std::vector<std::pair<int, bool>> ups;
    // A point may hit no node, so the state is read only when a node was found.
    tree.onMouseUp = [&](POINT pt) {
        auto n = tree.NodeAtPoint(pt);
        ups.push_back({tree.AbsoluteIndex(n), n && tree.Checked(n)});
    };
    Click(tree.Handle(), tree.CheckBoxPoint(b));
    EXPECT_EQ(tree.StateIndex(b), 2);
    // Asserted, not just expected, because the next line reads element 0.
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0], std::make_pair(3, true));
    tree.SetChecked(b, false);
    EXPECT_EQ(tree.StateIndex(b), 1);

    // A right click toggles nothing; onMouseUp sees it before the tree asks for its popup.
    std::vector<std::wstring> events;
    tree.onMouseUp = [&](POINT pt) {
        auto n = tree.NodeAtPoint(pt);
        events.push_back(L"up " + std::to_wstring(tree.AbsoluteIndex(n)) + (n && tree.Checked(n) ? L" checked" : L""));
    };
    tree.onContextPopup = [&](POINT) { events.push_back(L"popup"); };
    // The real cursor is put on the same spot as the posted messages, so looking up the node by
    // cursor position or by message coordinates gives c either way.
    POINT onBox = tree.CheckBoxPoint(c), screen = onBox;
    ClientToScreen(tree.Handle(), &screen);
    SetCursorPos(screen.x, screen.y);
    PostMessageW(tree.Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(onBox.x, onBox.y));
    PostMessageW(tree.Handle(), WM_RBUTTONUP, 0, MAKELPARAM(onBox.x, onBox.y));
    ProcessMessages();
    ProcessMessages();
    // The entry for c has no " checked" suffix: the mouse-up handler ran with the box still clear,
    // and the popup request came second.
    EXPECT_EQ(events, (std::vector<std::wstring>{L"up 4", L"popup"}));
    EXPECT_EQ(tree.StateIndex(c), 1);

    std::vector<std::wstring> changes;
    tree.onChange = [&](TreeView::Node n) { changes.push_back(tree.NodeText(n)); };
    tree.Select(sub);
    tree.Select(c);
    // c is still selected when the tree is emptied. The two entries expected below show that Clear
    // reports no selection change of its own.
    tree.Clear();
    EXPECT_EQ(changes, (std::vector<std::wstring>{L"sub.SLDASM", L"c.SLDPRT"}));
    EXPECT_EQ(tree.Count(), 0);
}

// Column numbers count the hidden column, so the four columns are 0 to 3 although the header shows
// three. Column 0 is the read-only one, and column 3 of row 1 starts as 零件B.
TEST(GridControl, EditsCellsInPlaceFromTheKeyboard) {
    TestForm f;
    Grid g;
    g.Create(f, {.bounds = {10, 10, 560, 300},
                 .columns = {{L"序号", 50, true, true}, {L"id", 0, false}, {L"文件名", 150}, {L"名称", 150}}});
    g.AddRow({L"1", L"x1", L"a.SLDPRT", L"零件A"});
    g.AddRow({L"2", L"x2", L"b.SLDPRT", L"零件B"});
    EXPECT_EQ(Header_GetItemCount(ListView_GetHeader(g.Handle())), 3); // the hidden column is not shown

    std::vector<std::wstring> edits;
    // Receives the whole cell text after a change, not just the character typed.
    g.onSetEditText = [&](int row, int col, const std::wstring& text) {
        edits.push_back(std::to_wstring(row) + L"," + std::to_wstring(col) + L"=" + text);
    };
    g.SetRow(1);
    g.SetCol(3);
    ::SetFocus(g.Handle());
    // Typing starts the editor with the typed text; the cell follows each change.
    Type(g.Handle(), L"零");
    ASSERT_TRUE(g.Editing());
    // The editor has its own window, so the remaining characters go there. They are appended to
    // the 零 that opened it, which gives 零件C; were that first character left selected, typing would
    // replace it.
    Type(g.InplaceEditor().Handle(), L"件C");
    EXPECT_EQ(g.Cell(1, 3), L"零件C");
    // Esc gives the old text back.
    Key(g.InplaceEditor().Handle(), VK_ESCAPE);
    EXPECT_FALSE(g.Editing());
    EXPECT_EQ(g.Cell(1, 3), L"零件B");
    EXPECT_EQ(edits.front(), L"1,3=零");
    // Esc reports the restored text through the same callback, so a listener that mirrors the cell
    // also ends on the old value.
    EXPECT_EQ(edits.back(), L"1,3=零件B");

    // F2 edits the current cell; Enter keeps the text.
    Key(g.Handle(), VK_LEFT);
    // One step left of column 3. The hidden column 1 would be next and is not reached here.
    EXPECT_EQ(g.Col(), 2);
    Key(g.Handle(), VK_F2);
    ASSERT_TRUE(g.Editing());
    EXPECT_EQ(g.InplaceEditor().Text(), L"b.SLDPRT");
    // Replaces the whole text at once, so the result does not depend on the caret or selection
    // that F2 leaves.
    SetWindowTextW(g.InplaceEditor().Handle(), L"b2.SLDPRT");
    Key(g.InplaceEditor().Handle(), VK_RETURN);
    EXPECT_FALSE(g.Editing());
    EXPECT_EQ(g.Cell(1, 2), L"b2.SLDPRT");

    // A read-only column does not edit.
    g.SetCol(0);
    Key(g.Handle(), VK_F2);
    EXPECT_FALSE(g.Editing());
}

TEST(GridControl, LocateMovesToTheFirstMatchingRow) {
    TestForm f;
    Grid g;
    g.Create(f, {.bounds = {10, 10, 400, 300}, .columns = {{L"文件名", 150}, {L"名称", 150}}});
    for (auto name : {L"Base.SLDPRT", L"bolt.SLDPRT", L"Bolt-2.SLDPRT", L"齿轮.SLDPRT"}) g.AddRow({name, L""});
    // A row of -1 stands for no match. By default the whole text must match, including case.
    // "Bolt" as a partial key skips row 1, "bolt.SLDPRT", because of its case and finds row 2;
    // with case ignored as well, row 1 matches first and wins.
    struct Case {
        std::wstring text;
        Grid::LocateOptions options;
        int row;
    } cases[] = {
        {L"Bolt-2.SLDPRT", {}, 2},
        {L"bolt-2.sldprt", {}, -1},
        {L"bolt-2.sldprt", {.caseInsensitive = true}, 2},
        {L"Bolt", {.partialKey = true}, 2},
        {L"Bolt", {.partialKey = true, .caseInsensitive = true}, 1},
        {L"齿轮", {.partialKey = true}, 3},
        {L"Bolt", {}, -1},
    };
    for (const auto& c : cases) {
        // Each case starts from row 0, so a failed search can be seen to leave the current row
        // where it was, and no case inherits the row found by the one before.
        g.SetRow(0);
        EXPECT_EQ(g.Locate(0, c.text, c.options), c.row) << c.row;
        EXPECT_EQ(g.Row(), c.row < 0 ? 0 : c.row);
    }
}

TEST(ValueListControl, KeysAreUniqueWithoutRegardToCase) {
    TestForm f;
    ValueList list;
    list.Create(f, {.bounds = {10, 10, 580, 300}, .keyTitle = L"汇总文件", .valueTitle = L"×数量倍率", .keyWidth = 488,
                    .valueWidth = 90});
    list.InsertRow(L"C:\\bom\\a.bvs", L"1");
    list.InsertRow(L"C:\\bom\\b.bvs", L"1");
    try {
        list.InsertRow(L"c:\\BOM\\A.bvs", L"1");
        // Reached only if nothing was thrown. FAIL returns from the test, so the checks below do
        // not run on a list with a duplicate in it.
        FAIL() << "a duplicate key was added";
    } catch (const BrevError& e) {
        // The message quotes the key as it was passed in, not in the spelling already stored.
        EXPECT_EQ(e.Text(), L"A key with the name of \"c:\\BOM\\A.bvs\" already exists");
    }
    // The refused insert leaves no trace: two keys, in insertion order and with their first
    // spelling.
    EXPECT_EQ(list.Keys(), (std::vector<std::wstring>{L"C:\\bom\\a.bvs", L"C:\\bom\\b.bvs"}));
    // The key is not editable; the value is.
    list.SetRow(0);
    list.SetCol(0);
    list.StartEdit();
    EXPECT_FALSE(list.Editing());
    list.SetCol(1);
    list.StartEdit();
    ASSERT_TRUE(list.Editing());
    SetWindowTextW(list.InplaceEditor().Handle(), L"3");
    // With true the editor's text is stored as the value.
    list.EndEdit(true);
    EXPECT_EQ(list.Value(0), L"3");
}

TEST(StatusBarControl, OwnerDrawnPanelHostsTheProgressBar) {
    TestForm f;
    StatusBar bar;
    // The second panel is flagged as owner-drawn; the first one shows plain text.
    bar.Create(f, {.panels = {{200}, {50, true}}});
    ProgressBar progress;
    progress.Create(f, {.bounds = {0, 0, 10, 10}});
    // The progress bar is created on the form and then moved into the status bar. From here on its
    // bounds are relative to the bar, so the rectangle given to the draw handler can be used
    // without conversion.
    progress.SetParentWindow(bar.Handle());
    std::vector<int> drawn;
    // Placing the child from the draw handler makes it follow the panel whenever the bar repaints.
    // It stays 15 pixels narrower than the panel.
    bar.onDrawPanel = [&](int index, const RECT& r) {
        drawn.push_back(index);
        progress.SetBounds({r.left, r.top, r.right - r.left - 15, r.bottom - r.top});
    };
    bar.SetPanelText(0, L"正在获取数据...");
    bar.SetPanelText(1, L"");
    // RDW_UPDATENOW paints during this call, so the handler has run before the checks.
    RedrawWindow(bar.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ProcessMessages();
    ASSERT_FALSE(drawn.empty());
    // Panel 0 is not owner-drawn, so the first index reported is 1.
    EXPECT_EQ(drawn.front(), 1);
    EXPECT_EQ(bar.PanelText(0), L"正在获取数据...");
    RECT panel = bar.PanelRect(1);
    Bounds p = progress.GetBounds();
    EXPECT_EQ(p.left, panel.left);
    EXPECT_EQ(p.width, panel.right - panel.left - 15);
    // The bar sits at the bottom of the form.
    EXPECT_EQ(bar.GetBounds().top + bar.GetBounds().height, 400);
}

TEST(ListControlsTest, ComboBoxesAndListBoxes) {
    TestForm f;
    ImageList images(16, 16);
    images.AddIcon(LoadIconW(nullptr, IDI_APPLICATION));
    images.AddIcon(LoadIconW(nullptr, IDI_WARNING));
    ComboBox plain, withImages;
    plain.Create(f, {.bounds = {10, 10, 200, 21}, .items = {L"默认模式", L"特殊模式"}, .itemIndex = 1});
    withImages.Create(f, {.bounds = {10, 40, 200, 21}, .images = images.Handle()});
    withImages.AddItem(L"全部文件");
    withImages.AddItem(L"top.SLDASM", 1, 1, 0);
    // The plain box and the one with images must behave alike, so both run the same checks.
    for (ComboBox* c : {&plain, &withImages}) {
        int changes = 0;
        c->onChange = [&] { ++changes; };
        EXPECT_EQ(c->Count(), 2);
        // Selecting from code changes the item but does not raise onChange.
        c->SetItemIndex(0);
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(c->Text(), c == &plain ? L"默认模式" : L"全部文件");
        // Setting the text of an existing item selects that item.
        c->SetText(c->Item(1));
        EXPECT_EQ(c->ItemIndex(), 1);
    }
    COMBOBOXEXITEMW item{};
    item.mask = CBEIF_IMAGE;
    item.iItem = 1;
    // Asks the native control itself which picture item 1 has, which must be the image index given
    // to AddItem.
    SendMessageW(withImages.Handle(), CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(item.iImage, 1);

    ListBox history;
    history.Create(f, {.bounds = {10, 80, 200, 100}, .items = {L"C:\\a.bvx", L"C:\\b.bvx"}});
    int dbl = 0;
    history.onDblClick = [&] { ++dbl; };
    history.SetItemIndex(1);
    // A native list box reports a double click to its parent as WM_COMMAND, with the control id
    // and code in wParam and its handle in lParam. The form has to route this back to the right
    // control.
    SendMessageW(f.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(history.Handle()), LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(history.Handle()));
    EXPECT_EQ(dbl, 1);
    EXPECT_EQ(history.Item(history.ItemIndex()), L"C:\\b.bvx");
}

TEST(PageControlTest, HiddenTabsImagesAndPageEvents) {
    TestForm f;
    ImageList images(16, 16);
    for (int i = 0; i < 6; ++i) images.AddIcon(LoadIconW(nullptr, IDI_APPLICATION));
    PageControl pages;
    pages.Create(f, {.images = images.Handle(), .align = Align::Client});
    TabSheet project, files, events;
    project.Create(pages, {.caption = L"项目", .imageIndex = 5});
    files.Create(pages, {.caption = L"文件结构", .imageIndex = 4, .enabled = false});
    // This page exists without a tab, so there are three pages but two native tabs, and the two
    // kinds of index need not agree.
    events.Create(pages, {.caption = L"TabEvents", .tabVisible = false});
    HWND tabs = pages.TabHandle();
    EXPECT_EQ(TabCtrl_GetItemCount(tabs), 2);
    TCITEMW item{};
    item.mask = TCIF_IMAGE;
    TabCtrl_GetItem(tabs, 1, &item);
    EXPECT_EQ(item.iImage, 4);
    // Changing the index later must reach the tab that already exists, as the second read
    // confirms.
    files.SetImageIndex(5);
    TabCtrl_GetItem(tabs, 1, &item);
    EXPECT_EQ(item.iImage, 5);

    // The handlers are attached after the pages are made, so the log holds only what the switch
    // below causes.
    std::vector<std::wstring> log;
    project.onHide = [&] { log.push_back(L"hide 项目"); };
    files.onShow = [&] { log.push_back(L"show 文件结构"); };
    pages.onChange = [&] { log.push_back(L"change"); };
    pages.SetActivePage(&files);
    // The old page hides before the new one shows. There is no "change" entry, since a switch made
    // by code does not raise onChange. That files was created disabled does not stop it from
    // becoming active.
    EXPECT_EQ(log, (std::vector<std::wstring>{L"hide 项目", L"show 文件结构"}));
    EXPECT_TRUE(IsWindowVisible(files.Handle()));
    EXPECT_FALSE(IsWindowVisible(project.Handle()));
    EXPECT_EQ(TabCtrl_GetCurSel(tabs), 1);
    // A page without a tab can still be the active one.
    pages.SetActivePage(&events);
    // Index 2 counts pages, including those without tabs, while the native control has nothing to
    // select and answers -1.
    EXPECT_EQ(pages.ActivePageIndex(), 2);
    EXPECT_EQ(TabCtrl_GetCurSel(tabs), -1);
}

TEST(RadioAndCheck, GroupIndexAndClicksOnSet) {
    TestForm f;
    RadioGroup group;
    group.Create(f, {.bounds = {10, 10, 200, 90}, .caption = L"计数方式", .items = {L"按零件", L"按装配体"}, .itemIndex = 0});
    int clicks = 0;
    group.onClick = [&] { ++clicks; };
    // BM_CLICK acts like a press by the user, so the group takes the new index and raises onClick.
    SendMessageW(group.Button(1).Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(group.ItemIndex(), 1);
    EXPECT_EQ(clicks, 1);
    group.SetItemIndex(0);
    EXPECT_EQ(group.ItemIndex(), 0);
    // Selecting one item from code also clears the button chosen before.
    EXPECT_FALSE(group.Button(1).Checked());

    CheckBox box;
    box.Create(f, {.bounds = {10, 110, 200, 17}, .text = L"同时保存工程图"});
    int boxClicks = 0;
    box.onClick = [&] { ++boxClicks; };
    box.SetChecked(true);
    // onClick fires on a change of state, even one made by code. This second call changes nothing,
    // so the count stays at 1.
    box.SetChecked(true);
    EXPECT_EQ(boxClicks, 1);
    // Toggles the box from checked to clear, which is the second change.
    SendMessageW(box.Handle(), BM_CLICK, 0, 0);
    EXPECT_FALSE(box.Checked());
    EXPECT_EQ(boxClicks, 2);
}

TEST(FileDialogsTest, AnsweredThroughTheModalSeam) {
    // Must exist before the first dialog call. Each dialog then takes the next queued answer
    // instead of opening a window.
    ScopedModalDriver driver;
    driver.QueueFiles({L"C:\\x\\a.bvs", L"C:\\x\\b.bvs"});
    driver.QueueFiles({L"C:\\out\\merged"});
    driver.QueueFiles({L"C:\\out\\"});
    auto files = OpenFileDialog(nullptr, {.title = L"添加汇总文件", .filter = L"汇总文件|*.bvs", .multiSelect = true});
    EXPECT_EQ(files, (std::vector<std::wstring>{L"C:\\x\\a.bvs", L"C:\\x\\b.bvs"}));
    // The queued name has no extension, so defaultExt turns "merged" into "merged.bvs".
    EXPECT_EQ(SaveFileDialog(nullptr, {.filter = L"汇总文件|*.bvs", .defaultExt = L"bvs"}).value(), L"C:\\out\\merged.bvs");
    // The queued folder ends in a backslash, and the result comes back without it.
    EXPECT_EQ(FolderDialog(nullptr, {.caption = L"输出到..."}).value(), L"C:\\out");
    EXPECT_FALSE(FolderDialog(nullptr, {.caption = L"输出到..."}).has_value()); // nothing queued: cancelled
    // The cancelled dialog is recorded too: three answers were queued, but four dialogs were asked
    // for.
    ASSERT_EQ(driver.Records().size(), 4u);
    EXPECT_EQ(driver.Records()[0].kind, L"open");
    EXPECT_EQ(driver.Records()[0].filter, L"汇总文件|*.bvs");
    EXPECT_EQ(driver.Records()[1].kind, L"save");
    EXPECT_EQ(driver.Records()[2].kind, L"folder");
    EXPECT_EQ(driver.Records()[2].title, L"输出到...");
}

TEST(FileDrops, EachDroppedPathInOrder) {
    Form f;
    f.Create({.caption = L"拖放", .clientSize = {300, 200}, .acceptFiles = true});
    std::vector<std::wstring> got;
    f.onDropFiles = [&](const std::vector<std::wstring>& files) { got = files; };
    std::vector<std::wstring> paths{L"C:\\a\\一.bvs", L"C:\\b\\two.xls", L"D:\\三.bvs"};
    std::wstring list;
    // A drop list holds paths that each end in a null, with one more null after the last.
    for (const auto& p : paths) list += p + L'\0';
    list += L'\0';
    // The header is followed directly by the text. The three paths have 10, 12 and 8 characters,
    // so with their nulls and the final one the list is 34 characters, or 68 bytes, behind a
    // 20-byte DROPFILES.
    HGLOBAL mem = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    auto* df = static_cast<DROPFILES*>(GlobalLock(mem));
    // The offset of the list is counted from the start of the block; fWide marks the text as
    // UTF-16.
    df->pFiles = sizeof(DROPFILES);
    df->fWide = TRUE;
    memcpy(df + 1, list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(mem);
    // The block is not freed here: by the convention of WM_DROPFILES the receiver releases it with
    // DragFinish.
    SendMessageW(f.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(mem), 0);
    EXPECT_EQ(got, paths);
}

TEST(GridControl, ClickingTheCurrentCellOpensTheEditor) {
    TestForm f;
    Grid g;
    g.Create(f, {.bounds = {10, 10, 400, 200}, .columns = {{L"文件名", 150}, {L"名称", 150}}});
    g.AddRow({L"a.SLDPRT", L"零件A"});
    g.AddRow({L"b.SLDPRT", L"零件B"});
    RECT cell;
    ListView_GetSubItemRect(g.Handle(), 1, 1, LVIR_BOUNDS, &cell);
    // Ten pixels in from the left edge and halfway down, in the grid's own client coordinates.
    POINT pt{cell.left + 10, (cell.top + cell.bottom) / 2};
    Click(g.Handle(), pt);
    EXPECT_EQ(g.Row(), 1);
    EXPECT_EQ(g.Col(), 1);
    // The first click only makes the cell current; a second click on that same cell opens the
    // editor.
    EXPECT_FALSE(g.Editing());
    Click(g.Handle(), pt);
    ASSERT_TRUE(g.Editing());
    EXPECT_EQ(g.InplaceEditor().Text(), L"零件B");
    // Laid over the cell.
    MapWindowPoints(g.Handle(), f.Handle(), reinterpret_cast<POINT*>(&cell), 2);
    // The cell rectangle has just been mapped, as two points, from grid to form coordinates, which
    // are the ones the editor's bounds use.
    Bounds e = g.InplaceEditor().GetBounds();
    EXPECT_EQ(e.left, cell.left);
    EXPECT_EQ(e.top, cell.top);
}

// Pages sit below the tabs, also when the form was not yet visible while they were made.
TEST(PageControlTest, PagesLeaveTheTabsVisible) {
    Form f;
    f.Create({.caption = L"页", .clientSize = {400, 300}});
    PageControl pages;
    pages.Create(f, {.align = Align::Client});
    TabSheet one, two;
    one.Create(pages, {.caption = L"项目"});
    two.Create(pages, {.caption = L"文件结构"});
    f.Show();
    RECT tab;
    TabCtrl_GetItemRect(pages.TabHandle(), 0, &tab);
    // At least one page edge must clear the tab strip, or the page would cover the tabs. The width
    // check below allows less than 20 of the form's 400 pixels for borders.
    EXPECT_GE(one.GetBounds().top, tab.bottom);
    EXPECT_GT(one.GetBounds().width, 380);
}

// The tree's popup as the design program sets it up: the handler adjusts the item, then the
// menu shows and the chosen item runs.
TEST(PopupMenus, ContextPopupThroughTheModalSeam) {
    TestForm f;
    TreeView tree;
    tree.Create(f, {.bounds = {10, 10, 200, 200}});
    auto node = tree.AddChild(nullptr, L"top");
    PopupMenu popup;
    int opened = 0;
    // The returned reference is used in the handler after more items were added, so an item must
    // keep its address while the menu grows.
    MenuItem& openItem = popup.Add(L"在SolidWorks中打开", [&] { ++opened; });
    popup.AddSeparator();
    popup.Add(L"隐藏", [] {}).SetVisible(false);
    // The point arrives in screen coordinates. Only the node lookup needs client coordinates; the
    // menu is opened at the original point.
    tree.onContextPopup = [&](POINT screen) {
        POINT pt = screen;
        ScreenToClient(tree.Handle(), &pt);
        bool onNode = tree.NodeAtPoint(pt) != nullptr;
        openItem.SetEnabled(onNode);
        openItem.SetCaption(onNode ? L"从SolidWorks打开 top" : L"从SolidWorks打开");
        popup.Popup(f.Handle(), screen);
    };
    ScopedModalDriver driver;
    // Choices are matched by caption as it stands when the menu opens. The handler renames the
    // item first, so each answer names the caption it will have then.
    driver.QueueChoice(L"从SolidWorks打开 top");
    driver.QueueChoice(L"从SolidWorks打开");
    RECT r;
    TreeView_GetItemRect(tree.Handle(), node, &r, TRUE);
    // The first point lies inside the node's text rectangle. The second is near the bottom of a
    // 200-high tree with a single node, so it hits nothing.
    POINT onNode{r.left + 2, r.top + 2}, below{20, 180};
    ClientToScreen(tree.Handle(), &onNode);
    ClientToScreen(tree.Handle(), &below);
    // Sent to the form with the tree as wParam, as it would arrive when passed up from the child.
    // The coordinates are screen coordinates.
    SendMessageW(f.Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree.Handle()), MAKELPARAM(onNode.x, onNode.y));
    EXPECT_EQ(opened, 1);
    SendMessageW(f.Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree.Handle()), MAKELPARAM(below.x, below.y));
    EXPECT_EQ(opened, 1); // disabled there
    ASSERT_EQ(driver.Records().size(), 2u);
    EXPECT_EQ(driver.Records()[0].kind, L"popup");
    // The invisible item is left out, and the separator is listed as "-".
    EXPECT_EQ(driver.Records()[0].items, (std::vector<std::wstring>{L"从SolidWorks打开 top", L"-"}));
}

// Link labels and pictures: hand cursor, hint, blue underlined text, click.
TEST(LinksAndHints, CursorHintColourAndClick) {
    TestForm f;
    Label link;
    link.Create(f, {.bounds = {10, 10, 0, 0}, .text = L"www.example.com"});
    link.SetCursor(LoadCursorW(nullptr, IDC_HAND));
    link.SetTextColor(RGB(0, 0, 255));
    link.SetFont({.underline = true});
    link.SetHint(L"访问Brevanto主页");
    int clicks = 0;
    link.onClick = [&] { ++clicks; };
    Image logo;
    logo.Create(f, {.bounds = {10, 40, 140, 25}, .icon = LoadIconW(nullptr, IDI_APPLICATION)});
    // Copies the handler. Both copies refer to the same counter, so a click on either control adds
    // to it.
    logo.onClick = link.onClick;

    // TRUE means the form has set the cursor for this child. The picture has no cursor of its own,
    // so the second query returns FALSE and leaves the choice to default handling.
    EXPECT_EQ(SendMessageW(f.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(link.Handle()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              TRUE);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
    EXPECT_EQ(SendMessageW(f.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(logo.Handle()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              FALSE);

    HDC dc = GetDC(link.Handle());
    // A static control asks its parent for colours with this message. The form sets them in the
    // device context, where the next line reads them back.
    SendMessageW(f.Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(link.Handle()));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 255));
    ReleaseDC(link.Handle(), dc);
    LOGFONTW lf{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(link.Handle(), WM_GETFONT, 0, 0)), sizeof(lf), &lf);
    EXPECT_TRUE(lf.lfUnderline);
    // Only underline was asked for, so the face name stays the default one.
    EXPECT_STREQ(lf.lfFaceName, L"Tahoma");

    HWND tips = f.HintWindow();
    // Only the link was given a hint, so only one tool is registered.
    EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 1);
    wchar_t text[80] = {};
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof(ti);
    // The tool is found by the pair of owner window and id, where the id is the child's handle.
    ti.hwnd = f.Handle();
    ti.uId = reinterpret_cast<UINT_PTR>(link.Handle());
    ti.lpszText = text;
    SendMessageW(tips, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&ti));
    EXPECT_STREQ(text, L"访问Brevanto主页");

    for (HWND h : {link.Handle(), logo.Handle()})
        SendMessageW(f.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), STN_CLICKED), reinterpret_cast<LPARAM>(h));
    EXPECT_EQ(clicks, 2);
}

TEST(ToolBars, ButtonsFollowTheirActions) {
    TestForm f;
    ImageList images(16, 16);
    images.AddIcon(LoadIconW(nullptr, IDI_APPLICATION));
    Action getData, save;
    getData.Create(f, {.caption = L"获取数据&", .hint = L"从SolidWorks获取数据", .imageIndex = 0});
    save.Create(f, {.caption = L"保存修改...&", .enabled = false});
    int runs = 0;
    getData.onExecute = [&] { ++runs; };
    // The two handlers add different amounts, so the total tells which ran: 1 after the first
    // action alone, 11 once the second has run too.
    save.onExecute = [&] { runs += 10; };
    ToolBar bar;
    bar.Create(f, {.images = images.Handle()});
    bar.AddButton(getData);
    bar.AddSeparator();
    bar.AddButton(save);
    // The separator counts as a button, so the save button has index 2.
    EXPECT_EQ(bar.ButtonCount(), 3);
    EXPECT_EQ(bar.GetBounds().top, 0); // along the top of the form

    // Command ids are read from the native toolbar, so the test does not depend on how they are
    // assigned.
    auto idAt = [&](int index) {
        TBBUTTON b{};
        SendMessageW(bar.Handle(), TB_GETBUTTON, index, reinterpret_cast<LPARAM>(&b));
        return b.idCommand;
    };
    // Sends the command straight to the form and so bypasses the greyed button. That click(2) has
    // no effect at first shows that the disabled action itself refuses to run.
    auto click = [&](int index) {
        SendMessageW(f.Handle(), WM_COMMAND, MAKEWPARAM(idAt(index), BN_CLICKED), reinterpret_cast<LPARAM>(bar.Handle()));
    };
    EXPECT_FALSE(SendMessageW(bar.Handle(), TB_ISBUTTONENABLED, idAt(2), 0));
    click(0);
    click(2);
    EXPECT_EQ(runs, 1);
    save.SetEnabled(true);
    EXPECT_TRUE(SendMessageW(bar.Handle(), TB_ISBUTTONENABLED, idAt(2), 0));
    click(2);
    EXPECT_EQ(runs, 11);
    getData.SetVisible(false);
    EXPECT_TRUE(SendMessageW(bar.Handle(), TB_ISBUTTONHIDDEN, idAt(0), 0));

    // Asks for the tooltip as the toolbar would, with a notification that carries a buffer. The
    // form must write the action's hint into that buffer.
    wchar_t tip[80] = {};
    NMTBGETINFOTIPW nm{};
    nm.hdr = {bar.Handle(), UINT_PTR(GetDlgCtrlID(bar.Handle())), UINT(TBN_GETINFOTIPW)};
    nm.pszText = tip;
    nm.cchTextMax = 80;
    nm.iItem = idAt(0);
    SendMessageW(f.Handle(), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
    EXPECT_STREQ(tip, L"从SolidWorks获取数据");
}
