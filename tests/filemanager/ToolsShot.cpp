// Shows the file manager with the Machine fixture fetched from the stand-in, for a screenshot,
// then ends after the number of seconds in its first argument (default 20). A second argument
// "find", "replace" or "rename" opens that grid tool over the window, from a property cell;
// "scope" the replace dialog with its scope list dropped down; "about" the about box;
// "menu0".."menu5" that menu of the menu bar, opened from the keyboard:
//   toolsshot [seconds] [find|replace|scope|rename|about|menuN]
#include <windows.h>

#include <cstdlib>
#include <cwchar>

#include "ConstUnit.h"
#include "DbKey.h"
#include "AboutBtUnit.h"
#include "FileManagerUnit.h"
#include "FmReplaceUnit.h"
#include "OleConstUnit.h"
#include "ReadOptionUnit.h"
#include "commonfunction.h"

namespace {

std::wstring HostPath(const char* unixPath) {
    std::wstring p = Utf8ToWide(unixPath);
    for (auto& c : p)
        if (c == L'/') c = L'\\';
    return L"Z:" + p;
}

void Run(std::wstring cmd) {
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
    WaitForSingleObject(pi.hProcess, 60000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR cmd, int) {
    int seconds = cmd && *cmd ? _wtoi(cmd) : 20;
    std::wstring tool;
    if (const wchar_t* blank = cmd ? wcschr(cmd, L' ') : nullptr) tool = Trim(blank);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    wchar_t tmp[MAX_PATH];
    std::wstring folder = std::wstring(tmp, GetTempPathW(MAX_PATH, tmp)) + L"toolsshot";
    CreateDirectoryW(folder.c_str(), nullptr);
    Run(L"\"" + HostPath(BREV_SWSTUB) + L"\" make \"" + HostPath(BREV_FIXTURE_MODELS) + L"\\fetch\" \"" + folder + L"\"");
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
        SetOptionInt(c, L"sldVersion", 2012);
        SetOptionInt(c, L"CountConfig", 1);
    }
    ProgramVersion = L"1.5.0.1";
    ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
    long errors = 0, warnings = 0;
    sw.Call(L"OpenDoc6", folder + L"\\Machine.sldasm", 2L, 0L, L"", ole::Ref(errors), ole::Ref(warnings));
    {
        TFileManagerFrm form;
        TaboutBtfrm about(form.Handle());
        form.Show();
        SetWindowPos(form.Handle(), nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        form.btngetdata.Execute();
        // The grid tools open once the fetch has filled the grid.
        UINT_PTR toolTimer = tool.empty() ? 0 : SetTimer(nullptr, 0, 3000, nullptr);
        UINT_PTR endTimer = SetTimer(nullptr, 0, seconds * 1000, nullptr);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (msg.message == WM_TIMER && !msg.hwnd && msg.wParam == endTimer) break;
            if (msg.message == WM_TIMER && !msg.hwnd && msg.wParam == toolTimer) {
                if (form.Fetching()) continue; // a slow machine: once the grid is filled
                KillTimer(nullptr, toolTimer);
                form.DBGridEh1.SetRow(1);
                form.DBGridEh1.SetCol(form.DBGridEh1.FieldIndex(L"id_1"));
                if (tool == L"find") form.btnFind.Execute();
                if (tool == L"replace" || tool == L"scope") form.btnReplace.Execute();
                if (tool == L"scope" && FileManageReplaceDlg()) {
                    ui::ComboBox& scope = FileManageReplaceDlg()->cbFindIn;
                    scope.SetFocus();
                    SendMessageW(scope.Handle(), CB_SHOWDROPDOWN, TRUE, 0);
                }
                if (tool == L"rename") form.btnrename.Execute();
                if (tool == L"about") about.Show();
                if (tool.rfind(L"menu", 0) == 0) {
                    HMENU bar = GetMenu(form.Handle());
                    int index = _wtoi(tool.c_str() + 4);
                    RECT r{};
                    GetMenuItemRect(form.Handle(), bar, index, &r);
                    HiliteMenuItem(form.Handle(), bar, index, MF_BYPOSITION | MF_HILITE);
                    // Stays open until the shot ends the program.
                    TrackPopupMenu(GetSubMenu(bar, index), TPM_LEFTALIGN | TPM_TOPALIGN, r.left, r.bottom, 0,
                                   form.Handle(), nullptr);
                }
                continue;
            }
            ui::DispatchOne(msg);
        }
    }
    sw.Call(L"CloseAllDocuments", true);
    CoUninitialize();
    return 0;
}
