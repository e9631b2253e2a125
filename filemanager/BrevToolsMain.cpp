// BrevTools: the tools program. Its command line is not read.
#include <windows.h>

#include "ConstUnit.h"
#include "DLLfunc.h"
#include "ExportListRun.h"
#include "FileManagerUnit.h"
#include "Form.h"
#include "MessageBox.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int rc = 0;
    try {
        InitPaths();
        wchar_t self[MAX_PATH];
        DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
        const wchar_t* version = GetFileVersionText(std::wstring(self, n).c_str());
        ProgramVersion = version ? version : L"";
        // The default BOM templates go where the export looks for them, once.
        InstallBomTemplates(AppPath);
        TFileManagerFrm form;
        form.Show();
        rc = ui::RunMessageLoop();
    } catch (const BrevError& e) {
        ui::ShowError(nullptr, e.Text());
        rc = 1;
    }
    CoUninitialize();
    return rc;
}
