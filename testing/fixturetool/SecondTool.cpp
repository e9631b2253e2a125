// A second tool DLL for the host tests: a window of other container classes, so that a test
// can load and unload two different tool DLLs in turn.
#include <windows.h>

#include "AddinDllFrame.h"
#include "Containers.h"
#include "StdControls.h"

namespace {

HWND HostWnd = nullptr;

class TSecondFrm : public HostedToolForm {
public:
    TSecondFrm() : HostedToolForm(HostWnd, {ui::bsSizeable, ui::biSystemMenu, L""}) {
        CreateArgs args;
        args.caption = L"Brevanto - 第二工具";
        args.clientSize = {400, 300};
        args.className = L"TSecondFrm";
        Create(args);
        InitHosted();
        pages.Create(*this, {.align = ui::Align::Client});
        sheet1.Create(pages, {.caption = L"一"});
        sheet2.Create(pages, {.caption = L"二"});
        edtName.Create(sheet1, {.bounds = {8, 8, 150, 21}});
    }

private:
    ui::PageControl pages;
    ui::TabSheet sheet1, sheet2;
    ui::Edit edtName;
};

} // namespace

extern "C" void __stdcall CreateSecondAddin(IAddinDll** intf) { CreateAddinExport<TSecondFrm>(intf); }
