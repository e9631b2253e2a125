// Runs a VBScript procedure in its own process, so a test can give it another locale:
// scriptprobe <script file, UTF-8> <procedure> <result file>.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "commonfunction.h"

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc != 4) return 2;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream code;
    code << in.rdbuf();
    std::string result = WideToUtf8(RunScript(Utf8ToWide(code.str()), L"VBScript", argv[2], false, true, 0));
    FILE* f = _wfopen(argv[3], L"wb");
    if (!f) return 3;
    fwrite(result.data(), 1, result.size(), f);
    fclose(f);
    CoUninitialize();
    return 0;
}
