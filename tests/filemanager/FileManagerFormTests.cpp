// The file manager's window under Xvfb with the SolidWorks stand-in: its actions, menus and
// tool bar, fetches through its reader thread, the grid over the working table (columns, the
// view switch, pick-list links, renames, sorting), F1, the hosted tool DLLs with the drawing
// list, the about box, and the grid tools (find, replace, repeats, rename rule, opening, deletion).
#include <gtest/gtest.h>

#include <windows.h>
#include <algorithm>
#include <commctrl.h>

#include "AboutBtUnit.h"
#include "BoxByKeys.h"
#include "BrevError.h"
#include "ConstUnit.h"
#include "FileManagerUnit.h"
#include "FmFindUnit.h"
#include "FmRenameUnit.h"
#include "FmReplaceUnit.h"
#include "MessageBox.h"
#include "Modal.h"
#include "ReadOptionUnit.h"
#include "ShellStart.h"
#include "SwStubSupport.h"
#include "TestSupport.h"
#include "ToolsFixture.h"
#include "commonfunction.h"

using namespace tools_test;

namespace {

// Closing a main form ends the message loop; the tests go on.
void DropQuitMessage() {
    // The filter takes nothing but WM_QUIT from the queue. Left there, it would end the next
    // message loop of this thread, such as the one of a later test's modal window.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

void Pump() {
    // A message handled in one pass may post another, so three passes give such follow-ups their
    // turn. This does not wait for work on other threads.
    for (int i = 0; i < 3; ++i) ui::ProcessMessages();
}

void Key(HWND h, WORD vk) {
    // The last argument is what a real key brings: 1 is a repeat count of one, and the top two
    // bits in 0xC0000001 say that the key was down and is being released. Posted keys do not
    // change what GetKeyState reports, so modifiers cannot be given this way.
    PostMessageW(h, WM_KEYDOWN, vk, 1);
    PostMessageW(h, WM_KEYUP, vk, 0xC0000001);
    Pump();
}

// The file manager's main window with its settings, for the length of one test. The settings are
// written before the form is created, so it starts with the test's property columns and options.
struct Window {
    ToolsConfig config;
    std::unique_ptr<TFileManagerFrm> f;
    explicit Window(const std::vector<PropRow>& props = ThreeProps(), bool useBomList = true, int countConfig = 1) {
        config.SetProps(props);
        config.SetOptions(useBomList, 2012, countConfig);
        f = std::make_unique<TFileManagerFrm>();
        f->Show();
        Pump();
    }
    ~Window() {
        // A table the test edited asks before it closes: yes.
        ui::ScopedDialogRecorder yes(IDYES);
        // A test may have closed the window itself. The form object still exists then but its
        // handle is dead, so IsWindow is asked before Close. The quit message is removed last,
        // because it is the closing that posts it.
        if (f && IsWindow(f->Handle())) f->Close();
        f.reset();
        DropQuitMessage();
    }
    // Runs the fetch action and waits for its thread.
    void Fetch() {
        // Execute starts the reader thread and returns, so the messages have to be pumped here
        // until Fetching turns false, for a minute at the longest. A failed ASSERT leaves this
        // method, not the test that called it.
        ASSERT_TRUE(f->btngetdata.Execute());
        DWORD start = GetTickCount();
        while (f->Fetching() && GetTickCount() - start < 60000) {
            ui::ProcessMessages();
            Sleep(2);
        }
        Pump();
        ASSERT_FALSE(f->Fetching());
    }
    // Reads the cells as the grid has them, in its present sort order. Tests compare this with the
    // table to see that both have changed.
    std::vector<std::wstring> GridColumn(const std::wstring& field) {
        int col = f->DBGridEh1.FieldIndex(field);
        std::vector<std::wstring> v;
        for (int r = 0; r < f->DBGridEh1.RowCount(); ++r) v.push_back(f->DBGridEh1.Cell(r, col));
        return v;
    }
    // A file has one row for each configuration, so the name alone would not do: Tri stands there
    // as A, B and C. Returns -1 when there is no such row. Look a row up again after a refresh or
    // a sort, since its number may have changed.
    int RowOf(const std::wstring& name, const std::wstring& config) {
        int n = f->DBGridEh1.FieldIndex(L"filepath"), c = f->DBGridEh1.FieldIndex(L"ConfigName");
        for (int r = 0; r < f->DBGridEh1.RowCount(); ++r)
            if (f->DBGridEh1.Cell(r, n) == name && f->DBGridEh1.Cell(r, c) == config) return r;
        return -1;
    }
    // Captions of the enabled actions in the order of the list below, which kAlwaysOn has to
    // follow. The list has 19 actions, the number that tests expect once data has been fetched.
    std::vector<std::wstring> Enabled() {
        std::vector<std::wstring> on;
        for (ui::Action* a : {&f->btngetdata, &f->btnexecute, &f->PrintSlddrwMeu, &f->btnExitApp, &f->openthePart,
                              &f->openthedraw, &f->btndeldrw, &f->btnFind, &f->btnReplace, &f->BtnExportListTo,
                              &f->btnrename, &f->RBtnDisplay2, &f->RBtnDisplay1, &f->SettingMeu, &f->btnConvertSome,
                              &f->replaceDotMeu, &f->AllbvsFileToOne, &f->helpmeu, &f->btnAboutbt})
            if (a->Enabled()) on.push_back(a->Caption());
        return on;
    }
};

// The eight actions that need no fetched data. The captions are the raw ones with their trailing
// "&", which the native menus show differently.
const std::vector<std::wstring> kAlwaysOn = {L"获取SolidWorks数据&", L"关闭 &",   L"查看属性表达式", L"查看属性值",
                                             L"设置...&",            L"合并汇总文件", L"帮助&",        L"关于BrevTools &"};

std::vector<std::wstring> MenuCaptions(HMENU menu) {
    std::vector<std::wstring> v;
    for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
        wchar_t text[128] = {};
        // Asked by position, because an item that opens a submenu has no command id to ask by. A
        // separator has no text and is skipped, so the lists in the tests hold just the captions.
        GetMenuStringW(menu, i, text, 128, MF_BYPOSITION);
        if (text[0]) v.push_back(text);
    }
    return v;
}

} // namespace

TEST(FileManagerForm, CaptionActionsMenusToolBarAndTheStateAtStart) {
    ProgramVersion = L"1.4.7.0";
    ActiveDocument none(L"");
    Window w;
    TFileManagerFrm& f = *w.f;
    EXPECT_EQ(f.Text(), L"Brevanto - 文件管理器1.4.7");
    EXPECT_EQ(w.Enabled(), kAlwaysOn);
    EXPECT_FALSE(f.DBGridEh1.Enabled());
    EXPECT_FALSE(f.DBGridEh1.Active()) << "the table stays closed until the first fetch";
    EXPECT_FALSE(f.DataFetched || f.ShowingValues);
    EXPECT_FALSE(f.ProgressBar1.Visible());
    EXPECT_EQ(f.btnFind.Shortcut(), ui::kCtrl | 'F');
    EXPECT_EQ(f.btnReplace.Shortcut(), ui::kCtrl | 'R');
    EXPECT_EQ(f.helpmeu.Shortcut(), static_cast<ui::ShortCut>(VK_F1));
    EXPECT_EQ(f.btngetdata.Hint(), L"从SolidWorks获取数据");
    EXPECT_EQ(f.RBtnDisplay1.Hint(), L"切换到“查看属性值”");

    HMENU bar = GetMenu(f.Handle());
    // Shown as the native menus draw them: no lone trailing "&", the bracketed key.
    EXPECT_EQ(MenuCaptions(bar), (std::vector<std::wstring>{L"文件", L"编辑", L"视图", L"设置", L"工具", L"帮助"}));
    EXPECT_EQ(MenuCaptions(GetSubMenu(bar, 0)), (std::vector<std::wstring>{L"获取SolidWorks数据(&S)", L"保存修改...",
                                                                           L"批量打印SolidWorks工程图(&O)", L"关闭"}));
    EXPECT_EQ(MenuCaptions(GetSubMenu(bar, 4)),
              (std::vector<std::wstring>{L"工程图批量转换", L"替换图纸格式和标准", L"合并汇总文件(&Z)",
                                         L"批量打印SolidWorks工程图(&S)"}));
    EXPECT_EQ(MenuCaptions(GetSubMenu(bar, 5)), (std::vector<std::wstring>{L"帮助\tF1", L"关于BrevTools (&I)"}));
    EXPECT_EQ(f.ToolBar1.ButtonCount(), 17) << "twelve buttons and five separators";

    // The working database is there once the window shows: a file of this program's own.
    EXPECT_TRUE(FileExists(f.WorkDbPath));
    EXPECT_EQ(f.PropColumnsJson, GetCustomPropNamesJson());
    // Copied before the window closes, so that the check afterwards does not depend on what the
    // form keeps in its field.
    std::wstring path = f.WorkDbPath;
    f.Close();
    EXPECT_FALSE(FileExists(path)) << "closing removes the program's own working database";
}

TEST(FileManagerForm, GridColumnsWithoutAndWithPropertiesAndTheViewSwitch) {
    ActiveDocument none(L"");
    {
        // The block ends this window before the next is made, so the two property lists do not mix
        // in the stored settings.
        Window w(std::vector<PropRow>{});
        EXPECT_EQ(w.f->DBGridEh1.ColumnCount(), 7);
        EXPECT_EQ(Header_GetItemCount(ListView_GetHeader(w.f->DBGridEh1.Handle())), 1 + 7) << "with the indicator";
        // Nothing to switch without property columns.
        w.f->RBtnDisplay1.Execute();
        EXPECT_EQ(Header_GetItemCount(ListView_GetHeader(w.f->DBGridEh1.Handle())), 1 + 7);
    }
    Window w;
    ui::DbGrid& g = w.f->DBGridEh1;
    // Seven fixed columns and two for each of the three properties, its expression and its value:
    // 7 + 2 * 3 = 13.
    ASSERT_EQ(g.ColumnCount(), 13);
    auto shown = [&] {
        std::wstring s;
        // One digit for each model column, 1 when it is shown, so the whole view can be compared
        // as one string.
        for (int i = 0; i < g.ColumnCount(); ++i) s += g.GetColumn(i).visible ? L'1' : L'0';
        return s;
    };
    // Columns 4 to 9 are the three pairs of expression and value. The middle digits 101010 show
    // the expressions; after the switch they are 010101. The four columns before and the three
    // after stay visible in both views.
    EXPECT_EQ(shown(), L"1111101010111");
    EXPECT_EQ(g.GetColumn(4).title, L"名称");
    EXPECT_EQ(g.GetColumn(5).title, L"名称");
    EXPECT_EQ(g.GetColumn(2).sortMarker, ui::Grid::SortMarker::Ascending);
    EXPECT_EQ(g.GetColumn(11).buttons.size(), 2u) << "文件路径 has the two open buttons";
    EXPECT_EQ(g.GetColumn(4).pickList.size(), 22u);
    // The button colour marks the columns that are not edited, among them 5, a value column.
    // Columns 4, 6 and 8 are the expressions and keep the grid's own colour, as column 3 does.
    for (int i : {0, 1, 2, 5, 10, 11, 12}) EXPECT_EQ(g.GetColumn(i).color, GetSysColor(COLOR_BTNFACE)) << i;
    for (int i : {3, 4, 6, 8}) EXPECT_EQ(g.GetColumn(i).color, CLR_NONE) << i;

    w.f->RBtnDisplay1.Execute();
    EXPECT_EQ(shown(), L"1111010101111");
    EXPECT_TRUE(w.f->ShowingValues);
    // The value view shows evaluated texts, which are not for editing, so replace is off there
    // whatever the grid's state.
    EXPECT_FALSE(w.f->btnReplace.Enabled());
    w.f->RBtnDisplay2.Execute();
    EXPECT_EQ(shown(), L"1111101010111");
    EXPECT_FALSE(w.f->ShowingValues);
    EXPECT_FALSE(w.f->btnReplace.Enabled()) << "it follows the grid, which is off before a fetch";
}

TEST(FileManagerForm, FetchesInEachCountingModeFillTheTablesAndTheGrid) {
    ActiveDocument doc(L"Machine.sldasm");
    struct Case {
        int option, mode;
        std::wstring m8, m10, longBlocks;
    } cases[] = {{1, 1, L"4", L"1", L"1"}, {2, 2, L"4", L"3", L"2"}, {0, 0, L"4", L"3", L"1"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.option);
        // A window of its own for each option, so a case starts with an empty table and no refetch
        // question comes up; the empty list of boxes below relies on that.
        Window w(ThreeProps(), true, k.option);
        ui::ScopedDialogRecorder boxes;
        w.Fetch();
        EXPECT_TRUE(boxes.Records().empty());
        EXPECT_TRUE(w.f->DataFetched);
        EXPECT_TRUE(w.f->DBGridEh1.Enabled());
        EXPECT_FALSE(w.f->ProgressBar1.Visible());
        EXPECT_EQ(w.Enabled().size(), 19u) << "every action, 替换 too in the expression view";
        EXPECT_EQ(w.GridColumn(L"filepath"), (std::vector<std::wstring>{L"Machine", L"Bolt", L"Block", L"Bolt", L"Block",
                                                                        L"Guard", L"Pin", L"Drive", L"Motor"}));
        // The totals in AsmFiles do not depend on the mode. Block Short is 3 here although its row
        // under Machine says 2, because Drive holds one more.
        EXPECT_EQ(w.GridColumn(L"filecount"),
                  (std::vector<std::wstring>{L"1", L"4", L"3", L"1", L"1", L"0", L"0", L"1", L"2"}));
        EXPECT_EQ(w.GridColumn(L"HaveDrw"),
                  (std::vector<std::wstring>{L"0", L"0", L"1", L"0", L"1", L"0", L"0", L"1", L"0"}));
        // Naming the parent leaves out the Bolt under Guard and the Block under Drive. Four rows
        // remain in id order: Bolt M8, Block Short, Bolt M10 and Block Long, and the second is 2
        // in the three modes.
        db::Statement st = w.f->SQLite3DB.Prepare(
            L"SELECT filecount FROM BomAsmFiles WHERE parent = 'Machine' AND filepath IN ('Bolt', 'Block') ORDER BY id");
        std::vector<std::wstring> bom;
        while (st.Step()) bom.push_back(st.Text(0));
        EXPECT_EQ(bom, (std::vector<std::wstring>{k.m8, L"2", k.m10, k.longBlocks}));
        EXPECT_EQ(w.f->SQLite3DB.QueryInt(L"SELECT COUNT(*) FROM BomAsmFiles"), 11);
        EXPECT_EQ(w.f->SQLite3DB.QueryInt(L"SELECT OptionInt FROM BvsOptions WHERE OptionName = 'CountConfig'"), k.mode);
    }
}

TEST(FileManagerForm, TheThreeMessagesAndADeclinedRefetch) {
    Window w;
    {
        ActiveDocument doc(L"Machine.sldasm");
        // The first fetch asks nothing, so it needs no recorder. The later ones run under a
        // recorder that answers the refetch question, as a real box would stop the test.
        w.Fetch();
    }
    struct Case {
        const wchar_t* document;
        int sldVersion;
        std::wstring text, caption;
        UINT icon;
    } cases[] = {
        {L"", 2012, L"SolidWorks中没有打开的文件，请先打开文件！  ", L"信息", MB_ICONINFORMATION},
        {L"Block.slddrw", 2012, L"SolidWorks当前活动的文件不是装配体文件，请打开装配体文件！", L"信息",
         MB_ICONINFORMATION},
        {L"Machine.sldasm", 0, L"没有设置支持的SolidWorks版本，请先设置！", L"错误", MB_ICONERROR},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(WideToUtf8(k.text));
        {
            // P1 is fetched again in each round, so there are four rows to lose when the next
            // fetch cannot start. The block also ends this document before the next one is set.
            ActiveDocument doc(L"P1.SLDASM");
            w.config.SetOptions(true, 2012, 1);
            ui::ScopedDialogRecorder ok(IDOK);
            w.Fetch();
            ASSERT_EQ(w.f->DBGridEh1.RowCount(), 4);
        }
        ActiveDocument doc(k.document);
        w.config.SetOptions(true, k.sldVersion, 1);
        ui::ScopedDialogRecorder boxes(IDOK);
        w.Fetch();
        ASSERT_EQ(boxes.Records().size(), 2u);
        EXPECT_EQ(boxes.Records()[0].text, L"重新获取数据？");
        EXPECT_EQ(boxes.Records()[0].caption, L"询问");
        // The low byte holds the button type and the icon, here 1 for OK and Cancel and 0x20 for
        // the question mark. The mask leaves out the default button and other flags above it.
        EXPECT_EQ(boxes.Records()[0].flags & 0xFF, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION));
        EXPECT_EQ(boxes.Records()[1].text, k.text);
        EXPECT_EQ(boxes.Records()[1].caption, k.caption);
        EXPECT_EQ(boxes.Records()[1].flags & MB_ICONMASK, k.icon);
        EXPECT_EQ(boxes.Records()[1].owner, w.f->Handle()) << "owned by the main window";
        EXPECT_EQ(w.f->DBGridEh1.RowCount(), 0);
        // The table is asked as well as the grid: a grid that merely shows nothing would pass the
        // check before this one.
        EXPECT_EQ(w.f->SQLite3DB.QueryInt(L"SELECT COUNT(*) FROM AsmFiles"), 0);
        EXPECT_FALSE(w.f->DBGridEh1.Enabled());
        EXPECT_EQ(w.Enabled(), kAlwaysOn) << "only the fetch of the data actions";
    }

    // Declining keeps the rows and gives the data actions back.
    {
        ActiveDocument doc(L"P1.SLDASM");
        w.config.SetOptions(true, 2012, 1);
        ui::ScopedDialogRecorder ok(IDOK);
        w.Fetch();
    }
    // Machine is active while P1's rows are in the table, so the names below tell a kept table
    // from a new fetch.
    ActiveDocument machine(L"Machine.sldasm");
    ui::ScopedDialogRecorder boxes(IDCANCEL);
    w.Fetch();
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, L"重新获取数据？");
    EXPECT_EQ(w.GridColumn(L"filepath"), (std::vector<std::wstring>{L"P1", L"Tri", L"Tri", L"Tri"}));
    EXPECT_EQ(w.f->SQLite3DB.QueryInt(L"SELECT COUNT(*) FROM AsmFiles"), 4);
    EXPECT_TRUE(w.f->DBGridEh1.Enabled());
    EXPECT_EQ(w.Enabled().size(), 19u);
}

// Edits go through the cell editor as a user's would, and the results are read from both the grid
// and the table. The fixture has one P1 row and three of Tri, which differ in their configuration.
TEST(FileManagerForm, PickListLinksRenamesAndTitleSorting) {
    ActiveDocument doc(L"P1.SLDASM");
    Window w;
    w.Fetch();
    ui::DbGrid& g = w.f->DBGridEh1;
    // 代号 of the P1 row: the pick list's mass link becomes a link to P1.SLDASM.
    g.SetRow(w.RowOf(L"P1", L"Default"));
    // With the expressions in view, id_2 is the visible column of 代号. The focus has to be in the
    // grid before F2, and a column with a pick list gets a combo box as its editor.
    g.SetCol(g.FieldIndex(L"id_2"));
    ::SetFocus(g.Handle());
    Key(g.Handle(), VK_F2);
    ASSERT_TRUE(g.Editing());
    auto* combo = dynamic_cast<ui::ComboBox*>(&g.InplaceEditor());
    ASSERT_NE(combo, nullptr);
    int mass = combo->IndexOf(L"质量 -=>\"SW-Mass@%s%s\"");
    ASSERT_GE(mass, 0);
    combo->SetItemIndex(mass);
    // Setting the item from code does not raise the notification that a user's choice would. It is
    // sent to the form by hand, as it is what turns the template into the link.
    SendMessageW(w.f->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo->Handle()), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo->Handle()));
    Key(combo->Handle(), VK_RETURN);
    EXPECT_FALSE(g.Editing());
    EXPECT_EQ(w.f->SQLite3DB.QueryText(L"SELECT id_2 FROM AsmFiles WHERE filepath = 'P1'"), L"\"SW-Mass@P1.SLDASM\"");
    EXPECT_EQ(g.Cell(w.RowOf(L"P1", L"Default"), g.FieldIndex(L"id_2")), L"\"SW-Mass@P1.SLDASM\"");

    // Renaming the B row of Tri renames the A and C rows too.
    g.SetRow(w.RowOf(L"Tri", L"B"));
    g.SetCol(g.FieldIndex(L"filepath"));
    Key(g.Handle(), VK_F2);
    ASSERT_TRUE(g.Editing());
    SetWindowTextW(g.InplaceEditor().Handle(), L"三角板");
    // The three Tri rows are configurations of one file, and a file has one name on disk. An edit
    // of one row therefore has to reach the others, or the table would disagree with itself.
    Key(g.InplaceEditor().Handle(), VK_RETURN);
    EXPECT_EQ(w.GridColumn(L"filepath"), (std::vector<std::wstring>{L"P1", L"三角板", L"三角板", L"三角板"}));
    EXPECT_EQ(w.f->SQLite3DB.QueryInt(L"SELECT COUNT(*) FROM AsmFiles WHERE filepath = '三角板'"), 3);

    // A title button sorts by its field: ascending first, then descending.
    int name = g.FieldIndex(L"ConfigName");
    // Clicks a column's title by sending the list view's notification. That one carries the
    // column's place in the view, while the tests know its place in the grid's model, and the
    // hidden columns make the two differ.
    auto click = [&](int col) {
        NMLISTVIEW nm{};
        nm.hdr.hwndFrom = g.Handle();
        nm.hdr.code = LVN_COLUMNCLICK;
        // Walks the view columns and counts visible model columns until the count equals v. In the
        // expression view column 5 is hidden, so model column 6 is the sixth visible one and has v
        // = 6. For the indicator, v = 0, nothing matches and model stays -1.
        for (int v = 0, n = Header_GetItemCount(ListView_GetHeader(g.Handle())); v < n; ++v) {
            // The indicator is view column 0; the visible columns follow in order.
            int model = -1, seen = 0;
            for (int i = 0; i < g.ColumnCount() && model < 0; ++i)
                if (g.GetColumn(i).visible && ++seen == v) model = i;
            if (model == col) nm.iSubItem = v;
        }
        SendMessageW(w.f->Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
    };
    EXPECT_FALSE(g.GetColumn(name).titleButton) << "配置 has no title button";
    click(g.FieldIndex(L"id"));
    EXPECT_EQ(g.Order(), L"id DESC") << "序号 starts ascending, so the first click turns it";
    EXPECT_EQ(w.GridColumn(L"ConfigName"), (std::vector<std::wstring>{L"C", L"B", L"A", L"Default"}));
    // A column that was not the sorted one starts ascending, and a second click on it turns the
    // order. P1 comes first and last in turn, as its letters sort before the Chinese name.
    click(g.FieldIndex(L"filepath"));
    EXPECT_EQ(g.Order(), L"filepath");
    EXPECT_EQ(w.GridColumn(L"filepath").front(), L"P1");
    click(g.FieldIndex(L"filepath"));
    EXPECT_EQ(g.Order(), L"filepath DESC");
    EXPECT_EQ(w.GridColumn(L"filepath").front(), L"三角板");
}

TEST(FileManagerForm, TheDrawingToolsGetTheDrawingListThroughFilesAddTo) {
    TempDir tools;
    // One fixture DLL plays the four tools under their names. It writes its calls to a journal,
    // which shows what the window asks of a tool and in which order.
    for (const wchar_t* dll : {L"drawout.dll", L"sheetstd.dll", L"drwplot.dll", L"setcore.dll"})
        ASSERT_TRUE(CopyFileW((BinDir() + L"\\..\\tests\\fixturetool.dll").c_str(), tools.File(dll).c_str(), FALSE));
    std::wstring journal = tools.File(L"journal.txt");
    SetEnvironmentVariableW(L"BREV_FIXTURE_JOURNAL", journal.c_str());
    ActiveDocument doc(L"Machine.sldasm");
    Window w;
    // Points the window at the copies instead of its usual folder; this has to come before the
    // first tool action.
    w.f->ToolDllFolder = tools.Path();
    w.Fetch();
    const std::wstring m = FetchModels() + L"\\";
    // The journal writes a line break as the visible characters \r\n, hence the doubled
    // backslashes. Block.slddrw is there twice because the rows Short and Long both have a drawing
    // mark, and Drive adds the third entry.
    const std::wstring list = m + L"Block.slddrw\\r\\n" + m + L"Block.slddrw\\r\\n" + m + L"Drive.slddrw\\r\\n";
    for (ui::Action* a : {&w.f->btnConvertSome, &w.f->replaceDotMeu, &w.f->PrintSlddrwMeu, &w.f->SettingMeu}) {
        SCOPED_TRACE(WideToUtf8(a->Caption()));
        // Each tool starts with an empty journal; otherwise the calls of the one before would be
        // in the comparison too.
        DeleteFileW(journal.c_str());
        ui::ScopedModalDriver modal; // the host window closes as soon as it shows
        EXPECT_TRUE(a->Execute());
        ASSERT_EQ(modal.Records().size(), 1u);
        std::vector<std::wstring> lines;
        std::wstring text = Utf8ToWide(ReadFileBytes(journal));
        // Takes the lines that end in a line break. Resize lines are left out, as the sizing of
        // the host window is not what this test compares.
        for (size_t s = 0, nl; (nl = text.find(L'\n', s)) != std::wstring::npos; s = nl + 1) {
            std::wstring line = text.substr(s, nl - s);
            if (line.rfind(L"Resize", 0) != 0) lines.push_back(line);
        }
        // The settings tool works on no drawings, so it gets no FilesAddTo. For the others the
        // list comes after Export and before Release.
        if (a == &w.f->SettingMeu)
            EXPECT_EQ(lines, (std::vector<std::wstring>{L"Export", L"Release", L"Unload"}));
        else
            EXPECT_EQ(lines, (std::vector<std::wstring>{L"Export", L"FilesAddTo " + list, L"Release", L"Unload"}));
    }

    // A working table without drawings hands over an empty list.
    {
        // Guard and the parts under it have no drawings. The fetch replaces the rows of Machine,
        // so the refetch question is answered with OK.
        ActiveDocument guard(L"Guard.sldasm");
        ui::ScopedDialogRecorder ok(IDOK);
        w.Fetch();
    }
    DeleteFileW(journal.c_str());
    ui::ScopedModalDriver modal;
    EXPECT_TRUE(w.f->btnConvertSome.Execute());
    // The line breaks on both sides show that nothing follows the call's name: the tool is still
    // called, with an empty list.
    EXPECT_NE(Utf8ToWide(ReadFileBytes(journal)).find(L"\nFilesAddTo \n"), std::wstring::npos)
        << WideToUtf8(Utf8ToWide(ReadFileBytes(journal)));
    SetEnvironmentVariableW(L"BREV_FIXTURE_JOURNAL", nullptr);
}

TEST(FileManagerForm, F1AndTheHelpMenuOpenTheFileManagersTopic) {
    ActiveDocument none(L"");
    Window w;
    // Records what the shell would be asked to open, so no help window appears during the test.
    shell::ScopedStartRecorder starts;
    // F1 where the focus is: in the grid.
    ::SetFocus(w.f->DBGridEh1.Handle());
    Key(w.f->DBGridEh1.Handle(), VK_F1);
    w.f->helpmeu.Execute();
    // One start comes from F1 in the grid and one from the menu action. A third would mean that a
    // single key press was handled both by the grid and by the form.
    ASSERT_EQ(starts.Records().size(), 2u) << "one topic per F1";
    for (const auto& r : starts.Records()) {
        EXPECT_EQ(r.kind, L"help");
        EXPECT_EQ(r.args.file, AppPath + L"Brevanto Help.chm::/Brevanto/4.BrevTools%20工具/1.文件管理器/1.界面.htm");
        EXPECT_EQ(r.args.owner, w.f->Handle());
    }
}

// Opens the box twice with different versions. A box kept from the first time would still show the
// first version, so the two texts in `versions` tell whether it was made anew.
TEST(AboutBox, AFreshBoxEachTimeWithTheVersionAndTheMakersAddress) {
    ActiveDocument none(L"");
    Window w;
    std::vector<std::wstring> versions;
    ui::ScopedModalDriver modal;
    // With false the recorder reports each start as failed. That leads into the message about the
    // browser, once for each of the two boxes.
    shell::ScopedStartRecorder starts(false);
    ui::ScopedDialogRecorder boxes;
    for (const wchar_t* version : {L"1.4.7.0", L"1.4.8.2"}) {
        ProgramVersion = version;
        // Queued before the action runs, because Execute does not return until the modal form has
        // ended. The last step presses OK, without which the box would stay open.
        modal.QueueForm([&](ui::Form& form) {
            auto& box = dynamic_cast<TaboutBtfrm&>(form);
            versions.push_back(box.Version.Text());
            EXPECT_EQ(box.ProductName.Text(), L"BrevTools 1.4");
            EXPECT_EQ(box.Label8.Text(), L"本软件是Brevanto的一部分。");
            EXPECT_EQ(box.Label2.Text(), MakerHomePage());
            box.Label2.onClick();
            box.OKButton.Click();
        });
        w.f->btnAboutbt.Execute();
    }
    ASSERT_EQ(modal.Records().size(), 2u);
    EXPECT_EQ(modal.Records()[0].title, L"关于 BrevTools -- 旨在让设计更高效！");
    EXPECT_EQ(versions, (std::vector<std::wstring>{L"版本:1.4.7.0", L"版本:1.4.8.2"}));
    ASSERT_EQ(starts.Records().size(), 2u);
    EXPECT_EQ(starts.Records()[0].args.file, MakerHomePage());
    ASSERT_EQ(boxes.Records().size(), 2u) << "the shell failed to open it";
    EXPECT_EQ(boxes.Records()[0].text, L"浏览器调用失败！");
    EXPECT_EQ(boxes.Records()[0].caption, L"信息");
}

// Works on the table directly, without the dialogs. The document is closed again after the fetch:
// checks and replacements need the fetched rows, not SolidWorks.
TEST(FileManagerForm, ReplaceAllAndTheRepeatCheckOnTheFetchedTable) {
    Window w;
    {
        ActiveDocument doc(L"Machine.sldasm");
        w.Fetch();
    }
    ASSERT_GE(w.f->DBGridEh1.RowCount(), 4);
    // 名称 is id_1: A, A, A on three rows after the first, which is then deleted.
    const std::wstring field = L"id_1";
    w.f->SQLite3DB.Execute(L"UPDATE AsmFiles SET id_1 = 'cd' || id");
    w.f->SQLite3DB.Execute(L"UPDATE AsmFiles SET id_1 = 'A' WHERE id IN (2, 3, 4)");
    w.f->SQLite3DB.Execute(L"DELETE FROM AsmFiles WHERE id = 1");
    {
        ui::ScopedDialogRecorder boxes;
        w.f->ChkNorepeat(field, L"名称", w.f->Handle());
        ASSERT_EQ(boxes.Records().size(), 2u);
        // A repeat is paired with the row before it that has the same value. Three equal values on
        // 2, 3 and 4 give the pairs 2-3 and 3-4 and no 2-4. The numbers are ids, which differ from
        // the row numbers here because id 1 is gone.
        EXPECT_EQ(boxes.Records()[0].text, L"发现\"名称\"重复，序号2和序号3内容都是：A");
        EXPECT_EQ(boxes.Records()[1].text, L"发现\"名称\"重复，序号3和序号4内容都是：A");
        EXPECT_EQ(boxes.Records()[0].caption, L"信息");
        EXPECT_TRUE(boxes.Records()[0].flags & MB_ICONINFORMATION);
    }
    {
        ui::ScopedDialogRecorder boxes;
        w.f->ChkNorepeat(L"id_2", L"代号", w.f->Handle());
        // Giving each row its own id as text removes any repeat. The first check may report
        // repeats in the fetched values, so just the last box is compared.
        w.f->SQLite3DB.Execute(L"UPDATE AsmFiles SET id_2 = CAST(id AS TEXT)");
        w.f->ChkNorepeat(L"id_2", L"代号", w.f->Handle());
        ASSERT_FALSE(boxes.Records().empty());
        EXPECT_EQ(boxes.Records().back().text, L"没有发现重复。      ");
    }
    w.f->SQLite3DB.Execute(L"UPDATE AsmFiles SET id_1 = 'AB-ab' WHERE id = 2");
    w.f->SQLite3DB.Execute(L"UPDATE AsmFiles SET id_1 = 'ÄB' WHERE id = 3");
    // Both halves of AB-ab match without regard to case and give x-x. The Ä of the next row is not
    // an A, so that row is left for the second call, where äb has to match ÄB. SQLite's own case
    // folding stops at ASCII and would miss it.
    w.f->GridReplaceAll(field, L"ab", L"x", false);
    w.f->GridReplaceAll(field, L"äb", L"y", false);
    Pump();
    auto shown = w.GridColumn(field);
    EXPECT_EQ(shown[0], L"x-x") << "the grid shows the table after the replacement";
    EXPECT_EQ(shown[1], L"y");
    EXPECT_EQ(shown[2], L"A");
    // Rows 0 to 3 are ids 2 to 5. The last still has the text from the first update, as neither
    // search text occurs in it.
    EXPECT_EQ(shown[3], L"cd5");
}

namespace {

// As the user types into a combo box or chooses its item.
void Type(ui::Form& f, ui::ComboBox& cb, const wchar_t* text) {
    // Puts the text in and then sends the notification of a user's edit. The dialog starts
    // counting its tries anew with it, so a search after Type is a first try.
    cb.SetText(text);
    SendMessageW(f.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(cb.Handle()), CBN_EDITCHANGE),
                 reinterpret_cast<LPARAM>(cb.Handle()));
}
void Choose(ui::Form& f, ui::ComboBox& cb, const wchar_t* item) {
    cb.SetItemIndex(cb.IndexOf(item));
    SendMessageW(f.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(cb.Handle()), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(cb.Handle()));
}

// Ctrl held (or not) for GetKeyState on this thread.
void HoldCtrl(bool down) {
    // GetKeyState reads this thread's key table, and the high bit 0x80 means down. The table is
    // read first so that the other keys keep their state. A call with true needs one with false
    // after it, or later keys would count as Ctrl combinations.
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = keys[VK_LCONTROL] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

std::vector<std::wstring> Captions(const std::vector<FindScopeEntry>& scope) {
    std::vector<std::wstring> v;
    for (const auto& e : scope) v.push_back(e.caption);
    return v;
}

} // namespace

// Goes through one find dialog from its presets to the repeat check. The steps build on each
// other: the current cell, the checked boxes and the list of texts carry over from one search to
// the next.
TEST(FileManagerForm, FindDialogScopePresetsDirectionsAndTheRetry) {
    ActiveDocument doc(L"P1.SLDASM");
    // A property captioned 数量 is a piece of "统计数量" and never in the scope.
    Window w({{1, L"名称", L"Description"}, {2, L"数量", L"Code", true}, {3, L"材料", L"Material"}});
    w.Fetch();
    ui::DbGrid& g = w.f->DBGridEh1;
    // The scope is built from the grid's columns and leaves out the ones that are not searched
    // singly. They can still be reached through the last entry.
    auto scope = Captions(FindScopeEntries(g));
    for (const wchar_t* never : {L"序号", L"统计数量", L"文件路径", L"配置", L"数量"})
        EXPECT_EQ(std::count(scope.begin(), scope.end(), never), 0) << never;
    ASSERT_GE(scope.size(), 4u);
    EXPECT_EQ(scope.front(), L"磁盘文件名");
    EXPECT_EQ(scope[scope.size() - 2], L"材料");
    EXPECT_EQ(scope.back(), L"所有列") << "an entry of its own after the columns";

    // Presets: a property cell gives its text, 磁盘文件名 none.
    w.f->SQLite3DB.Execute(L"UPDATE AsmFiles SET id_1 = 'Plate ' || id, id_3 = 'Q235'");
    w.f->SQLite3DB.Execute(L"UPDATE AsmFiles SET id_3 = 'zinc' WHERE id = 3");
    // The updates went past the grid, which would otherwise go on showing the old texts.
    g.Refresh();
    g.SetRow(1);
    g.SetCol(g.FieldIndex(L"id_1"));
    ASSERT_TRUE(w.f->btnFind.Execute());
    Pump();
    TFileManageFindDlg* d = FileManageFindDlg();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(IsWindowVisible(d->Handle()));
    // Row 1 is id 2, so the text is Plate 2. The column of the current cell gives both the text
    // and the scope.
    EXPECT_EQ(d->cbText.Text(), L"Plate 2");
    EXPECT_EQ(d->cbFindIn.Text(), L"名称");
    EXPECT_TRUE(GetWindowLongW(d->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_FALSE(w.f->btngetdata.Enabled()) << "no fetch while the dialog shows";
    // Closing hides the dialog and keeps the object, so the pointer taken once serves for the rest
    // of the test.
    d->Close();
    Pump();
    EXPECT_TRUE(w.f->btngetdata.Enabled());
    g.SetCol(g.FieldIndex(L"filepath"));
    ASSERT_TRUE(w.f->btnFind.Execute());
    EXPECT_EQ(d->cbText.Text(), L"");
    EXPECT_EQ(d->cbFindIn.Text(), L"磁盘文件名");
    g.SetCol(g.FieldIndex(L"filecount"));
    // The dialog is still open from the call before. Running the action again renews its presets
    // from the current cell.
    ASSERT_TRUE(w.f->btnFind.Execute());
    EXPECT_EQ(d->cbText.Text(), L"");
    EXPECT_EQ(d->cbFindIn.Text(), L"所有列") << "no entry for the current column: the last one";

    // The last entry searches every column: "zinc" only in 材料, "plate 4" (without case) in 名称.
    g.SetRow(0);
    g.SetCol(g.FieldIndex(L"filepath"));
    Type(*d, d->cbText, L"plate 4");
    d->bFindClick();
    EXPECT_EQ(g.Row(), 3);
    EXPECT_EQ(g.Col(), g.FieldIndex(L"id_1"));
    EXPECT_EQ(w.f->StatusBar1.PanelText(0), L"");
    // Up with Ctrl: from row 3 back to the first "plate".
    Type(*d, d->cbText, L"plate");
    // Ctrl is read while the click is handled, so it is held just around it. The upward search
    // leaves the present match and stops at the nearest one above, row 2.
    HoldCtrl(true);
    d->bFindClick();
    HoldCtrl(false);
    EXPECT_EQ(g.Row(), 2);
    // Case checked: "plate" is nowhere; the first miss is retried, then "没有找到".
    d->cbCharCase.SetChecked(true);
    Type(*d, d->cbText, L"plate");
    d->bFindClick();
    EXPECT_EQ(g.Row(), 2);
    EXPECT_FALSE(d->HasFound);
    // The message appears when the first try and its retry are over and nothing has been found
    // since the text changed. Both flags are false here. Further down a second miss for Plate 1
    // stays silent, because HasFound is still true from the hit before.
    EXPECT_FALSE(d->IsFirstTry);
    EXPECT_EQ(w.f->StatusBar1.PanelText(0), L"没有找到");
    d->cbCharCase.SetChecked(false);

    // A first try that misses below the current cell: All from the current cell round the grid,
    // so the retry is not needed; later tries go down and stop at the end.
    g.SetRow(3);
    Type(*d, d->cbText, L"Plate 1");
    d->bFindClick();
    // Plate 1 stands above the current row 3, so a plain downward search would have missed it.
    EXPECT_EQ(g.Row(), 0);
    d->bFindClick();
    EXPECT_EQ(g.Row(), 0) << "no second match";
    EXPECT_TRUE(d->HasFound);
    EXPECT_EQ(w.f->StatusBar1.PanelText(0), L"") << "found once since the text changed: no message";
    // Searched texts are listed in the order of their first use. "plate" was searched twice,
    // without and with case, and stands there once.
    EXPECT_EQ(d->cbText.Items(), (std::vector<std::wstring>{L"plate 4", L"plate", L"Plate 1"}));

    // The repeat check instead of a search, on the chosen column (材料: Q235 on rows 1, 2, 4).
    {
        ui::ScopedDialogRecorder boxes;
        d->cbRepeat.SetChecked(true);
        EXPECT_FALSE(IsWindowEnabled(d->cbText.Handle()));
        // The repeat check compares whole cells and uses no search text, so the box is cleared and
        // disabled for as long as it is checked.
        EXPECT_EQ(d->cbText.Text(), L"");
        Choose(*d, d->cbFindIn, L"材料");
        d->bFindClick();
        ASSERT_EQ(boxes.Records().size(), 2u);
        EXPECT_EQ(boxes.Records()[0].text, L"发现\"材料\"重复，序号1和序号2内容都是：Q235");
        EXPECT_EQ(boxes.Records()[1].text, L"发现\"材料\"重复，序号2和序号4内容都是：Q235");
        EXPECT_EQ(boxes.Records()[0].owner, d->Handle());
        // 所有列: each column of the list in turn.
        Choose(*d, d->cbFindIn, L"所有列");
        d->bFindClick();
        std::vector<std::wstring> texts;
        // The first two boxes belong to the check of 材料 alone and are skipped.
        for (size_t i = 2; i < boxes.Records().size(); ++i) texts.push_back(boxes.Records()[i].text);
        // 名称 gives no message, since its values Plate 1 to Plate 4 differ. The file names repeat
        // in ids 2 to 4, which makes two neighbouring pairs.
        EXPECT_EQ(texts, (std::vector<std::wstring>{L"发现\"磁盘文件名\"重复，序号2和序号3内容都是：Tri",
                                                    L"发现\"磁盘文件名\"重复，序号3和序号4内容都是：Tri",
                                                    L"发现\"材料\"重复，序号1和序号2内容都是：Q235",
                                                    L"发现\"材料\"重复，序号2和序号4内容都是：Q235"}));
        d->cbRepeat.SetChecked(false);
        EXPECT_TRUE(IsWindowEnabled(d->cbText.Handle()));
    }
    // Opening replace closes find.
    ASSERT_TRUE(w.f->btnReplace.Execute());
    EXPECT_FALSE(IsWindowVisible(d->Handle()));
    TFileManageReplaceDlg* r = FileManageReplaceDlg();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(IsWindowVisible(r->Handle()));
    // Closed here so that the dialog, which outlives this window's test, does not start the next
    // one visible.
    r->Close();
    Pump();
}

// Replaces first in a whole column and then in one cell. The column 材料 also holds "ab" and is
// there to show that the chosen scope keeps the replacement out of it.
TEST(FileManagerForm, ReplaceInTheCellAndInAllRowsOfOneColumn) {
    ActiveDocument doc(L"P1.SLDASM");
    Window w;
    w.Fetch();
    ui::DbGrid& g = w.f->DBGridEh1;
    w.f->SQLite3DB.Execute(L"UPDATE AsmFiles SET id_1 = 'AB-ab', id_3 = 'ab'");
    w.f->SQLite3DB.Execute(L"UPDATE AsmFiles SET id_1 = 'Äpfel' WHERE id = 2");
    w.f->SQLite3DB.Execute(L"UPDATE AsmFiles SET id_1 = 'cd' WHERE id = 3");
    g.Refresh();
    g.SetRow(0);
    g.SetCol(g.FieldIndex(L"id_1"));
    ASSERT_TRUE(w.f->btnReplace.Execute());
    TFileManageReplaceDlg* r = FileManageReplaceDlg();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->cbFindIn.Text(), L"名称");
    // Replace all in 名称 only, without case, non-ASCII pairs too.
    Type(*r, r->cbText, L"ab");
    r->edtReplaceStr.SetText(L"x");
    r->btnReplaceAllClick();
    Type(*r, r->cbText, L"äPFEL");
    r->edtReplaceStr.SetText(L"y");
    r->btnReplaceAllClick();
    // Ids 1 and 4 had AB-ab and give x-x, the second row matched äPFEL against Äpfel, and cd holds
    // neither text.
    EXPECT_EQ(w.GridColumn(L"id_1"), (std::vector<std::wstring>{L"x-x", L"y", L"cd", L"x-x"}));
    EXPECT_EQ(w.GridColumn(L"id_3"), (std::vector<std::wstring>{L"ab", L"ab", L"ab", L"ab"}));
    // In the cell: the disk file name through its field rule (every row of the file).
    g.SetRow(0);
    g.SetCol(g.FieldIndex(L"filepath"));
    Choose(*r, r->cbFindIn, L"磁盘文件名");
    Type(*r, r->cbText, L"tri");
    r->edtReplaceStr.SetText(L"Quad");
    // The current cell is P1 and does not contain "tri". The one click therefore moves on to the
    // match in row 1 and replaces it there, and the rule for file names carries the change to the
    // other two rows of Tri.
    r->btnReplaceClick();
    EXPECT_EQ(w.GridColumn(L"filepath"), (std::vector<std::wstring>{L"P1", L"Quad", L"Quad", L"Quad"}));
    r->Close();
    Pump();
}

// "All columns" also finds in 文件路径: the match is shown, the path stays as it was (the
// save-back would open another file by it), and the status says why nothing changed.
TEST(FileManagerForm, ReplaceInAllColumnsLeavesTheReadOnlyColumnsAlone) {
    ActiveDocument doc(L"P1.SLDASM");
    Window w;
    w.Fetch();
    ui::DbGrid& g = w.f->DBGridEh1;
    // Both read-only columns are kept as they were after the fetch, for comparison after the
    // single replacement and the one in all rows.
    const auto paths = w.GridColumn(L"FullPath");
    const auto configs = w.GridColumn(L"ConfigName");
    g.SetRow(0);
    g.SetCol(g.FieldIndex(L"filepath"));
    ASSERT_TRUE(w.f->btnReplace.Execute());
    TFileManageReplaceDlg* r = FileManageReplaceDlg();
    ASSERT_NE(r, nullptr);
    // The entry for the whole table is the last one of the scope, whatever number of property
    // columns comes before it.
    r->cbFindIn.SetItemIndex(static_cast<int>(r->Scope.size()) - 1);
    ASSERT_TRUE(r->ScopeIsAllColumns());
    // "Tri.sld" needs the extension, and the disk file names are shown without one. The first
    // match from here is therefore in a path, which is the case to be tested.
    Type(*r, r->cbText, L"Tri.sld");
    r->edtReplaceStr.SetText(L"Gone.sld");
    r->btnReplace.Click();
    EXPECT_EQ(g.Col(), g.FieldIndex(L"FullPath")) << "found";
    EXPECT_EQ(w.f->StatusBar1.PanelText(0), std::wstring(kReadOnlyMatch) + L"文件路径");
    EXPECT_EQ(w.GridColumn(L"FullPath"), paths);
    EXPECT_EQ(w.GridColumn(L"ConfigName"), configs);
    // Looks in the table too: a path changed there but not yet shown would pass the comparison of
    // the grid.
    EXPECT_EQ(w.f->SQLite3DB.QueryInt(L"SELECT COUNT(*) FROM AsmFiles WHERE FullPath LIKE '%Gone%'"), 0);
    // Replace all with that scope changes only the columns the user edits.
    r->btnReplaceAll.Click();
    EXPECT_EQ(w.GridColumn(L"FullPath"), paths);
    // An editable match is still replaced through its rule.
    Choose(*r, r->cbFindIn, L"磁盘文件名");
    Type(*r, r->cbText, L"P1");
    r->edtReplaceStr.SetText(L"P2");
    // The search before has moved the current cell to a path, so it is put back on the P1 row.
    g.SetRow(0);
    g.SetCol(g.FieldIndex(L"filepath"));
    r->btnReplace.Click();
    EXPECT_EQ(w.GridColumn(L"filepath")[0], L"P2");
    // The new name stands in the file name column alone. The path still leads to the file as it is
    // on disk.
    EXPECT_EQ(w.GridColumn(L"FullPath"), paths);
    r->Close();
    Pump();
}

namespace {

// The stand-in takes its time over every call while it lives.
struct SlowStandIn {
    ole::Dispatch& sw;
    SlowStandIn(ole::Dispatch& s, long ms) : sw(s) { sw.Call(L"SlowCalls", ms); }
    ~SlowStandIn() { sw.Call(L"SlowCalls", 0); }
};

// Pumps until the fetch ends or a minute has passed. It reports nothing itself, so a fetch that
// hangs shows in the checks that follow.
void WaitForFetch(TFileManagerFrm& f) {
    for (DWORD start = GetTickCount(); f.Fetching() && GetTickCount() - start < 60000; Sleep(2)) ui::ProcessMessages();
    Pump();
}

} // namespace

// The fetch writes the working table inside its own transaction on the window's connection: a
// rename dialog left open, or the grid tools reached meanwhile, are refused until it ends.
TEST(FileManagerForm, AnOpenRenameDialogAndTheGridToolsRefuseARunningFetch) {
    ActiveDocument doc(L"P1.SLDASM");
    Window w({{1, L"零件号", L"Code"}, {2, L"零件名", L"Description", true}});
    w.Fetch();
    ASSERT_TRUE(w.f->btnrename.Execute());
    TFileManageRNFrm* n = FileManageRNFrm();
    ASSERT_NE(n, nullptr);
    // The rule is entered before the fetch starts and the dialog stays open across it. The same OK
    // is pressed during the fetch and once more after it.
    n->edtRule.SetText(L"R-%零件名%");
    n->ChKWithDrw.SetChecked(false);
    const auto names = w.GridColumn(L"filepath");
    {
        // At 150 ms a call the fetch is still running when the buttons below are pressed; the
        // check of Fetching after them confirms it.
        SlowStandIn slow(doc.Sw(), 150);
        ui::ScopedDialogRecorder boxes(IDOK); // "重新获取数据？"
        ASSERT_TRUE(w.f->btngetdata.Execute());
        ASSERT_TRUE(w.f->Fetching());
        n->BtnOK.Click();
        // A refusal must not cost the user the rule just typed, so the dialog does not close as it
        // would after a successful OK.
        EXPECT_TRUE(IsWindowVisible(n->Handle())) << "the dialog stays with its rule";
        // The replace dialog's entry point while the fetch runs: find works, writing does not.
        FileManageReplaceHook(&w.f->DBGridEh1, L"", false);
        TFileManageReplaceDlg* r = FileManageReplaceDlg();
        Type(*r, r->cbText, L"P1");
        r->edtReplaceStr.SetText(L"Px");
        r->btnReplaceAll.Click();
        r->btnReplace.Click();
        // The method itself throws, while the dialog's buttons turn the refusal into a box. This
        // direct call therefore adds no box, and the count below is three and not four.
        EXPECT_THROW(w.f->GridReplaceAll(L"filepath", L"P1", L"Px", false), BrevError);
        EXPECT_TRUE(w.f->Fetching()) << "all of it while the fetch still ran";
        r->Close();
        // Waits inside the block, so the slow calls and the recorder last until the fetch is over.
        WaitForFetch(*w.f);
        std::vector<std::wstring> texts;
        for (const auto& b : boxes.Records()) texts.push_back(b.text);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), std::wstring(kFetchRunning)), 3) << "rename, replace all, replace";
        for (const auto& b : boxes.Records())
            if (b.text == kFetchRunning) EXPECT_EQ(b.caption, L"信息");
    }
    // The fetch read the same document again, so equal names mean that neither the rule nor the
    // replacements got into the table.
    EXPECT_EQ(w.GridColumn(L"filepath"), names);
    {
        // Read through a new connection, so it is what has been stored and not what the dialog
        // holds.
        db::Connection c;
        OpenConfigDb(c);
        EXPECT_NE(GetOptionText(c, L"SaveRule", L""), L"R-%零件名%") << "nothing stored either";
    }
    // After the fetch the same OK renames.
    n->BtnOK.Click();
    Pump();
    EXPECT_FALSE(IsWindowVisible(n->Handle()));
    // rfind with position 0 tests whether the name starts with the text.
    EXPECT_EQ(w.GridColumn(L"filepath")[0].rfind(L"R-", 0), 0u);
}

TEST(FileManagerForm, RenameRuleDialogRenamesAndKeepsItsRule) {
    ActiveDocument doc(L"P1.SLDASM");
    Window w({{1, L"零件号", L"Code"}, {2, L"零件名", L"Description", true}});
    w.Fetch();
    // Gives the rule known parts: id 1 gets 1001 and 底座. The drawing mark is then set on that row
    // alone, so the option for rows with a drawing has one row to rename and three to leave.
    w.f->SQLite3DB.Execute(L"UPDATE AsmFiles SET id_1 = '100' || id, id_2 = '底座', havedrw = 0");
    w.f->SQLite3DB.Execute(L"UPDATE AsmFiles SET havedrw = 1 WHERE id = 1");
    w.f->DBGridEh1.Refresh();
    const auto before = w.GridColumn(L"filepath");
    auto stored = [] {
        db::Connection c;
        OpenConfigDb(c);
        return GetOptionText(c, L"SaveRule", L"<none>") + L"|" +
               (GetOptionBool(c, L"UseRuleWithDrw", false) ? L"1" : L"0");
    };
    ASSERT_TRUE(w.f->btnrename.Execute());
    Pump();
    TFileManageRNFrm* r = FileManageRNFrm();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(IsWindowVisible(r->Handle()));
    EXPECT_TRUE(IsWindowEnabled(w.f->Handle())) << "the main window stays usable";
    r->edtRule.SetText(L"%零件号%-%零件名%");
    r->ChKWithDrw.SetChecked(true);
    r->BtnOK.Click();
    Pump();
    EXPECT_FALSE(IsWindowVisible(r->Handle()));
    auto after = w.GridColumn(L"filepath");
    // The placeholders are the captions of the property columns between percent signs: 1001, the
    // hyphen and 底座 give 1001-底座.
    EXPECT_EQ(after[0], L"1001-底座");
    EXPECT_EQ(std::vector<std::wstring>(after.begin() + 1, after.end()),
              std::vector<std::wstring>(before.begin() + 1, before.end()))
        << "rows without a drawing keep their names";
    EXPECT_EQ(stored(), L"%零件号%-%零件名%|1");

    // Cancel writes nothing; the dialog shows the stored rule again when it opens.
    ASSERT_TRUE(w.f->btnrename.Execute());
    Pump();
    // Opening the dialog loads the stored rule, so its text comes from the OK before. The changes
    // made next are there for Cancel to throw away.
    r = FileManageRNFrm();
    EXPECT_EQ(r->edtRule.Text(), L"%零件号%-%零件名%");
    EXPECT_TRUE(r->ChKWithDrw.Checked());
    r->edtRule.SetText(L"%零件名%");
    r->ChKWithDrw.SetChecked(false);
    r->BtnCancel.Click();
    Pump();
    EXPECT_FALSE(IsWindowVisible(r->Handle()));
    EXPECT_EQ(stored(), L"%零件号%-%零件名%|1");
    EXPECT_EQ(w.GridColumn(L"filepath"), after);
}

namespace {

// Keys as the user's keys arrive (the system's input queue: modifiers, the dialog manager).
void Press(std::initializer_list<WORD> keys) {
    // These keys go through the system's input queue to the window in front, so Front has to be
    // called first. They arrive a little later, which is why the messages are pumped several times
    // with short pauses; the posted keys of Key need no such wait.
    SendKeyChord(keys);
    for (int i = 0; i < 4; ++i) {
        ui::ProcessMessages();
        Sleep(5);
    }
    ui::ProcessMessages();
}

void Front(ui::Form& f) {
    // Keys from the input queue go to the foreground window, and a dialog opened by an action need
    // not be that window yet.
    SetForegroundWindow(f.Handle());
    Pump();
}

// The focus is in the control (a combo box's edit counts as the box).
bool HasFocus(const ui::Control& c) {
    HWND focus = GetFocus();
    // GetFocus gives null when the focus is in a window of another thread; that counts as no focus
    // here.
    return focus && (focus == c.Handle() || IsChild(c.Handle(), focus));
}

// The controls that Tab visits, from the first one round to it again.
std::vector<HWND> TabOrder(HWND dialog) {
    std::vector<HWND> order;
    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    // The dialog manager goes round, so the walk ends when the first control comes again. The
    // limit of 20 stops it should the chain never lead back to the first one.
    for (HWND h = first; h && order.size() < 20; h = GetNextDlgTabItem(dialog, h, FALSE)) {
        if (!order.empty() && h == first) break;
        order.push_back(h);
    }
    return order;
}

} // namespace

// Takes the three dialogs one after the other on the same rows. The texts replaced in the second
// are what the third builds the new names from.
TEST(FileManagerForm, GridToolDialogsByTabEnterEscAndAltKeys) {
    ActiveDocument doc(L"P1.SLDASM");
    Window w({{1, L"零件号", L"Code"}, {2, L"零件名", L"Description", true}});
    w.Fetch();
    ui::DbGrid& g = w.f->DBGridEh1;
    // The drawing mark is set on the whole table, so the rename option checked at the end leaves
    // out no row.
    w.f->SQLite3DB.Execute(L"UPDATE AsmFiles SET id_1 = 'Plate ' || id, id_2 = 'Base', havedrw = 1");
    g.Refresh();
    g.SetRow(0);
    g.SetCol(g.FieldIndex(L"id_1"));

    // Find: Tab goes as the controls stand, Alt+letter reaches each, Enter finds, Esc closes.
    ASSERT_TRUE(w.f->btnFind.Execute());
    TFileManageFindDlg* d = FileManageFindDlg();
    ASSERT_NE(d, nullptr);
    Front(*d);
    EXPECT_EQ(TabOrder(d->Handle()), (std::vector<HWND>{d->cbText.Handle(), d->cbFindIn.Handle(),
                                                         d->cbCharCase.Handle(), d->cbRepeat.Handle(),
                                                         d->bFind.Handle(), d->bCancel.Handle()}));
    EXPECT_TRUE(HasFocus(d->cbText));
    Press({VK_MENU, 'L'});
    EXPECT_TRUE(HasFocus(d->cbFindIn));
    // Pressed twice, so that the box is unchecked again: the search for "plate 3" has to match
    // Plate 3 without regard to case.
    Press({VK_MENU, 'C'});
    EXPECT_TRUE(d->cbCharCase.Checked());
    Press({VK_MENU, 'C'});
    EXPECT_FALSE(d->cbCharCase.Checked());
    Press({VK_MENU, 'N'});
    ASSERT_TRUE(HasFocus(d->cbText));
    Type(*d, d->cbText, L"plate 3");
    Press({VK_RETURN});
    EXPECT_EQ(g.Row(), 2) << "Enter is find next";
    EXPECT_TRUE(IsWindowVisible(d->Handle()));
    // Alt+F is find next once more. There is no other Plate 3, so the row stays, and after the
    // earlier hit no message is due.
    Press({VK_MENU, 'F'});
    EXPECT_EQ(g.Row(), 2);
    EXPECT_EQ(w.f->StatusBar1.PanelText(0), L"") << "found before: no message";
    Press({VK_ESCAPE});
    EXPECT_FALSE(IsWindowVisible(d->Handle()));
    EXPECT_TRUE(w.f->btngetdata.Enabled());

    // Replace: the replacement between the text and the scope, the buttons top to bottom.
    g.SetRow(0);
    ASSERT_TRUE(w.f->btnReplace.Execute());
    TFileManageReplaceDlg* r = FileManageReplaceDlg();
    ASSERT_NE(r, nullptr);
    Front(*r);
    EXPECT_EQ(TabOrder(r->Handle()),
              (std::vector<HWND>{r->cbText.Handle(), r->edtReplaceStr.Handle(), r->cbFindIn.Handle(),
                                 r->cbCharCase.Handle(), r->bFind.Handle(), r->btnReplace.Handle(),
                                 r->btnReplaceAll.Handle(), r->bCancel.Handle()}));
    Type(*r, r->cbText, L"plate");
    Press({VK_MENU, 'P'});
    ASSERT_TRUE(HasFocus(r->edtReplaceStr));
    r->edtReplaceStr.SetText(L"Disc");
    Press({VK_MENU, 'A'});
    // The scope came from the current cell in id_1, so "plate" is replaced there in four rows and
    // the number after it stays.
    EXPECT_EQ(w.GridColumn(L"id_1"), (std::vector<std::wstring>{L"Disc 1", L"Disc 2", L"Disc 3", L"Disc 4"}));
    Press({VK_ESCAPE});
    EXPECT_FALSE(IsWindowVisible(r->Handle()));

    // Rename: Esc writes nothing; Enter is OK.
    const auto names = w.GridColumn(L"filepath");
    ASSERT_TRUE(w.f->btnrename.Execute());
    TFileManageRNFrm* n = FileManageRNFrm();
    ASSERT_NE(n, nullptr);
    Front(*n);
    EXPECT_EQ(TabOrder(n->Handle()), (std::vector<HWND>{n->edtRule.Handle(), n->ChKWithDrw.Handle(),
                                                         n->BtnOK.Handle(), n->BtnCancel.Handle()}));
    Press({VK_MENU, 'R'});
    ASSERT_TRUE(HasFocus(n->edtRule));
    // Typed and then dropped with Esc, so the unchanged names show that leaving this way does not
    // run the rule.
    n->edtRule.SetText(L"%零件名%-%零件号%");
    Press({VK_ESCAPE});
    EXPECT_FALSE(IsWindowVisible(n->Handle()));
    EXPECT_EQ(w.GridColumn(L"filepath"), names);
    ASSERT_TRUE(w.f->btnrename.Execute());
    Front(*n);
    Press({VK_MENU, 'D'});
    EXPECT_TRUE(n->ChKWithDrw.Checked());
    n->edtRule.SetText(L"%零件名%-%零件号%");
    // Puts the focus back into the rule, so that Enter is pressed in the text field, where it has
    // to act as OK.
    Press({VK_MENU, 'R'});
    Press({VK_RETURN});
    EXPECT_FALSE(IsWindowVisible(n->Handle()));
    EXPECT_EQ(w.GridColumn(L"id_1")[0], L"Disc 1");
    // 零件名 is Base and 零件号 is Disc 1 after the replacement, so the rule gives Base-Disc 1.
    EXPECT_EQ(w.GridColumn(L"filepath")[0], L"Base-Disc 1");
}

namespace {

// The folder of Wine's trash as this process sees it.
std::wstring TrashFiles() {
    wchar_t buf[MAX_PATH] = {};
    std::wstring base;
    // Wine puts deleted files into the desktop's trash: under XDG_DATA_HOME when that is set,
    // otherwise under .local/share in the home folder. Drive Z: stands for the root of the Unix
    // file system, so /data/x becomes Z:\data\x once the slashes are turned.
    if (GetEnvironmentVariableW(L"XDG_DATA_HOME", buf, MAX_PATH)) {
        base = L"Z:" + std::wstring(buf);
    } else if (GetEnvironmentVariableW(L"WINEHOMEDIR", buf, MAX_PATH)) { // as \??\Z:\root
        base = buf;
        if (base.rfind(L"\\??\\", 0) == 0) base.erase(0, 4);
        base += L"\\.local\\share";
    }
    for (auto& c : base)
        if (c == L'/') c = L'\\';
    return base + L"\\Trash\\files\\";
}

bool InTrash(const std::wstring& name) {
    WIN32_FIND_DATAW fd;
    // The star also takes a name that the trash has extended to keep it apart from another file.
    // Callers therefore need a name that is the beginning of no other.
    HANDLE h = FindFirstFileW((TrashFiles() + name + L"*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return true;
}

// Pumps until the opening threads are done: the action off, then on again.
void WaitForAction(ui::Action& a, bool& sawDisabled) {
    // Waits for two changes, off and then on again. The action is still on just after Execute, so
    // waiting for on alone could return before the thread had begun. If it is not seen off, the
    // loop runs to its time limit and the flag tells the caller.
    sawDisabled = false;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < kPatienceMs) {
        ui::ProcessMessages();
        if (!a.Enabled()) sawDisabled = true;
        else if (sawDisabled) break;
        Sleep(1);
    }
    Pump();
}

} // namespace

// Opens a part, an assembly and a drawing, then tries both actions on a file that is not there.
// The journal is read at the end as one list, so calls made for the missing file would show up in
// it.
TEST(FileManagerForm, OpeningThePartOrTheDrawingOnItsThread) {
    TempDir dir;
    Window w;
    {
        ActiveDocument doc(L"P1.SLDASM");
        w.Fetch();
    }
    ASSERT_TRUE(swtest::WaitForStubs(0));
    ui::DbGrid& g = w.f->DBGridEh1;
    const std::wstring tri = FetchModels() + L"\\Tri.sldprt", asmPath = FetchModels() + L"\\P1.SLDASM";
    const std::wstring journal = dir.File(L"journal.txt");
    SetEnvironmentVariableW(L"SWSTUB_JOURNAL", journal.c_str());
    ui::ScopedDialogRecorder boxes;
    bool sawDisabled = false;
    // The configuration B row of Tri: the part opens in B.
    g.SetRow(w.RowOf(L"Tri", L"B"));
    ASSERT_TRUE(w.f->openthePart.Execute());
    WaitForAction(w.f->openthePart, sawDisabled);
    EXPECT_TRUE(sawDisabled) << "off while its thread works";
    EXPECT_TRUE(w.f->openthePart.Enabled());
    // The assembly (capital extension) as an assembly, in Default.
    g.SetRow(w.RowOf(L"P1", L"Default"));
    ASSERT_TRUE(w.f->openthePart.Execute());
    WaitForAction(w.f->openthePart, sawDisabled);
    EXPECT_TRUE(sawDisabled);
    // The drawing of Tri.
    g.SetRow(w.RowOf(L"Tri", L"A"));
    ASSERT_TRUE(w.f->openthedraw.Execute());
    WaitForAction(w.f->openthedraw, sawDisabled);
    EXPECT_TRUE(sawDisabled);
    EXPECT_TRUE(w.f->openthedraw.Enabled());
    EXPECT_TRUE(boxes.Records().empty());

    // Missing files: the messages, no SolidWorks call, the action stays on.
    w.f->SQLite3DB.Execute(L"UPDATE AsmFiles SET FullPath = ? WHERE filepath = 'P1'", dir.File(L"Gone.sldasm"));
    g.Refresh();
    g.SetRow(w.RowOf(L"P1", L"Default"));
    // One after the other: the recorder takes one box at a time.
    for (ui::Action* a : {&w.f->openthedraw, &w.f->openthePart}) {
        size_t had = boxes.Records().size();
        ASSERT_TRUE(a->Execute());
        DWORD start = GetTickCount();
        // The box comes from the opening thread, so the test waits until the recorder has one more
        // than before. The drawing goes first, and the records keep that order.
        while (boxes.Records().size() == had && GetTickCount() - start < kPatienceMs) {
            ui::ProcessMessages();
            Sleep(5);
        }
        Pump();
    }
    ASSERT_EQ(boxes.Records().size(), 2u);
    EXPECT_EQ(boxes.Records()[0].text, L"工程图" + dir.File(L"Gone.slddrw") + L"不存在！");
    EXPECT_EQ(boxes.Records()[1].text, L"图纸文件不存在！      ");
    for (const auto& r : boxes.Records()) {
        EXPECT_EQ(r.caption, L"信息");
        // Unlike the boxes of a fetch, these have no owner window.
        EXPECT_EQ(r.owner, nullptr);
        EXPECT_TRUE(r.flags & MB_ICONINFORMATION);
    }
    EXPECT_TRUE(w.f->openthePart.Enabled());
    EXPECT_TRUE(w.f->openthedraw.Enabled());
    SetEnvironmentVariableW(L"SWSTUB_JOURNAL", nullptr);
    ASSERT_TRUE(swtest::WaitForStubs(0));

    std::vector<std::wstring> calls;
    // Keeps the calls that show, open and activate a document or choose its configuration; the
    // rest of the traffic is not compared.
    for (const std::wstring& line : swtest::JournalLines(journal))
        if (line.find(L"OpenDoc6") != std::wstring::npos || line.find(L"ActivateDoc2") != std::wstring::npos ||
            line.find(L"ShowConfiguration2") != std::wstring::npos || line.find(L"Visible") != std::wstring::npos)
            calls.push_back(line);
    const std::wstring drw = FetchModels() + L"\\Tri.slddrw";
    // The number after the path is the document type in SolidWorks: 1 part, 2 assembly, 3 drawing.
    // P1 is found to be an assembly in spite of its capital extension. A drawing gets no
    // ShowConfiguration2, and nothing about the missing file is in the list.
    EXPECT_EQ(calls, (std::vector<std::wstring>{
                         L"SldWorks.Visible = True",
                         L"SldWorks.OpenDoc6(\"" + tri + L"\", 1, 0, \"\", 0, 0)",
                         L"SldWorks.ActivateDoc2(\"Tri.sldprt\", False, 0)",
                         L"ModelDoc2[Tri.sldprt].ShowConfiguration2(\"B\")",
                         L"SldWorks.Visible = True",
                         L"SldWorks.OpenDoc6(\"" + asmPath + L"\", 2, 0, \"\", 0, 0)",
                         L"SldWorks.ActivateDoc2(\"P1.SLDASM\", False, 0)",
                         L"ModelDoc2[P1.SLDASM].ShowConfiguration2(\"Default\")",
                         L"SldWorks.Visible = True",
                         L"SldWorks.OpenDoc6(\"" + drw + L"\", 3, 0, \"\", 0, 0)",
                         L"SldWorks.ActivateDoc2(\"Tri.slddrw\", False, 0)",
                     }));
}

// Runs the action three times on the same row: with Cancel, with OK and once more when the drawing
// is gone. The other two configurations share the file and show what the action leaves alone.
TEST(FileManagerForm, DeletingADrawingMovesItToTheRecycleBinAndClearsOnlyItsRow) {
    TempDir dir;
    ActiveDocument doc(L"P1.SLDASM");
    Window w;
    w.Fetch();
    ui::DbGrid& g = w.f->DBGridEh1;
    // Tri's rows point at a copy whose drawing this test may delete.
    const std::wstring name = L"Tri" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
    const std::wstring part = dir.File(name + L".sldprt"), drawing = dir.File(name + L".slddrw");
    // Real files are needed, since the action looks on the disk and the shell does the deleting.
    // Their content does not matter.
    WriteFileBytes(part, "part");
    WriteFileBytes(drawing, "drawing");
    w.f->SQLite3DB.Execute(L"UPDATE AsmFiles SET FullPath = ?, havedrw = 1 WHERE filepath = 'Tri'", part);
    g.Refresh();
    int drwCol = g.FieldIndex(L"havedrw");
    // The drawing marks of A, B and C in this order, with the rows looked up afresh at each call.
    auto marks = [&] {
        std::vector<std::wstring> v;
        for (const wchar_t* cfg : {L"A", L"B", L"C"}) v.push_back(g.Cell(w.RowOf(L"Tri", cfg), drwCol));
        return v;
    };
    g.SetRow(w.RowOf(L"Tri", L"B"));
    {
        ui::ScopedDialogRecorder cancel(IDCANCEL);
        ASSERT_TRUE(w.f->btndeldrw.Execute());
        ASSERT_EQ(cancel.Records().size(), 1u);
        EXPECT_EQ(cancel.Records()[0].text, L"确定要把工程图 \"" + drawing + L"\" 放入回收站吗？");
        EXPECT_EQ(cancel.Records()[0].caption, L"询问");
        // The two masks keep the buttons and the icon and leave out the other flags.
        EXPECT_EQ(cancel.Records()[0].flags & (MB_TYPEMASK | MB_ICONMASK), UINT(MB_OKCANCEL | MB_ICONQUESTION));
    }
    // After Cancel the file, the three marks and the action are as before.
    EXPECT_TRUE(FileExists(drawing));
    EXPECT_EQ(marks(), (std::vector<std::wstring>{L"1", L"1", L"1"}));
    EXPECT_TRUE(w.f->btndeldrw.Enabled());
    {
        ui::ScopedDialogRecorder ok(IDOK);
        ASSERT_TRUE(w.f->btndeldrw.Execute());
        EXPECT_EQ(ok.Records().size(), 1u);
    }
    EXPECT_FALSE(FileExists(drawing));
    // The name holds the process id and the tick count, so a file that an earlier run left in the
    // trash does not match.
    EXPECT_TRUE(InTrash(name + L".slddrw")) << WideToUtf8(TrashFiles());
    // The three rows point to the same drawing, yet the mark goes from B alone. The sum in the
    // table, 2, confirms it.
    EXPECT_EQ(marks(), (std::vector<std::wstring>{L"1", L"0", L"1"})) << "only the chosen row";
    EXPECT_EQ(w.f->SQLite3DB.QueryInt(L"SELECT SUM(havedrw) FROM AsmFiles WHERE filepath = 'Tri'"), 2);
    {
        ui::ScopedDialogRecorder ok(IDOK);
        ASSERT_TRUE(w.f->btndeldrw.Execute());
        // One box and no question before it: whether the drawing exists is looked at first. The
        // mark of row B is already 0, and the action can still be run.
        ASSERT_EQ(ok.Records().size(), 1u);
        EXPECT_EQ(ok.Records()[0].text, L"工程图 \"" + drawing + L"\" 不存在！");
        EXPECT_EQ(ok.Records()[0].caption, L"信息");
    }
    EXPECT_TRUE(w.f->btndeldrw.Enabled());
}

namespace {

// Where the caret of the cell editor stands (an edit, or the edit of a drop-down).
DWORD EditorCaret(ui::Grid& g) {
    // Both messages fill in the start and end of the selection; which one is sent depends on
    // whether the editor is a combo box. Equal ends are a caret. For a real selection the result
    // is DWORD(-1), which matches no expected position.
    DWORD start = 0, end = 0;
    SendMessageW(g.InplaceEditor().Handle(), dynamic_cast<ui::ComboBox*>(&g.InplaceEditor()) ? CB_GETEDITSEL : EM_GETSEL,
                 reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return start == end ? end : DWORD(-1);
}

} // namespace

// A word typed into a cell without F2 (its first key opens the editor) keeps its letters in
// order, in the plain editor of 磁盘文件名 and the drop-down of 名称: at typing pace, queued
// before the editor shows, and posted to the grid's window all at once.
TEST(FileManagerForm, TypingStraightIntoACellKeepsEveryKeyInOrder) {
    ActiveDocument doc(L"P1.SLDASM");
    Window w;
    w.Fetch();
    ui::DbGrid& g = w.f->DBGridEh1;
    Front(*w.f);
    struct Column {
        const wchar_t* field;
        bool pickList;
    } columns[] = {{L"id_1", true}, {L"filepath", false}};
    enum Mode { AtPace, Queued, Posted };
    // A word and the way its keys arrive: with pauses between them, queued together, or posted to
    // the grid's window without the input queue.
    struct Try {
        const wchar_t* word; // posted keys carry no Shift: small letters
        Mode mode;
    } tries[] = {{L"Zeta3", AtPace}, {L"Kappa4", Queued}, {L"Gadget", AtPace}, {L"Omega5", Queued}, {L"theta6", Posted}};
    for (const auto& k : columns) {
        const int col = g.FieldIndex(k.field);
        EXPECT_EQ(!g.GetColumn(col).pickList.empty(), k.pickList) << WideToUtf8(k.field);
        // The first key alone: the caret after it, in each try.
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(WideToUtf8(k.field) + " caret, row " + std::to_string(row));
            g.SetRow(row);
            g.SetCol(col);
            ::SetFocus(g.Handle());
            TypeKeys(L"Q", 0, false);
            Settle();
            ASSERT_TRUE(g.Editing());
            EXPECT_EQ(g.InplaceEditor().Text(), L"Q");
            // Were the letter selected instead, the next key would replace it and the word would
            // lose its beginning.
            EXPECT_EQ(EditorCaret(g), 1u);
            // Esc drops the letter, so the cell has its old text again for the tries that follow.
            Press({VK_ESCAPE});
            EXPECT_FALSE(g.Editing());
        }
        for (size_t i = 0; i < std::size(tries); ++i) {
            const std::wstring word = tries[i].word;
            SCOPED_TRACE(WideToUtf8(k.field + std::wstring(L" ") + word) + " mode " + std::to_string(tries[i].mode));
            // The rows of one file share its name: the tries take turns on P1's row and on Tri's first.
            int row = static_cast<int>(k.pickList ? i % 4 : i % 2);
            g.SetRow(row);
            g.SetCol(col);
            ::SetFocus(g.Handle());
            if (tries[i].mode == Posted) {
                for (wchar_t ch : word) {
                    // VkKeyScanW gives the key in its low byte and the shift state in the high
                    // one, which is dropped here. The messages go to the grid even after its
                    // editor has opened, so the grid has to pass them on in order.
                    WORD vk = LOBYTE(VkKeyScanW(ch));
                    PostMessageW(g.Handle(), WM_KEYDOWN, vk, 1);
                    PostMessageW(g.Handle(), WM_KEYUP, vk, 0xC0000001);
                }
            } else {
                TypeKeys(word, 60, tries[i].mode == Queued);
            }
            Settle();
            ASSERT_TRUE(g.Editing());
            // The text and the caret are checked before Enter, while the editor is still open;
            // after it the grid and the table are compared with the word.
            EXPECT_EQ(g.InplaceEditor().Text(), word);
            EXPECT_EQ(EditorCaret(g), word.size());
            Press({VK_RETURN});
            EXPECT_FALSE(g.Editing());
            // The id of the current row finds it in the table, where a row number would mean
            // nothing.
            const int64_t id = g.Key(g.Row());
            EXPECT_EQ(g.Cell(g.Row(), col), word);
            EXPECT_EQ(w.f->SQLite3DB.QueryText(L"SELECT " + std::wstring(k.field) + L" FROM AsmFiles WHERE id = ?", id),
                      word);
        }
    }
}

// Closing the window with edits that no save-back wrote asks first, 否 by default; without
// edits (none, or one undone with Esc) it closes at once.
TEST(FileManagerForm, ClosingWithUnsavedEditsAsksFirstWithNoAsTheDefault) {
    ActiveDocument doc(L"P1.SLDASM");
    {
        Window w;
        w.Fetch();
        ui::DbGrid& g = w.f->DBGridEh1;
        Front(*w.f);
        g.SetRow(0);
        g.SetCol(g.FieldIndex(L"id_1"));
        ::SetFocus(g.Handle());
        // Typing opens the editor and Esc takes the text back. An edit that was undone must not
        // count as unsaved.
        TypeKeys(L"Iron", 30, false);
        Press({VK_ESCAPE});
        ASSERT_FALSE(g.Editing());
        ui::ScopedDialogRecorder boxes;
        Press({VK_MENU, VK_F4});
        Settle();
        EXPECT_TRUE(boxes.Records().empty());
        // The form object still exists although its window is gone; the destructor of Window
        // checks for that.
        EXPECT_FALSE(IsWindow(w.f->Handle())) << "closed without a question";
    }
    Window w;
    w.Fetch();
    ui::DbGrid& g = w.f->DBGridEh1;
    Front(*w.f);
    g.SetRow(1);
    g.SetCol(g.FieldIndex(L"id_3"));
    ::SetFocus(g.Handle());
    TypeKeys(L"Iron", 30, false); // still in the cell editor when Alt+F4 comes
    ASSERT_TRUE(g.Editing());
    std::wstring text;
    int focused = 0;
    HWND owner = nullptr;
    {
        // Runs while the box is on the screen. Text, focus and owner are taken first and the key
        // is sent last, since they can no longer be asked once the box has closed.
        BoxByKeys no([&](HWND box) {
            text = BoxText(box);
            focused = GetDlgCtrlID(GetFocus());
            owner = GetWindow(box, GW_OWNER);
            SendKey(VK_RETURN); // the default button
        });
        Press({VK_MENU, VK_F4});
        Settle(20);
    }
    EXPECT_EQ(text, kUnsavedEditsQuestion);
    EXPECT_EQ(focused, IDNO) << "否 is the default";
    EXPECT_EQ(owner, w.f->Handle());
    ASSERT_TRUE(IsWindow(w.f->Handle())) << "否 keeps the window";
    // The text was still in the cell editor when Alt+F4 came. It is in the table now, so closing
    // ends the edit before it asks, and the no does not take it back.
    EXPECT_EQ(w.f->SQLite3DB.QueryText(L"SELECT id_3 FROM AsmFiles WHERE id = ?", g.Key(1)), L"Iron")
        << "the edit stays";
    // The question again from the menu's 关闭; 是 (Y) closes.
    Front(*w.f);
    bool asked = false;
    {
        BoxByKeys yes([&](HWND box) {
            asked = BoxText(box) == kUnsavedEditsQuestion;
            // Y is the key of 是. Enter would press the default, which keeps the window.
            SendKey('Y');
        });
        w.f->btnExitApp.Execute();
        Settle(20);
    }
    EXPECT_TRUE(asked);
    EXPECT_FALSE(IsWindow(w.f->Handle()));
}

// 查找范围: every column of the list, then 所有列 last; the last column's entry finds and
// replaces only in that column, 所有列 in every column. Driven by keys.
TEST(FileManagerForm, AllColumnsHasAnEntryOfItsOwnAfterTheColumns) {
    ActiveDocument doc(L"P1.SLDASM");
    Window w;
    w.Fetch();
    ui::DbGrid& g = w.f->DBGridEh1;
    // "Tri" in the disk file names of rows 2 to 4, in 名称 of row 1 and in 材料 of every row.
    w.f->SQLite3DB.Execute(L"UPDATE AsmFiles SET id_1 = 'Trim', id_3 = 'Tri-alloy'");
    w.f->SQLite3DB.Execute(L"UPDATE AsmFiles SET id_1 = 'Plate' WHERE id > 1");
    g.Refresh();
    const auto names = w.GridColumn(L"filepath");
    ASSERT_EQ(names, (std::vector<std::wstring>{L"P1", L"Tri", L"Tri", L"Tri"}));
    // The current cell is in the second row. It sets the scope at opening and the row where the
    // single replacement starts.
    g.SetRow(1);
    g.SetCol(g.FieldIndex(L"filepath"));
    Front(*w.f);
    ::SetFocus(g.Handle());
    Press({VK_CONTROL, 'R'});
    TFileManageReplaceDlg* r = FileManageReplaceDlg();
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(IsWindowVisible(r->Handle()));
    // The last property column and the entry for the whole table stand next to each other here,
    // and the test goes from one to the other by End and Up.
    EXPECT_EQ(r->cbFindIn.Items(), (std::vector<std::wstring>{L"磁盘文件名", L"名称", L"代号", L"材料", L"所有列"}));
    EXPECT_EQ(r->cbFindIn.Text(), L"磁盘文件名") << "the current column";
    ASSERT_TRUE(HasFocus(r->cbText));
    TypeKeys(L"Tri", 20, false);
    Press({VK_MENU, 'P'});
    TypeKeys(L"Quad", 20, false);
    // The last column: End, then up from 所有列.
    Press({VK_MENU, 'L'});
    Press({VK_END});
    EXPECT_EQ(r->cbFindIn.Text(), L"所有列");
    Press({VK_UP});
    EXPECT_EQ(r->cbFindIn.Text(), L"材料");
    EXPECT_FALSE(r->ScopeIsAllColumns());
    Press({VK_MENU, 'R'});
    // Alt+R replaces one match. The search starts in row 1, so its 材料 changes although row 0 holds
    // the text as well.
    EXPECT_EQ(w.GridColumn(L"id_3"), (std::vector<std::wstring>{L"Tri-alloy", L"Quad-alloy", L"Tri-alloy", L"Tri-alloy"}));
    EXPECT_EQ(w.GridColumn(L"filepath"), names) << "only 材料";
    Press({VK_MENU, 'A'});
    EXPECT_EQ(w.GridColumn(L"id_3"), std::vector<std::wstring>(4, L"Quad-alloy"));
    EXPECT_EQ(w.GridColumn(L"filepath"), names);
    // Trim contains the search text too and stays, since 名称 was not the chosen column.
    EXPECT_EQ(w.GridColumn(L"id_1")[0], L"Trim");
    // 所有列: every column the user edits.
    Press({VK_MENU, 'L'});
    Press({VK_END});
    EXPECT_TRUE(r->ScopeIsAllColumns());
    Press({VK_MENU, 'A'});
    EXPECT_EQ(w.GridColumn(L"filepath"), (std::vector<std::wstring>{L"P1", L"Quad", L"Quad", L"Quad"}));
    // Trim becomes Quadm, because the match is a part of the text and the rest is kept. 材料 no
    // longer holds "Tri" at this point, so this run changes the names and 名称.
    EXPECT_EQ(w.GridColumn(L"id_1")[0], L"Quadm");
    EXPECT_EQ(w.GridColumn(L"FullPath")[1].find(L"Quad"), std::wstring::npos) << "文件路径 is read-only";
    Press({VK_ESCAPE});
    EXPECT_FALSE(IsWindowVisible(r->Handle()));
}
