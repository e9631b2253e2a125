// Hosts a tool DLL in TAddinForm with a few drawings listed, optionally with its options
// dialog open, or drawout exporting the drawings of a folder, for screenshots; ends after the
// seconds given (default 20).
//   toolshots <dll> [list|dialog|<folder of drawings>] [seconds]
#include <windows.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "AddinMainUnit.h"
#include "Form.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    // argv[0] is the program itself, so fewer than two entries means that no DLL was named.
    if (argc < 2) return 2;
    AddinDllFile = argv[1];
    AddinDllOrdinal = 1;
    const std::wstring mode = argc > 2 ? argv[2] : L"list";
    // Any mode other than the two words is taken as a folder. A folder sets both `run` and
    // `dialog`, the word "dialog" sets only the latter, and "list" sets neither.
    const bool run = mode != L"list" && mode != L"dialog";
    const bool dialog = mode != L"list";
    int seconds = argc > 3 ? _wtoi(argv[3]) : 20;

    TAddinForm host(nullptr, true);
    if (run) {
        std::wstring files;
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((mode + L"\\*.slddrw").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            // FindFirstFileW has already delivered the first match, so the body runs before the
            // next one is fetched. Each path ends with a line break, as in the fixed list below.
            do files += mode + L"\\" + fd.cFileName + L"\r\n";
            while (FindNextFileW(h, &fd));
            FindClose(h);
        }
        host.FilesAddTo(files);
    } else {
        host.FilesAddTo(L"D:\\项目\\减速机\\总装图.SLDDRW\r\nD:\\项目\\减速机\\箱体.slddrw\r\n"
                        L"D:\\项目\\减速机\\输出轴.slddrw\r\nD:\\项目\\减速机\\端盖 A.slddrw\r\n");
    }
    host.Show();
    SetWindowPos(host.Handle(), nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    if (dialog) {
        HWND tool = GetWindow(host.Handle(), GW_CHILD);
        HWND panel = nullptr, start = nullptr;
        // Passing the last panel back in moves the search on to its next sibling; it ends when the
        // button is found or the panels run out.
        while ((panel = FindWindowExW(tool, panel, nullptr, nullptr)) && !start)
            start = FindWindowExW(panel, nullptr, L"Button", argc > 1 && wcsstr(argv[1], L"drawout") ? L"开始转换..."
                                                                                                   : L"开始替换...");
        // Posted rather than sent, so that a dialog opened by the click cannot hold up this
        // function before its message loop runs.
        if (start) PostMessageW(start, BM_CLICK, 0, 0);
    }
    if (run) {
        // Ticks "Adobe PDF(.PDF)" and "确定" in the dialog once it is up.
        std::thread([] {
            HWND dlg = nullptr;
            // Tries up to 100 times, 100 ms apart, so it gives up after about ten seconds.
            for (int i = 0; i < 100 && !(dlg = FindWindowW(L"TExportDrawConfigFrm", nullptr)); ++i) Sleep(100);
            if (!dlg) return;
            Sleep(500);
            HWND group = nullptr, pdf = nullptr;
            while ((group = FindWindowExW(dlg, group, nullptr, nullptr)) && !pdf)
                pdf = FindWindowExW(group, nullptr, L"Button", L"Adobe PDF(.PDF)");
            // A click toggles the box, so it is sent only when the box is not ticked yet.
            if (pdf && SendMessageW(pdf, BM_GETCHECK, 0, 0) != BST_CHECKED) SendMessageW(pdf, BM_CLICK, 0, 0);
            PostMessageW(FindWindowExW(dlg, nullptr, L"Button", L"确定"), BM_CLICK, 0, 0);
        }).detach();
    }
    DWORD mainThread = GetCurrentThreadId();
    std::thread([mainThread, seconds] {
        Sleep(seconds * 1000);
        // PostQuitMessage would reach only the calling thread, so WM_QUIT is posted to the main
        // thread by its id.
        PostThreadMessageW(mainThread, WM_QUIT, 0, 0);
    }).detach();
    int rc = ui::RunMessageLoop();
    // CommandLineToArgvW returns the array and its strings as one block, which LocalFree releases.
    LocalFree(argv);
    return rc;
}
