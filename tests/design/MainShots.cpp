// Shows the design program's main window with a project open, or its options dialog on the
// database page, for a screenshot; ends after the number of seconds given (default 20).
// mainshots main|options|designer [seconds]
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>

#include "BrevantoMainUnit.h"
#include "ConstUnit.h"
#include "DLLfunc.h"
#include "ProjectOptionUnit.h"
#include "commonfunction.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring mode = argc > 1 ? argv[1] : L"main";
    int seconds = argc > 2 ? _wtoi(argv[2]) : 20;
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

    Tdbconnfrm data;
    dbconnfrm = &data;
    TBrevantoMainFrm main(false);
    TProjectOptionFrm options(main.Handle());
    ProjectOptionFrm = &options;
    main.Show();
    SetWindowPos(main.Handle(), nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    main.OpenBvxFile(bvx);
    ProjectModified = false;
    if (mode == L"options") {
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
