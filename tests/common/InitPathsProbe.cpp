// Runs the start-up set-up as a program does and writes the globals to a file:
// initpathsprobe <result file> [<user data folder> <common data folder>].
// With BREV_PROBE_GATE set, it counts itself in on the semaphore "<gate>_ready" and waits for the
// event "<gate>" first, so that several probes run the set-up at the same moment.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "BrevError.h"
#include "ConstUnit.h"
#include "commonfunction.h"

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc != 2 && argc != 4) return 2;
    wchar_t gate[128];
    DWORD n = GetEnvironmentVariableW(L"BREV_PROBE_GATE", gate, 128);
    if (n && n < 128) {
        std::wstring name(gate, n);
        HANDLE open = OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
        HANDLE ready = OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, (name + L"_ready").c_str());
        if (!open || !ready) return 4;
        ReleaseSemaphore(ready, 1, nullptr);
        WaitForSingleObject(open, 60000);
        CloseHandle(ready);
        CloseHandle(open);
    }
    std::wstring out;
    try {
        if (argc == 4)
            InitPathsIn(argv[2], argv[3]);
        else
            InitPaths();
    } catch (const BrevError& e) {
        out += L"error=" + e.Text() + L"\n";
    }
    out += L"AppPath=" + AppPath + L"\nUserDataDir=" + UserDataDir + L"\nCommonDataDir=" + CommonDataDir +
           L"\nConfigDbPath=" + ConfigDbPath + L"\nLanguageName=" + LanguageName + L"\n";
    std::string bytes = WideToUtf8(out);
    FILE* f = _wfopen(argv[1], L"wb");
    if (!f) return 3;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return 0;
}
