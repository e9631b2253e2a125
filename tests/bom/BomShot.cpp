// Shows the BOM export window (as in the tools program) or the BOM options dialog for a
// screenshot, then ends after some seconds: bomshot export|options|reopen [seconds] [dpi-test].
// "reopen" is a second export window pressing "选项..." after the first one, which had the
// dialog open, was destroyed.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "ConstUnit.h"
#include "Database.h"
#include "DbKey.h"
#include "ExportListUnit.h"
#include "FmBomOptions.h"
#include "ReadOptionUnit.h"
#include "commonfunction.h"

namespace {
void CALLBACK EndShot(HWND, UINT, UINT_PTR, DWORD) { ExitProcess(0); }
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring what = argc > 1 ? argv[1] : L"export";
    int seconds = argc > 2 ? _wtoi(argv[2]) : 20;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    wchar_t tmp[MAX_PATH];
    std::wstring folder = std::wstring(tmp, GetTempPathW(MAX_PATH, tmp)) + L"bomshot";
    CreateDirectoryW(folder.c_str(), nullptr);
    ConfigDbPath = folder + L"\\brevanto.cfg";
    ConfigDbPassword = DbKeyText();
    CopyFileW(L"brevanto.cfg", ConfigDbPath.c_str(), FALSE);
    {
        db::Connection c;
        OpenConfigDb(c);
        c.Exec(L"DELETE FROM CustomPropNames");
        c.Exec(L"INSERT INTO CustomPropNames (id, KeyName, CustomName, OrderID, Diffed) VALUES "
               L"(1, '名称', 'Description', 1, 0), (2, '代号', 'Code', 2, 1), (3, '材料', 'Material', 3, 0)");
        SetOptionBool(c, L"UseBomList", true);
        SetOptionText(c, L"Bom1Template", L"D:\\Brevanto\\模板\\零件汇总.xls");
    }
    std::unique_ptr<ui::Form> form;
    if (what == L"reopen") {
        FileManagerMode = true;
        {
            TExportListFrm first;
            first.Show();
            BomOptionsDialog(first.Handle()).Show();
            ui::ProcessMessages();
        }
        auto second = std::make_unique<TExportListFrm>();
        FileManagerMode = true;
        second->Show();
        SetWindowPos(second->Handle(), nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        // The dialog runs a modal loop of its own: the timer ends the program from inside it.
        SetTimer(nullptr, 0, seconds * 1000, EndShot);
        PostMessageW(second->Button1.Handle(), BM_CLICK, 0, 0);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) ui::DispatchOne(msg);
        return 0;
    }
    if (what == L"options") {
        form = std::make_unique<TFmBomOptionsFrm>(nullptr);
    } else {
        auto e = std::make_unique<TExportListFrm>();
        FileManagerMode = true;
        form = std::move(e);
    }
    form->Show();
    SetWindowPos(form->Handle(), nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetTimer(nullptr, 0, seconds * 1000, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && !msg.hwnd) break;
        ui::DispatchOne(msg);
    }
    form.reset();
    CoUninitialize();
    return 0;
}
