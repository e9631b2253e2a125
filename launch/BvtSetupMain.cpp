// bvtsetup: the installer's machine-wide steps, one switch per run. It shows nothing;
// an installer learns of a failure from the exit code (0 done, 1 failed).
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>

#include "ConstUnit.h"
#include "commonfunction.h"

namespace {

std::wstring FirstArgument() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring first = argv && argc > 1 ? argv[1] : L"";
    LocalFree(argv);
    return first;
}

// The document-properties component's own registration, as regsvr32 would run it.
bool RegisterDsoFile() {
    const std::wstring path = AppPath + L"dsofile.dll";
    if (!FileExists(path)) return false;
    HMODULE dll = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!dll) return false;
    bool ok = false;
    using RegisterProc = HRESULT(STDAPICALLTYPE*)();
    if (auto reg = reinterpret_cast<RegisterProc>(reinterpret_cast<void*>(GetProcAddress(dll, "DllRegisterServer"))))
        ok = SUCCEEDED(reg());
    FreeLibrary(dll);
    return ok;
}

bool RunSwitch(const std::wstring& sw) {
    if (sw == L"/regsvr") return RegisterDsoFile();
    if (sw == L"/filesshell") return RegisterFileTypes();
    if (sw == L"/install") return RegisterDsoFile() && RegisterFileTypes();
    if (sw == L"/uninstall") return UnregisterFileTypes();
    return true;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    try {
        const std::wstring sw = Trim(FirstArgument());
        InitPaths();
        HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        bool ok = RunSwitch(sw);
        if (SUCCEEDED(com)) CoUninitialize();
        return ok ? 0 : 1;
    } catch (...) {
        return 1;
    }
}
