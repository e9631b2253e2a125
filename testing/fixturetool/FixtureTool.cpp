// A tool DLL for the host tests, built on the same frame as the suite's tool DLLs. It
// writes every call it receives to the file named by BREV_FIXTURE_JOURNAL.
#include <windows.h>

#include <cstdio>
#include <string>

#include "AddinDllFrame.h"
#include "BrevError.h"
#include "Containers.h"
#include "StdControls.h"
#include "commonfunction.h"

namespace {

HWND HostWnd = nullptr;

void Journal(const std::wstring& line) {
    wchar_t path[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"BREV_FIXTURE_JOURNAL", path, MAX_PATH);
    if (!n || n >= MAX_PATH) return;
    std::wstring text;
    for (wchar_t c : line) text += c == L'\r' ? std::wstring(L"\\r") : c == L'\n' ? std::wstring(L"\\n") : std::wstring(1, c);
    std::string utf8 = WideToUtf8(text) + "\n";
    if (FILE* f = _wfopen(path, L"ab")) {
        fwrite(utf8.data(), 1, utf8.size(), f);
        fclose(f);
    }
}

class TFixtureFrm : public HostedToolForm {
public:
    TFixtureFrm() : HostedToolForm(HostWnd, {ui::bsSizeable, ui::biSystemMenu | ui::biMinimize | ui::biMaximize, L""}) {
        CreateArgs args;
        args.caption = L"Brevanto - 测试工具";
        args.clientSize = {300, 200};
        args.minClientSize = {600, 400};
        args.className = L"TFixtureFrm";
        Create(args);
        InitHosted();
        ui::Button::CreateArgs b;
        b.text = L"关闭";
        b.bounds = {8, 8, 75, 25};
        btnClose.Create(*this, b);
        btnClose.onClick = [this] { CloseHost(); };
        // A click handler that fails, as a database error in a real tool would.
        btnFail.Create(*this, {.bounds = {90, 8, 75, 25}, .text = L"出错"});
        btnFail.onClick = [] { throw BrevError(L"fixture: click failed"); };
        // Container classes of the DLL's own, which the host may create only after the unload.
        pnlBottom.Create(*this, {.bounds = {0, 0, 0, 30}, .align = ui::Align::Bottom});
        grpNote.Create(pnlBottom, {.bounds = {100, 2, 150, 26}, .caption = L"说明"});
        onResize = [this] {
            SIZE s = ClientSize();
            Journal(L"Resize " + std::to_wstring(s.cx) + L"x" + std::to_wstring(s.cy));
        };
    }
    ~TFixtureFrm() override { Journal(L"Release"); }
    void AddFiles(const std::wstring& files) override {
        // Lets the tests see a failing method come back as its result.
        if (files == L"<fail>") throw BrevError(L"fixture: files refused");
        Journal(L"FilesAddTo " + files);
    }

private:
    ui::Button btnClose;
    ui::Button btnFail;
    ui::Panel pnlBottom;
    ui::GroupBox grpNote;
};

// A tool window whose creation fails, as a missing resource or a refused window would.
class TFailingFrm : public HostedToolForm {
public:
    TFailingFrm() : HostedToolForm(HostWnd, {ui::bsSingle, ui::biSystemMenu, L""}) {
        throw BrevError(L"fixture: window not created");
    }
};

} // namespace

// An export that fails before it fills its out-parameter.
BREV_ADDIN_EXPORT(CreateFailingAddin, TFailingFrm)

extern "C" {

void __stdcall CreateFixtureAddin(IAddinDll** intf) {
    Journal(L"Export");
    CreateAddinExport<TFixtureFrm>(intf);
}


BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH) Journal(L"Unload");
    return TRUE;
}

} // extern "C"
