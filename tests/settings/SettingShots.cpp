// Hosts setcore.dll in TAddinForm with one page of the options dialog chosen in its tree, for
// screenshots; ends after the seconds given (default 20).
//   settingshots <page 0-7> <setcore.dll path> [seconds] [SolidWorks version index to choose]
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
    if (argc > 4) {
        // Chooses a SolidWorks version as the user does, so the property page shows its file.
        HWND box = nullptr;
        EnumChildWindows(
            tool,
            [](HWND w, LPARAM found) -> BOOL {
                wchar_t cls[32] = {}, text[64] = {};
                GetClassNameW(w, cls, 32);
                GetWindowTextW(w, text, 64);
                if (_wcsicmp(cls, WC_COMBOBOXW) || wcscmp(text, L"请设置...")) return TRUE;
                *reinterpret_cast<HWND*>(found) = w;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&box));
        if (box) {
            SendMessageW(box, CB_SETCURSEL, _wtoi(argv[4]), 0);
            SendMessageW(GetParent(box), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(box));
        }
    }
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
