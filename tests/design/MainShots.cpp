// Shows the design program's main window with a project open, or its options dialog on the
// database page, one page of a selected file on the file-structure page, or that page with the Frame
// model's tree checked, for a screenshot;
// ends after the number of seconds given (default 20). "start" shows the window as the program
// starts, without a project; "about" its about box over it; "menu0".."menu4" with that menu of
// the menu bar opened from the keyboard.
// mainshots main|start|about|menuN|options|designer|part|props|draw|config|formula|filetree [seconds] [folder of stand-in documents]
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <tuple>

#include "AboutBvwUnit.h"
#include "BrevantoMainUnit.h"
#include "ContainerEnabling.h"
#include "ConstUnit.h"
#include "ContainerEnabling.h"
#include "DLLfunc.h"
#include "Database.h"
#include "DbKey.h"
#include "ProjectOptionUnit.h"
#include "commonfunction.h"

namespace {

int gMenuIndex = 0;

// The entry's menu as the menu bar drops it down, highlighted entry and all.
void OpenMenuBarEntry(HWND form, int index) {
    HMENU bar = GetMenu(form);
    RECT r{};
    GetMenuItemRect(form, bar, index, &r);
    HiliteMenuItem(form, bar, index, MF_BYPOSITION | MF_HILITE);
    TrackPopupMenu(GetSubMenu(bar, index), TPM_LEFTALIGN | TPM_TOPALIGN, r.left, r.bottom, 0, form, nullptr);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring mode = argc > 1 ? argv[1] : L"main";
    int seconds = argc > 2 ? _wtoi(argv[2]) : 20;
    std::wstring fixtures = argc > 3 ? argv[3] : L"";
    LocalFree(argv);
    InitPaths();
    ProgramVersion = L"1.5.0.1";

    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::wstring dir = std::wstring(tmp) + L"齿轮箱项目";
    CreateDirectoryW(dir.c_str(), nullptr);
    std::wstring model = dir + L"\\齿轮箱.SLDASM";
    HANDLE h = CreateFileW(model.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(h);
    std::wstring bvx = dir + L"\\齿轮箱.bvx";
    DeleteFileW(bvx.c_str());
    DeleteFileForce(WorkingCopyPath(bvx)); // a shot ends the program before it closes the project
    brev::CreateProjectDb(bvx, L"齿轮箱", model);
    if (mode == L"formula") {
        // Rules of two chosen files; the formula test program is beside the programs.
        db::Connection c;
        c.Open(bvx, DbKeyText());
        c.Execute(L"INSERT INTO AssemblyType (AssemblyType, AssemblyFileName) VALUES (?, ?)", L"齿轮箱.SLDASM", model);
        c.Execute(L"INSERT INTO AssemblyType (AssemblyType, AssemblyFileName) VALUES (?, ?)", L"输出轴.sldprt", dir + L"\\输出轴.sldprt");
        struct Rule {
            const wchar_t *type, *file, *field, *formula, *result, *comment;
        } rules[] = {
            {L"File Name", L"齿轮箱.SLDASM", L"齿轮箱.SLDASM", L"Result = \"GB-\" & 24 & \".SLDASM\"\r\n", L"", L""},
            {L"File Name", L"输出轴.sldprt", L"输出轴.sldprt", L"", L"BvxError.", L""},
            {L"Dimension", L"输出轴.sldprt", L"ShaftLength", L"", L"BvxError.", L"轴长"},
            {L"Dimension", L"输出轴.sldprt", L"KeyWidth", L"Result = 8\r\n", L"", L"键宽"},
            {L"Custom Property", L"输出轴.sldprt", L"材料", L"Result = \"45#\"\r\n", L"", L""},
            {L"Configuration", L"齿轮箱.SLDASM", L"Configuration", L"", L"BvxError.", L""},
        };
        for (const Rule& r : rules)
            c.Execute(L"INSERT INTO OutputData (Type, AssemblyName, FieldName, Formula, Result, Comment, ConfigName, FullPath) "
                      L"VALUES (?, ?, ?, ?, ?, ?, '默认', '')",
                      r.type, r.file, r.field, r.formula, r.result, r.comment);
        AppPath = IncludeTrailingBackslash(ExtractFileDir(ExtractFileDir(AppPath))) + L"bin\\";
    }
    if (mode == L"filetree") {
        // The rows the reader records for the Frame model, every file chosen.
        model = dir + L"\\Frame.sldasm";
        CloseHandle(CreateFileW(model.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        db::Connection c;
        c.Open(bvx, DbKeyText());
        c.Execute(L"UPDATE ProjInfo SET mainfile = ?", model);
        struct Row {
            const wchar_t *parent, *file, *config;
            int type;
        };
        for (const Row& r : {Row{L"Frame.sldasm", L"Frame.sldasm", L"Default", 2}, Row{L"Frame.sldasm", L"Block.sldprt", L"Default", 1},
                             Row{L"Frame.sldasm", L"Bolt.sldprt", L"M8", 1}, Row{L"Frame.sldasm", L"Bracket.sldasm", L"Default", 0},
                             Row{L"Bracket.sldasm", L"Plate.sldprt", L"Default", 1}, Row{L"Bracket.sldasm", L"Bolt.sldprt", L"M10", 1}}) {
            c.Execute(L"INSERT INTO AsmFiles (parent, filepath, ConfigName, fileType, filecount, FullPath) VALUES (?, ?, ?, ?, 1, ?)",
                      r.parent, r.file, r.config, r.type, dir + L"\\" + r.file);
            c.Execute(L"INSERT INTO AssemblyType (AssemblyType, AssemblyFileName) SELECT ?, ? WHERE NOT EXISTS "
                      L"(SELECT 1 FROM AssemblyType WHERE AssemblyType = ?)",
                      r.file, dir + L"\\" + r.file, r.file);
        }
    }

    Tdbconnfrm data;
    dbconnfrm = &data;
    TBrevantoMainFrm main(false);
    TProjectOptionFrm options(main.Handle());
    ProjectOptionFrm = &options;
    main.Show();
    SetWindowPos(main.Handle(), nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    if (mode != L"start" && mode != L"about" && mode.rfind(L"menu", 0) != 0) main.OpenBvxFile(bvx);
    ProjectModified = false;
    Taboutfrm about(main.Handle());
    if (mode == L"start") {
    } else if (mode == L"about") {
        about.Show();
    } else if (mode.rfind(L"menu", 0) == 0) {
        // Dropped down below its entry once the window is up; the shot ends the program in it.
        SetTimer(main.Handle(), 0x5107, 2000, [](HWND w, UINT, UINT_PTR id, DWORD) {
            KillTimer(w, id);
            OpenMenuBarEntry(w, gMenuIndex);
        });
        gMenuIndex = _wtoi(mode.c_str() + 4);
    } else if (mode == L"options") {
        ProjectOptionEditMode = true;
        options.PageControl1.SetActivePageIndex(kOptionPageDatabase);
        options.Show();
        options.cbdatabasetype.SetItemIndex(3);
        options.UpdateDatabaseControls();
        options.EdtSQLServer.SetText(L"192.168.1.20\\SQL2000");
        options.EdtSQLUser.SetText(L"sa");
        options.EdtSQLPassword.SetText(L"secret");
        options.EdtSQLDatabase.SetText(L"零件库");
    } else if (mode == L"designer") {
        // The input-page tab where the editor cannot load (no HTML engine under Wine).
        main.TabFileList.SetImageIndex(kPageDone);
        main.Page2.SetActivePage(&main.TabHtmlUI);
    } else if (mode == L"part" || mode == L"props" || mode == L"draw" || mode == L"config") {
        // Block of the stand-in's documents, with two variables, a chosen property and a drawing.
        std::wstring block = fixtures + L"\\Block.sldprt";
        main.Page2.SetActivePage(&main.TabFileList);
        ui::SetPageControlEnabled(main.PageControl1, true); // as for a checked node
        main.EdtComponentName.SetText(block);
        main.EdtComponentConfig.SetText(L"Default");
        main.LoadComponentPages();
        for (auto [parameter, name, remark] : {std::tuple{L"D1@Sketch1", L"BlockLength", L"长度"},
                                               std::tuple{L"D2@Sketch1", L"BlockWidth", L"宽度"}}) {
            main.EdtParameter.SetText(parameter);
            main.EdtPrettyName.SetText(name);
            main.EdtDescInfo.SetText(remark);
            main.BtnAddDim.Click();
        }
        main.EdtParameter.SetText(L"D1@Boss-Extrude1");
        main.EdtPrettyName.SetText(L"1x");
        main.FilePropList.SetSelected(main.FilePropList.IndexOf(L"材料"), true);
        main.BtnRemoveFromFilePropList.Click();
        main.EdtCreateMyProp.SetText(L"重量");
        main.BtnCreateMyProp.Click();
        main.BtnAutoFindDrw.Click();
        SendMessageW(main.RBUseConfig.Handle(), BM_CLICK, 0, 0);
        ui::TabSheet* pages[] = {&main.TabPart, &main.TabProperties, &main.TabDraw, &main.TabConfig};
        const wchar_t* modes[] = {L"part", L"props", L"draw", L"config"};
        for (int i = 0; i < 4; ++i)
            if (mode == modes[i]) main.PageControl1.SetActivePage(pages[i]);
    } else if (mode == L"formula") {
        main.TabHtmlUI.SetImageIndex(kPageDone);
        main.TabDim.SetImageIndex(kPageDone);
        ui::SetTabSheetEnabled(main.TabHtmlUI, true);
        ui::SetTabSheetEnabled(main.TabDim, true);
        main.Page2.SetActivePage(&main.TabFormula);
        main.DBGrid1.SetRow(2);
        main.DBGrid1.SetCol(5);
        main.DBGrid1EditButtonClick();
        main.MemoFormulaEdit.SetText(L"' 输出轴长度：按齿数计算\r\nDim Teeth\r\nTeeth = 24\r\nIf Teeth > 20 Then\r\n"
                                     L"\tResult = Fix(Teeth * 2.5) + 40\r\nElse\r\n\tResult = \"Short\"\r\nEnd If\r\n");
        main.WaitFormulaTest(5000);
    } else if (mode == L"filetree") {
        main.TreeView1.Expand(main.TreeView1.NodeAt(0), true);
        main.TreeView1.Select(main.TreeView1.NodeAt(5));
    } else {
        main.HistoryList.SetItems({bvx, L"D:\\项目\\减速机\\减速机.bvx", L"D:\\项目\\支架\\支架.bvx"});
        main.Page2.SetActivePage(&main.TabProject);
    }
    SetTimer(nullptr, 0, seconds * 1000, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && !msg.hwnd) break;
        ui::DispatchOne(msg);
    }
    data.CloseConnection();
    DeleteFileForce(WorkingCopyPath(bvx));
    ProjectOptionFrm = nullptr;
    dbconnfrm = nullptr;
    CoUninitialize();
    return 0;
}
