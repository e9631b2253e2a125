// Actuator: runs the project named on its command line (the .bvx open association),
// one actuator window at a time.
#include <windows.h>

#include "ActuatorUnit.h"
#include "ConstUnit.h"
#include "Form.h"
#include "MessageBox.h"
#include "RunScriptHost.h"
#include "commonfunction.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int rc = 0;
    if (ServeRunScriptHost(rc)) return rc;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (Trim(TActuatorFrm::FirstCommandLineArgument()).empty()) return 0;
    if (FindWindowW(L"TActuatorFrm", nullptr)) {
        ui::ShowMessage(nullptr, L"有另一个Brevanto 执行器正在运行，请先关闭。");
        return 0;
    }
    try {
        InitPaths();
        TActuatorFrm form(ActuatorBuild::Actuator);
        form.Show();
        rc = ui::RunMessageLoop();
    } catch (const BrevError& e) {
        ui::ShowMessage(nullptr, e.Text());
        rc = 1;
    }
    CoUninitialize();
    return rc;
}
