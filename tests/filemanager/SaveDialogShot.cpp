// Shows the save-options dialog with a property list and stored choices, for a screenshot, then
// ends after the number of seconds in its argument (default 20).
#include <windows.h>

#include <cstdlib>

#include "ConstUnit.h"
#include "DbKey.h"
#include "FmSaveUnit.h"
#include "ReadOptionUnit.h"
#include "commonfunction.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR cmd, int) {
    // A missing or empty argument gives 20 seconds. Text that is not a number makes _wtoi return
    // 0, so the dialog closes almost at once.
    int seconds = cmd && *cmd ? _wtoi(cmd) : 20;
    wchar_t tmp[MAX_PATH];
    std::wstring folder = std::wstring(tmp, GetTempPathW(MAX_PATH, tmp)) + L"savedialogshot";
    CreateDirectoryW(folder.c_str(), nullptr);
    ConfigDbPath = folder + L"\\brevanto.cfg";
    ConfigDbPassword = DbKeyText();
    // FALSE lets the copy replace one left by an earlier run, so stored choices start from the
    // same state each time. The source is relative to the current directory.
    CopyFileW(L"brevanto.cfg", ConfigDbPath.c_str(), FALSE);
    std::wstring list = folder + L"\\properties.txt";
    // The leading U+FEFF marks the file as UTF-16. WriteFile counts bytes, hence the size times
    // two below.
    std::wstring text = L"\xFEFF" L"Description\r\n表面处理\r\n重量\r\n设计\r\n审核\r\n";
    HANDLE h = CreateFileW(list.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD n = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size() * 2), &n, nullptr);
    CloseHandle(h);
    {
        // The connection lives only in this block, so it is gone before the form is built.
        db::Connection c;
        OpenConfigDb(c);
        SetOptionText(c, L"PropertyFile", list);
        SetOptionBool(c, L"SaveCount", true);
        CreateSaveOptionTables(c);
        WritePropOption(c, {false, false, 1, true, true}, {{L"表面处理", L"发黑", true}, {L"设计", L"张三", false}});
    }
    {
        TFileManagerConfigFrm form(nullptr, {{L"id_1", L"名称", L"Description"}}, nullptr);
        form.Show();
        SetWindowPos(form.Handle(), nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        // With no window, the timer posts WM_TIMER to this thread with a null hwnd, which is how
        // the loop tells it from timers that belong to windows.
        SetTimer(nullptr, 0, seconds * 1000, nullptr);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (msg.message == WM_TIMER && !msg.hwnd) break;
            ui::DispatchOne(msg);
        }
    }
    return 0;
}
