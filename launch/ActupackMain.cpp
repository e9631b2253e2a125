// Actupack: a self-contained actuator that runs the project appended to its own program
// file, with the driver library carried in its resources.
#include <windows.h>

#include "ActuatorUnit.h"
#include "ActupackStart.h"
#include "ConstUnit.h"
#include "DLLfunc.h"
#include "Database.h"
#include "DbKey.h"
#include "Form.h"
#include "MessageBox.h"
#include "PackageReader.h"
#include "RunScriptHost.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int rc = 0;
    if (ServeRunScriptHost(rc)) return rc;
    if (FindWindowW(L"TActuatorFrm", nullptr)) {
        ui::ShowMessage(nullptr, L"有另一个Brevanto 执行器正在运行，请先关闭。");
        return 0;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring program(self, n);
    AppPath = program.substr(0, program.find_last_of(L'\\') + 1);
    ConfigDbPassword = DbKeyText();
    ProgramVersion = GetFileVersionText(program.c_str());

    UnpackBrevlib(GetModuleHandleW(nullptr), GetTempDir());
    // Every connection of the process, the project script's too, takes the unpacked driver.
    db::SetProgramDriver(std::wstring(GetTempDir()) + L"brevlib.dll");
    std::wstring project = GetTempFileNameEx(L"~bvxdb");
    if (ExtractAppendedProject(program, project)) {
        ActuatorProjectFile = project;
        TActuatorFrm form(ActuatorBuild::Actupack, nullptr, project);
        form.Show();
        rc = ui::RunMessageLoop();
    } else {
        DeleteFileW(project.c_str()); // the name service may have created it empty
    }
    CoUninitialize();
    return rc;
}
