// Stands in for a program the suite starts (Launcher, BrevTools, BrevUpChkr, ...): copied
// under that name, it appends one UTF-8 line "program|arguments|working folder|command line"
// to the file named by BREV_PROBE_LOG and ends. The command line is the whole of it, program
// path and quotes included, for tests of how the shell builds it.
#include <windows.h>

#include <cstdio>
#include <string>

static std::string Utf8(const std::wstring& w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

int main() {
    wchar_t log[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableW(L"BREV_PROBE_LOG", log, MAX_PATH * 2);
    if (!n || n >= MAX_PATH * 2) return 2;

    wchar_t self[MAX_PATH * 2];
    DWORD len = GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
    std::wstring program(self, len);
    program = program.substr(program.find_last_of(L"\\/") + 1);

    // The arguments as given: the command line after the (possibly quoted) program name.
    std::wstring cmd = GetCommandLineW();
    size_t i = 0;
    if (!cmd.empty() && cmd[0] == L'"') {
        i = cmd.find(L'"', 1);
        i = i == std::wstring::npos ? cmd.size() : i + 1;
    } else {
        while (i < cmd.size() && cmd[i] != L' ' && cmd[i] != L'\t') ++i;
    }
    while (i < cmd.size() && (cmd[i] == L' ' || cmd[i] == L'\t')) ++i;
    std::wstring args = cmd.substr(i);

    wchar_t cwd[MAX_PATH * 2];
    DWORD c = GetCurrentDirectoryW(MAX_PATH * 2, cwd);

    std::string line = Utf8(program + L"|" + args + L"|" + std::wstring(cwd, c) + L"|" + cmd) + "\n";
    // Several probes may end at once: take the file in turn.
    for (int tries = 0; tries < 200; ++tries) {
        HANDLE h = CreateFileW(log, FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
            CloseHandle(h);
            return 0;
        }
        Sleep(10);
    }
    return 3;
}
