// Runs the start-up set-up as a program does and writes the globals to a file:
// initpathsprobe <result file> [<user data folder> <common data folder>].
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
