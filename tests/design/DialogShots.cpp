// Shows the password dialog and the debug window side by side for a screenshot, then ends
// after the number of seconds in its argument (default 20).
#include <windows.h>

#include <cstdlib>

#include "DebugUnit.h"
#include "PasswordUnit.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR cmd, int) {
    int seconds = cmd && *cmd ? _wtoi(cmd) : 20;
    TPasswordFrm pwd(PasswordKind::Run, L"C:\\none.bvx");
    TDebugForm dbg;
    dbg.Memo1.AddLine(L"2024-05-06 09:30:12 开始运行项目：齿轮箱.bvx");
    dbg.Memo1.AddLine(L"2024-05-06 09:30:13 复制文件 top.SLDASM -> 输出\\top_A.SLDASM");
    dbg.Memo1.AddLine(L"2024-05-06 09:30:14 Tahoma 8 pt: The quick brown fox 0123456789");
    pwd.Show();
    SetWindowTextW(pwd.EdtWritePswInput.Handle(), L"secret");
    SetWindowPos(pwd.Handle(), nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dbg.Show();
    SetWindowPos(dbg.Handle(), nullptr, 20, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetTimer(nullptr, 0, seconds * 1000, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && !msg.hwnd) break;
        ui::DispatchOne(msg);
    }
    return 0;
}
