// Hosts a tool DLL in TAddinForm with a few drawings listed, optionally with its options
// dialog open, for screenshots; ends after the seconds given (default 20).
//   toolshots <dll> [dialog] [seconds]
#include <windows.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "AddinMainUnit.h"
#include "Form.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 2) return 2;
    AddinDllFile = argv[1];
    AddinDllOrdinal = 1;
    bool dialog = argc > 2 && std::wstring(argv[2]) == L"dialog";
    int seconds = argc > 3 ? _wtoi(argv[3]) : 20;

    TAddinForm host(nullptr, true);
    host.FilesAddTo(L"D:\\项目\\减速机\\总装图.SLDDRW\r\nD:\\项目\\减速机\\箱体.slddrw\r\n"
                    L"D:\\项目\\减速机\\输出轴.slddrw\r\nD:\\项目\\减速机\\端盖 A.slddrw\r\n");
    host.Show();
    SetWindowPos(host.Handle(), nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    if (dialog) {
        HWND tool = GetWindow(host.Handle(), GW_CHILD);
        HWND panel = nullptr, start = nullptr;
        while ((panel = FindWindowExW(tool, panel, nullptr, nullptr)) && !start)
            start = FindWindowExW(panel, nullptr, L"Button", argc > 1 && wcsstr(argv[1], L"drawout") ? L"开始转换..."
                                                                                                   : L"开始替换...");
        if (start) PostMessageW(start, BM_CLICK, 0, 0);
    }
    DWORD mainThread = GetCurrentThreadId();
    std::thread([mainThread, seconds] {
        Sleep(seconds * 1000);
        PostThreadMessageW(mainThread, WM_QUIT, 0, 0);
    }).detach();
    int rc = ui::RunMessageLoop();
    LocalFree(argv);
    return rc;
}
