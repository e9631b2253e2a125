// swaddinfixture.dll: a small SolidWorks add-in for the stand-in's tests. It connects, adds
// the menu "Fixture" to part windows with an enabled and a disabled item, and answers their
// callbacks: "FixtureItemCall" sends SolidWorks the message "clicked".
#include <windows.h>
#include <objbase.h>

#include "OleAuto.h"
#include "SwPublished.h"

namespace {

// {F3464F68-EA8B-40CB-9015-5C38A33B5F37}
const CLSID kClsid = {0xf3464f68, 0xea8b, 0x40cb, {0x90, 0x15, 0x5c, 0x38, 0xa3, 0x3b, 0x5f, 0x37}};
// The registry form of kClsid. Both must change together, or the registry would name a class that
// DllGetClassObject refuses.
constexpr const wchar_t* kClsidKey = L"Software\\Classes\\CLSID\\{F3464F68-EA8B-40CB-9015-5C38A33B5F37}";

// Set when the DLL is loaded; registration takes the DLL's path from it and ConnectToSW passes it
// on.
HMODULE gModule = nullptr;
// Counts the living FixtureAddin objects, so that DllCanUnloadNow agrees only when none is left.
LONG gObjects = 0;

// The position fixes the dispatch id: GetIDsOfNames returns index + 1 and Invoke tests for 1, 2
// and 3, so a reordering here must be followed there.
const wchar_t* const kCallbacks[] = {L"FixtureItemCall", L"FixtureItemEnable", L"DisabledItemEnable"};

// Both the add-in and its own callback object: ConnectToSW hands `this` to SolidWorks, which then
// reaches the names in kCallbacks through GetIDsOfNames and Invoke.
class FixtureAddin : public ISwAddin {
public:
    FixtureAddin() { InterlockedIncrement(&gObjects); }
    virtual ~FixtureAddin() { InterlockedDecrement(&gObjects); }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_ISwAddin) {
            *out = static_cast<ISwAddin*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is kept in a local because refs_ is gone once the object has deleted itself.
        ULONG n = InterlockedDecrement(&refs_);
        if (!n) delete this;
        return n;
    }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
        // Only the first name is looked up, ignoring case; "FixtureItemEnable" at index 1 gets id
        // 2.
        for (DISPID i = 0; i < 3; ++i)
            if (_wcsicmp(names[0], kCallbacks[i]) == 0) {
                ids[0] = i + 1;
                return S_OK;
            }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
        // A C++ exception must not cross the COM boundary, so a failed call becomes E_FAIL.
        try {
            if (id == 1) sw_.Call(L"SendMsgToUser2", L"clicked", 2, 2);
            // The enable callbacks answer through the result: AddinHost::Click goes on with 1 and
            // refuses 0.
            if (result && (id == 2 || id == 3)) {
                VariantInit(result);
                result->vt = VT_I4;
                result->lVal = id == 2 ? 1 : 0; // enabled, disabled
            }
        } catch (const BrevError&) {
            return E_FAIL;
        }
        return id >= 1 && id <= 3 ? S_OK : DISP_E_MEMBERNOTFOUND;
    }

    // Failure is told through `connected`, not the HRESULT: it starts false and turns true only
    // after every call has succeeded.
    STDMETHODIMP ConnectToSW(IDispatch* thisSW, long cookie, VARIANT_BOOL* connected) override {
        *connected = VARIANT_FALSE;
        try {
            sw_ = ole::Dispatch(thisSW);
            // The cookie ties the menu items below, which name their callbacks only as text, to
            // this object.
            sw_.Call(L"SetAddinCallbackInfo", static_cast<long>(reinterpret_cast<INT_PTR>(gModule)),
                     ole::Dispatch(this), cookie);
            sw_.Call(L"AddMenu", 1, L"Fixture", -1);
            sw_.Call(L"AddMenuItem2", 1, cookie, L"Run@Fixture", -1, L"FixtureItemCall", L"FixtureItemEnable",
                     L"Runs the fixture");
            sw_.Call(L"AddMenuItem2", 1, cookie, L"Off@Fixture", -1, L"FixtureItemCall", L"DisabledItemEnable",
                     L"Never enabled");
        } catch (const BrevError&) {
            return S_OK;
        }
        *connected = VARIANT_TRUE;
        return S_OK;
    }
    // A failing RemoveMenu is ignored so that the disconnect still completes.
    STDMETHODIMP DisconnectFromSW(VARIANT_BOOL* done) override {
        try {
            sw_.Call(L"RemoveMenu", 1, L"Fixture", L"");
        } catch (const BrevError&) {
        }
        // Gives back the reference taken in ConnectToSW, after the last call that needs it.
        sw_.Reset();
        *done = VARIANT_TRUE;
        return S_OK;
    }

private:
    // Starts at 1 for the creator, which CreateInstance gives up again.
    LONG refs_ = 1;
    ole::Dispatch sw_;
};

// The one factory is a global that lives as long as the DLL, so its reference counts are constants
// and nothing is freed.
class Factory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* a = new FixtureAddin();
        HRESULT hr = a->QueryInterface(iid, out);
        // After a successful QueryInterface this leaves the caller's reference alone; after a
        // failed one the count reaches 0 and the object deletes itself.
        a->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

Factory gFactory;

// A null name writes the key's default value.
bool SetKey(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY k;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS)
        return false;
    // The size is in bytes and includes the closing null: "Apartment" takes (9 + 1) * 2 = 20.
    LONG rc = RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
    return rc == ERROR_SUCCESS;
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) gModule = instance;
    return TRUE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (clsid != kClsid) return CLASS_E_CLASSNOTAVAILABLE;
    return gFactory.QueryInterface(iid, out);
}

extern "C" HRESULT WINAPI DllCanUnloadNow() { return gObjects == 0 ? S_OK : S_FALSE; }

extern "C" HRESULT WINAPI DllRegisterServer() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(gModule, path, MAX_PATH);
    std::wstring server = std::wstring(kClsidKey) + L"\\InprocServer32";
    bool ok = SetKey(kClsidKey, nullptr, L"Brevanto stand-in fixture add-in") && SetKey(server, nullptr, path) &&
              SetKey(server, L"ThreadingModel", L"Apartment");
    return ok ? S_OK : E_ACCESSDENIED;
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
    // The result is not looked at, so unregistering a class that is not there succeeds too.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kClsidKey);
    return S_OK;
}
