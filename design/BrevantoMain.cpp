// Brevanto, the design program: one project at a time, a new instance for every start.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "BrevError.h"
#include "BrevantoMainUnit.h"
#include "ConstUnit.h"
#include "DLLfunc.h"
#include "EditEventsUnit.h"
#include "Form.h"
#include "MessageBox.h"
#include "ProjectOptionUnit.h"
#include "RunScriptHost.h"
#include "commonfunction.h"

// Fills breveditor's import pointers from the loaded DLL (generated with its exports).
bool BindBreveditor(HMODULE m);

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int rc = 0;
    if (ServeRunScriptHost(rc)) return rc;
    // The path set-up itself calls breveditor, so the two libraries are looked for first.
    wchar_t self[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
    const std::wstring folder = IncludeTrailingBackslash(ExtractFileDir(std::wstring(self, n)));
    HMODULE editor = nullptr;
    if (!FileExists(folder + L"breveditor.dll") || !FileExists(folder + L"brevlib.dll") ||
        !(editor = LoadLibraryW((folder + L"breveditor.dll").c_str())) || !BindBreveditor(editor)) {
        ui::ShowMessage(nullptr, L"程序出错，请重新安装Brevanto ！" + folder + L"breveditor.dll");
        return 1;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    try {
        InitPaths();
        ProgramVersion = GetFileVersionText(std::wstring(self, n).c_str());
        Tdbconnfrm dataModule;
        dbconnfrm = &dataModule;
        int argc = 0;
        wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
        std::wstring first = argv && argc > 1 ? argv[1] : L"";
        LocalFree(argv);
        TBrevantoMainFrm mainForm(true, first);
        TProjectOptionFrm options(mainForm.Handle());
        ProjectOptionFrm = &options;
        TEditEventsFrm events(mainForm.Handle());
        EditEventsFrm = &events;
        mainForm.Show();
        rc = ui::RunMessageLoop();
        EditEventsFrm = nullptr;
        ProjectOptionFrm = nullptr;
        dbconnfrm = nullptr;
    } catch (const BrevError& e) {
        ui::ShowMessage(nullptr, e.Text());
        rc = 1;
    }
    CoUninitialize();
    return rc;
}
