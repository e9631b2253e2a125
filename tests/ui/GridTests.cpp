// The grid as data windows use it: pictures by value, colours by column, the record-number
// indicator, sort markers on title buttons, choices in the cell editor, cell buttons, and the
// grid bound to a table of a database.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include "Database.h"
#include "DbGrid.h"
#include "DbKey.h"
#include "Form.h"
#include "Grid.h"
#include "MessageBox.h"
#include "StatusBar.h"
#include "TestSupport.h"

using namespace ui;

namespace {

// Drives real grid windows on a shown form and checks what they paint, report and store. The
// helpers post or dispatch input and then pump, so by the next check the grid has handled it.
// Pictures and colours are judged by reading pixels back, while callbacks append to vectors or
// counters that are compared with the expected sequence. For the database tests a temporary table
// is filled, and its contents are read both through the grid and by a separate query, which tells
// a wrong display from a wrong write.
struct GridForm : Form {
    GridForm() {
        Create({.caption = L"表格", .clientSize = {640, 400}});
        Show();
    }
};

// Several rounds, because handling one message can post others that an earlier round did not see.
void Pump() {
    for (int i = 0; i < 3; ++i) ProcessMessages();
}

// Posted and not sent, so the keys pass through the message loop. In the key-up value, bits 30 and
// 31 say that the key was down and is now released; the low 1 is the repeat count.
void Key(HWND h, WORD vk) {
    PostMessageW(h, WM_KEYDOWN, vk, 1);
    PostMessageW(h, WM_KEYUP, vk, 0xC0000001);
    Pump();
}

// The key with Ctrl held, as the message loop takes it from the keyboard.
void CtrlKey(HWND h, WORD vk) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    // The high bit of a key's byte means that it is down. Only this thread's key table changes,
    // which is what GetKeyState reads.
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    MSG m{h, WM_KEYDOWN, vk, 1};
    DispatchOne(m);
    // Ctrl goes up before the pump, so whatever the key press left in the queue is not handled as
    // a Ctrl chord.
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    Pump();
}

// Takes client coordinates. Both messages are queued before either is handled, so a control that
// waits for the release while handling the press finds it there.
void Click(HWND h, POINT pt) {
    LPARAM lp = MAKELPARAM(pt.x, pt.y);
    PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, lp);
    PostMessageW(h, WM_LBUTTONUP, 0, lp);
    Pump();
}

POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The colour the grid painted at a client point.
COLORREF PixelAt(HWND h, POINT pt) {
    // RDW_UPDATENOW paints before the call returns; without it GetPixel could read what stood
    // there before the last change.
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    HDC dc = GetDC(h);
    COLORREF c = GetPixel(dc, pt.x, pt.y);
    ReleaseDC(h, dc);
    return c;
}

// Two 16 x 16 pictures: red, then blue.
HBITMAP TwoColours() {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen DC: a new memory DC holds a monochrome bitmap, and a bitmap compatible
    // with that would lose the colours.
    HBITMAP bmp = CreateCompatibleBitmap(screen, 32, 16);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT red{0, 0, 16, 16}, blue{16, 0, 32, 16};
    SetBkColor(dc, RGB(255, 0, 0));
    // With ETO_OPAQUE and no text, this just fills the rectangle with the background colour.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &red, nullptr, 0, nullptr);
    SetBkColor(dc, RGB(0, 0, 255));
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &blue, nullptr, 0, nullptr);
    // The bitmap must leave the DC before it is handed out, since the caller puts it in an image
    // list and then deletes it. The caller owns the result.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return bmp;
}

} // namespace

TEST(GridColumns, PicturesByValueColoursByColumnAndTheIndicator) {
    GridForm f;
    ImageList pictures(16, 16);
    HBITMAP bmp = TwoColours();
    pictures.AddBitmap(bmp);
    DeleteObject(bmp);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    Grid g;
    g.Create(f, {.bounds = {10, 10, 600, 300},
                 .columns = {{.title = L" ", .width = 40, .readOnly = true, .images = pictures.Handle()},
                             {.title = L"名称", .width = 120},
                             {.title = L"数量", .width = 120, .readOnly = true, .color = face}},
                 .indicator = true,
                 .centredTitles = true});
    g.AddRow({L"0", L"甲", L"1"});
    g.AddRow({L"1", L"乙", L"2"});
    g.AddRow({L"7", L"丙", L"3"}); // no such picture: nothing is drawn
    g.AddRow({L"0", L"丁", L"4"});
    // The last row is made current so that rows 0 to 2 show their own colours and not the
    // highlight.
    g.SetRow(3);
    g.SetCol(1);
    HWND header = ListView_GetHeader(g.Handle());
    // Three columns plus the indicator give four header items, so grid column 1 is header item 2
    // below.
    ASSERT_EQ(Header_GetItemCount(header), 4) << "the indicator comes first";
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    Header_GetItem(header, 2, &item);
    EXPECT_EQ(item.fmt & HDF_JUSTIFYMASK, HDF_CENTER);

    EXPECT_EQ(PixelAt(g.Handle(), Centre(g.CellRect(0, 0))), RGB(255, 0, 0));
    EXPECT_EQ(PixelAt(g.Handle(), Centre(g.CellRect(1, 0))), RGB(0, 0, 255));
    // The list holds pictures 0 and 1 only, so the value 7 must leave neither colour in the cell.
    COLORREF none = PixelAt(g.Handle(), Centre(g.CellRect(2, 0)));
    EXPECT_NE(none, RGB(255, 0, 0));
    EXPECT_NE(none, RGB(0, 0, 255));
    RECT count = g.CellRect(0, 2);
    // Sampled near the top right corner, to hit the background and not the cell's text.
    EXPECT_EQ(PixelAt(g.Handle(), {count.right - 4, count.top + 3}), face) << "a read-only column in button face";
    RECT name = g.CellRect(0, 1);
    EXPECT_EQ(PixelAt(g.Handle(), {name.right - 4, name.top + 3}), GetSysColor(COLOR_WINDOW));
    RECT current = g.CellRect(3, 1);
    EXPECT_EQ(PixelAt(g.Handle(), {current.right - 4, current.top + 3}), GetSysColor(COLOR_HIGHLIGHT));
    // The indicator is no cell: the keys and the mouse never make it current.
    RECT ind;
    // LVIR_LABEL, because for subitem 0 the bounds would be those of the whole row.
    ListView_GetSubItemRect(g.Handle(), 0, 0, LVIR_LABEL, &ind);
    int row = -1, col = -1;
    EXPECT_FALSE(g.CellAt(Centre(ind), row, col));
    // Column 0 is the leftmost real cell, so Left has only the indicator to go to and must stay
    // put.
    g.SetCol(0);
    Key(g.Handle(), VK_LEFT);
    EXPECT_EQ(g.Col(), 0);
    Key(g.Handle(), VK_F2);
    EXPECT_FALSE(g.Editing()) << "a picture column is not edited";
}

TEST(GridColumns, TitleButtonsTurnTheirSortMarker) {
    GridForm f;
    Grid g;
    g.Create(f, {.bounds = {10, 10, 600, 300},
                 .columns = {{.title = L"序号", .width = 60, .titleButton = true, .sortMarker = Grid::SortMarker::Ascending},
                             {.title = L"名称", .width = 120, .titleButton = true},
                             {.title = L"路径", .width = 120}}});
    std::vector<std::wstring> clicks;
    // Records the column and its marker as the handler sees it. The marker has already turned by
    // then: column 0 starts ascending, and its first click gives "0:2".
    g.onTitleClick = [&](int col) {
        int m = static_cast<int>(g.GetColumn(col).sortMarker);
        clicks.push_back(std::to_wstring(col) + L":" + std::to_wstring(m));
    };
    // Sends the form the notification a list view sends for a title click. This grid has no
    // indicator, so view index and column index are the same.
    auto clickTitle = [&](int view) {
        NMLISTVIEW nm{};
        nm.hdr.hwndFrom = g.Handle();
        nm.hdr.code = LVN_COLUMNCLICK;
        nm.iSubItem = view;
        SendMessageW(f.Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
    };
    auto headerSort = [&](int view) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        Header_GetItem(ListView_GetHeader(g.Handle()), view, &item);
        return item.fmt & (HDF_SORTUP | HDF_SORTDOWN);
    };
    EXPECT_EQ(headerSort(0), HDF_SORTUP);
    clickTitle(0);
    clickTitle(1);
    clickTitle(1);
    clickTitle(2); // no title button
    // Column 1 starts without a marker, so its two clicks give 1 and then 2. Column 2 adds no
    // entry.
    EXPECT_EQ(clicks, (std::vector<std::wstring>{L"0:2", L"1:1", L"1:2"}));
    EXPECT_EQ(headerSort(0), 0) << "one column carries the marker";
    EXPECT_EQ(headerSort(1), HDF_SORTDOWN);
}

TEST(GridColumns, ChoicesInTheCellEditorAndCellButtons) {
    GridForm f;
    int ellipsis = 0, minus = 0;
    Grid g;
    g.Create(f, {.bounds = {10, 10, 600, 300},
                 .columns = {{.title = L"材料", .width = 160, .pickList = {L"钢", L"铝 -=>x"}},
                             {.title = L"路径",
                              .width = 200,
                              .readOnly = true,
                              .buttons = {{.onClick = [&] { ++ellipsis; }},
                                          {.glyph = Grid::CellButton::Minus, .onClick = [&] { ++minus; }}}}}});
    std::vector<std::wstring> done;
    g.onEditDone = [&](int row, int col, const std::wstring& text) {
        done.push_back(std::to_wstring(row) + L"," + std::to_wstring(col) + L"=" + text);
    };
    // This value is not among the choices, which checks that the editor still opens with the
    // cell's own text.
    g.AddRow({L"铜", L"C:\\a.sldprt"});
    g.AddRow({L"", L"C:\\b.sldprt"});
    g.SetRow(0);
    g.SetCol(0);
    ::SetFocus(g.Handle());
    Key(g.Handle(), VK_F2);
    ASSERT_TRUE(g.Editing());
    auto* combo = dynamic_cast<ComboBox*>(&g.InplaceEditor());
    ASSERT_NE(combo, nullptr) << "a column with choices edits in a drop-down box";
    EXPECT_EQ(combo->Items(), (std::vector<std::wstring>{L"钢", L"铝 -=>x"}));
    EXPECT_EQ(combo->Text(), L"铜");
    // The user picks the second choice.
    combo->SetItemIndex(1);
    // Selecting an item by program raises no CBN_SELCHANGE, so the notification is sent by hand to
    // stand for the user's pick.
    SendMessageW(f.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo->Handle()), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo->Handle()));
    // The choice reaches the cell at once, while the editor is still open; onEditDone reports it
    // only after Enter.
    EXPECT_EQ(g.Cell(0, 0), L"铝 -=>x");
    Key(combo->Handle(), VK_RETURN);
    EXPECT_FALSE(g.Editing());
    EXPECT_EQ(done, (std::vector<std::wstring>{L"0,0=铝 -=>x"}));
    // Esc gives the old text back and reports nothing.
    Key(g.Handle(), VK_F2);
    SetWindowTextW(combo->Handle(), L"不要");
    Key(combo->Handle(), VK_ESCAPE);
    EXPECT_EQ(g.Cell(0, 0), L"铝 -=>x");
    EXPECT_EQ(done.size(), 1u);

    // The buttons show on the current row's cell only; a click runs the button, edits nothing.
    EXPECT_TRUE(g.CellButtonRects(1, 1).empty());
    std::vector<RECT> buttons = g.CellButtonRects(0, 1);
    ASSERT_EQ(buttons.size(), 2u);
    // Buttons are laid out from the right: the second ends at or before the left edge of the
    // first. The + 1 lets them touch.
    EXPECT_LT(buttons[1].right, buttons[0].left + 1);
    Click(g.Handle(), Centre(buttons[0]));
    // One click on the first button and two on the second, so swapped handlers would show in the
    // counts.
    Click(g.Handle(), Centre(buttons[1]));
    Click(g.Handle(), Centre(buttons[1]));
    EXPECT_EQ(ellipsis, 1);
    EXPECT_EQ(minus, 2);
    EXPECT_EQ(g.Row(), 0);
    EXPECT_FALSE(g.Editing());

    // Ctrl+Enter presses the current cell's first button, Enter alone none.
    ::SetFocus(g.Handle());
    g.SetCol(1);
    Key(g.Handle(), VK_RETURN);
    EXPECT_EQ(ellipsis, 1);
    CtrlKey(g.Handle(), VK_RETURN);
    EXPECT_EQ(ellipsis, 2);
    EXPECT_EQ(minus, 2);
    EXPECT_FALSE(g.Editing());
}

namespace {

// Members are destroyed in reverse order, so the connection goes before the directory that holds
// its file. Keep dir declared first.
struct Table {
    TempDir dir;
    db::Connection c;
    Table() {
        c.Open(dir.File(L"t.db"), DbKeyText());
        c.Exec(L"CREATE TABLE Parts (id INTEGER PRIMARY KEY, name TEXT, qty INTEGER)");
        // The ids follow the insertion order: Bolt 1, Block 2, Axle 3. The tests rely on these
        // keys.
        for (auto [name, qty] : {std::pair{L"Bolt", 4}, {L"Block", 1}, {L"Axle", 2}})
            c.Execute(L"INSERT INTO Parts (name, qty) VALUES (?, ?)", name, qty);
    }
    // Reads the table itself in id order, whatever order the grid shows.
    std::wstring Names() {
        db::Statement st = c.Prepare(L"SELECT name FROM Parts ORDER BY id");
        std::wstring s;
        while (st.Step()) s += st.Text(0) + L",";
        return s;
    }
};

std::wstring Column(const Grid& g, int col) {
    std::wstring s;
    for (int r = 0; r < g.RowCount(); ++r) s += g.Cell(r, col) + L",";
    return s;
}

} // namespace

TEST(DbGridBinding, RowsInTheirOrderEditsWrittenBackDeletesAsked) {
    Table t;
    GridForm f;
    DbGrid g;
    g.Create(f, {.bounds = {10, 10, 600, 300}});
    g.Bind(&t.c, L"Parts", L"id");
    std::vector<std::wstring> handled;
    g.SetFields({{L"name", {.title = L"名称", .width = 120}},
                 {L"qty",
                  {.title = L"数量", .width = 80},
                  [&](int64_t key, const std::wstring& text) {
                      handled.push_back(std::to_wstring(key) + L"=" + text);
                      t.c.Execute(L"UPDATE Parts SET qty = ? * 10 WHERE id = ?", text, key);
                  }}});
    // Binding and naming the fields loads nothing; the grid becomes active with Open.
    EXPECT_FALSE(g.Active());
    g.SetOrder(L"name");
    g.Open();
    EXPECT_EQ(Column(g, 0), L"Axle,Block,Bolt,");
    // Descending by quantity: Bolt 4, Axle 2, Block 1. The new order is followed by Refresh, which
    // reads the rows again.
    g.SetOrder(L"qty", true);
    g.Refresh();
    EXPECT_EQ(Column(g, 0), L"Bolt,Axle,Block,");
    EXPECT_EQ(g.Key(0), 1);
    // An order has to be a column name; other text throws instead of becoming part of a query.
    EXPECT_THROW(g.SetOrder(L"name; DROP TABLE Parts"), BrevError);

    // A plain column is written to its row; the grid reads the rows again and keeps its place.
    g.SetRow(1);
    g.SetCol(0);
    ::SetFocus(g.Handle());
    Key(g.Handle(), VK_F2);
    // The quotes would end an SQL string literal, so this also checks that the text is stored
    // exactly as typed.
    SetWindowTextW(g.InplaceEditor().Handle(), L"Axle 'x'");
    Key(g.InplaceEditor().Handle(), VK_RETURN);
    // By id Axle comes last, although it is row 1 in the grid.
    EXPECT_EQ(t.Names(), L"Bolt,Block,Axle 'x',");
    EXPECT_EQ(g.Row(), 1);
    // A field with a handler stores what the handler makes of it.
    g.SetCol(1);
    Key(g.Handle(), VK_F2);
    SetWindowTextW(g.InplaceEditor().Handle(), L"5");
    Key(g.InplaceEditor().Handle(), VK_RETURN);
    // Axle has id 3. The handler stores 5 * 10 = 50, which puts it above Bolt's 4, so the column
    // then reads 50, 4, 1.
    EXPECT_EQ(handled, (std::vector<std::wstring>{L"3=5"}));
    EXPECT_EQ(Column(g, 1), L"50,4,1,") << "read again: the order moved the row";

    // Ctrl+Del asks; only OK deletes.
    ScopedDialogRecorder boxes(IDCANCEL);
    g.SetRow(2);
    // Only posted here. The grid handles it in the Pump below, by which time Ctrl is marked as
    // down.
    PostMessageW(g.Handle(), WM_KEYDOWN, VK_DELETE, 1);
    BYTE keys[256];
    GetKeyboardState(keys);
    BYTE old = keys[VK_CONTROL];
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    Pump();
    boxes.QueueAnswer(IDOK);
    PostMessageW(g.Handle(), WM_KEYDOWN, VK_DELETE, 1);
    Pump();
    keys[VK_CONTROL] = old;
    SetKeyboardState(keys);
    // Both presses asked, yet only one row is gone, so the cancelled one deleted nothing.
    ASSERT_EQ(boxes.Records().size(), 2u);
    EXPECT_EQ(boxes.Records()[0].caption, L"询问");
    EXPECT_EQ(boxes.Records()[0].text, L"删除当前记录？");
    EXPECT_EQ(t.Names(), L"Bolt,Axle 'x',") << "Block was the third row";
    EXPECT_EQ(g.RowCount(), 2);
}
