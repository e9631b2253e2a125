// BrevUpChkr: the update checker. "-hide" checks silently when due and shows the window only
// for a newer version; any other argument, or none, shows the window and checks at once.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "BrevError.h"
#include "CheckUpdateUnit.h"
#include "ConstUnit.h"
#include "Form.h"
#include "MessageBox.h"
#include "commonfunction.h"

namespace {

std::wstring FirstArgument() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring first = argv && argc > 1 ? argv[1] : L"";
    LocalFree(argv);
    return first;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int rc = 0;
    try {
        InitPaths();
        const bool hidden = Trim(FirstArgument()) == L"-hide";
        TCheckUpdateForm form(hidden);
        if (!hidden) form.Show();
        rc = ui::RunMessageLoop();
    } catch (const BrevError& e) {
        ui::ShowMessage(nullptr, e.Text());
        rc = 1;
    }
    CoUninitialize();
    return rc;
}
