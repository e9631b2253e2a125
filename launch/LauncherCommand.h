#pragma once
// What Launcher does with its arguments: the command words and switches, and the second
// "-BomImport" Launcher's hand-over to the merge window of the first.
#include <windows.h>

#include <string>
#include <vector>

struct LauncherCommand {
    enum class Kind { End, StartWindow, HostDll, BomImport };
    Kind kind = Kind::End;
    std::wstring dll; // a bare name; loaded from the suite's own folder
    int ordinal = 0;
    std::wstring path; // "-BomImport": the second argument, untrimmed
};

// `args` without the program: the first argument is trimmed and compared exactly.
LauncherCommand ParseLauncherCommand(const std::vector<std::wstring>& args);

// The process's arguments after the program.
std::vector<std::wstring> LauncherArguments();

// The merge window of another Launcher: top-level, or embedded in its host window.
HWND FindImportListWindow();

// A later "-BomImport" Launcher: waits at most `waitMs` for the merge window, then hands it
// `path` when that is a summary file. True when the window took it.
bool HandOverToImportList(const std::wstring& path, DWORD waitMs);

constexpr DWORD kImportListWaitMs = 10000;
