// A stand-in for the document-properties component's DLL, for the setup program's tests.
// Its registration records the DLL's path in HKCU\Software\BrevTests\DsoFile, or fails
// when a file "dsofile.fail" lies beside it.
#include <windows.h>
#include <olectl.h>

#include <string>

namespace {

HMODULE gModule = nullptr;

std::wstring ModulePath() {
    wchar_t buf[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(gModule, buf, MAX_PATH * 2);
    return std::wstring(buf, n);
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) gModule = instance;
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer() {
    std::wstring path = ModulePath();
    std::wstring folder = path.substr(0, path.find_last_of(L'\\') + 1);
    if (GetFileAttributesW((folder + L"dsofile.fail").c_str()) != INVALID_FILE_ATTRIBUTES) return SELFREG_E_CLASS;
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\BrevTests\\DsoFile", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h,
                        nullptr) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    LONG rc = RegSetValueExW(h, L"Registered", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                             static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
    return rc == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}
