// swstub.exe: the SolidWorks stand-in of the tests. See README.md.
//   swstub /regserver | /unregserver
//   swstub make <model.json> <document>     swstub make <folder of *.json> <folder>
//   swstub dump <document> [<model.json>]
//   swstub [-Embedding]                     the automation server (started by COM with -Embedding)
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "StubFaults.h"
#include "StubAddins.h"
#include "StubObjects.h"
#include "commonfunction.h"

namespace {

using namespace swstub;

// {C2DB320F-33A8-4758-9CAA-8D187618397B}
const CLSID kClsid = {0xc2db320f, 0x33a8, 0x4758, {0x9c, 0xaa, 0x8d, 0x18, 0x76, 0x18, 0x39, 0x7b}};
constexpr const wchar_t* kClsidText = L"{C2DB320F-33A8-4758-9CAA-8D187618397B}";
constexpr const wchar_t* kProgId = L"SldWorks.Application";
// Without any client for this long the server ends (a start that nobody attached to).
constexpr DWORD kIdleMs = 30000;
constexpr UINT kMsgCheckExit = WM_APP + 1;

DWORD gMainThread = 0;
long gConnections = 0;
DWORD gIdleSince = 0;
bool gExitRequested = false;
// Started by COM for a client: ends when the last client lets go. Started by hand, like a
// SolidWorks that the user opened: runs on until ExitApp (or until it has been idle too long).
bool gEmbedded = false;

void Print(FILE* f, const std::wstring& text) {
    std::string utf8 = WideToUtf8(text) + "\n";
    fwrite(utf8.data(), 1, utf8.size(), f);
    fflush(f);
}

// ---------------------------------------------------------------- registration

bool SetKey(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY k;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY, nullptr, &k,
                        nullptr) != ERROR_SUCCESS)
        return false;
    LONG rc = RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
    return rc == ERROR_SUCCESS;
}

int RegisterServer() {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring classes = L"Software\\Classes\\";
    std::wstring clsidKey = classes + L"CLSID\\" + kClsidText;
    bool ok = SetKey(classes + kProgId, nullptr, L"SolidWorks stand-in") &&
              SetKey(classes + kProgId + L"\\CLSID", nullptr, kClsidText) &&
              SetKey(clsidKey, nullptr, L"SolidWorks stand-in") &&
              SetKey(clsidKey + L"\\LocalServer32", nullptr, L"\"" + std::wstring(exe) + L"\"") &&
              SetKey(clsidKey + L"\\ProgID", nullptr, kProgId);
    if (!ok) Print(stderr, L"swstub: cannot write the registration");
    return ok ? 0 : 1;
}

int UnregisterServer() {
    std::wstring classes = L"Software\\Classes\\";
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (classes + kProgId).c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (classes + L"CLSID\\" + kClsidText).c_str());
    return 0;
}

// ---------------------------------------------------------------- make and dump

// Fills what a model may leave out, and checks that its type fits the document's extension.
void Normalize(Json& model, const std::wstring& target) {
    int type = DocTypeOfModel(model);
    if (type == kNoDoc) throw FileError{kGenericError, L"\"type\" must be part, assembly or drawing"};
    if (DocTypeOfPath(target) != type) throw FileError{kGenericError, L"the extension does not fit the model's type"};
    if (type != kDrawing) {
        Json& configs = model["configurations"];
        if (!configs.is_array() || configs.empty()) configs = Json::array({Json{{"name", "Default"}}});
        if (!model.contains("activeConfiguration")) model["activeConfiguration"] = configs[0]["name"];
    }
    if (!model.contains("properties")) model["properties"] = Json::array();
}

// A model names its references relative to its own folder or by full path; the document stores
// full paths, as SolidWorks stores the paths a document was saved with.
void MakeOne(const std::wstring& json, const std::wstring& target) {
    Json model = ReadJsonFile(json);
    Normalize(model, target);
    std::wstring full = FullPath(target);
    AnchorReferences(model, full);
    WriteDocument(full, model);
}

int Make(const std::wstring& source, const std::wstring& target) {
    namespace fs = std::filesystem;
    try {
        if (fs::is_directory(fs::path(source))) {
            // Each "<document>.json" of the folder becomes "<document>" in the target folder.
            fs::create_directories(fs::path(target));
            for (const auto& e : fs::directory_iterator(fs::path(source))) {
                std::wstring name = e.path().filename().wstring();
                if (name.size() > 5 && LowerExt(name) == L".json")
                    MakeOne(e.path().wstring(), target + L"\\" + name.substr(0, name.size() - 5));
            }
        } else {
            MakeOne(source, target);
        }
    } catch (const FileError& e) {
        Print(stderr, L"swstub make: " + e.text);
        return 1;
    } catch (const std::exception& e) {
        Print(stderr, L"swstub make: " + Utf8ToWide(e.what()));
        return 1;
    }
    return 0;
}

int Dump(const std::wstring& document, const std::wstring& out) {
    try {
        std::string text = ReadDocument(FullPath(document)).dump(2) + "\n";
        if (out.empty())
            fwrite(text.data(), 1, text.size(), stdout);
        else
            WriteTextFile(out, text);
    } catch (const FileError& e) {
        Print(stderr, L"swstub dump: " + document + L": " + e.text);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------- server

class ClassFactory : public IClassFactory {
public:
    explicit ClassFactory(IDispatch* app) : app_(app) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        return app_->QueryInterface(iid, out);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    IDispatch* app_;
};

void CALLBACK IdleCheck(HWND, UINT, UINT_PTR, DWORD) {
    if (gConnections <= 0 && GetTickCount() - gIdleSince >= kIdleMs) PostThreadMessageW(gMainThread, WM_QUIT, 0, 0);
}

int RunServer() {
    gMainThread = GetCurrentThreadId();
    gIdleSince = GetTickCount();
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    RegisterBusyFilter();
    auto* app = new SldWorksObject();
    ClassFactory factory(app);
    DWORD classCookie = 0, rotCookie = 0;
    // One instance per process, as SolidWorks: a second creation starts a second process.
    HRESULT hr = CoRegisterClassObject(kClsid, &factory, CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, &classCookie);
    // Weak: the running-object table alone does not keep the server alive.
    if (SUCCEEDED(hr)) hr = RegisterActiveObject(static_cast<IDispatch*>(app), kClsid, ACTIVEOBJECT_WEAK, &rotCookie);
    if (SUCCEEDED(hr)) {
        UINT_PTR timer = SetTimer(nullptr, 0, 1000, IdleCheck);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (msg.message == kMsgCheckExit) {
                if ((gEmbedded && gConnections <= 0) || gExitRequested) break;
                continue;
            }
            DispatchMessageW(&msg);
        }
        KillTimer(nullptr, timer);
    }
    TheAddins().UnloadAll();
    if (rotCookie) RevokeActiveObject(rotCookie, nullptr);
    if (classCookie) CoRevokeClassObject(classCookie);
    CoDisconnectObject(static_cast<IDispatch*>(app), 0);
    app->Release();
    CoUninitialize();
    return SUCCEEDED(hr) ? 0 : 1;
}

} // namespace

namespace swstub {

void OnConnectionsChanged(long delta) {
    gConnections += delta;
    if (gConnections <= 0) {
        gIdleSince = GetTickCount();
        PostThreadMessageW(gMainThread, kMsgCheckExit, 0, 0);
    }
}

void RequestExit() {
    gExitRequested = true;
    PostThreadMessageW(gMainThread, kMsgCheckExit, 0, 0);
}

} // namespace swstub

int wmain(int argc, wchar_t** argv) {
    std::wstring cmd = argc > 1 ? argv[1] : L"";
    std::wstring lower = cmd;
    CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
    if (lower == L"/regserver" || lower == L"-regserver") return RegisterServer();
    if (lower == L"/unregserver" || lower == L"-unregserver") return UnregisterServer();
    if (lower == L"make" || lower == L"dump") {
        // Storage calls need COM on this thread.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        int rc = 2;
        if (lower == L"make" && argc == 4) rc = Make(argv[2], argv[3]);
        if (lower == L"dump" && (argc == 3 || argc == 4)) rc = Dump(argv[2], argc == 4 ? argv[3] : L"");
        if (rc == 2) Print(stderr, L"usage: swstub make <model.json|folder> <document|folder> | dump <document> [<json>]");
        CoUninitialize();
        return rc;
    }
    gEmbedded = lower == L"-embedding" || lower == L"/embedding";
    return RunServer();
}
