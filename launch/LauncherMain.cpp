// Launcher: turns a command word into a hosted tool window, keeps the summary-file merge
// window single, and without arguments shows the start window.
#include <windows.h>
#include <objbase.h>

#include <memory>

#include "AddinMainUnit.h"
#include "BrevError.h"
#include "ConstUnit.h"
#include "LauncherCommand.h"
#include "LauncherUnit.h"
#include "MessageBox.h"
#include "commonfunction.h"

namespace {

int HostToolDll(const std::wstring& dll, int ordinal) {
    // From the suite's own folder by full path: a document's folder never supplies DLLs.
    AddinDllFile = AppPath + dll;
    AddinDllOrdinal = ordinal;
    TAddinForm host(nullptr, true);
    host.Show();
    // A tool that is not there said so; no empty window waits for a close.
    if (!host.HasAddin()) return 1;
    return ui::RunMessageLoop();
}

int Run(const LauncherCommand& cmd) {
    switch (cmd.kind) {
    case LauncherCommand::Kind::End:
        return 0;
    case LauncherCommand::Kind::StartWindow: {
        TLauncherFrm form;
        form.Show();
        return ui::RunMessageLoop();
    }
    case LauncherCommand::Kind::HostDll:
        return HostToolDll(cmd.dll, cmd.ordinal);
    case LauncherCommand::Kind::BomImport: {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, L"BrevantoBomImport");
        if (!mutex) return 0;
        if (GetLastError() == ERROR_ALREADY_EXISTS) {
            CloseHandle(mutex);
            HandOverToImportList(cmd.path, kImportListWaitMs);
            return 0;
        }
        // Held while this Launcher runs, so later ones hand their file over.
        int rc = HostToolDll(cmd.dll, cmd.ordinal);
        CloseHandle(mutex);
        return rc;
    }
    }
    return 0;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const LauncherCommand cmd = ParseLauncherCommand(LauncherArguments());
    if (cmd.kind == LauncherCommand::Kind::End) return 0;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int rc = 0;
    try {
        InitPaths();
        rc = Run(cmd);
    } catch (const BrevError& e) {
        ui::ShowMessage(nullptr, e.Text());
        rc = 1;
    }
    CoUninitialize();
    return rc;
}
