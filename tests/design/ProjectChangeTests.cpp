// The sample project in the main window: what is left of a project when another takes its
// place, what a save, a close, an exit and a debug run store of the page in front, of the
// events dialog and of a formula open in its editor, what leaving the file structure changes,
// the rules page reached by its tab, a damaged project file and a read-only one, a password
// set in the options dialog.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ActuatorUnit.h"
#include "BrevError.h"
#include "ConstUnit.h"
#include "DLLfunc.h"
#include "Database.h"
#include "DbKey.h"
#include "DesignTestSupport.h"
#include "MessageBox.h"
#include "Modal.h"
#include "PasswordUnit.h"
#include "PathMessage.h"
#include "SampleProject.h"
#include "commonfunction.h"

using namespace designtest;

namespace {

// The preview template and the formula test program live beside the programs.
struct ScopedAppPath {
    std::wstring saved = AppPath;
    ScopedAppPath() { AppPath = BinDir() + L"\\"; }
    ~ScopedAppPath() { AppPath = saved; }
};

// The sample project over empty model files: an open needs the main model to exist, and
// nothing here reads the models.
struct SampleFile {
    TempDir dir;
    std::wstring path;
    explicit SampleFile(const std::wstring& name = L"sample.bvx") {
        CreateDirectoryW(dir.File(L"models").c_str(), nullptr);
        for (const wchar_t* f : {L"Frame.sldasm", L"Block.sldprt", L"Bolt.sldprt", L"Bracket.sldasm", L"Plate.sldprt"})
            WriteFileBytes(dir.File(L"models\\") + f, "model");
        path = dir.File(name);
        sample::CreateSampleProject(path, dir.File(L"models"));
    }
    ~SampleFile() { SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL); }
    std::wstring Copy() const { return WorkingCopyPath(path); }
};

std::vector<std::wstring> Rows(const std::wstring& db, const wchar_t* sql) {
    db::Connection c;
    c.Open(db, DbKeyText());
    db::Statement st = c.Prepare(sql);
    std::vector<std::wstring> rows;
    while (st.Step()) {
        std::wstring row;
        for (int i = 0; i < st.ColumnCount(); ++i) row += (i ? L"|" : L"") + st.Text(i);
        rows.push_back(row);
    }
    return rows;
}

constexpr wchar_t kRules[] = L"SELECT OutputRuleId, Formula, Result FROM OutputData ORDER BY OutputRuleId";
constexpr wchar_t kScripts[] = L"SELECT EditName, FuncName, Formula FROM ServerFormula ORDER BY id";
constexpr wchar_t kChosenFiles[] = L"SELECT AssemblyType FROM AssemblyType ORDER BY AssemblyType";

std::vector<std::wstring> Texts(const ui::ScopedDialogRecorder& r) {
    std::vector<std::wstring> out;
    for (const auto& d : r.Records()) out.push_back(d.caption + L"|" + d.text);
    return out;
}

void Pump() {
    for (int i = 0; i < 5; ++i) {
        ui::ProcessMessages();
        Sleep(10);
    }
}

void Command(TBrevantoMainFrm& m, const std::vector<std::wstring>& path) {
    WORD id = MenuCommand(GetMenu(m.Handle()), path);
    ASSERT_NE(id, 0) << path.back();
    SendMessageW(m.Handle(), WM_COMMAND, id, 0);
}

void CtrlKey(HWND target, WORD vk) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    MSG m{target, WM_KEYDOWN, vk, 1};
    ui::DispatchOne(m);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
}

void ClickAt(HWND h, POINT pt) {
    LPARAM lp = MAKELPARAM(pt.x, pt.y);
    PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, lp);
    PostMessageW(h, WM_LBUTTONUP, 0, lp);
    Pump();
}

// The child of the tree's root whose text starts with `name`.
ui::TreeView::Node ChildNamed(const ui::TreeView& tree, const std::wstring& name) {
    for (ui::TreeView::Node n : tree.Children(tree.NodeAt(0)))
        if (tree.NodeText(n).rfind(name, 0) == 0) return n;
    return nullptr;
}

// The wizard's "下一步" from the file structure on to the page `steps` further.
void GoForward(TBrevantoMainFrm& m, int steps) {
    ui::Button* next[] = {&m.BtnGoSheet3, &m.BtnGoSheet4, &m.BtnGoSheet5};
    for (int i = 0; i < steps; ++i) {
        ASSERT_TRUE(next[i]->Enabled()) << i;
        next[i]->Click();
    }
}

// The ellipsis of a rule's formula cell, clicked.
void OpenRule(TBrevantoMainFrm& m, int ruleId) {
    int row = -1;
    for (int r = 0; r < m.DBGrid1.RowCount(); ++r)
        if (m.DBGrid1.Cell(r, 8) == std::to_wstring(ruleId)) row = r;
    ASSERT_GE(row, 0) << ruleId;
    m.DBGrid1.SetRow(row);
    m.DBGrid1.SetCol(5);
    std::vector<RECT> buttons = m.DBGrid1.CellButtonRects(row, 5);
    ASSERT_EQ(buttons.size(), 1u);
    ClickAt(m.DBGrid1.Handle(), {(buttons[0].left + buttons[0].right) / 2, (buttons[0].top + buttons[0].bottom) / 2});
}

// A: the sample with an open formula edit, a file chosen on the file-structure page with its
// properties page in front, and a control's script typed in the events dialog.
struct TwoProjects {
    ScopedAppPath appPath;
    Workspace w;
    SampleFile a{L"a.bvx"}, b{L"b.bvx"};
    TBrevantoMainFrm& m = *w.main;
    ui::ScopedDialogRecorder boxes{IDNO};
    ui::ScopedModalDriver modal;

    void EditInA() {
        m.Show();
        m.OpenBvxFile(a.path);
        ASSERT_TRUE(m.ProjectOpen());
        ui::TreeView::Node block = ChildNamed(m.TreeView1, L"Block");
        ASSERT_TRUE(block);
        m.TreeView1.Select(block);
        ASSERT_EQ(m.LbComponentName.Text(), L"Block.sldprt");
        m.PageControl1.SetActivePage(&m.TabProperties);

        TEditEventsFrm& events = *w.events;
        events.EditNameList.InsertRow(L"L", L"text");
        events.Show();
        events.EditNameList.SetRow(0);
        Pump();
        ASSERT_EQ(events.LabeEditName.Text(), L"L");
        events.Memo1.SetText(L"MsgBox \"A\"");

        GoForward(m, 3);
        ASSERT_EQ(m.Page2.ActivePage(), &m.TabFormula);
        OpenRule(m, 2);
        ASSERT_TRUE(m.PanelVBS.Visible());
        ASSERT_EQ(m.lbformulafile.EditLabel().Text(), L"2");
        m.MemoFormulaEdit.SetText(L"Result = 999");
        ASSERT_TRUE(m.WaitFormulaTest(kPatienceMs));
    }
};

} // namespace

TEST(ProjectChange, NothingOfTheEditsOpenInOneProjectReachesTheNext) {
    struct Change {
        const wchar_t* name;
        // Ends with the next project open; returns its project file.
        std::function<std::wstring(TwoProjects&)> run;
    } changes[] = {
        {L"close, then open", [](TwoProjects& t) {
             Command(t.m, {L"文件 &", L"关闭项目(&C)          "});
             EXPECT_FALSE(t.m.ProjectOpen());
             t.modal.QueueFiles({t.b.path});
             CtrlKey(t.m.HistoryList.Handle(), 'O');
             return t.b.path;
         }},
        {L"open", [](TwoProjects& t) {
             t.modal.QueueFiles({t.b.path});
             CtrlKey(t.m.DBGrid1.Handle(), 'O');
             return t.b.path;
         }},
        {L"new", [](TwoProjects& t) {
             const std::wstring created = t.b.dir.File(L"新.bvx");
             t.modal.QueueForm([&t](ui::Form& f) {
                 auto& d = static_cast<TProjectOptionFrm&>(f);
                 d.Edtprjname.SetText(L"新");
                 d.EdtMainFile.SetText(t.b.dir.File(L"models\\Frame.sldasm"));
                 d.BtnOK.Click();
             });
             t.modal.QueueFiles({created});
             CtrlKey(t.m.DBGrid1.Handle(), 'N');
             return created;
         }},
        {L"save as", [](TwoProjects& t) {
             const std::wstring other = t.a.dir.File(L"c.bvx");
             t.modal.QueueFiles({other});
             Command(t.m, {L"文件 &", L"另存为...&"});
             return other;
         }},
        {L"recent list", [](TwoProjects& t) {
             int index = -1;
             for (int i = 0; i < t.m.HistoryList.Count(); ++i)
                 if (t.m.HistoryList.Item(i) == t.b.path) index = i;
             EXPECT_GE(index, 0);
             t.m.HistoryList.SetItemIndex(index);
             RECT r{};
             SendMessageW(t.m.HistoryList.Handle(), LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
             const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
             t.m.Page2.SetActivePage(&t.m.TabProject);
             PostMessageW(t.m.HistoryList.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
             PostMessageW(t.m.HistoryList.Handle(), WM_LBUTTONUP, 0, at);
             PostMessageW(t.m.HistoryList.Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
             PostMessageW(t.m.HistoryList.Handle(), WM_LBUTTONUP, 0, at);
             Pump();
             return t.b.path;
         }},
        {L"path message", [](TwoProjects& t) {
             EXPECT_EQ(SendPathMessage(t.m.Handle(), t.b.path), std::optional<LRESULT>(1));
             Pump();
             return t.b.path;
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        TwoProjects t;
        if (std::wstring(c.name) == L"recent list") {
            // B in the recent list, as shown after a close.
            t.m.OpenBvxFile(t.b.path);
            t.m.CloseBvxFile();
        }
        t.EditInA();
        if (HasFatalFailure()) return;
        const std::wstring next = c.run(t);
        ASSERT_TRUE(t.m.ProjectOpen());
        ASSERT_EQ(t.m.EdtbvxFilePathSave.Text(), next);
        const std::wstring copy = t.m.EdtbvxFilePath.Text();
        const std::vector<std::wstring> rules = Rows(next, kRules), scripts = Rows(next, kScripts);

        EXPECT_FALSE(t.m.PanelVBS.Visible());
        EXPECT_EQ(t.m.lbformulafile.EditLabel().Text(), L"");
        EXPECT_EQ(t.m.MemoFormulaEdit.Text(), L"");
        EXPECT_EQ(t.m.PageControl1.ActivePage(), &t.m.TabPart);
        EXPECT_NE(t.m.LbComponentName.Text(), L"Block.sldprt") << "A's file is not shown";
        TEditEventsFrm& events = *t.w.events;
        EXPECT_FALSE(events.Visible());
        EXPECT_EQ(events.LabeEditName.Text(), L"");
        EXPECT_EQ(events.Memo1.Text(), L"");
        EXPECT_EQ(events.EditNameList.RowCount(), 0);

        // "完成" and the dialog's "确定" now have nothing to write.
        t.m.btnSaveFormula.Click();
        events.Show();
        events.Button1.Click();
        EXPECT_EQ(Rows(copy, kRules), rules);
        EXPECT_EQ(Rows(copy, kScripts), scripts);
    }
}

TEST(ProjectChange, CloseLeavesTheWorkspaceEmpty) {
    TwoProjects t;
    t.EditInA();
    ASSERT_FALSE(HasFatalFailure());
    Command(t.m, {L"文件 &", L"关闭项目(&C)          "});
    ASSERT_FALSE(t.m.ProjectOpen());
    EXPECT_FALSE(t.m.PanelVBS.Visible());
    EXPECT_EQ(t.m.LbComponentName.Text(), L"");
    EXPECT_EQ(t.m.PageControl1.ActivePage(), &t.m.TabPart);
    EXPECT_EQ(t.m.TreeView1.Count(), 0);
    EXPECT_EQ(t.m.DBGrid1.RowCount(), 0);
    EXPECT_FALSE(t.w.events->Visible());
    EXPECT_FALSE(ProjectModified);
    EXPECT_EQ(Rows(t.a.path, kScripts), std::vector<std::wstring>{}) << "nothing of the dialog was stored";
}

// Each of the three pages holds its edit in its controls until it is left; a save, "是" on
// closing and on exit store it first.
TEST(PageInFront, SaveCloseAndExitStoreTheEditOfThePageInFront) {
    struct Page {
        const wchar_t* name;
        int steps; // "下一步" from the file structure
        std::function<void(TBrevantoMainFrm&)> edit;
        std::function<void(const std::wstring& project)> check;
    } pages[] = {
        {L"文件结构", 0,
         [](TBrevantoMainFrm& m) {
             ui::TreeView::Node block = ChildNamed(m.TreeView1, L"Block");
             ASSERT_TRUE(block);
             ASSERT_TRUE(m.TreeView1.Checked(block));
             // A click on its check box: the control toggles it, then the mouse-up handler runs.
             m.TreeView1.SetChecked(block, false);
             m.TreeView1MouseUp(m.TreeView1.CheckBoxPoint(block));
         },
         [](const std::wstring& project) {
             std::vector<std::wstring> chosen = Rows(project, kChosenFiles);
             EXPECT_EQ(std::count(chosen.begin(), chosen.end(), L"Block.sldprt"), 0);
             EXPECT_EQ(std::count(chosen.begin(), chosen.end(), L"Frame.sldasm"), 1);
         }},
        {L"输入界面", 1,
         [](TBrevantoMainFrm& m) {
             m.WebBrowser1.CallPageFunction(L"editorSetPage", {L"<p><input name=\"W\" /></p>"});
         },
         [](const std::wstring& project) { EXPECT_EQ(brev::GetProjectUIHtml(project), L"<p><input name=\"W\" /></p>"); }},
        {L"公式变量", 2, [](TBrevantoMainFrm& m) { m.MemoFormulaEdit2.SetText(L"Dim Pending\r\nPending = 3"); },
         [](const std::wstring& project) {
             EXPECT_NE(brev::GetProjectProgram(project).find(L"Dim Pending\r\nPending = 3"), std::wstring::npos);
         }},
    };
    struct Way {
        const wchar_t* name;
        std::function<void(TBrevantoMainFrm&)> run;
    } ways[] = {
        {L"Ctrl+S", [](TBrevantoMainFrm& m) { CtrlKey(m.Handle(), 'S'); }},
        {L"是 on close", [](TBrevantoMainFrm& m) { Command(m, {L"文件 &", L"关闭项目(&C)          "}); }},
        {L"是 on exit", [](TBrevantoMainFrm& m) { SendMessageW(m.Handle(), WM_CLOSE, 0, 0); }},
    };
    for (const Page& page : pages) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::wstring(page.name) + L" " + way.name);
            ScopedAppPath appPath;
            Workspace w;
            // The editor page's stand-in: this Wine renders no HTML.
            std::wstring editorPage;
            bool changed = false;
            w.main->WebBrowser1.SetPageStandIn(
                {.call = [&](const std::wstring& fn, const std::vector<std::wstring>& args) -> ole::Variant {
                     if (fn == L"editorSetPage") {
                         editorPage = args.at(0);
                         changed = editorPage != brev::GetProjectUIHtml(w.main->EdtbvxFilePath.Text());
                         return true;
                     }
                     if (fn == L"editorGetXHTML") return editorPage;
                     if (fn == L"editorIsChanged") return changed;
                     throw BrevError(fn + L": unknown");
                 }});
            SampleFile s;
            TBrevantoMainFrm& m = *w.main;
            m.Show();
            ui::ScopedDialogRecorder boxes(IDYES);
            m.OpenBvxFile(s.path);
            ASSERT_TRUE(m.ProjectOpen());
            GoForward(m, page.steps);
            page.edit(m);
            ASSERT_FALSE(HasFatalFailure());
            way.run(m);
            for (const std::wstring& text : Texts(boxes))
                EXPECT_EQ(text.rfind(L"询问|", 0), 0u) << "only the save question: " << WideToUtf8(text);
            EXPECT_TRUE(FileExists(s.path + L".bak")) << "saved";
            page.check(s.path);
        }
    }
}

TEST(DamagedProject, IsNotOpenedAndTheFileStaysAsItWas) {
    struct Damage {
        const wchar_t* name;
        size_t from, to; // zeroed bytes; to = 0: up to the end
        bool fromEnd;
    } damages[] = {
        {L"bytes 5000-7999", 5000, 8000, false},
        {L"the last 3000 bytes", 3000, 0, true},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        ScopedAppPath appPath;
        Workspace w;
        SampleFile s;
        std::string bytes = Bytes(s.path);
        ASSERT_GT(bytes.size(), 12000u);
        const size_t from = d.fromEnd ? bytes.size() - d.from : d.from;
        const size_t to = d.fromEnd ? bytes.size() : d.to;
        std::fill(bytes.begin() + from, bytes.begin() + to, '\0');
        WriteFileBytes(s.path, bytes);

        TBrevantoMainFrm& m = *w.main;
        m.Show();
        ui::ScopedDialogRecorder boxes(IDOK);
        ui::ScopedModalDriver modal;
        modal.QueueFiles({s.path});
        CtrlKey(m.HistoryList.Handle(), 'O');
        EXPECT_EQ(Texts(boxes), std::vector<std::wstring>{L"错误|文件出错，程序无法打开！"});
        EXPECT_FALSE(m.ProjectOpen());
        EXPECT_FALSE(m.SaveMeu.Enabled());
        EXPECT_FALSE(m.BtnGoSheet2.Enabled());
        EXPECT_FALSE(m.TabFileList.Enabled());
        EXPECT_EQ(m.TreeView1.Count(), 0);
        EXPECT_FALSE(m.MainProgressBar.Visible());
        EXPECT_FALSE(ProjectModified);
        EXPECT_FALSE(FileExists(s.Copy()));
        EXPECT_TRUE(Bytes(s.path) == bytes) << "byte-identical";
        EXPECT_EQ(m.HistoryList.Count(), 0);
        // Nothing follows on the start page's "下一步" or a save.
        m.BtnGoSheet2.Click();
        CtrlKey(m.HistoryList.Handle(), 'S');
        EXPECT_EQ(boxes.Records().size(), 1u);
    }
}

namespace {

// The sample open with an edit in its working copy that the project file does not have.
struct EditedSample {
    ScopedAppPath appPath;
    Workspace w;
    SampleFile s;
    TBrevantoMainFrm& m = *w.main;
    std::string before;
    EditedSample() {
        m.Show();
        {
            ui::ScopedDialogRecorder boxes(IDNO);
            m.OpenBvxFile(s.path);
        }
        GoForward(m, 2);
        m.MemoFormulaEdit2.SetText(L"Dim Kept");
        m.BtnBackSheet3.Click(); // leaving stores it in the working copy
        before = Bytes(s.path);
    }
    bool EditInCopy() const { return brev::GetProjectProgram(s.Copy()).find(L"Dim Kept") != std::wstring::npos; }
};

bool ReadOnly(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

} // namespace

TEST(ReadOnlyProject, SaveAndCloseAreRefusedWithTheFileAndItsAttributeUnchanged) {
    EditedSample e;
    SetFileAttributesW(e.s.path.c_str(), FILE_ATTRIBUTE_READONLY);
    const std::wstring refusal = L"错误|保存失败！\n项目文件“" + e.s.path +
                                 L"”是只读文件，不能保存到这个文件。\n可以用“另存为”把项目保存为其他文件。";
    {
        ui::ScopedDialogRecorder boxes;
        CtrlKey(e.m.Handle(), 'S');
        EXPECT_EQ(Texts(boxes), std::vector<std::wstring>{refusal});
    }
    {
        // "是" on closing: the refused save keeps the project open.
        ui::ScopedDialogRecorder boxes(IDYES);
        Command(e.m, {L"文件 &", L"关闭项目(&C)          "});
        EXPECT_EQ(Texts(boxes), (std::vector<std::wstring>{L"询问|当前打开的项目将关闭，是否保存修改？         ", refusal}));
    }
    EXPECT_TRUE(e.m.ProjectOpen());
    EXPECT_TRUE(ProjectModified);
    EXPECT_TRUE(ReadOnly(e.s.path));
    EXPECT_TRUE(Bytes(e.s.path) == e.before);
    EXPECT_FALSE(FileExists(e.s.path + L".bak"));
    EXPECT_TRUE(e.EditInCopy());

    // Save As to another file stays possible.
    const std::wstring other = e.s.dir.File(L"copy.bvx");
    ui::ScopedDialogRecorder boxes(IDNO);
    ui::ScopedModalDriver modal;
    modal.QueueFiles({other});
    Command(e.m, {L"文件 &", L"另存为...&"});
    EXPECT_TRUE(Texts(boxes).empty());
    EXPECT_EQ(e.m.EdtbvxFilePathSave.Text(), other);
    EXPECT_NE(brev::GetProjectProgram(other).find(L"Dim Kept"), std::wstring::npos);
    EXPECT_TRUE(ReadOnly(e.s.path));
}

TEST(ReadOnlyProject, SaveAsOntoAReadOnlyFileIsRefusedBeforeTheOverwriteQuestion) {
    EditedSample e;
    const std::wstring target = e.s.dir.File(L"protected.bvx");
    WriteFileBytes(target, "protected");
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
    ui::ScopedDialogRecorder boxes(IDOK);
    ui::ScopedModalDriver modal;
    modal.QueueFiles({target});
    Command(e.m, {L"文件 &", L"另存为...&"});
    EXPECT_EQ(Texts(boxes), std::vector<std::wstring>{L"错误|项目文件“" + target +
                                                      L"”是只读文件，不能保存到这个文件。\n可以用“另存为”把项目保存为其他文件。"});
    EXPECT_EQ(Bytes(target), "protected");
    EXPECT_TRUE(ReadOnly(target));
    EXPECT_EQ(e.m.EdtbvxFilePathSave.Text(), e.s.path);
    EXPECT_TRUE(e.EditInCopy());
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(ReadOnlyProject, AFailedSaveNamesTheProjectFileNotTheTemporaryOne) {
    EditedSample e;
    // The new file cannot be made beside the project: a folder holds its name.
    const std::wstring blocked = e.s.dir.File(L"~$sample.bvx.saving");
    ASSERT_TRUE(CreateDirectoryW(blocked.c_str(), nullptr));
    ui::ScopedDialogRecorder boxes;
    CtrlKey(e.m.Handle(), 'S');
    ASSERT_EQ(boxes.Records().size(), 1u);
    const std::wstring text = boxes.Records()[0].text;
    EXPECT_EQ(text.rfind(L"保存失败！\n无法写入文件：" + e.s.path + L"\r\n", 0), 0u) << WideToUtf8(text);
    EXPECT_EQ(text.find(L".saving"), std::wstring::npos);
    EXPECT_TRUE(Bytes(e.s.path) == e.before);
    EXPECT_TRUE(e.EditInCopy());
    EXPECT_TRUE(ProjectModified);
    RemoveDirectoryW(blocked.c_str());
}

namespace {

// Every row of a table in id order, NULL told apart from the empty text.
std::vector<std::wstring> AllRows(const std::wstring& db, const std::wstring& table) {
    db::Connection c;
    c.Open(db, DbKeyText());
    db::Statement st = c.Prepare(L"SELECT * FROM " + table + L" ORDER BY 1");
    std::vector<std::wstring> rows;
    while (st.Step()) {
        std::wstring row;
        for (int i = 0; i < st.ColumnCount(); ++i) row += (st.IsNull(i) ? L"NULL" : L"'" + st.Text(i) + L"'") + L" ";
        rows.push_back(row);
    }
    return rows;
}

// The sample as a project that carries no configurations: its tree's entries end in "<>".
void WithoutConfigurations(const std::wstring& bvx) {
    db::Connection c;
    c.Open(bvx, DbKeyText());
    c.Exec(L"UPDATE AsmFiles SET ConfigName = NULL; UPDATE OutputData SET ConfigName = NULL; "
           L"UPDATE tab_PartParams SET ConfigName = NULL; UPDATE TavrinDrawings SET ConfigName = ''");
}

// A click on the tab of a page of Page2 (its index among the shown tabs).
void ClickTab(TBrevantoMainFrm& m, int tab) {
    RECT r{};
    ASSERT_TRUE(TabCtrl_GetItemRect(m.Page2.TabHandle(), tab, &r));
    ClickAt(m.Page2.TabHandle(), {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

std::vector<std::wstring> GridRows(const ui::Grid& g) {
    std::vector<std::wstring> rows;
    for (int r = 0; r < g.RowCount(); ++r) {
        std::wstring row;
        // Every column but the file's path, which names the test's own folder.
        for (int c = 0; c < 9; ++c)
            if (c != 7) row += g.Cell(r, c) + L"|";
        rows.push_back(row);
    }
    return rows;
}

} // namespace

// Entries ending in the empty tag "<>" are files with an empty configuration: the chosen files
// come up ticked and leaving the page keeps their rules and rows; it changes nothing, so
// closing asks nothing. A file unticked goes with its rules; the files that stay keep their
// configuration and inuse.
TEST(FileStructure, EntriesWithoutConfigurationKeepTheirFilesRulesAndRows) {
    ScopedAppPath appPath;
    Workspace w;
    SampleFile s;
    WithoutConfigurations(s.path);
    TBrevantoMainFrm& m = *w.main;
    m.Show();
    ui::ScopedDialogRecorder boxes(IDYES);
    m.OpenBvxFile(s.path);
    ASSERT_TRUE(m.ProjectOpen());
    EXPECT_FALSE(ProjectModified) << "an open that changed nothing";
    const wchar_t* const tables[] = {L"AssemblyType", L"OutputData", L"tab_PartParams"};
    std::vector<std::vector<std::wstring>> before;
    for (const wchar_t* t : tables) before.push_back(AllRows(s.Copy(), t));
    EXPECT_EQ(before[1].size(), 17u);

    std::wstring ticked;
    for (ui::TreeView::Node n : m.TreeView1.Children(m.TreeView1.NodeAt(0)))
        ticked += m.TreeView1.NodeText(n) + (m.TreeView1.Checked(n) ? L" ✓\n" : L"\n");
    EXPECT_EQ(ticked, L"Bracket<> ✓\nBlock <> ✓\nBolt <> ✓\n");
    ui::TreeView::Node block = ChildNamed(m.TreeView1, L"Block");
    ASSERT_TRUE(block);
    m.TreeView1.Select(block);
    EXPECT_EQ(m.EdtComponentName.Text(), s.dir.File(L"models\\Block.sldprt"));
    EXPECT_EQ(m.EdtComponentConfig.Text(), L"");

    m.BtnGoSheet3.Click();
    for (size_t i = 0; i < std::size(tables); ++i) EXPECT_EQ(AllRows(s.Copy(), tables[i]), before[i]) << WideToUtf8(tables[i]);
    EXPECT_FALSE(ProjectModified) << "leaving the page changed nothing";

    m.BtnBackSheet2.Click();
    ui::TreeView::Node bracket = ChildNamed(m.TreeView1, L"Bracket");
    ASSERT_TRUE(bracket);
    m.TreeView1.SetChecked(bracket, false);
    m.TreeView1MouseUp(m.TreeView1.CheckBoxPoint(bracket));
    m.BtnGoSheet3.Click();
    EXPECT_TRUE(ProjectModified);
    EXPECT_EQ(Rows(s.Copy(), L"SELECT id, AssemblyType, inuse, ConfigName FROM AssemblyType ORDER BY id"),
              (std::vector<std::wstring>{L"1|Frame.sldasm|1|Default", L"2|Block.sldprt|1|Default", L"3|Bolt.sldprt|1|M8"}));
    EXPECT_EQ(Rows(s.Copy(), L"SELECT OutputRuleId FROM OutputData WHERE AssemblyName = 'Bracket.sldasm'"),
              std::vector<std::wstring>{});
    EXPECT_EQ(Rows(s.Copy(), L"SELECT COUNT(*) FROM OutputData"), std::vector<std::wstring>{L"16"});
    m.closeProjMeuExecute();
    EXPECT_EQ(Texts(boxes), std::vector<std::wstring>{L"询问|当前打开的项目将关闭，是否保存修改？         "});
}

// A main model named in the options whose files were never read (a renamed copy of the model)
// gives an empty tree: the file structure is not ready any more, and leaving it (by a tab, a
// save, closing or exiting with 是) stores nothing of it. The saved project keeps every chosen
// file, rule and variable, and names the new model.
TEST(FileStructure, AModelWhoseFilesWereNeverReadKeepsTheChosenFilesRulesAndVariables) {
    const wchar_t* const tables[] = {L"AssemblyType", L"OutputData", L"tab_PartParams"};
    struct Way {
        const wchar_t* name;
        std::function<void(TBrevantoMainFrm&)> leave;
    } ways[] = {
        {L"项目 tab, then Ctrl+S",
         [](TBrevantoMainFrm& m) {
             ClickTab(m, 0);
             EXPECT_EQ(m.Page2.ActivePage(), &m.TabProject);
             CtrlKey(m.Handle(), 'S');
         }},
        {L"Ctrl+S", [](TBrevantoMainFrm& m) { CtrlKey(m.Handle(), 'S'); }},
        {L"是 on close", [](TBrevantoMainFrm& m) { Command(m, {L"文件 &", L"关闭项目(&C)          "}); }},
        {L"是 on exit", [](TBrevantoMainFrm& m) { SendMessageW(m.Handle(), WM_CLOSE, 0, 0); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(WideToUtf8(way.name));
        ScopedAppPath appPath;
        Workspace w;
        SampleFile s;
        const std::wstring copyOfModel = s.dir.File(L"models\\Frame2.sldasm");
        ASSERT_TRUE(CopyFileW(s.dir.File(L"models\\Frame.sldasm").c_str(), copyOfModel.c_str(), FALSE));
        TBrevantoMainFrm& m = *w.main;
        m.Show();
        ui::ScopedDialogRecorder boxes(IDYES);
        m.OpenBvxFile(s.path);
        ASSERT_TRUE(m.ProjectOpen());
        ASSERT_EQ(m.Page2.ActivePage(), &m.TabFileList);
        std::vector<std::vector<std::wstring>> before;
        for (const wchar_t* t : tables) before.push_back(AllRows(s.Copy(), t));
        ASSERT_EQ(before[0].size(), 4u);
        ASSERT_EQ(before[1].size(), 17u);
        ASSERT_FALSE(before[2].empty());

        ui::ScopedModalDriver modal;
        modal.QueueForm([&](ui::Form& f) {
            auto& d = static_cast<TProjectOptionFrm&>(f);
            d.EdtMainFile.SetText(copyOfModel);
            d.BtnOK.Click();
        });
        ASSERT_TRUE(m.ProjOptionMeuExecute(kOptionPageNormal));
        EXPECT_EQ(m.EdtSolidWorksFile.Text(), copyOfModel);
        EXPECT_EQ(m.TreeView1.Count(), 0);
        EXPECT_EQ(m.TabFileList.ImageIndex(), kPageNotDone);
        EXPECT_FALSE(IsWindowEnabled(m.BtnGoSheet3.Handle()));
        EXPECT_FALSE(IsWindowEnabled(m.BtnAddDim.Handle())) << "no file is selected for the nested pages";

        way.leave(m);
        EXPECT_EQ(Texts(boxes).size(), std::wstring(way.name).rfind(L"是", 0) == 0 ? 1u : 0u)
            << "at most the save question";
        ASSERT_TRUE(FileExists(s.path + L".bak")) << "saved";
        for (size_t i = 0; i < std::size(tables); ++i)
            EXPECT_EQ(AllRows(s.path, tables[i]), before[i]) << WideToUtf8(tables[i]);
        EXPECT_EQ(Rows(s.path, L"SELECT RelativePath FROM ProjInfo WHERE id = 1"),
                  std::vector<std::wstring>{L".\\models\\Frame2.sldasm"});
    }
}

// Closing an untouched project, from whichever page, asks nothing.
TEST(FileStructure, ClosingAnUntouchedProjectAsksNothing) {
    for (int steps : {0, 1, 2, 3}) {
        SCOPED_TRACE(steps);
        ScopedAppPath appPath;
        Workspace w;
        SampleFile s;
        TBrevantoMainFrm& m = *w.main;
        m.Show();
        ui::ScopedDialogRecorder boxes(IDYES);
        m.OpenBvxFile(s.path);
        ASSERT_TRUE(m.ProjectOpen());
        GoForward(m, steps);
        ASSERT_FALSE(HasFatalFailure());
        m.closeProjMeuExecute();
        EXPECT_FALSE(m.ProjectOpen());
        EXPECT_EQ(Texts(boxes), std::vector<std::wstring>{});
        EXPECT_FALSE(FileExists(s.path + L".bak"));
    }
}

// The events dialog holds its script in its editor as a page holds its edit: Ctrl+S, and "是"
// on closing, on opening another project and on exit store it first.
TEST(EventsDialog, YesStoresTheScriptBeingEdited) {
    struct Way {
        const wchar_t* name;
        bool asks;
        std::function<void(TBrevantoMainFrm&, ui::ScopedModalDriver&, const std::wstring& other)> run;
    } ways[] = {
        {L"Ctrl+S", false, [](TBrevantoMainFrm& m, ui::ScopedModalDriver&, const std::wstring&) { CtrlKey(m.Handle(), 'S'); }},
        {L"是 on close", true,
         [](TBrevantoMainFrm& m, ui::ScopedModalDriver&, const std::wstring&) {
             Command(m, {L"文件 &", L"关闭项目(&C)          "});
         }},
        {L"是 on open", true,
         [](TBrevantoMainFrm& m, ui::ScopedModalDriver& modal, const std::wstring& other) {
             modal.QueueFiles({other});
             CtrlKey(m.Handle(), 'O');
         }},
        {L"是 on exit", true,
         [](TBrevantoMainFrm& m, ui::ScopedModalDriver&, const std::wstring&) { SendMessageW(m.Handle(), WM_CLOSE, 0, 0); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ScopedAppPath appPath;
        Workspace w;
        SampleFile a{L"a.bvx"}, b{L"b.bvx"};
        TBrevantoMainFrm& m = *w.main;
        ui::ScopedDialogRecorder boxes(IDYES);
        ui::ScopedModalDriver modal;
        m.Show();
        m.OpenBvxFile(a.path);
        ASSERT_TRUE(m.ProjectOpen());
        TEditEventsFrm& events = *w.events;
        events.EditNameList.InsertRow(L"L", L"text");
        events.Show();
        events.EditNameList.SetRow(0);
        Pump();
        ASSERT_EQ(events.LabeEditName.Text(), L"L");
        events.Memo1.SetText(L"MsgBox \"A\"");
        way.run(m, modal, b.path);
        EXPECT_EQ(Rows(a.path, kScripts), std::vector<std::wstring>{L"L|onchanged|MsgBox \"A\""});
        EXPECT_EQ(Texts(boxes).size(), way.asks ? 1u : 0u);
    }
}

// The 编辑公式 tab clicked straight from an earlier page shows the project's rules with its
// controls enabled, as after the wizard's "下一步" through 输入界面 and 公式变量.
TEST(RulesPage, ItsTabShowsTheRulesWhicheverPageComesBefore) {
    std::vector<std::wstring> wizardRows;
    {
        ScopedAppPath appPath;
        Workspace w;
        SampleFile s;
        ui::ScopedDialogRecorder boxes(IDNO);
        w.main->Show();
        w.main->OpenBvxFile(s.path);
        GoForward(*w.main, 3);
        ASSERT_FALSE(HasFatalFailure());
        wizardRows = GridRows(w.main->DBGrid1);
    }
    ASSERT_EQ(wizardRows.size(), 17u);
    struct From {
        const wchar_t* name;
        std::function<void(TBrevantoMainFrm&)> go;
    } froms[] = {
        {L"文件结构", [](TBrevantoMainFrm&) {}},
        {L"项目", [](TBrevantoMainFrm& m) { ClickTab(m, 0); }},
        {L"输入界面", [](TBrevantoMainFrm& m) { ClickTab(m, 2); }},
        {L"公式变量 by its tab", [](TBrevantoMainFrm& m) { ClickTab(m, 3); }},
    };
    for (const From& from : froms) {
        SCOPED_TRACE(from.name);
        ScopedAppPath appPath;
        Workspace w;
        SampleFile s;
        TBrevantoMainFrm& m = *w.main;
        ui::ScopedDialogRecorder boxes(IDNO);
        m.Show();
        m.OpenBvxFile(s.path);
        ASSERT_EQ(m.Page2.ActivePage(), &m.TabFileList);
        from.go(m);
        ClickTab(m, 4);
        ASSERT_EQ(m.Page2.ActivePage(), &m.TabFormula);
        EXPECT_EQ(m.TabFormula.ImageIndex(), kPageDone);
        EXPECT_TRUE(m.TabFormula.Enabled());
        EXPECT_TRUE(m.DBGrid1.Enabled());
        EXPECT_TRUE(m.CBFilterFile.Enabled());
        EXPECT_TRUE(m.CBFilterType.Enabled());
        EXPECT_TRUE(m.BtnBackSheet4.Enabled());
        EXPECT_EQ(GridRows(m.DBGrid1), wizardRows);
        // The pages passed on the way are as after the wizard's moves.
        EXPECT_EQ(m.TabDim.ImageIndex(), kPageDone);
        m.BtnBackSheet4.Click();
        EXPECT_TRUE(m.MemoFormulaEdit2.Enabled());
        EXPECT_EQ(Texts(boxes), std::vector<std::wstring>{});
    }
}

namespace {

// Alt+F4 as the message loop takes it from the keyboard.
void AltF4(HWND target) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_MENU] = 0x80;
    SetKeyboardState(keys);
    MSG m{target, WM_SYSKEYDOWN, VK_F4, LPARAM(1 | (1 << 29))};
    ui::DispatchOne(m);
    keys[VK_MENU] = 0;
    SetKeyboardState(keys);
    Pump();
}

void Type(HWND h, const std::wstring& text) {
    for (wchar_t c : text) SendMessageW(h, WM_CHAR, c, 1);
    Pump();
}

const wchar_t kExitQuestion[] = L"询问|关闭之前是否保存项目？       ";

} // namespace

// 设置 writes the password into the working copy at once: a change of the project whether the
// dialog then closes with 取消 or Esc. Alt+F4 asks, 是 saves it into the project file.
TEST(PasswordSet, IsAChangeWhicheverWayTheDialogCloses) {
    struct Case {
        const wchar_t* name;
        PasswordKind kind;
        bool esc; // closed with Esc, else with a click on 取消
    } cases[] = {
        {L"run password, 取消", PasswordKind::Run, false},
        {L"run password, Esc", PasswordKind::Run, true},
        {L"modification password, 取消", PasswordKind::Modification, false},
        {L"modification password, Esc", PasswordKind::Modification, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedAppPath appPath;
        Workspace w;
        SampleFile s;
        TBrevantoMainFrm& m = *w.main;
        m.Show();
        ui::ScopedDialogRecorder boxes(IDYES);
        m.OpenBvxFile(s.path);
        ASSERT_TRUE(m.ProjectOpen());
        ASSERT_FALSE(ProjectModified) << "the sample opens untouched";
        ui::ScopedModalDriver modal;
        bool shown = false;
        modal.QueueForm([&](ui::Form& f) {
            auto& d = static_cast<TProjectOptionFrm&>(f);
            shown = true;
            EXPECT_EQ(d.PageControl1.ActivePage(), &d.TabProtect);
            const bool run = c.kind == PasswordKind::Run;
            ui::LabeledEdit& fresh = run ? d.EdtNewReadPsw : d.EdtNewWritePsw;
            ui::LabeledEdit& again = run ? d.EdtNewReadPswRe : d.EdtNewWritePswRe;
            Type(fresh.Handle(), L"口令7");
            Type(again.Handle(), L"口令7");
            (run ? d.BtnSaveReadPsw : d.BtnSaveWritePsw).Click();
            if (c.esc) {
                SetFocus(again.Handle());
                MSG esc{again.Handle(), WM_KEYDOWN, VK_ESCAPE, 1};
                ui::DispatchOne(esc);
            } else {
                d.BtnCancle.Click();
            }
            EXPECT_FALSE(d.Visible()) << "closed";
        });
        Command(m, {L"项目 &", L"密码保护&"});
        ASSERT_TRUE(shown);
        EXPECT_TRUE(ProjectModified);

        AltF4(m.Handle());
        EXPECT_EQ(Texts(boxes), (std::vector<std::wstring>{L"信息|密码设置成功！", kExitQuestion}));
        EXPECT_FALSE(m.Visible());
        EXPECT_FALSE(FileExists(s.Copy()));
        // The project file itself now holds the password, as the hash.
        const PasswordKind other = c.kind == PasswordKind::Run ? PasswordKind::Modification : PasswordKind::Run;
        EXPECT_TRUE(CheckProjectPassword(s.path, c.kind, L"口令7"));
        EXPECT_FALSE(CheckProjectPassword(s.path, c.kind, L""));
        EXPECT_FALSE(CheckProjectPassword(s.path, c.kind, L"口令"));
        EXPECT_TRUE(CheckProjectPassword(s.path, other, L"")) << "the other password stays unset";
        const std::vector<std::wstring> stored =
            Rows(s.path, c.kind == PasswordKind::Run ? L"SELECT ReadPassword FROM ProjInfo WHERE id = 1"
                                                     : L"SELECT WritePassword FROM ProjInfo WHERE id = 1");
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].rfind(kStoredPasswordMarker, 0), 0u) << WideToUtf8(stored[0]);
    }
}

// A formula typed in the editor and never finished with 完成 is a change of the project: Ctrl+S
// and 是 on closing, on opening another project and on exit store it as 完成 would (its test's
// outcome with it), beside any other change; 否 drops it, 取消 keeps it open in the editor.
TEST(OpenFormula, IsStoredByYesAndCtrlSAsFinishStoresIt) {
    enum class Way { CtrlS, Close, Open, Exit };
    struct Case {
        const wchar_t* name;
        Way way;
        int answer;        // to the save question
        bool otherChange;  // a control's script typed in the events dialog too
        const wchar_t* typed;
        bool stored;
    } cases[] = {
        {L"Ctrl+S", Way::CtrlS, IDYES, false, L"Result = 42", true},
        {L"是 on close", Way::Close, IDYES, false, L"Result = 42", true},
        {L"是 on open", Way::Open, IDYES, false, L"Result = 42", true},
        {L"是 on exit", Way::Exit, IDYES, false, L"Result = 42", true},
        {L"是 on exit, with another change", Way::Exit, IDYES, true, L"Result = 42", true},
        {L"是 on exit, a formula that fails its test", Way::Exit, IDYES, false, L"Result = (", true},
        {L"否 on exit, with another change", Way::Exit, IDNO, true, L"Result = 42", false},
        {L"取消 on exit", Way::Exit, IDCANCEL, false, L"Result = 42", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedAppPath appPath;
        Workspace w;
        SampleFile a{L"a.bvx"}, b{L"b.bvx"};
        TBrevantoMainFrm& m = *w.main;
        m.Show();
        ui::ScopedDialogRecorder boxes(c.answer);
        ui::ScopedModalDriver modal;
        m.OpenBvxFile(a.path);
        ASSERT_TRUE(m.ProjectOpen());
        const std::string bytes = Bytes(a.path);
        const std::vector<std::wstring> rulesBefore = Rows(a.path, kRules);
        if (c.otherChange) {
            TEditEventsFrm& events = *w.events;
            events.EditNameList.InsertRow(L"L", L"text");
            events.Show();
            events.EditNameList.SetRow(0);
            Pump();
            ASSERT_EQ(events.LabeEditName.Text(), L"L");
            Type(events.Memo1.Memo().EditHandle(), L"MsgBox 1");
        }
        GoForward(m, 3);
        OpenRule(m, 2);
        ASSERT_TRUE(m.PanelVBS.Visible());
        ASSERT_EQ(m.lbformulafile.EditLabel().Text(), L"2");
        const HWND editor = m.MemoFormulaEdit.Memo().EditHandle();
        SendMessageW(editor, EM_SETSEL, 0, -1);
        Type(editor, c.typed);
        ASSERT_EQ(m.MemoFormulaEdit.Text(), c.typed);
        ASSERT_EQ(ProjectModified, c.otherChange) << "typing alone marks nothing; the open editor counts";
        // The outcome 完成 stores is that of the test the editor shows for the text.
        ASSERT_TRUE(m.WaitFormulaTest(60000));
        const bool testFailed = m.EdtTestResult.Text() == L"Error.";
        if (std::wstring(c.typed) == L"Result = (") EXPECT_TRUE(testFailed);

        switch (c.way) {
        case Way::CtrlS: CtrlKey(m.Handle(), 'S'); break;
        case Way::Close: Command(m, {L"文件 &", L"关闭项目(&C)          "}); break;
        case Way::Open:
            modal.QueueFiles({b.path});
            CtrlKey(m.Handle(), 'O');
            break;
        case Way::Exit: AltF4(m.Handle()); break;
        }
        const std::vector<std::wstring> asked = Texts(boxes);
        if (c.way == Way::CtrlS) {
            EXPECT_EQ(asked, std::vector<std::wstring>{});
        } else {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0], c.way == Way::Exit ? kExitQuestion : L"询问|当前打开的项目将关闭，是否保存修改？         ");
        }

        std::vector<std::wstring> rulesAfter = rulesBefore;
        if (c.stored) {
            for (std::wstring& r : rulesAfter)
                if (r.rfind(L"2|", 0) == 0) r = L"2|" + std::wstring(c.typed) + L"\r\n|" + (testFailed ? L"BvxError." : L"");
        }
        EXPECT_EQ(Rows(a.path, kRules), rulesAfter);
        if (!c.stored) EXPECT_TRUE(Bytes(a.path) == bytes) << "the project file as it was";
        if (c.otherChange && c.stored)
            EXPECT_EQ(Rows(a.path, kScripts), std::vector<std::wstring>{L"L|onchanged|MsgBox 1"});

        if (c.answer == IDCANCEL) {
            // Nothing went: the program, the editor and its text stay.
            EXPECT_TRUE(m.Visible());
            EXPECT_TRUE(m.PanelVBS.Visible());
            EXPECT_EQ(m.MemoFormulaEdit.Text(), c.typed);
        }
        if (c.way == Way::CtrlS) {
            // Saved, the editor stays open with its text; closing then has nothing to ask.
            EXPECT_TRUE(m.PanelVBS.Visible());
            EXPECT_EQ(m.MemoFormulaEdit.Text(), c.typed);
            AltF4(m.Handle());
            EXPECT_EQ(Texts(boxes), std::vector<std::wstring>{});
            EXPECT_FALSE(m.Visible());
        }
        if (c.way == Way::Open) EXPECT_EQ(m.EdtbvxFilePathSave.Text(), b.path);
    }
}

// Opened and left as it was shown, the editor is no change: closing asks nothing.
TEST(OpenFormula, AnEditorLeftAsShownAsksNothing) {
    ScopedAppPath appPath;
    Workspace w;
    SampleFile s;
    TBrevantoMainFrm& m = *w.main;
    m.Show();
    ui::ScopedDialogRecorder boxes(IDYES);
    m.OpenBvxFile(s.path);
    const std::string bytes = Bytes(s.path);
    GoForward(m, 3);
    OpenRule(m, 2);
    ASSERT_TRUE(m.PanelVBS.Visible());
    const HWND editor = m.MemoFormulaEdit.Memo().EditHandle();
    // Typed and taken back.
    const std::wstring shown = m.MemoFormulaEdit.Text();
    SendMessageW(editor, EM_SETSEL, -1, -1);
    Type(editor, L"x");
    SendMessageW(editor, WM_KEYDOWN, VK_BACK, 1);
    SendMessageW(editor, WM_KEYUP, VK_BACK, 0xC0000001);
    Pump();
    ASSERT_EQ(m.MemoFormulaEdit.Text(), shown);
    ASSERT_TRUE(m.WaitFormulaTest(kPatienceMs));
    AltF4(m.Handle());
    EXPECT_EQ(Texts(boxes), std::vector<std::wstring>{});
    EXPECT_FALSE(m.Visible());
    EXPECT_TRUE(Bytes(s.path) == bytes);
}

// A formula that cannot be stored is said, and keeps the program and the project open with
// the editor: the database refusing, or its rule taken out of the project meanwhile.
TEST(OpenFormula, OneThatCannotBeStoredKeepsTheProgramOpen) {
    struct Case {
        const wchar_t* name;
        const wchar_t* change; // on the working copy
        const wchar_t* said;   // the start of the error's text
    } cases[] = {
        {L"the database refuses",
         L"CREATE TRIGGER refuse BEFORE UPDATE ON OutputData BEGIN SELECT RAISE(ABORT, 'rules are read-only'); END",
         L"rules are read-only"},
        {L"the rule is gone", L"DELETE FROM OutputData WHERE OutputRuleId = 2", L"公式无法保存：这条规则已不在项目中。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedAppPath appPath;
        Workspace w;
        SampleFile s;
        TBrevantoMainFrm& m = *w.main;
        m.Show();
        ui::ScopedDialogRecorder boxes(IDYES);
        m.OpenBvxFile(s.path);
        const std::string bytes = Bytes(s.path);
        GoForward(m, 3);
        OpenRule(m, 2);
        ASSERT_TRUE(m.PanelVBS.Visible());
        const HWND editor = m.MemoFormulaEdit.Memo().EditHandle();
        SendMessageW(editor, EM_SETSEL, 0, -1);
        Type(editor, L"Result = 42");
        {
            db::Connection db;
            db.Open(s.Copy(), DbKeyText());
            db.Exec(c.change);
        }
        for (bool exit : {false, true}) {
            SCOPED_TRACE(exit ? "Alt+F4" : "Ctrl+S");
            const size_t before = boxes.Records().size();
            if (exit)
                AltF4(m.Handle());
            else
                CtrlKey(m.Handle(), 'S');
            const std::vector<std::wstring> texts = Texts(boxes);
            ASSERT_EQ(texts.size(), before + (exit ? 2 : 1));
            if (exit) EXPECT_EQ(texts[before], kExitQuestion);
            EXPECT_EQ(texts.back().rfind(L"错误|" + std::wstring(c.said), 0), 0u) << WideToUtf8(texts.back());
            EXPECT_TRUE(m.Visible());
            EXPECT_TRUE(m.ProjectOpen());
            EXPECT_TRUE(FileExists(s.Copy()));
            EXPECT_TRUE(m.PanelVBS.Visible());
            EXPECT_EQ(m.MemoFormulaEdit.Text(), L"Result = 42");
            EXPECT_TRUE(Bytes(s.path) == bytes) << "nothing saved";
            EXPECT_FALSE(FileExists(s.path + L".bak"));
        }
        // 取消 in the editor puts the formula away: Alt+F4 then closes without a question.
        const size_t before = boxes.Records().size();
        m.BtnCancleFormula.Click();
        AltF4(m.Handle());
        EXPECT_EQ(boxes.Records().size(), before);
        EXPECT_FALSE(m.Visible());
        EXPECT_TRUE(Bytes(s.path) == bytes);
    }
}

namespace {

// Keys as the user's arrive, into the window in front; the loop runs until `done` or patience ends.
void PressInFront(HWND window, HWND focus, std::initializer_list<unsigned short> keys, const std::function<bool()>& done) {
    for (const ULONGLONG until = GetTickCount64() + kPatienceMs; GetForegroundWindow() != window && GetTickCount64() < until;) {
        SetForegroundWindow(window);
        Pump();
    }
    SetFocus(focus);
    SendKeyChord(keys);
    for (const ULONGLONG until = GetTickCount64() + kPatienceMs; !done() && GetTickCount64() < until;) Pump();
}

} // namespace

// A run password typed in 新密码 and 确认密码 and confirmed with Enter (确定), never with 设置:
// the message of 设置, and the project saved on exit asks for it when it is run for debugging.
TEST(PasswordSet, TypedAndConfirmedTheSavedProjectAsksForItToRun) {
    ScopedAppPath appPath;
    SampleFile s;
    {
        Workspace w;
        TBrevantoMainFrm& m = *w.main;
        m.Show();
        ui::ScopedDialogRecorder boxes(IDYES);
        m.OpenBvxFile(s.path);
        ASSERT_TRUE(m.ProjectOpen());
        ui::ScopedModalDriver modal;
        modal.QueueForm([&](ui::Form& f) {
            auto& d = static_cast<TProjectOptionFrm&>(f);
            Type(d.EdtNewReadPsw.Handle(), L"口令7");
            Type(d.EdtNewReadPswRe.Handle(), L"口令7");
            SetFocus(d.EdtNewReadPswRe.Handle());
            MSG enter{d.EdtNewReadPswRe.Handle(), WM_KEYDOWN, VK_RETURN, 1};
            ui::DispatchOne(enter);
            EXPECT_FALSE(d.Visible()) << "closed by 确定";
        });
        Command(m, {L"项目 &", L"密码保护&"});
        AltF4(m.Handle());
        EXPECT_EQ(Texts(boxes), (std::vector<std::wstring>{L"信息|密码设置成功！", kExitQuestion}));
        EXPECT_FALSE(m.Visible());
    }
    EXPECT_TRUE(CheckProjectPassword(s.path, PasswordKind::Run, L"口令7"));

    Workspace w;
    TBrevantoMainFrm& m = *w.main;
    m.Show();
    ui::ScopedDialogRecorder boxes(IDOK);
    m.OpenBvxFile(s.path);
    ASSERT_TRUE(m.ProjectOpen());
    ui::ScopedModalDriver modal;
    modal.QueueForm([](ui::Form&) {});
    modal.QueueForm([](ui::Form& f) {
        auto& ask = static_cast<TPasswordFrm&>(f);
        Type(ask.EdtWritePswInput.Handle(), L"口令7");
        ask.BtnOK.Click();
    });
    PressInFront(m.Handle(), m.Handle(), {VK_CONTROL, VK_F9}, [&] { return !modal.Records().empty(); });
    ASSERT_EQ(modal.Records().size(), 2u);
    EXPECT_EQ(modal.Records()[0].title, L"调试模式 - Brevanto 执行器 1.5.0");
    EXPECT_EQ(modal.Records()[1].title, L"运行该项目文件需要验证密码！");
    EXPECT_EQ(Texts(boxes), std::vector<std::wstring>{}) << "the password was taken";
}

// 调试运行 with a formula typed in the open editor runs the formula on screen: the button, the
// debug menu's item and Ctrl+F9 store it first as Ctrl+S does (the outcome of its test with
// it), and the editor stays open with it.
TEST(OpenFormula, TheDebugRunRunsTheFormulaOnScreen) {
    enum class Way { Button, Menu, CtrlF9 };
    struct Case {
        const wchar_t* name;
        Way way;
    } cases[] = {{L"调试运行 clicked", Way::Button}, {L"the debug menu", Way::Menu}, {L"Ctrl+F9", Way::CtrlF9}};
    const std::wstring typed = L"Result = \"Typed\" & L";
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.name));
        ScopedAppPath appPath;
        Workspace w;
        SampleFile s;
        TempDir out;
        TBrevantoMainFrm& m = *w.main;
        m.Show();
        ui::ScopedDialogRecorder boxes(IDOK);
        m.OpenBvxFile(s.path);
        ASSERT_TRUE(m.ProjectOpen());
        GoForward(m, 3);
        OpenRule(m, 2);
        ASSERT_TRUE(m.PanelVBS.Visible());
        const HWND editor = m.MemoFormulaEdit.Memo().EditHandle();
        SendMessageW(editor, EM_SETSEL, 0, -1);
        Type(editor, typed);
        ASSERT_EQ(m.MemoFormulaEdit.Text(), typed);
        ASSERT_TRUE(m.WaitFormulaTest(kPatienceMs));
        const bool testFailed = m.EdtTestResult.Text() == L"Error.";
        ASSERT_FALSE(ProjectModified);
        // The run stops at the missing main model, before SolidWorks, with the program it
        // assembled from the working copy kept in its window.
        DeleteFileW(s.dir.File(L"models\\Frame.sldasm").c_str());
        std::wstring program;
        ui::ScopedModalDriver modal;
        modal.QueueForm([&](ui::Form& f) {
            auto& run = static_cast<TActuatorFrm&>(f);
            run.readPageValues = [] { return std::wstring(sample::kPage); };
            run.savetopath.SetText(out.Path());
            run.BtnOK.Click();
            program = run.MemoOutPutCode.Text();
        });
        switch (c.way) {
        case Way::Button: {
            RECT r;
            GetClientRect(m.BtnRun.Handle(), &r);
            ClickAt(m.BtnRun.Handle(), {r.right / 2, r.bottom / 2});
            break;
        }
        case Way::Menu:
            m.DebugMenu->SetVisible(true);
            m.RunMeu.SetVisible(true);
            Command(m, {L"调试 &", L"运行( &R)    "});
            break;
        case Way::CtrlF9:
            PressInFront(m.Handle(), editor, {VK_CONTROL, VK_F9}, [&] { return !modal.Records().empty(); });
            break;
        }
        ASSERT_FALSE(modal.Records().empty()) << "no debug run";
        EXPECT_EQ(modal.Records()[0].title, L"调试模式 - Brevanto 执行器 1.5.0");
        const size_t start = program.find(L"Function Formula_2()");
        ASSERT_NE(start, std::wstring::npos) << WideToUtf8(program);
        const std::wstring function = program.substr(start, program.find(L"End Function", start) - start);
        EXPECT_NE(function.find(L"\r\n" + typed + L"\r\n"), std::wstring::npos) << WideToUtf8(function);
        EXPECT_EQ(function.find(L"\"Block\""), std::wstring::npos) << WideToUtf8(function);

        const std::vector<std::wstring> rules = Rows(s.Copy(), kRules);
        const auto rule2 = std::find_if(rules.begin(), rules.end(), [](const std::wstring& r) { return r.rfind(L"2|", 0) == 0; });
        ASSERT_NE(rule2, rules.end());
        EXPECT_EQ(*rule2, L"2|" + typed + L"\r\n|" + (testFailed ? L"BvxError." : L""));
        EXPECT_TRUE(ProjectModified) << "stored into the working copy, not yet saved";
        EXPECT_TRUE(m.PanelVBS.Visible());
        EXPECT_EQ(m.MemoFormulaEdit.Text(), typed);
        const std::vector<std::wstring> said = Texts(boxes);
        EXPECT_TRUE(std::find(said.begin(), said.end(), L"错误|找不到SolidWorks文件！      ") != said.end());
    }
}
