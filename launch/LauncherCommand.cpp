/*
 * Turns command-line words into a LauncherCommand and finds the merge window to which a later
 * import run passes its file. Parsing starts from Kind::End and fills in a command only for a
 * recognised form, so unknown words and wrong argument counts end the program quietly.
 * HandOverToImportList polls FindImportListWindow and then sends the path.
 */
#include "LauncherCommand.h"

#include <shellapi.h>

#include "PathMessage.h"
#include "commonfunction.h"

namespace {

struct CommandWord {
    const wchar_t* word;
    const wchar_t* dll;
    int ordinal;
};

// Each word selects a library and the ordinal of its export; it works only as the sole argument,
// and its case must match.
constexpr CommandWord kCommandWords[] = {
    {L"DwgPlot", L"dwgplot.dll", 1},   {L"PrintSlddrw", L"drwplot.dll", 1}, {L"ExportDraw", L"drawout.dll", 1},
    {L"Standard", L"sheetstd.dll", 1}, {L"PartSwap", L"partswap.dll", 1},   {L"G_SetAddin", L"guidekit.dll", 2},
};

bool IsSummaryFile(const std::wstring& path) { return LowerCase(ExtractFileExt(Trim(path))) == L".bvs"; }

// Looks only at direct children of each top-level window; returning FALSE ends the enumeration at
// the first match.
BOOL CALLBACK FindInTopWindow(HWND top, LPARAM found) {
    HWND w = FindWindowExW(top, nullptr, L"TImportListFrm", nullptr);
    if (!w) return TRUE;
    *reinterpret_cast<HWND*>(found) = w;
    return FALSE;
}

} // namespace

LauncherCommand ParseLauncherCommand(const std::vector<std::wstring>& args) {
    LauncherCommand cmd;
    if (args.empty()) {
        cmd.kind = LauncherCommand::Kind::StartWindow;
        return cmd;
    }
    const std::wstring word = Trim(args[0]);
    if (args.size() == 1) {
        for (const CommandWord& c : kCommandWords)
            if (word == c.word) {
                cmd.kind = LauncherCommand::Kind::HostDll;
                cmd.dll = c.dll;
                cmd.ordinal = c.ordinal;
            }
        return cmd;
    }
    if (args.size() != 2) return cmd;
    // Export demands the extension here, import does not: a -BomImport path of another type still
    // opens the merge tool and is refused only at hand-over.
    if (word == L"-BomExport" && LowerCase(ExtractFileExt(args[1])) == L".bvs") {
        cmd.kind = LauncherCommand::Kind::HostDll;
        cmd.dll = L"listjoin.dll";
        cmd.ordinal = 1;
        cmd.path = args[1];
    } else if (word == L"-BomImport") {
        cmd.kind = LauncherCommand::Kind::BomImport;
        cmd.dll = L"listjoin.dll";
        cmd.ordinal = 2;
        cmd.path = args[1];
    }
    return cmd;
}

std::vector<std::wstring> LauncherArguments() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> args;
    for (int i = 1; argv && i < argc; ++i) args.emplace_back(argv[i]);
    LocalFree(argv);
    return args;
}

HWND FindImportListWindow() {
    if (HWND w = FindWindowW(L"TImportListFrm", nullptr)) return w;
    HWND found = nullptr;
    EnumWindows(FindInTopWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

bool HandOverToImportList(const std::wstring& path, DWORD waitMs) {
    // The first Launcher holds the mutex before its window exists: wait for the window.
    const DWORD start = GetTickCount();
    HWND target = FindImportListWindow();
    // Unsigned subtraction keeps the elapsed time right even when the tick counter wraps past
    // zero.
    while (!target && GetTickCount() - start < waitMs) {
        Sleep(100);
        target = FindImportListWindow();
    }
    if (!target || !IsSummaryFile(path)) return false;
    return SendPathMessage(target, path).has_value();
}
