// BrevAddin: the in-process server's entry points and its registration (the class with
// its apartment threading model, and the type library embedded as TYPELIB resource 1).
#include <windows.h>
#include <oleauto.h>
#include <olectl.h>

#include <string>

#include "BrevAddinCommonUnit.h"
#include "BrevAddinUnit.h"
#include "BrevAddin_TLB.h"
#include "ExportGuard.h"

// In oleaut32 since Vista, missing from the MinGW headers.
extern "C" HRESULT WINAPI RegisterTypeLibForUser(ITypeLib* lib, OLECHAR* fullPath, OLECHAR* helpDir);
extern "C" HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID libId, WORD major, WORD minor, LCID lcid, SYSKIND kind);

namespace {

constexpr const wchar_t* kClassName = L"TBrevAddin Object";

// A GUID in registry form has 38 characters with its braces and dashes, 39 with the terminator, so
// 40 are enough.
std::wstring GuidText(REFGUID g) {
    wchar_t buf[40];
    StringFromGUID2(g, buf, 40);
    return buf;
}

// Empty on failure and also when the name fills the buffer, which means it was cut; a cut path
// must not get into the registry.
std::wstring ModulePath() {
    wchar_t path[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(AddinModule, path, MAX_PATH * 2);
    return n && n < MAX_PATH * 2 ? std::wstring(path, n) : std::wstring();
}

// Holds the key that all class entries are written under and closes it only if it was opened here.
// Callers must test `get()` for null before use. Copying is barred because two owners would close
// the same handle twice.
class ClassesRoot {
public:
    // Per user: HKCU\Software\Classes; otherwise the machine's classes.
    explicit ClassesRoot(bool perUser) {
        if (!perUser) {
            // A predefined handle that was not opened here, so `own_` stays false and the
            // destructor leaves it alone.
            key_ = HKEY_CLASSES_ROOT;
            return;
        }
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                            nullptr) != ERROR_SUCCESS)
            key_ = nullptr;
        own_ = key_ != nullptr;
    }
    ~ClassesRoot() {
        if (own_) RegCloseKey(key_);
    }
    ClassesRoot(const ClassesRoot&) = delete;
    ClassesRoot& operator=(const ClassesRoot&) = delete;
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
    bool own_ = false;
};

// Writes one text value and creates the key, with missing parents, if needed. A null `name` sets
// the key's default value.
bool SetValue(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY k;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS)
        return false;
    // The size is in bytes and includes the terminator: "1.0" has 3 characters, so (3 + 1) * 2 = 8
    // bytes.
    LONG rc = RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
    return rc == ERROR_SUCCESS;
}

// Follows the pointer size of this build, so that unregistering names the library for the same
// platform, 32 or 64 bits.
constexpr SYSKIND kSysKind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;

// Also serves as the clean-up after a failed `RegisterServer`, so it has to cope with entries that
// are partly or wholly absent.
HRESULT UnregisterServer(bool perUser) {
    ClassesRoot root(perUser);
    if (!root.get()) return E_ACCESSDENIED;
    // Removes the class key with its subkeys in one go. A key that is not there counts as removed,
    // which lets this run twice.
    LONG rc = RegDeleteTreeW(root.get(), (L"CLSID\\" + GuidText(CLSID_TBrevaddin)).c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(rc);
    // A library that was never registered is no failure here.
    if (perUser)
        UnRegisterTypeLibForUser(LIBID_BrevAddin, BrevAddinMajorVersion, BrevAddinMinorVersion, BrevAddinLcid, kSysKind);
    else
        UnRegisterTypeLib(LIBID_BrevAddin, BrevAddinMajorVersion, BrevAddinMinorVersion, BrevAddinLcid, kSysKind);
    return S_OK;
}

// Writes the class entries first and the type library second. A failure on the way leaves what was
// already written, so the callers follow it with `UnregisterServer`. The module path is fetched
// before the registry is touched.
HRESULT RegisterServer(bool perUser) {
    std::wstring path = ModulePath();
    if (path.empty()) return E_UNEXPECTED;
    ClassesRoot root(perUser);
    if (!root.get()) return E_ACCESSDENIED;
    std::wstring key = L"CLSID\\" + GuidText(CLSID_TBrevaddin);
    // The chain stops at the first value that cannot be written; what succeeded before it stays.
    bool ok = SetValue(root.get(), key, nullptr, kClassName) &&
              SetValue(root.get(), key + L"\\InprocServer32", nullptr, path) &&
              SetValue(root.get(), key + L"\\InprocServer32", L"ThreadingModel", L"Apartment") &&
              SetValue(root.get(), key + L"\\TypeLib", nullptr, GuidText(LIBID_BrevAddin)) &&
              SetValue(root.get(), key + L"\\Version", nullptr, L"1.0");
    if (!ok) return SELFREG_E_CLASS;
    ITypeLib* lib = nullptr;
    // Loaded without registering, because the next line chooses between the user's and the
    // machine's registration.
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib);
    if (SUCCEEDED(hr)) {
        hr = perUser ? RegisterTypeLibForUser(lib, path.data(), nullptr) : RegisterTypeLib(lib, path.data(), nullptr);
        lib->Release();
    }
    return SUCCEEDED(hr) ? S_OK : SELFREG_E_TYPELIB;
}

} // namespace

extern "C" {

// The module handle is stored at load time because the paths for registration, the type library
// and the add-in's folder are derived from it.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        AddinModule = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    // The guard keeps C++ exceptions from crossing the COM boundary; its first argument is the
    // result given back instead.
    return GuardExport<HRESULT>(E_UNEXPECTED, [&] { return BrevAddinClassObject(clsid, iid, out); });
}

HRESULT WINAPI DllCanUnloadNow() {
    // If the check itself fails the answer is S_FALSE, which keeps the DLL loaded rather than risk
    // unloading code in use.
    return GuardExport<HRESULT>(S_FALSE, [] { return BrevAddinCanUnload() ? S_OK : S_FALSE; });
}

HRESULT WINAPI DllRegisterServer() {
    return GuardExport<HRESULT>(E_UNEXPECTED, [] {
        HRESULT hr = RegisterServer(false);
        // The result of the clean-up is dropped so that the caller sees why the registration
        // failed.
        if (FAILED(hr)) UnregisterServer(false);
        return hr;
    });
}

HRESULT WINAPI DllUnregisterServer() {
    return GuardExport<HRESULT>(E_UNEXPECTED, [] { return UnregisterServer(false); });
}

// regsvr32 /i[:user]: "user" registers for the current user only.
HRESULT WINAPI DllInstall(BOOL install, LPCWSTR cmdLine) {
    return GuardExport<HRESULT>(E_UNEXPECTED, [&] {
        // A missing command line, or text other than "user" in any letter case, selects the
        // machine's classes.
        bool perUser = cmdLine && _wcsicmp(cmdLine, L"user") == 0;
        if (!install) return UnregisterServer(perUser);
        HRESULT hr = RegisterServer(perUser);
        if (FAILED(hr)) UnregisterServer(perUser);
        return hr;
    });
}

} // extern "C"
