/*
 * Runs the design program's main window: it builds the actions, menus and pages, and carries a
 * project through open, edit, save and close. A project is edited through a working copy whose
 * path sits in EdtbvxFilePath, while EdtbvxFilePathSave names the project file that a save
 * replaces. Commands that give up or copy the project share one order: refuse while the reader
 * runs, check that the working copy still exists, store what is on screen, close the database
 * connection, save, and only then release the lock and delete the copy. ProjectModified,
 * TreeReaderBusy and workingCopyLost_ steer these steps, and a step that returns false stops the
 * command with the project still open.
 */
#include "BrevantoMainUnit.h"

#include "AboutBvwUnit.h"
#include "ActuatorUnit.h"
#include "AddinMainUnit.h"
#include "BrevError.h"
#include "ConstUnit.h"
#include "ContainerEnabling.h"
#include "DLLfunc.h"
#include "EditEventsUnit.h"
#include "EditorServer.h"
#include "FileDialogs.h"
#include "GetSWDataUnit.h"
#include "MainThreadQueue.h"
#include "MessageBox.h"
#include "PathMessage.h"
#include "ProjectOptionUnit.h"
#include "ReadOptionUnit.h"
#include "ShellStart.h"
#include "FormulaTestUnit.h"
#include "TestVBSUnit.h"
#include "commonfunction.h"

// Decides, together with a pending formula, whether closing asks about saving. A save that worked
// and leaving the project clear it; an open sets it when unsaved work was recovered or the open
// itself changed the project.
bool ProjectModified = false;
bool TreeReaderBusy = false;
std::wstring EditorBaseUrl;
HMODULE EditorModule = nullptr;
TBrevantoMainFrm* BrevantoMainFrm = nullptr;
// Points to an object on wWinMain's stack, set before this window is built and nulled after the
// message loop, hence the null tests before its use.
Tdbconnfrm* dbconnfrm = nullptr;
TProjectOptionFrm* ProjectOptionFrm = nullptr;

namespace {

// The outer window size at 96 DPI, frame and menu bar included, not the client size.
constexpr SIZE kMinSize = {750, 560};
constexpr UINT_PTR kTimer1 = 1;
// Posted by the window to itself, so that work which may open dialogs runs after the message that
// caused it has been answered.
constexpr UINT kOpenPendingPath = WM_APP + 21;
constexpr UINT kCheckWorkingCopy = WM_APP + 22;
constexpr wchar_t kProjectFilter[] = L"Brevanto项目文件|*.bvx";
// ShowHelp puts AppPath before this and the topic after it: with /Welcome.htm the end reads
// Brevanto Help.chm::/Brevanto/Welcome.htm, a page inside the help file.
constexpr wchar_t kHelpFile[] = L"Brevanto Help.chm::/Brevanto";

// The outer size of a window whose client area is `client`.
SIZE OuterSize(HWND hwnd, SIZE client) {
    // An empty client rectangle gives the frame alone, which is how the constructor uses it.
    // AdjustWindowRectEx moves left and top below zero, so the size is the difference of the
    // edges: -8..8 across gives 16.
    RECT r{0, 0, client.cx, client.cy};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), GetMenu(hwnd) != nullptr,
                       static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)));
    return {r.right - r.left, r.bottom - r.top};
}

} // namespace

// The order matters: the window exists before its children, the actions before the menu that lists
// them, and the pages before FormCreate, which works on their controls. The handlers are attached
// after the controls they touch have been created.
TBrevantoMainFrm::TBrevantoMainFrm(bool mainForm, std::wstring projectArgument)
    : projectArgument_(std::move(projectArgument)) {
    // This client size is provisional; it is replaced below once the real frame and menu bar can
    // be measured.
    Create({.caption = L"Brevanto 1.4",
            .clientSize = {kMinSize.cx - 16, kMinSize.cy - 58},
            .className = L"TBrevantoMainFrm",
            .mainForm = mainForm,
            .keyPreview = true});
    CreateActions();
    CreateMenu();

    // The window itself is the minimum (750 x 560 at 96 DPI, scaled as the layer scales forms);
    // the client follows from the frame and the menu bar.
    SIZE outer = OuterSize(Handle(), {0, 0});
    // With a frame of 16 x 59 pixels at 96 DPI, the 750 x 560 window leaves a client area of 734 x
    // 501, used both as the minimum and as the starting size.
    SIZE minimum = ui::Scale(kMinSize);
    SetMinClientSize({minimum.cx - outer.cx, minimum.cy - outer.cy});
    SetClientSize({minimum.cx - outer.cx, minimum.cy - outer.cy});
    // Brings the client width back to 96 DPI units for the bounds below. A width of 734 puts
    // Image1 at 586, and its 140 units end at 726, which leaves a margin of 8 on the right.
    const int clientWidth96 = MulDiv(ClientSize().cx, 96, ui::ScreenDpi());

    CoolBar1.Create(*this, {.bounds = {0, 0, 100, 29}, .bevelOuter = ui::Panel::kBevelNone, .align = ui::Align::Top});
    // The maker's name stands in for the picture of the band "访问主页".
    Image1.Create(CoolBar1, {.bounds = {clientWidth96 - 148, 2, 140, 25}, .text = L"Brevanto",
                             .anchors = ui::kAnchorTop | ui::kAnchorRight});
    Image1.SetCursor(LoadCursorW(nullptr, IDC_HAND));
    Image1.SetHint(L"访问Brevanto主页");
    Image1.SetFont({.face = L"Tahoma", .points = 12, .bold = true});
    Image1.SetTextColor(RGB(0, 0, 0xCC));
    Image1.onClick = [this] { LinkToWebSiteMeu.Execute(); };

    StatusBar1.Create(*this, {.panels = {{.width = 100}, {.width = 320}, {.width = 80}, {.width = 50, .ownerDraw = true}}});
    MainProgressBar.Create(*this, {.bounds = {0, 0, 35, 16}});
    // This box and the next are hidden and serve as storage: the first for the working copy's
    // path, the second for the project file's path.
    EdtbvxFilePath.Create(*this, {.bounds = {0, 0, 10, 10}});
    EdtbvxFilePath.SetVisible(false);
    EdtbvxFilePathSave.Create(*this, {.bounds = {0, 0, 10, 10}});
    EdtbvxFilePathSave.SetVisible(false);
    CreatePages();

    StatusBar1.onDrawPanel = [this](int index, const RECT& rect) { StatusBar1DrawPanel(index, rect); };
    HistoryList.onDblClick = [this] { HistoryListDblClick(); };
    onShow = [this] { FormShow(); };
    onResize = [this] { FormResize(); };
    // The title bar's close button, Alt+F4 and the system menu all go through ExitMeu.
    onCloseQuery = [this] {
        // The first close request is turned down and handed to ExitMeu. If the user goes through
        // with it, ExitMeuExecute sets exitApproved_ and calls Close again, and that second
        // request passes here; a cancelled exit leaves the window open.
        if (exitApproved_) return true;
        ExitMeu.Execute();
        return false;
    };
    onClose = [this](ui::CloseAction&) { FormClose(); };
    // Back from another program, which may have deleted the working copy: looked at once the
    // activation is done.
    onActivate = [this] {
        if (ProjectOpen() && !workingCopyLost_) PostMessageW(Handle(), kCheckWorkingCopy, 0, 0);
    };
    onMessage = [this](UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
        if (msg == kCheckWorkingCopy) {
            LostWorkingCopy();
            return true;
        }
        if (msg == WM_TIMER && wp == kTimer1) {
            Timer1Timer();
            return true;
        }
        if (msg == WM_COPYDATA) {
            // A message that does not carry a readable path is left to the form's ordinary
            // handling, with no answer of 1 to the sender.
            std::optional<std::wstring> path = ReadPathMessage(wp, lp);
            if (!path) return false;
            // Answered at once, so the sender never waits on the questions of the open.
            pendingPath_ = *path;
            // If a second path arrives before this message is handled, it replaces the first. The
            // first posted message then opens the newer path, and the second finds pendingPath_
            // empty and does nothing.
            PostMessageW(Handle(), kOpenPendingPath, 0, 0);
            result = 1;
            return true;
        }
        if (msg == kOpenPendingPath) {
            // Taken out before the open, which can show dialogs and so let another path arrive
            // meanwhile; that one must not be wiped afterwards. The clear is needed because a
            // moved-from string has no guaranteed content.
            std::wstring path = std::move(pendingPath_);
            pendingPath_.clear();
            if (!path.empty()) WMCopyData(path);
            return true;
        }
        return false;
    };

    // The queue and the global pointer are in place before FormCreate, so code called from there
    // can already rely on them.
    queue_ = std::make_unique<MainThreadQueue>();
    BrevantoMainFrm = this;
    FormCreate();
    timer_ = SetTimer(Handle(), kTimer1, 1000, nullptr);
}

TBrevantoMainFrm::~TBrevantoMainFrm() {
    // The global is cleared only if it points to the form owned here, since that form is destroyed
    // together with this window.
    if (TestVBSFrm == testVbsFrm_.get()) TestVBSFrm = nullptr;
    // A reader still running finds its window gone and ends.
    if (queue_) queue_->Close();
    reader_.reset();
    if (timer_ && Handle()) KillTimer(Handle(), kTimer1);
    // FormClose stops the server too; this call covers a window that is destroyed without having
    // been closed.
    if (editorServer_) editorServer_->Stop();
    if (BrevantoMainFrm == this) BrevantoMainFrm = nullptr;
}

void TBrevantoMainFrm::CreateActions() {
    // Ties caption, shortcut, starting state and handler together. Actions that need a project
    // start disabled and are switched by SetProjectActionsEnabled.
    auto make = [this](ui::Action& a, const wchar_t* caption, ui::ShortCut sc, bool enabled, bool visible,
                       std::function<void()> run) {
        a.Create(*this, {.caption = caption, .shortcut = sc, .enabled = enabled, .visible = visible});
        a.onExecute = std::move(run);
    };
    // The returned handler keeps the bare pointer, so word must outlive it; the string literals
    // passed below do.
    auto launcher = [this](const wchar_t* word) { return [this, word] { StartProgram(L"Launcher.exe", word); }; };
    make(NewBvwMeu, L"新建(&N)...", ui::kCtrl | 'N', true, true, [this] { NewBvwMeuExecute(); });
    make(OpenBvxMeu, L"打开(&O)...", ui::kCtrl | 'O', true, true, [this] { OpenBvxMeuExecute(); });
    make(SaveMeu, L"保存&", ui::kCtrl | 'S', false, true, [this] { SaveMeuExecute(); });
    make(SaveAsMeu, L"另存为...&", 0, false, true, [this] { SaveAsMeuExecute(); });
    make(closeProjMeu, L"关闭项目(&C)", 0, false, true, [this] { closeProjMeuExecute(); });
    make(ExitMeu, L"退出(&E)", 0, true, true, [this] { ExitMeuExecute(); });
    // The options dialog writes to the working copy, which the reader holds while it runs.
    auto options = [this](int page) {
        // The busy test comes first, so a running reader is reported without looking at the
        // working copy. Both tests show their own message, and the dialog simply does not open.
        return [this, page] {
            if (!RefuseWhileReading() && !LostWorkingCopy()) ProjOptionMeuExecute(page);
        };
    };
    make(ProjUIMeu, L"界面选项&", 0, false, true, options(kOptionPageUI));
    make(ProjOutPutMeu, L"输出选项&", 0, false, false, options(kOptionPageOutPut));
    make(ProjPasswordMeu, L"密码保护&", 0, false, true, options(kOptionPageProtect));
    make(ProjOptionMeu, L"属性(&P)", ui::kCtrl | 'P', false, true, options(kOptionPageNormal));
    make(RunMeu, L"运行( &R)    ", ui::kCtrl | VK_F9, false, false, [this] { RunMeuExecute(); });
    make(TestFormulaMeu, L"测试公式&", 0, false, true, [this] { TestFormulaMeuExecute(); });
    make(BrevToolsMeu, L"文件管理器&", 0, true, true, [this] { StartProgram(L"BrevTools.exe", L""); });
    make(toConvertMeu, L"工程图批量转换&", 0, true, true, launcher(L"ExportDraw"));
    make(replaceDotMeu, L"替换图纸格式和标准&", 0, true, true, launcher(L"Standard"));
    make(SlddrwPrintMeu, L"SolidWorks工程图&", 0, true, true, launcher(L"PrintSlddrw"));
    make(DwgPrintMeu, L"AutoCAD dwg文件&", 0, true, true, launcher(L"DwgPlot"));
    make(ExcelPrintMeu, L"&Excel批量打印", 0, true, false, [] {});
    make(WriteCustmPropMeu, L"手工批量填写&", 0, true, true, [] {});
    make(WriteCustmPropByExcelMeu, L"从Excel批量导入...&(&E)", 0, true, true, [] {});
    make(PartSwapMeu, L"替换依赖文件&", 0, true, true, launcher(L"PartSwap"));
    make(SettingMeu, L"设置...&", 0, true, true, [this] { SettingMeuExecute(); });
    make(HelpMeu, L"帮助&", VK_F1, true, true, [this] { ShowHelp(L"/Welcome.htm"); });
    make(ScriptMeu, L"VBScript语言参考&", 0, true, true, [this] { StartProgram(L"vbscript.chm", L""); });
    make(ExampleMeu, L"项目范例&", 0, true, true, [this] { ExampleMeuExecute(); });
    make(LinkToWebSiteMeu, L"访问软件主页&", 0, true, true, [this] { LinkToWebSiteMeuExecute(); });
    make(ChkUpdateMeu, L"检查软件更新 &", 0, true, true, [this] { StartProgram(L"BrevUpChkr.exe", L"-normal"); });
    make(AboutMeu, L"关于Tavrin&", 0, true, true, [this] { AboutMeuExecute(); });
}

void TBrevantoMainFrm::CreateMenu() {
    ui::MenuItem& file = ActionMgr.Add(L"文件 &");
    file.Add(NewBvwMeu);
    file.Add(OpenBvxMeu);
    file.AddSeparator();
    file.Add(SaveMeu);
    file.Add(SaveAsMeu);
    file.AddSeparator();
    file.Add(closeProjMeu).SetCaption(L"关闭项目(&C)          ");
    file.AddSeparator();
    file.Add(ExitMeu);

    ui::MenuItem& project = ActionMgr.Add(L"项目 &");
    project.Add(ProjUIMeu);
    project.Add(ProjOutPutMeu);
    project.Add(ProjPasswordMeu);
    project.Add(ProjOptionMeu);

    DebugMenu = &ActionMgr.Add(L"调试 &");
    DebugMenu->Add(RunMeu);
    DebugMenu->Add(TestFormulaMeu);
    DebugMenu->SetVisible(false);

    ui::MenuItem& tools = ActionMgr.Add(L"工具 &");
    tools.Add(BrevToolsMeu);
    tools.Add(toConvertMeu);
    tools.Add(replaceDotMeu);
    ui::MenuItem& print = tools.Add(L"批量打印&");
    print.Add(SlddrwPrintMeu);
    print.Add(DwgPrintMeu);
    print.Add(ExcelPrintMeu);
    ui::MenuItem& props = tools.Add(L"自定义属性填写&");
    props.Add(WriteCustmPropMeu);
    props.Add(WriteCustmPropByExcelMeu);
    props.SetVisible(false);
    tools.Add(PartSwapMeu);

    ui::MenuItem& settings = ActionMgr.Add(L"设置 &");
    settings.Add(SettingMeu);

    ui::MenuItem& help = ActionMgr.Add(L"帮助 &");
    help.Add(HelpMeu);
    help.Add(ScriptMeu);
    help.Add(ExampleMeu);
    help.AddSeparator();
    help.Add(LinkToWebSiteMeu);
    help.Add(ChkUpdateMeu).SetCaption(L"检查更新 &");
    help.AddSeparator();
    help.Add(AboutMeu).SetCaption(L"关于Tavrin&(&L)");
    // Attached after the menus are filled, and before the constructor measures the frame:
    // OuterSize asks GetMenu whether to count a menu bar.
    SetMenu(&ActionMgr);
}

// Only the start page is usable at first. OpenBvxFile enables TabFileList, and ResetWorkspace
// disables the four project pages again.
void TBrevantoMainFrm::CreatePages() {
    // The tab pictures belong to dbconnfrm, so that object has to exist before this window and
    // outlive it; without it the tabs have no pictures.
    Page2.Create(*this, {.images = dbconnfrm ? dbconnfrm->ImageList1.Handle() : nullptr, .align = ui::Align::Client});
    TabProject.Create(Page2, {.caption = L"项目", .imageIndex = kPageNotDone});
    TabFileList.Create(Page2, {.caption = L"文件结构", .imageIndex = kPageNotDone, .enabled = false});
    TabHtmlUI.Create(Page2, {.caption = L"输入界面", .imageIndex = kPageNotDone, .enabled = false});
    TabDim.Create(Page2, {.caption = L"公式变量", .imageIndex = kPageNotDone, .enabled = false});
    TabFormula.Create(Page2, {.caption = L"编辑公式", .imageIndex = kPageNotDone, .enabled = false});
    TabEvents.Create(Page2, {.caption = L"TabEvents", .tabVisible = false});
    Page2.onChange = [this] { Page2Change(); };

    // Start page: the two buttons and the recent projects, centred in the group.
    PanelProjectBottom.Create(TabProject, {.bounds = {0, 0, 100, 41}, .bevelOuter = ui::Panel::kBevelNone,
                                           .align = ui::Align::Bottom});
    BtnGoSheet2.Create(PanelProjectBottom, {.bounds = {620, 8, 90, 25}, .text = L"下一步",
                                            .anchors = ui::kAnchorTop | ui::kAnchorRight});
    BtnGoSheet2.SetEnabled(false);
    BtnGoSheet2.onClick = [this] { BtnGoSheet2Click(); };
    GroupBox1.Create(TabProject, {.caption = L"开始", .align = ui::Align::Client});
    // The panel has a fixed size of 460 x 300 and no alignment; FormResize keeps it in the middle
    // of the group.
    Panel19.Create(GroupBox1, {.bounds = {0, 0, 460, 300}, .bevelOuter = ui::Panel::kBevelNone});
    BtnNewProject.Create(Panel19, {.bounds = {0, 4, 140, 36}, .text = L"新建项目(&N)..."});
    BtnOpenProject.Create(Panel19, {.bounds = {152, 4, 140, 36}, .text = L"打开项目(&O)..."});
    BtnNewProject.onClick = [this] { NewBvwMeu.Execute(); };
    BtnOpenProject.onClick = [this] { OpenBvxMeu.Execute(); };
    LabelHistory.Create(Panel19, {.bounds = {0, 56, 0, 0}, .text = L"最近打开过的项目(双击打开)："});
    HistoryList.Create(Panel19, {.bounds = {0, 76, 460, 220}});

    CreateFileStructurePage();
    CreateComponentPages();

    CreateHtmlUIPage();

    CreateFormulaVariablesPage();

    CreateFormulaPage();
    CreateWizardButtons();
    Page2.SetActivePage(&TabProject);
}

// ---------------------------------------------------------------- life of the window

void TBrevantoMainFrm::FormCreate() {
    TreeView1.SetCheckBoxes();
    MemoFormulaEdit2.SetSldSuppressEnable(false);
    MemoFormulaEdit2.SetSldUnSuppressEnable(false);
    MemoFormulaEdit2.SetSldConfigEnable(false);
    MainProgressBar.SetVisible(false);
    // Makes the bar a child of the status bar, so it can be laid over the owner-drawn panel;
    // StatusBar1DrawPanel then places it in the status bar's own coordinates.
    MainProgressBar.SetParentWindow(StatusBar1.Handle());
    HistoryList.SetHorizontalExtent(500);

    int64_t showType = 0;
    try {
        showType = ReadOptionInt(L"FckEdtorShowType", 0);
    } catch (const BrevError&) {
    }
    // Only the value 1 starts the local server. Any other value has the pages read straight out of
    // the DLL, and neither editorServer_ nor EditorModule is set.
    if (showType != 1) {
        EditorBaseUrl = L"res://" + AppPath + L"breveditor.dll/";
        return;
    }
    // Loaded as data and image resource, so no code of the DLL runs through this handle. It is
    // separate from the handle wWinMain loaded for calling the DLL, and FormClose frees it on its
    // own.
    EditorModule = LoadLibraryExW((AppPath + L"breveditor.dll").c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    editorServer_ = std::make_unique<EditorServer>(EditorModule);
    bool listening = false;
    int port = StartEditorServer(*editorServer_, EditorServerPort, listening);
    EditorBaseUrl = L"http://127.0.0.1:" + std::to_wstring(port) + L"/";
    // The text is kept until FormShow, when the window can own the message box.
    if (!listening) editorServerProblem_ = kNoEditorServerText;
}

// The workspace is emptied first, because ResetWorkspace clears the paths and the tree that
// OpenBvxFile fills from the command line argument.
void TBrevantoMainFrm::FormShow() {
    ResetWorkspace();
    if (!editorServerProblem_.empty()) ui::ShowMessageBox(Handle(), editorServerProblem_, L"警告", MB_OK | MB_ICONWARNING);
    // ResetWorkspace waited for the welcome page, within the browser's bound.
    if (!Trim(projectArgument_).empty()) OpenBvxFile(projectArgument_);
    // OpenBvxFile ends on the file list page; this brings the start page back, so the program
    // starts there with or without a project.
    Page2.SetActivePage(&TabProject);
}

void TBrevantoMainFrm::FormClose() {
    // The server was given EditorModule to serve from, so it has to stop before the module is
    // freed.
    if (editorServer_) editorServer_->Stop();
    if (EditorModule) {
        FreeLibrary(EditorModule);
        EditorModule = nullptr;
    }
}

void TBrevantoMainFrm::FormResize() {
    RECT r;
    GetWindowRect(Handle(), &r);
    const int w = r.right - r.left;
    if (DBGrid1.Handle()) {
        // Widths follow the outer window width in whole pixels: at 800, columns 1 to 4 and 6 get
        // 100 each and column 5 gets 160, together 660.
        for (int col : {1, 2, 3, 4, 6}) DBGrid1.SetColumnWidth(col, w / 8);
        DBGrid1.SetColumnWidth(5, w / 5);
    }
    if (Panel19.Handle() && GroupBox1.Handle()) {
        SIZE group = GroupBox1.ClientSize();
        ui::Bounds p = Panel19.GetBounds();
        // In a group of 700 x 500 the panel lands at left 120, top 100. A group smaller than the
        // panel gives negative values, so it is cut off equally on both sides.
        p.top = (group.cy - p.height) / 2;
        p.left = (group.cx - p.width) / 2;
        Panel19.SetBounds(p);
        // A move keeps the panel's old pixels where it goes: the list would stay drawn where
        // the panel stood before, so the panel is painted anew.
        RedrawWindow(Panel19.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
}

void TBrevantoMainFrm::StatusBar1DrawPanel(int index, const RECT& rect) {
    // Panel 3 is the owner-drawn one, and its paint request is used to learn where it is. A
    // rectangle from 480 to 530 gives a bar 35 wide, ending 15 short of the panel's right edge.
    if (index != 3) return;
    MainProgressBar.SetBounds({rect.left, rect.top, rect.right - rect.left - 15, rect.bottom - rect.top});
}

void TBrevantoMainFrm::Timer1Timer() {
    // A Windows timer repeats until killed, so it is stopped at its first tick and the update
    // checker starts once. The zero tells the destructor there is nothing left to kill.
    KillTimer(Handle(), kTimer1);
    timer_ = 0;
    StartProgram(L"BrevUpChkr.exe", L"-hide");
}

// Brings the window back to its state without a project. It clears both paths, so whoever needs
// them, as LeaveProject does to delete the working copy, must read them first. It saves nothing
// and asks nothing.
void TBrevantoMainFrm::ResetWorkspace() {
    // LostWorkingCopy switched the whole page control off; without this the next project would
    // open on dead pages.
    if (workingCopyLost_) Page2.SetEnabled(true);
    workingCopyLost_ = false;
    SetText(WorkspaceCaption(ProgramVersion));
    EdtbvxFilePath.SetText(L"");
    EdtbvxFilePathSave.SetText(L"");
    EdtSolidWorksFile.SetText(L"");
    if (dbconnfrm) dbconnfrm->DatabaseName.clear();
    ui::Bounds preview = WebBrowser2.GetBounds();
    // Moves the preview out of sight without hiding it: a width of 400 gives a left edge of -400.
    preview.left = -preview.width;
    WebBrowser2.SetBounds(preview);
    // The editor page loads within the browser's bound; the tab says so when it cannot.
    LoadEditorPage();
    Page2.SetActivePage(&TabHtmlUI);
    PageControl1.SetActivePage(&TabPart);
    for (ui::TabSheet* t : {&TabFileList, &TabHtmlUI, &TabDim, &TabFormula}) ui::SetTabSheetEnabled(*t, false);
    TreeView1.Clear();
    ListBoxForTreeView.clear();
    // A formula left open belongs to the project that is gone: its rule id names another rule
    // in the next project.
    if (PanelVBS.Visible() || !lbformulafile.EditLabel().Text().empty()) BtnCancleFormula.Click();
    TestVbsMemo.clear();
    DBGrid1.Clear();
    if (dbconnfrm) {
        dbconnfrm->FunASQLite3Query.active = false;
        dbconnfrm->FunASQLite3Query.rows.clear();
    }
    MemoFormulaEdit2.Clear();
    // The events dialog would store its control's script into the next project.
    if (EditEventsFrm) EditEventsFrm->Close();
    FillPageVariableLists({});
    LbComponentName.SetText(L"");
    SetProjectActionsEnabled(false);
    for (ui::Control* c : std::initializer_list<ui::Control*>{&EdtComponentName, &EdtComponentConfig, &EdtbvxFilePath,
                                                               &EdtbvxFilePathSave})
        c->SetVisible(false);
    // Read anew at each reset, so a project opened since the last one appears here.
    HistoryList.SetItems(ReadRecentProjects());
}

// Runs the routine that leaving the page would run, while the page stays in front. The formula
// page is absent because its text is stored separately, by StoreOpenFormula, which can fail.
void TBrevantoMainFrm::StoreActivePage() {
    if (workingCopyLost_) return; // there is nothing left to store into
    ui::TabSheet* page = Page2.ActivePage();
    if (page == &TabFileList) TabFileListHide();
    else if (page == &TabHtmlUI) TabHtmlUIHide();
    else if (page == &TabDim) TabDimHide();
    // The events dialog, open beside the pages, holds its script the same way.
    if (EditEventsFrm && ProjectOpen()) EditEventsFrm->StoreCurrentScript();
}

// False means a pending formula could not be stored. Callers then stop, so that a save or a run
// does not go ahead without it.
bool TBrevantoMainFrm::StoreOpenEdits() {
    StoreActivePage();
    return !FormulaPending() || StoreOpenFormula();
}

// Throws the working copy away, so anything worth keeping must have been saved before. The lock is
// released first, since it holds the file that is deleted next, and ResetWorkspace comes last
// because it clears the path the delete needs.
void TBrevantoMainFrm::LeaveProject() {
    ProjectModified = false;
    for (ui::TabSheet* t : {&TabProject, &TabFileList, &TabHtmlUI, &TabDim, &TabFormula}) t->SetImageIndex(kPageNotDone);
    lock_.Release();
    DeleteFileForce(EdtbvxFilePath.Text());
    ResetWorkspace();
}

// LostWorkingCopy switches off the same set except closing, Save and Save As, so an action added
// here has to be judged for that list as well.
void TBrevantoMainFrm::SetProjectActionsEnabled(bool enabled) {
    for (ui::Action* a : {&closeProjMeu, &SaveMeu, &SaveAsMeu, &ProjOptionMeu, &ProjUIMeu, &ProjOutPutMeu,
                          &ProjPasswordMeu, &TestFormulaMeu, &RunMeu})
        a->SetEnabled(enabled);
    BtnGoSheet2.SetEnabled(enabled);
}

void TBrevantoMainFrm::HideProgress() {
    MainProgressBar.SetVisible(false);
    StatusBar1.SetPanelText(0, L"");
}

// True means the open project has lost its working copy. The state lasts until ResetWorkspace, and
// the warning appears once; later calls just return true, so callers can test freely.
bool TBrevantoMainFrm::LostWorkingCopy() {
    if (!ProjectOpen()) return false;
    if (workingCopyLost_) return true;
    // Two tests are needed: a file deleted while a handle is still open can remain in Windows,
    // marked for deletion, until the last handle closes.
    if (WorkingCopyPresent(EdtbvxFilePath.Text()) && !lock_.DeletePending()) return false;
    // Set before the warning, whose message box keeps messages flowing: an activation or a key
    // press meanwhile would otherwise start a second warning.
    workingCopyLost_ = true;
    // Every page and action that reads or writes the copy is off; Save As, Save (which asks
    // where) and closing stay.
    // The pages go too: leaving one stores it into the copy.
    Page2.SetEnabled(false);
    for (ui::TabSheet* t : {&TabFileList, &TabHtmlUI, &TabDim, &TabFormula}) ui::SetTabSheetEnabled(*t, false);
    for (ui::Action* a : {&ProjOptionMeu, &ProjUIMeu, &ProjOutPutMeu, &ProjPasswordMeu, &TestFormulaMeu, &RunMeu})
        a->SetEnabled(false);
    BtnGoSheet2.SetEnabled(false);
    ui::ShowWarning(Handle(), LostWorkingCopyText(EdtbvxFilePathSave.Text()));
    return true;
}

bool TBrevantoMainFrm::PreTranslateMessage(MSG& msg) {
    const UINT m = msg.message;
    // Mouse presses and key presses are the moments when the user is about to act on the project,
    // so the check runs then and not for moves or paints.
    const bool input = m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDOWN || m == WM_KEYDOWN ||
                       m == WM_SYSKEYDOWN;
    // The click or key that finds the copy gone would act on it: used up, except Alt+F4 and
    // the other system keys, which go on to close the window.
    if (input && !workingCopyLost_ && ProjectOpen() && LostWorkingCopy() && m != WM_SYSKEYDOWN) return true;
    return ui::Form::PreTranslateMessage(msg);
}

// True tells the caller to stop. The user has already been informed, so callers return without a
// message of their own.
bool TBrevantoMainFrm::RefuseWhileReading() {
    if (!TreeReaderBusy) return false;
    // The reader writes to the working copy: a copy taken now would be half of it.
    ui::ShowInfo(Handle(), L"正在获取数据，请稍后再试。");
    return true;
}

// ---------------------------------------------------------------- the project file

bool TBrevantoMainFrm::PrepareWorkingCopy(const std::wstring& bvxFile, const std::wstring& workingCopy, bool& recovered) {
    // Stays true only for a leftover copy that is taken over. OpenBvxFile then treats the project
    // as modified and is slower to delete the copy when the open fails.
    recovered = false;
    switch (ProbeWorkingCopy(workingCopy)) {
    case LeftoverCopy::InUse:
        ui::ShowError(Handle(), L"该项目已在另一个 Brevanto 中打开，无法再次打开！");
        return false;
    case LeftoverCopy::Abandoned: {
        // A copy left by a program that ended without closing may hold unsaved work.
        int answer = ui::ShowMessageBox(Handle(),
                                        L"发现该项目上次未正常关闭时留下的工作副本，其中可能有未保存的修改。\n"
                                        L"是否恢复这些修改？\n\n是：恢复修改    否：放弃修改    取消：不打开",
                                        L"询问", MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDYES) {
            // The leftover is used as it stands: MakeWorkingCopy is skipped, as a fresh copy of
            // the project file would replace the unsaved changes.
            SetFileAttributesW(workingCopy.c_str(), FILE_ATTRIBUTE_HIDDEN);
            recovered = true;
            return true;
        }
        // Cancel ends the open with the leftover untouched, so the question comes again next time.
        // No goes on to MakeWorkingCopy and gives up the old changes.
        if (answer != IDNO) return false;
        break;
    }
    case LeftoverCopy::None: break;
    }
    MakeWorkingCopy(bvxFile, workingCopy);
    return true;
}

// Expects the previous project to be closed already, since it overwrites both paths without
// asking. The project counts as ready only at the end; on a failure the lock, the copy, the path
// and the progress display are undone before returning.
void TBrevantoMainFrm::OpenBvxFile(const std::wstring& bvxFile) {
    ProjectModified = false;
    StatusBar1.SetPanelText(0, L"正在打开...");
    MainProgressBar.SetRange(0, 500);
    MainProgressBar.SetPosition(0);
    MainProgressBar.SetVisible(true);
    // Lets the status text and the bar be painted before the long work holds up the message loop.
    ui::ProcessMessages();

    const std::wstring workingCopy = WorkingCopyPath(bvxFile);
    EdtbvxFilePathSave.SetText(bvxFile);
    EdtbvxFilePath.SetText(workingCopy);
    bool recovered = false;
    try {
        if (!PrepareWorkingCopy(bvxFile, workingCopy, recovered)) {
            EdtbvxFilePath.SetText(L"");
            HideProgress();
            return;
        }
    } catch (const BrevError& e) {
        EdtbvxFilePath.SetText(L"");
        HideProgress();
        ui::ShowError(Handle(), e.Text());
        return;
    }
    // Taken once the copy is in place and before it is opened, so another instance probing the
    // same project can find it in use.
    lock_.Acquire(workingCopy);

    WorkingCopyOpen open = OpenWorkingCopy(Handle(), workingCopy);
    if (open.result != OpenResult::Opened) {
        // Nothing of a copy that did not open is kept: a leftover would be offered next time.
        lock_.Release();
        // A fresh copy is deleted whatever the reason. A recovered one may hold the only unsaved
        // work, so it goes only when the result is Refused, and otherwise stays to be offered
        // again.
        if (!recovered || open.result == OpenResult::Refused) DeleteFileForce(workingCopy);
        EdtbvxFilePath.SetText(L"");
        HideProgress();
        ProjectModified = false;
        return;
    }

    EdtSolidWorksFile.SetText(open.model);
    try {
        FillFileTree(TreeView1, open.model, workingCopy);
    } catch (const BrevError&) {
        // A project that cannot be read through is not opened half-way.
        TreeView1.Clear();
        ListBoxForTreeView.clear();
        EdtSolidWorksFile.SetText(L"");
        lock_.Release();
        // The same care as above: a recovered copy is kept although the project could not be read
        // through.
        if (!recovered) DeleteFileForce(workingCopy);
        EdtbvxFilePath.SetText(L"");
        HideProgress();
        ProjectModified = false;
        ui::ShowError(Handle(), kProjectFileErrorText);
        return;
    }
    // The project may have moved with its model: the files are looked for where the model is now.
    ListBoxForTreeView = RebaseTreePaths(ListBoxForTreeView, open.oldFolder, open.newFolder);
    SetText(L"Brevanto " + StripFileExt(ProgramVersion) + L"  -" + ExtractFileName(bvxFile));
    // The database is the working copy, so edits reach the project file only through a save.
    if (dbconnfrm) dbconnfrm->DatabaseName = workingCopy;
    TabProject.SetImageIndex(kPageDone);
    ui::SetTabSheetEnabled(TabFileList, true);
    ui::SetPageControlEnabled(PageControl1, false);
    Page2.SetActivePage(&TabFileList);
    SetProjectActionsEnabled(true);
    AddRecentProject(bvxFile);
    HideProgress();
    // Only an open that changed the project, or recovered unsaved work, leaves something to save.
    ProjectModified = recovered || open.changed;
}

// Callers need the database file closed before it is copied or deleted. Without a dbconnfrm there
// is nothing to close, which counts as success.
bool TBrevantoMainFrm::CloseProjectConnection() {
    if (!dbconnfrm || dbconnfrm->CloseConnection(20)) return true;
    ui::ShowMessageBox(Handle(), L"发生未知错误，文件无法关闭！", L"错误", MB_OKCANCEL | MB_ICONERROR);
    return false;
}

// An empty target saves to the project's own file and keeps backups by the BakFileCountOption
// count; a named target is a Save As with a count of 0. With the working copy lost, the bytes come
// through the lock instead of the path. No open project counts as success.
bool TBrevantoMainFrm::SaveProjectFile(const std::wstring& target) {
    if (!ProjectOpen()) return true;
    try {
        if (workingCopyLost_)
            SaveProjectBytes(lock_.ReadAll(EdtbvxFilePath.Text()), EdtbvxFilePathSave.Text(), target,
                             target.empty() ? BakFileCountOption() : 0);
        else
            ::SaveProjectFile(EdtbvxFilePath.Text(), EdtbvxFilePathSave.Text(), target,
                              target.empty() ? BakFileCountOption() : 0);
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), L"保存失败！\n" + e.Text());
        return false;
    }
    // Reached only after a save that did not throw; a failed one leaves the flag up, so closing
    // asks again.
    ProjectModified = false;
    return true;
}

// True means no project is open any more and another may be opened. False means the user cancelled
// or a step failed, and the project is still there.
bool TBrevantoMainFrm::CloseBvxFile() {
    if (!ProjectOpen()) return true;
    if (RefuseWhileReading()) return false;
    // Found out before StoreActivePage, which skips its work when the copy is gone, and kept to
    // choose the kind of save further down.
    const bool lost = LostWorkingCopy();
    StoreActivePage();
    // The preset No lets an unchanged project close without a question, along the same path as a
    // real No.
    int answer = IDNO;
    if (ProjectModified || FormulaPending())
        answer = ui::ShowMessageBox(Handle(), L"当前打开的项目将关闭，是否保存修改？         ", L"询问",
                                    MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer != IDYES && answer != IDNO) return false;
    // A formula that cannot be stored keeps the project open, as a failed save does.
    if (answer == IDYES && FormulaPending() && !StoreOpenFormula()) return false;
    // Closed before the save copies the file and before LeaveProject deletes it.
    if (!CloseProjectConnection()) return false;
    // The working copy goes only after a save that worked: a failed save keeps the project open.
    if (answer == IDYES && !(lost ? SaveLostProjectAs() : SaveProjectFile(L""))) return false;
    LeaveProject();
    Page2.SetActivePage(&TabProject);
    return true;
}

void TBrevantoMainFrm::closeProjMeuExecute() { CloseBvxFile(); }

void TBrevantoMainFrm::OpenBvxMeuExecute() {
    // The current project is closed before the file dialog appears, so cancelling the dialog
    // leaves the window without a project.
    if (!CloseBvxFile()) return;
    std::vector<std::wstring> files = ui::OpenFileDialog(Handle(), {.filter = L"Brevanto项目文件(*.bvx)|*.bvx"});
    if (!files.empty()) OpenBvxFile(files.front());
}

void TBrevantoMainFrm::HistoryListDblClick() {
    int index = HistoryList.ItemIndex();
    if (index < 0) return;
    // A copy of the text is needed: CloseBvxFile resets the workspace, which refills this list.
    // The file is also checked before closing, so a missing one leaves the current project open.
    std::wstring path = HistoryList.Item(index);
    if (!FileExists(path)) {
        ui::ShowInfo(Handle(), L"文件不存在！      ");
        return;
    }
    if (CloseBvxFile()) OpenBvxFile(path);
}

void TBrevantoMainFrm::NewBvwMeuExecute() {
    if (!CloseBvxFile() || !ProjectOptionFrm) return;
    // False marks the dialog as making a new project; ProjOptionMeuExecute sets true to edit the
    // open one.
    ProjectOptionEditMode = false;
    ProjectOptionFrm->ShowModal();
}

// Takes name and main file from the options dialog, creates the project file and opens it. True
// means the file was created; an open that fails after that reports its own error and does not
// change the result.
bool TBrevantoMainFrm::CreateBvxFile() {
    std::wstring projName = ProjectOptionFrm ? ProjectOptionFrm->Edtprjname.Text() : L"";
    std::wstring mainFile = ProjectOptionFrm ? ProjectOptionFrm->EdtMainFile.Text() : L"";
    std::optional<std::wstring> chosen =
        ui::SaveFileDialog(Handle(), {.filter = kProjectFilter,
                                      .fileName = projName.empty() ? L"未命名.bvx" : projName + L".bvx",
                                      .overwritePrompt = false});
    if (!chosen) return false;
    // The name may differ from what the user picked, so the dialog's own overwrite prompt is off
    // and the question is asked below about the final name.
    std::wstring path = NewProjectFileName(*chosen);
    if (FileExists(path) &&
        ui::ShowMessageBox(Handle(), L"已经存在" + ExtractFileName(path) + L",是否覆盖？", L"询问",
                           MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return false;
    // A path of four characters has room for the extension .bvx and no name.
    if (path.size() <= 4) return false;
    if (FileExists(path) && !DeleteFileForce(path)) {
        ui::ShowError(Handle(), L"无法删除文件：" + path);
        return false;
    }
    try {
        brev::CreateProjectDb(path, projName, mainFile);
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
        return false;
    }
    OpenBvxFile(path);
    return true;
}

void TBrevantoMainFrm::SaveMeuExecute() {
    if (!ProjectOpen() || RefuseWhileReading()) return;
    // The project file is not replaced from a copy that another program took away.
    if (LostWorkingCopy()) {
        SaveAsMeuExecute();
        return;
    }
    // The formula open in the editor is saved with the project; the editor stays open.
    if (!StoreOpenEdits()) return;
    // The connection is closed for the time of the copy and opened again below, with both queries
    // refreshed, because the project stays in use.
    if (!CloseProjectConnection()) return;
    // The result is not needed: a failed save has shown its error and left ProjectModified up, and
    // the connection has to be reopened in both cases.
    SaveProjectFile(L"");
    if (!dbconnfrm) return;
    try {
        dbconnfrm->Open();
        dbconnfrm->DimASQLite3Query.Refresh(dbconnfrm->DimASQLite3DB);
        dbconnfrm->FunASQLite3Query.Refresh(dbconnfrm->DimASQLite3DB);
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
}

// Gives no value on cancel, for a read-only file or when overwriting is declined, so callers treat
// these alike. The read-only test comes first, to spare the user an overwrite question that could
// not be honoured.
std::optional<std::wstring> TBrevantoMainFrm::AskSaveAsFile() {
    std::optional<std::wstring> chosen = ui::SaveFileDialog(
        Handle(), {.filter = kProjectFilter, .fileName = ExtractFileName(EdtbvxFilePathSave.Text()), .overwritePrompt = false});
    if (!chosen) return std::nullopt;
    if (IsReadOnlyFile(*chosen)) {
        ui::ShowError(Handle(), ReadOnlyProjectText(*chosen));
        return std::nullopt;
    }
    if (FileExists(*chosen) &&
        ui::ShowMessageBox(Handle(), L"已经存在" + ExtractFileName(*chosen) + L",是否覆盖？", L"询问",
                           MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return std::nullopt;
    return chosen;
}

// For closing and exiting, where the saved file is not opened again afterwards. A cancelled dialog
// counts as not saved and so keeps the project open.
bool TBrevantoMainFrm::SaveLostProjectAs() {
    std::optional<std::wstring> chosen = AskSaveAsFile();
    return chosen && SaveProjectFile(*chosen);
}

void TBrevantoMainFrm::SaveAsMeuExecute() {
    if (!ProjectOpen() || RefuseWhileReading()) return;
    // Called for its warning and for setting workingCopyLost_, which SaveProjectFile reads; a lost
    // copy does not stop Save As.
    LostWorkingCopy();
    std::optional<std::wstring> chosen = AskSaveAsFile();
    if (!chosen) return;
    // Stored after the file has been chosen, so cancelling the dialog leaves the open edits as
    // they were.
    if (!StoreOpenEdits()) return;
    if (!CloseProjectConnection()) return;
    if (!SaveProjectFile(*chosen)) return;
    // The old working copy is dropped and the new file opened as a project of its own, with its
    // own copy and lock. The chosen path is a local string, so the reset does not touch it.
    LeaveProject();
    OpenBvxFile(*chosen);
}

// Takes the same steps as CloseBvxFile, but without resetting the workspace, as the window is
// about to go. Every early return leaves the program running with the project open.
void TBrevantoMainFrm::ExitMeuExecute() {
    if (ProjectOpen()) {
        if (RefuseWhileReading()) return;
        const bool lost = LostWorkingCopy();
        StoreActivePage();
        int answer = IDNO;
        if (ProjectModified || FormulaPending())
            answer = ui::ShowMessageBox(Handle(), L"关闭之前是否保存项目？       ", L"询问", MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer != IDYES && answer != IDNO) return;
        if (answer == IDYES && FormulaPending() && !StoreOpenFormula()) return;
        if (!CloseProjectConnection()) return;
        // A save that failed keeps the program and the working copy.
        if (answer == IDYES && !(lost ? SaveLostProjectAs() : SaveProjectFile(L""))) return;
        lock_.Release();
        DeleteFileForce(EdtbvxFilePath.Text());
        EdtbvxFilePath.SetText(L"");
        ProjectModified = false;
    }
    // Set just before Close, so that onCloseQuery lets this request pass instead of starting the
    // exit again.
    exitApproved_ = true;
    Close();
}

void TBrevantoMainFrm::WMCopyData(const std::wstring& path) {
    // The window is brought up first, because closing the current project may ask a question the
    // user has to see.
    if (IsIconic(Handle())) ShowWindow(Handle(), SW_RESTORE);
    SetForegroundWindow(Handle());
    if (CloseBvxFile()) OpenBvxFile(Trim(path));
}

void TBrevantoMainFrm::OpenAtSolidWorks(const std::wstring& sldFile) {
    try {
        ::OpenAtSolidWorks(Handle(), sldFile);
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
}

// ---------------------------------------------------------------- menu actions

bool TBrevantoMainFrm::ProjOptionMeuExecute(int page) {
    // Returns true only when the dialog ends with OK; a missing dialog counts as cancelled.
    if (!ProjectOptionFrm) return false;
    ProjectOptionEditMode = true;
    ProjectOptionFrm->PageControl1.SetActivePageIndex(page);
    return ProjectOptionFrm->ShowModal() == ui::mrOk;
}

void TBrevantoMainFrm::ShowMainModel(const std::wstring& model) {
    // Case is ignored, as Windows does for file names: C:\A.sldasm and c:\a.SLDASM are the same
    // model, and the tree is not built again.
    if (!ProjectOpen() || _wcsicmp(model.c_str(), EdtSolidWorksFile.Text().c_str()) == 0) return;
    EdtSolidWorksFile.SetText(model);
    try {
        FillFileTree(TreeView1, model, EdtbvxFilePath.Text());
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
    // A model whose files were never read gives no tree, or only the part of another model's
    // read below it: the page is not ready until it is read itself.
    // The nested pages wait for a node to be clicked, as after an open.
    MarkFileListPage();
    ui::SetPageControlEnabled(PageControl1, false);
}

void TBrevantoMainFrm::TestFormulaMeuExecute() {
    if (LostWorkingCopy()) return;
    if (!TestVBSFrm) {
        // Built at first use and then kept, so showing it again brings back the same form. It is
        // not modal, and the destructor clears the global pointer.
        testVbsFrm_ = std::make_unique<TTestVBSFrm>(Handle());
        TestVBSFrm = testVbsFrm_.get();
    }
    TestVBSFrm->Show();
}

void TBrevantoMainFrm::RunMeuExecute() {
    if (RefuseWhileReading() || LostWorkingCopy()) return;
    // Looks for the window class across the desktop, so a run started by another process blocks
    // this one too.
    if (FindWindowW(L"TActuatorFrm", nullptr)) {
        ui::ShowMessage(Handle(), L"有另一个Brevanto 执行器正在运行，请先关闭。");
        return;
    }
    if (!ProjectOpen() || !dbconnfrm) return;
    // The run reads the working copy: what is typed on screen goes there first.
    if (!StoreOpenEdits()) return;
    try {
        // The database handed to the actuator below is this connection's, so it must be open on
        // the working copy before the form is created.
        dbconnfrm->DatabaseName = EdtbvxFilePath.Text();
        dbconnfrm->Open();
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
        return;
    }
    // The run works on the working copy, so it sees changes that have not been saved to the
    // project file.
    ActuatorProjectFile = EdtbvxFilePath.Text();
    TActuatorFrm actuator(ActuatorBuild::Debug, &dbconnfrm->DimASQLite3DB, L"");
    actuator.ShowModal();
}

void TBrevantoMainFrm::StartProgram(const std::wstring& program, const std::wstring& arguments) {
    // The program is looked for in AppPath, and the outcome of the start is not reported to the
    // user.
    shell::ShellStart({.file = program, .arguments = arguments, .folder = AppPath});
}

void TBrevantoMainFrm::SettingMeuExecute() {
    // The DLL name and ordinal are passed through globals, so they are set before the form is
    // built.
    AddinDllFile = L"setcore.dll";
    AddinDllOrdinal = 1;
    TAddinForm form(Handle());
    form.ShowModal();
}

void TBrevantoMainFrm::ShowHelp(const std::wstring& topic) { shell::ShowHelpTopic(Handle(), AppPath + kHelpFile + topic); }

void TBrevantoMainFrm::ExampleMeuExecute() {
    std::wstring folder = std::wstring(GetCommonDocumentsDir()) + L"\\Brevanto\\范例";
    // The folder itself is opened by the shell; a start that fails, for instance because the
    // examples are not installed, ends in a message.
    if (!shell::ShellStart({.owner = Handle(), .verb = L"open", .file = folder}))
        ui::ShowInfo(Handle(), L"打开失败！      ");
}

void TBrevantoMainFrm::LinkToWebSiteMeuExecute() {
    if (!shell::ShellStart({.owner = Handle(), .verb = L"open", .file = BREV_HOME_PAGE}))
        ui::ShowInfo(Handle(), L"浏览器调用失败！      ");
}

void TBrevantoMainFrm::AboutMeuExecute() {
    Taboutfrm about(Handle());
    about.ShowModal();
}
