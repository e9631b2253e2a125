// The design program's main window driven through its menu bar, keys and title bar: project
// actions, sizes, the save question on closing, the programs and help topics it starts, the
// update check, the debug run and the program block.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <optional>

#include "AboutBvwUnit.h"
#include "ActuatorUnit.h"
#include "AddinMainUnit.h"
#include "ConstUnit.h"
#include "Database.h"
#include "DbKey.h"
#include "DesignTestSupport.h"
#include "Menus.h"
#include "MessageBox.h"
#include "Modal.h"
#include "ProbeLog.h"
#include "ShellStart.h"
#include "commonfunction.h"

using namespace designtest;

namespace {

void Command(TBrevantoMainFrm& m, const std::vector<std::wstring>& path) {
    WORD id = MenuCommand(GetMenu(m.Handle()), path);
    ASSERT_NE(id, 0) << path.back();
    SendMessageW(m.Handle(), WM_COMMAND, id, 0);
}

std::vector<std::wstring> MenuTexts(HMENU menu) {
    std::vector<std::wstring> out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t buf[128] = {};
        GetMenuStringW(menu, i, buf, 128, MF_BYPOSITION);
        MENUITEMINFOW info{sizeof(info), MIIM_FTYPE | MIIM_STATE};
        GetMenuItemInfoW(menu, i, TRUE, &info);
        out.push_back(info.fType & MFT_SEPARATOR ? L"-" : std::wstring(buf) + (info.fState & MFS_GRAYED ? L" [off]" : L""));
    }
    return out;
}

void Key(HWND target, WORD vk, bool ctrl) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = ctrl ? 0x80 : 0;
    SetKeyboardState(keys);
    MSG m{target, WM_KEYDOWN, vk, 1};
    ui::DispatchOne(m);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
}

// A project of an older format: the open stamps the current version into the working copy,
// a change that closing asks to save.
void MakeOlderFormat(const std::wstring& project) {
    db::Connection c;
    c.Open(project, DbKeyText());
    c.Exec(L"UPDATE ProjInfo SET Version = 6 WHERE id = 1");
}

void Pump(DWORD ms) {
    DWORD end = GetTickCount() + ms;
    while (GetTickCount() < end) {
        ui::ProcessMessages();
        Sleep(10);
    }
}

// The shown window starts its update check a second later; on a slow machine that start would
// land among the starts a test counts, so it is let go by first.
void LetTheUpdateCheckStart() {
    shell::ScopedStartRecorder check;
    for (const ULONGLONG until = GetTickCount64() + kPatienceMs; check.Records().empty() && GetTickCount64() < until;)
        Pump(100);
}

} // namespace

TEST(MainForm, MenuBarAndProjectActionsFollowTheOpenProject) {
    Workspace w;
    Project p;
    auto& m = *w.main;
    m.Show();
    HMENU bar = GetMenu(m.Handle());
    EXPECT_EQ(MenuTexts(bar), (std::vector<std::wstring>{L"文件", L"项目", L"工具", L"设置", L"帮助"}))
        << "the debug menu is hidden";
    EXPECT_EQ(MenuTexts(GetSubMenu(bar, 0)),
              (std::vector<std::wstring>{L"新建(&N)...\tCtrl+N", L"打开(&O)...\tCtrl+O", L"-", L"保存\tCtrl+S [off]",
                                         L"另存为... [off]", L"-", L"关闭项目(&C)           [off]", L"-", L"退出(&E)"}));
    EXPECT_EQ(MenuTexts(GetSubMenu(bar, 1)),
              (std::vector<std::wstring>{L"界面选项 [off]", L"密码保护 [off]", L"属性(&P)\tCtrl+P [off]"}))
        << "the separator goes with the hidden item before it";
    EXPECT_EQ(MenuTexts(GetSubMenu(bar, 2)), (std::vector<std::wstring>{L"文件管理器", L"工程图批量转换",
                                                                        L"替换图纸格式和标准", L"批量打印", L"替换依赖文件"}));
    EXPECT_EQ(MenuTexts(GetSubMenu(GetSubMenu(bar, 2), 3)),
              (std::vector<std::wstring>{L"SolidWorks工程图", L"AutoCAD dwg文件"}));
    EXPECT_EQ(MenuTexts(GetSubMenu(bar, 4)),
              (std::vector<std::wstring>{L"帮助\tF1", L"VBScript语言参考", L"项目范例", L"-", L"访问软件主页",
                                         L"检查更新", L"-", L"关于Tavrin(&L)"}));
    std::vector<ui::Action*> project = {&m.closeProjMeu, &m.SaveMeu, &m.SaveAsMeu, &m.ProjOptionMeu, &m.ProjUIMeu,
                                        &m.ProjOutPutMeu, &m.ProjPasswordMeu, &m.TestFormulaMeu, &m.RunMeu};
    for (ui::Action* a : project) EXPECT_FALSE(a->Enabled()) << a->Caption();
    EXPECT_FALSE(m.BtnGoSheet2.Enabled());
    for (ui::TabSheet* t : {&m.TabFileList, &m.TabHtmlUI, &m.TabDim, &m.TabFormula}) EXPECT_FALSE(t->Enabled());
    EXPECT_FALSE(m.TabEvents.TabVisible());

    ui::ScopedDialogRecorder boxes(IDNO);
    m.OpenBvxFile(p.path);
    for (ui::Action* a : project) EXPECT_TRUE(a->Enabled()) << a->Caption();
    EXPECT_TRUE(m.BtnGoSheet2.Enabled());
    // The bar is built again when an action changes.
    EXPECT_EQ(MenuTexts(GetSubMenu(GetMenu(m.Handle()), 0)).at(3), L"保存\tCtrl+S");
    EXPECT_TRUE(m.CloseBvxFile());
    for (ui::Action* a : project) EXPECT_FALSE(a->Enabled()) << a->Caption();
    EXPECT_EQ(m.Page2.ActivePage(), &m.TabProject);
}

TEST(MainForm, MinimumSizeAndTheColumnsFollowTheWidth) {
    Workspace w;
    auto& m = *w.main;
    m.Show();
    RECT r;
    GetWindowRect(m.Handle(), &r);
    EXPECT_EQ(r.right - r.left, 750) << "the minimum is also the size at start";
    EXPECT_EQ(r.bottom - r.top, 560);
    SetWindowPos(m.Handle(), nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(m.Handle(), &r);
    EXPECT_EQ(r.right - r.left, 750);
    EXPECT_EQ(r.bottom - r.top, 560);

    for (int width : {1000, 1283}) {
        SetWindowPos(m.Handle(), nullptr, 0, 0, width, 700, SWP_NOMOVE | SWP_NOZORDER);
        for (int col : {1, 2, 3, 4, 6}) EXPECT_EQ(m.DBGrid1.ColumnWidth(col), width / 8) << width << " " << col;
        EXPECT_EQ(m.DBGrid1.ColumnWidth(5), width / 5);
        EXPECT_EQ(m.DBGrid1.ColumnWidth(0), 40);
        SIZE group = m.GroupBox1.ClientSize();
        ui::Bounds panel = m.Panel19.GetBounds();
        EXPECT_EQ(panel.left, (group.cx - panel.width) / 2);
        EXPECT_EQ(panel.top, (group.cy - panel.height) / 2);
    }
}

// The start page's panel is centred again whenever the window is resized: where it stood before
// nothing of it stays drawn (the list at its old place showed as a box behind the buttons).
TEST(MainForm, TheStartPageShowsNothingOfWhereItsPanelStoodBefore) {
    Workspace w;
    auto& m = *w.main;
    m.Show();
    Pump(300);
    for (int width : {1000, 1283, 900}) {
        SetWindowPos(m.Handle(), nullptr, 0, 0, width, 700, SWP_NOMOVE | SWP_NOZORDER);
        Pump(300);
        // Between the buttons and the list, right of the label, the panel shows its own colour.
        const ui::Bounds open = m.BtnOpenProject.GetBounds(), list = m.HistoryList.GetBounds();
        const ui::Bounds label = m.LabelHistory.GetBounds();
        HDC dc = GetDC(m.Panel19.Handle());
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        int stray = 0;
        for (int x = label.left + label.width + 2; x < open.left + open.width; x += 3)
            for (int y = open.top + open.height + 2; y < list.top - 1; y += 2)
                if (GetPixel(dc, x, y) != face) ++stray;
        ReleaseDC(m.Panel19.Handle(), dc);
        EXPECT_EQ(stray, 0) << width;
    }
}

// At 144 DPI the minimum grows as the layer scales forms: nothing of the start page is cut off.
TEST(MainForm, TheMinimumScalesWithTheScreen) {
    ui::ScopedScreenDpi dpi(144);
    Workspace w;
    w.main->Show();
    RECT r;
    GetWindowRect(w.main->Handle(), &r);
    EXPECT_EQ(r.right - r.left, 1125);
    EXPECT_EQ(r.bottom - r.top, 840);
    RECT group, panel;
    GetWindowRect(w.main->GroupBox1.Handle(), &group);
    GetWindowRect(w.main->Panel19.Handle(), &panel);
    EXPECT_GE(panel.left, group.left);
    EXPECT_LE(panel.right, group.right);
    EXPECT_LE(panel.bottom, group.bottom);
}

TEST(MainForm, ShortcutsRunTheirActions) {
    Workspace w;
    Project p;
    auto& m = *w.main;
    m.Show();
    LetTheUpdateCheckStart();
    ui::ScopedModalDriver modal;
    shell::ScopedStartRecorder starts;
    ui::ScopedDialogRecorder boxes(IDNO);

    Key(m.HistoryList.Handle(), 'S', true); // disabled before an open
    EXPECT_TRUE(modal.Records().empty());
    modal.QueueFiles({p.path});
    Key(m.HistoryList.Handle(), 'O', true);
    ASSERT_EQ(modal.Records().size(), 1u);
    EXPECT_EQ(modal.Records()[0].kind, L"open");
    EXPECT_EQ(modal.Records()[0].filter, L"Brevanto项目文件(*.bvx)|*.bvx");
    EXPECT_TRUE(m.ProjectOpen());

    Key(m.TreeView1.Handle(), 'P', true);
    ASSERT_EQ(modal.Records().size(), 2u);
    EXPECT_EQ(modal.Records()[1].kind, L"form");
    EXPECT_EQ(modal.Records()[1].title, L"项目属性");

    Key(m.TreeView1.Handle(), VK_F1, false);
    ASSERT_EQ(starts.Records().size(), 1u);
    EXPECT_EQ(starts.Records()[0].kind, L"help");
    EXPECT_EQ(starts.Records()[0].args.file, AppPath + L"Brevanto Help.chm::/Brevanto/Welcome.htm");

    const std::string before = Bytes(p.path);
    Key(m.TreeView1.Handle(), 'S', true);
    EXPECT_TRUE(boxes.Records().empty());
    EXPECT_NE(Bytes(p.path), before) << "saved: the version stamp";
    EXPECT_TRUE(FileExists(p.path + L".bak"));
    EXPECT_FALSE(ProjectModified);
    EXPECT_TRUE(w.data->DimASQLite3DB.IsOpen()) << "opened again after the save";

    // Ctrl+N asks about the open project first (no changes since the save: no question).
    modal.QueueForm([](ui::Form& f) { EXPECT_EQ(f.Text(), L"项目属性"); });
    Key(m.TreeView1.Handle(), 'N', true);
    EXPECT_FALSE(m.ProjectOpen());
    EXPECT_FALSE(FileExists(p.Copy()));
}

// The program's first argument: blanks open nothing; a project opens and the start page shows.
TEST(MainForm, TheCommandLineProjectOpensWhenShown) {
    Workspace w;
    Project p;
    ui::ScopedDialogRecorder boxes(IDNO);
    {
        TBrevantoMainFrm blank(false, L"   ");
        blank.Show();
        EXPECT_FALSE(blank.ProjectOpen());
        EXPECT_TRUE(boxes.Records().empty());
    }
    TBrevantoMainFrm frm(false, p.path);
    frm.Show();
    EXPECT_TRUE(frm.ProjectOpen());
    EXPECT_EQ(frm.EdtbvxFilePathSave.Text(), p.path);
    EXPECT_EQ(frm.Page2.ActivePage(), &frm.TabProject);
    EXPECT_TRUE(frm.CloseBvxFile());
    EXPECT_FALSE(FileExists(p.Copy()));
}

TEST(MainForm, ClosingWithChangesAsksAndCancelKeepsEverything) {
    Workspace w;
    Project p;
    MakeOlderFormat(p.path);
    auto& m = *w.main;
    m.Show();
    ui::ScopedDialogRecorder boxes(IDCANCEL);
    m.OpenBvxFile(p.path);
    const std::string before = Bytes(p.path);

    SendMessageW(m.Handle(), WM_CLOSE, 0, 0); // the title bar's button and Alt+F4
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, L"关闭之前是否保存项目？       ");
    EXPECT_EQ(boxes.Records()[0].caption, L"询问");
    EXPECT_EQ(boxes.Records()[0].flags, UINT(MB_YESNOCANCEL | MB_ICONQUESTION));
    EXPECT_TRUE(m.Visible());
    EXPECT_TRUE(m.ProjectOpen());
    EXPECT_TRUE(FileExists(p.Copy()));
    EXPECT_TRUE(ProjectModified);

    // No: the working copy goes without a save, and the window closes.
    boxes.QueueAnswer(IDNO);
    Command(m, {L"文件 &", L"退出(&E)"});
    EXPECT_FALSE(m.Visible());
    EXPECT_FALSE(FileExists(p.Copy()));
    EXPECT_TRUE(Bytes(p.path) == before);
    EXPECT_FALSE(FileExists(p.path + L".bak"));
}

TEST(MainForm, YesAtExitSavesWithABackup) {
    Workspace w;
    Project p;
    MakeOlderFormat(p.path);
    w.main->Show();
    ui::ScopedDialogRecorder boxes(IDYES);
    w.main->OpenBvxFile(p.path);
    const std::string before = Bytes(p.path);
    SendMessageW(w.main->Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(w.main->Visible());
    EXPECT_TRUE(Bytes(p.path + L".bak") == before);
    EXPECT_EQ(p.Column(L"Version"), L"7");
    EXPECT_FALSE(FileExists(p.Copy()));
}

TEST(MainForm, MenuStartsGoThroughTheShellWithTheirFolder) {
    Workspace w;
    auto& m = *w.main;
    m.Show();
    LetTheUpdateCheckStart();
    struct Case {
        std::vector<std::wstring> menu;
        std::wstring file, arguments;
    } cases[] = {
        {{L"工具 &", L"文件管理器&"}, L"BrevTools.exe", L""},
        {{L"工具 &", L"工程图批量转换&"}, L"Launcher.exe", L"ExportDraw"},
        {{L"工具 &", L"替换图纸格式和标准&"}, L"Launcher.exe", L"Standard"},
        {{L"工具 &", L"批量打印&", L"SolidWorks工程图&"}, L"Launcher.exe", L"PrintSlddrw"},
        {{L"工具 &", L"批量打印&", L"AutoCAD dwg文件&"}, L"Launcher.exe", L"DwgPlot"},
        {{L"工具 &", L"替换依赖文件&"}, L"Launcher.exe", L"PartSwap"},
        {{L"帮助 &", L"VBScript语言参考&"}, L"vbscript.chm", L""},
        {{L"帮助 &", L"检查更新 &"}, L"BrevUpChkr.exe", L"-normal"},
    };
    for (const Case& c : cases) {
        shell::ScopedStartRecorder starts;
        Command(m, c.menu);
        ASSERT_EQ(starts.Records().size(), 1u) << c.file;
        const shell::StartArgs& a = starts.Records()[0].args;
        EXPECT_EQ(starts.Records()[0].kind, L"shell");
        EXPECT_EQ(a.file, c.file);
        EXPECT_EQ(a.arguments, c.arguments) << c.file;
        EXPECT_EQ(a.folder, AppPath);
        EXPECT_EQ(a.verb, L"");
        EXPECT_EQ(a.owner, nullptr);
        EXPECT_EQ(a.show, SW_SHOWNORMAL);
    }

    // Help topics of the two "(帮助?)" labels.
    shell::ScopedStartRecorder starts(false);
    m.Label13.onClick();
    m.Label14.onClick();
    ASSERT_EQ(starts.Records().size(), 2u);
    EXPECT_EQ(starts.Records()[0].args.file, AppPath + L"Brevanto Help.chm::/Brevanto/3.使用%20Brevanto/3.编辑公式/1.公式变量.htm");
    EXPECT_EQ(starts.Records()[1].args.file, AppPath + L"Brevanto Help.chm::/Brevanto/3.使用%20Brevanto/5.添加尺寸、特征和部件.htm");
    EXPECT_EQ(starts.Records()[1].args.owner, m.Handle());

    // The examples folder and the home page, when the shell fails.
    ui::ScopedDialogRecorder boxes;
    Command(m, {L"帮助 &", L"项目范例&"});
    Command(m, {L"帮助 &", L"访问软件主页&"});
    ASSERT_EQ(starts.Records().size(), 4u);
    EXPECT_EQ(starts.Records()[2].args.verb, L"open");
    EXPECT_EQ(starts.Records()[2].args.file.substr(starts.Records()[2].args.file.size() - 12), L"\\Brevanto\\范例");
    EXPECT_EQ(starts.Records()[3].args.file.rfind(L"https://", 0), 0u);
    ASSERT_EQ(boxes.Records().size(), 2u);
    EXPECT_EQ(boxes.Records()[0].text, L"打开失败！      ");
    EXPECT_EQ(boxes.Records()[1].text, L"浏览器调用失败！      ");
    EXPECT_EQ(boxes.Records()[1].caption, L"信息");
}

// A real start: the program of that name in the installation folder, with its arguments there.
TEST(MainForm, ALauncherStartReachesTheProgramInTheInstallationFolder) {
    Workspace w;
    TempDir dir;
    const std::wstring saved = AppPath;
    AppPath = dir.Path() + L"\\";
    CopyFileW(ProbeProgram().c_str(), dir.File(L"Launcher.exe").c_str(), FALSE);
    ScopedProbeLog log(dir.File(L"probe.log"));
    shell::ScopedStartRecorder real(true, true);
    Command(*w.main, {L"工具 &", L"替换依赖文件&"});
    std::vector<ProbeStart> starts = log.WaitForStarts(1, kPatienceMs);
    AppPath = saved;
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, L"Launcher.exe");
    EXPECT_EQ(starts[0].arguments, L"PartSwap");
    EXPECT_EQ(starts[0].workDir, dir.Path());
}

TEST(MainForm, TheUpdateCheckStartsOnceASecondAfterStart) {
    Workspace w;
    shell::ScopedStartRecorder starts;
    w.main->Show();
    // Not before its second, counted from the end of the window's construction, where its timer
    // starts (a tenth of it is left for the moment between the two); a busy machine only makes
    // it later.
    std::optional<std::chrono::steady_clock::time_point> seen;
    for (const ULONGLONG until = GetTickCount64() + kPatienceMs; !seen && GetTickCount64() < until;) {
        Pump(20);
        if (!starts.Records().empty()) seen = std::chrono::steady_clock::now();
    }
    ASSERT_TRUE(seen) << "no check started";
    EXPECT_GE(*seen - w.mainBuilt, std::chrono::milliseconds(900)) << "started before its second";
    Pump(2000); // a timer that fired again would start a second check by now
    ASSERT_EQ(starts.Records().size(), 1u);
    EXPECT_EQ(starts.Records()[0].args.file, L"BrevUpChkr.exe");
    EXPECT_EQ(starts.Records()[0].args.arguments, L"-hide");
    EXPECT_EQ(starts.Records()[0].args.folder, AppPath);
}

TEST(MainForm, SettingsShowSetcoreInTheToolHost) {
    Workspace w;
    TempDir dir;
    const std::wstring journal = dir.File(L"journal.txt");
    SetEnvironmentVariableW(L"BREV_FIXTURE_JOURNAL", journal.c_str());
    ui::ScopedModalDriver modal;
    std::wstring caption;
    modal.QueueForm([&](ui::Form& f) {
        caption = f.Text();
        EXPECT_TRUE(static_cast<TAddinForm&>(f).HasAddin());
        EXPECT_EQ(GetWindow(f.Handle(), GW_OWNER), w.main->Handle());
    });
    Command(*w.main, {L"设置 &", L"设置...&"});
    SetEnvironmentVariableW(L"BREV_FIXTURE_JOURNAL", nullptr);
    EXPECT_EQ(AddinDllFile, L"setcore.dll");
    EXPECT_EQ(AddinDllOrdinal, 1);
    EXPECT_EQ(caption, L"Brevanto - 测试工具");
    std::wstring calls = Utf8(Bytes(journal));
    EXPECT_NE(calls.find(L"Release"), std::wstring::npos) << calls;
}

TEST(MainForm, TheDebugRunShowsTheActuatorOnTheWorkingCopyAndRefusesASecond) {
    Workspace w;
    Project p;
    auto& m = *w.main;
    m.Show();
    ui::ScopedDialogRecorder boxes(IDNO);
    m.OpenBvxFile(p.path);
    m.RunMeu.SetVisible(true);
    ui::ScopedModalDriver modal;
    modal.QueueForm([&](ui::Form& f) {
        wchar_t cls[64] = {};
        GetClassNameW(f.Handle(), cls, 64);
        EXPECT_STREQ(cls, L"TActuatorFrm");
        EXPECT_EQ(f.Text(), L"调试模式 - Brevanto 执行器 1.5.0");
        EXPECT_EQ(ActuatorProjectFile, p.Copy());
        EXPECT_TRUE(w.data->DimASQLite3DB.IsOpen()) << "the run reads through the design connection";
    });
    m.BtnRun.Click();
    ASSERT_EQ(modal.Records().size(), 1u);
    EXPECT_FALSE(FindWindowW(L"TActuatorFrm", nullptr)) << "freed when it closes";

    // Another actuator window anywhere: the refusal, and nothing is shown.
    TActuatorFrm other(ActuatorBuild::Debug, nullptr, L"");
    Key(m.Handle(), VK_F9, true);
    EXPECT_EQ(modal.Records().size(), 1u);
    ASSERT_FALSE(boxes.Records().empty());
    EXPECT_EQ(boxes.Records().back().text, L"有另一个Brevanto 执行器正在运行，请先关闭。");
    EXPECT_EQ(boxes.Records().back().flags, UINT(MB_OK));
}

// FckEdtorShowType 1: breveditor's web files come from a local server on a free port, which
// goes when the window closes. As the input page's endpoint, it answers only requests for
// itself: a page elsewhere whose host name was made to point at 127.0.0.1 sends its own name.
TEST(MainForm, TheLocalEditorServerServesBreveditorsFilesUntilTheWindowCloses) {
    const std::wstring saved = AppPath;
    AppPath = BinDir() + L"\\";
    {
        Workspace w(1);
        ASSERT_EQ(EditorBaseUrl.rfind(L"http://127.0.0.1:", 0), 0u) << EditorBaseUrl;
        const int port = std::stoi(EditorBaseUrl.substr(17));
        EXPECT_EQ(EditorBaseUrl, L"http://127.0.0.1:" + std::to_wstring(port) + L"/");
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(10, 0);
        auto js = client.Get("/js/select.js");
        ASSERT_TRUE(js);
        EXPECT_EQ(js->status, 200);
        EXPECT_NE(js->body.find("getSelectedValue"), std::string::npos);
        auto missing = client.Get("/js/none.js");
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->status, 404);
        const std::string self = std::to_string(port);
        struct Case {
            std::string host;
            bool missing;
            int status;
        } hosts[] = {
            {"127.0.0.1:" + self, false, 200},
            {"localhost:" + self, false, 200},
            {"LOCALHOST:" + self, false, 200},
            {"attacker.example:" + self, false, 403},
            {"localhost.attacker.example:" + self, false, 403},
            {"127.0.0.1", false, 403},
            {"localhost", false, 403},
            {"127.0.0.1:" + std::to_string(port + 1), false, 403},
            {"[::1]:" + self, false, 403},
            {"", false, 403},
            {"", true, 403},
        };
        for (const Case& c : hosts) {
            const char* host = c.missing ? nullptr : c.host.c_str();
            EXPECT_EQ(RawHttpStatus(port, "GET", "/js/select.js", host), c.status) << c.host;
            EXPECT_EQ(RawHttpStatus(port, "GET", "/", host), c.status) << c.host;
        }
        w.main->Show();
        w.main->ExitMeuExecute();
        httplib::Client after("127.0.0.1", port);
        after.set_connection_timeout(2, 0);
        EXPECT_FALSE(after.Get("/js/select.js")) << "the server stops with the window";
    }
    {
        Workspace w(0);
        EXPECT_EQ(EditorBaseUrl, L"res://" + AppPath + L"breveditor.dll/");
    }
    AppPath = saved;
}

TEST(MainForm, TheAboutBoxShowsTheVersion) {
    Workspace w;
    ui::ScopedModalDriver modal;
    std::wstring version;
    modal.QueueForm([&](ui::Form& f) {
        auto& about = static_cast<Taboutfrm&>(f);
        version = about.Version.Text();
        about.OKButton.Click();
    });
    Command(*w.main, {L"帮助 &", L"关于Tavrin&(&L)"});
    EXPECT_EQ(version, L"版本:1.5.0.1");
    ASSERT_EQ(modal.Records().size(), 1u);
}

// The program itself: without its libraries it says so and makes no window; with them it
// starts the update check once.
TEST(BrevantoProgram, MissingLibraryAndTheUpdateCheck) {
    TempDir dir;
    ASSERT_TRUE(CopyFileW((BinDir() + L"\\Brevanto.exe").c_str(), dir.File(L"Brevanto.exe").c_str(), FALSE));
    const std::wstring boxes = dir.File(L"boxes.txt"), starts = dir.File(L"starts.txt");
    SetEnvironmentVariableW(L"BREV_DIALOG_LOG", boxes.c_str());
    SetEnvironmentVariableW(L"BREV_START_LOG", starts.c_str());
    {
        ChildProcess alone(L"\"" + dir.File(L"Brevanto.exe") + L"\"");
        EXPECT_EQ(alone.Wait(kPatienceMs), 1);
    }
    EXPECT_EQ(Utf8(Bytes(boxes)), L"Brevanto|0|程序出错，请重新安装Brevanto ！" + dir.Path() + L"\\breveditor.dll\n");

    {
        ChildProcess program(L"\"" + BinDir() + L"\\Brevanto.exe\"");
        HWND main = nullptr;
        for (const ULONGLONG until = GetTickCount64() + kPatienceMs; GetTickCount64() < until && !main;) {
            Sleep(20);
            main = FindWindowW(L"TBrevantoMainFrm", nullptr);
        }
        ASSERT_TRUE(main);
        // The check starts on the timer's first second; a timer that fired again would start
        // a second one within the next two.
        for (const ULONGLONG until = GetTickCount64() + kPatienceMs; GetTickCount64() < until && Bytes(starts).empty();)
            Sleep(100);
        Sleep(2000);
        PostMessageW(main, WM_CLOSE, 0, 0);
        EXPECT_EQ(program.Wait(kPatienceMs), 0);
    }
    SetEnvironmentVariableW(L"BREV_DIALOG_LOG", nullptr);
    SetEnvironmentVariableW(L"BREV_START_LOG", nullptr);
    EXPECT_EQ(Utf8(Bytes(starts)), L"shell||BrevUpChkr.exe|-hide|" + BinDir() + L"\\|1\n");
}
