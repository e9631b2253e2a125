// Hosts setcore.dll in TAddinForm with one page of the options dialog chosen in its tree, for
// screenshots; ends after the seconds given (default 20).
//   settingshots <page 0-7> <setcore.dll path> [seconds]
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "AddinMainUnit.h"
#include "Form.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const int page = argc > 1 ? _wtoi(argv[1]) : 0;
    const int seconds = argc > 3 ? _wtoi(argv[3]) : 20;
    // By its full path: the tests' folder holds a stand-in of the same name.
    AddinDllFile = argc > 2 ? argv[2] : L"setcore.dll";
    AddinDllOrdinal = 1;
    TAddinForm host(nullptr, true);
    host.Show();
    SetWindowPos(host.Handle(), nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    HWND tool = GetWindow(host.Handle(), GW_CHILD);
    HWND tree = FindWindowExW(tool, nullptr, WC_TREEVIEWW, nullptr);
    if (tree) {
        // Walks the nodes in the tree's order, as the dialog counts them.
        HTREEITEM item = TreeView_GetRoot(tree);
        for (int i = 0; i < page && item; ++i) {
            HTREEITEM next = TreeView_GetChild(tree, item);
            if (!next) next = TreeView_GetNextSibling(tree, item);
            if (!next) next = TreeView_GetNextSibling(tree, TreeView_GetParent(tree, item));
            item = next;
        }
        if (item) TreeView_SelectItem(tree, item);
        SetFocus(tree);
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
