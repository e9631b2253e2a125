/*
 * Connects the add-in to SolidWorks, puts up its menu and answers the menu's clicks by starting
 * programs or showing a hosted window. The factory creates `TBrevAddin`, whose `ConnectToSW`
 * stores the application in `SwApp` and registers the object for callbacks; SolidWorks then calls
 * the menu methods by name through `Invoke`. `DisconnectFromSW` takes the menus away and releases
 * `SwApp`. The counters and `UnsealForm` are shared across objects and decide together whether the
 * DLL may be unloaded.
 */
#include "BrevAddinUnit.h"

#include <string>

#include "AddinMainUnit.h"
#include "BrevAddinCommonUnit.h"
#include "BrevError.h"
#include "ExportGuard.h"
#include "ShellStart.h"
#include "commonfunction.h"

namespace {

// Live `TBrevAddin` objects, raised in the constructor and lowered in the destructor; above zero
// it keeps the DLL loaded.
LONG Objects = 0;
// Outstanding `LockServer` locks, which hold the DLL without an object.
LONG Locks = 0;

// SolidWorks' application, kept from connection to disconnection.
ole::Dispatch SwApp;

// The hosted unseal window; it goes (and with it the DLL) after it has closed.
TAddinForm* UnsealForm = nullptr;
// Nonzero while a closed window waits to be freed, so that a second close does not set another
// timer.
UINT_PTR UnsealFreeTimer = 0;

// swMessageBoxIcon_e 2 (information), swMessageBoxBtn_e 2 (OK).
void SwMessage(const wchar_t* text) {
    // Does nothing when there is no connection, so callers need no test of their own.
    if (SwApp) SwApp.Call(L"SendMsgToUser2", text, 2, 2);
}

// One menu entry. `path` runs from the item outwards, with "@" between the levels and the top menu
// last.
struct MenuItem {
    const wchar_t* path;
    const wchar_t* callback; // empty: the entry stands for a submenu
    const wchar_t* hint;
};

constexpr const wchar_t* kMenu = L"Brevanto";

// Added from top to bottom, so a submenu stands before the items inside it. Each callback text
// must match a method of `IBrevaddin` exactly, because SolidWorks looks it up by name at the
// click.
constexpr MenuItem kMenuItems[] = {
    {L"参数化设计@Brevanto", L"CallBVT", L"参数化设计框架 Brevanto"},
    {L"辅助工具@Brevanto", L"", L"设计师辅助工具 BrevTools"},
    {L"文件管理器@Brevanto", L"", L"文件管理器"},
    {L"打开@文件管理器@Brevanto", L"CallFileManger", L"文件管理器"},
    {L"合并汇总文件@文件管理器@Brevanto", L"CallMixBvs", L"合并多个.bvs汇总文件"},
    {L"工程图批量转换@辅助工具@Brevanto", L"CallDrawOut", L"批量转换工程图为 .PDF .DWG .DXF 文件"},
    {L"替换依赖文件@辅助工具@Brevanto", L"CallPartSwap", L"替换工程图、装配体内引用的依赖文件"},
    {L"批量打印SolidWorks图纸@辅助工具@Brevanto", L"CallDrwPlot", L"批量打印SolidWorks图纸"},
    {L"批量打印AutoCAD图纸@辅助工具@Brevanto", L"CallPrintCAD", L"批量打印AutoCAD图纸"},
    {L"替换图纸格式和标准@辅助工具@Brevanto", L"CallSheetStd", L"替换工程图的图纸格式和标准"},
};
// Kept apart from the table because it is added only when the DLL lies in the add-in's folder.
constexpr MenuItem kUnsealItem = {L"Unseal 解密@Brevanto", L"UnsealItemCall", L"解密"};
constexpr const wchar_t* kEnableMethod = L"AllItemUpdate";
constexpr const wchar_t* kUnsealDll = L"unseal.dll";

// What a menu command starts: a file in `AddinDir`, its command line, and the message shown if the
// file is absent.
struct Program {
    const wchar_t* file;
    const wchar_t* params;
    const wchar_t* missing;
};

constexpr const wchar_t* kReinstall = L"找不到文件,请重新安装以解决问题!";
constexpr Program kBrevanto = {L"Brevanto.exe", L"", L"没有安装这部分功能!"};
constexpr Program kBrevTools = {L"BrevTools.exe", L"", kReinstall};
constexpr Program kMixBvs = {L"Launcher.exe", L"-BomImport \"jhjhj.jj\"", kReinstall};
constexpr Program kDrwPlot = {L"Launcher.exe", L"PrintSlddrw", kReinstall};
constexpr Program kDrawOut = {L"Launcher.exe", L"ExportDraw", kReinstall};
constexpr Program kPartSwap = {L"Launcher.exe", L"PartSwap", kReinstall};
constexpr Program kPrintCAD = {L"Launcher.exe", L"DwgPlot", kReinstall};
constexpr Program kSheetStd = {L"Launcher.exe", L"Standard", kReinstall};

// Started by the full path that was checked: a bare name could start another program of
// that name that the search finds first.
HRESULT StartProgram(const Program& p) {
    // A missing program is told to the user and ends the lambda normally; the guard is for
    // exceptions.
    return GuardExport([&] {
        std::wstring path = AddinDir + p.file;
        // With an empty `AddinDir` the path would be a bare file name and be looked for in the
        // current folder, so that case counts as missing.
        if (AddinDir.empty() || !FileExists(path)) {
            SwMessage(p.missing);
            return;
        }
        // No owner, the default verb; the shell's result is not examined.
        shell::ShellStart({.file = path, .arguments = p.params, .folder = AddinDir, .show = SW_SHOWNORMAL});
    });
}

void CALLBACK FreeUnsealForm(HWND, UINT, UINT_PTR id, DWORD) {
    // A Windows timer repeats until it is killed, so it goes first; otherwise it could fire again
    // during the delete.
    KillTimer(nullptr, id);
    UnsealFreeTimer = 0;
    // The pointer is cleared before the destructor runs, so code reached from there finds no
    // window instead of a half-destroyed one.
    delete std::exchange(UnsealForm, nullptr);
}

// Shows the window that hosts the DLL, or brings the existing one forward. `UnsealForm` stays set
// from here until the timer frees it, which also holds this DLL in memory.
void ShowUnseal(const std::wstring& dll) {
    if (UnsealForm) {
        // One hosted tool per process: the open window comes to the front.
        if (IsIconic(UnsealForm->Handle())) ShowWindow(UnsealForm->Handle(), SW_RESTORE);
        SetForegroundWindow(UnsealForm->Handle());
        return;
    }
    // The form's constructor takes no arguments; the file and ordinal reach it through these
    // globals, so they are set before it is made.
    AddinDllFile = dll;
    AddinDllOrdinal = 1;
    UnsealForm = new TAddinForm();
    if (!UnsealForm->HasAddin()) {
        UnsealForm->Show(); // says which DLL failed; no window stays behind
        delete UnsealForm;
        UnsealForm = nullptr;
        return;
    }
    UnsealForm->onClose = [](ui::CloseAction& action) {
        // Hidden now and freed from the message loop, outside its own window procedure.
        action = ui::CloseAction::Hide;
        // With a null window and a delay of 0 the callback comes from the thread's message loop,
        // after the close handling has returned.
        if (!UnsealFreeTimer) UnsealFreeTimer = SetTimer(nullptr, 0, 0, FreeUnsealForm);
    };
    UnsealForm->Show();
}

// The class factory as one static object that lives as long as the module. Its reference counts
// are fixed and it is not counted in `Objects`; a client that wants the DLL kept uses
// `LockServer`.
class Factory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        // No `AddRef` is needed on success, as the count is constant.
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed values above zero: a caller's `Release` must not appear to end a static object.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The object has no support for an outer unknown, so aggregation is refused.
        if (outer) return CLASS_E_NOAGGREGATION;
        return GuardExport<HRESULT>(E_OUTOFMEMORY, [&] {
            auto* addin = new TBrevAddin();
            HRESULT hr = addin->QueryInterface(iid, out);
            // Drops the creator's reference. After a successful query the caller's remains (1, 2,
            // 1); after a failed one the count falls to 0 and the object deletes itself.
            addin->Release();
            return hr;
        });
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock) InterlockedIncrement(&Locks);
        else InterlockedDecrement(&Locks);
        return S_OK;
    }
};

Factory TheFactory;

} // namespace

HRESULT BrevAddinClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_TBrevaddin) return CLASS_E_CLASSNOTAVAILABLE;
    // An interface the factory lacks comes back as E_NOINTERFACE from here, with `out` null.
    return TheFactory.QueryInterface(iid, out);
}

// The hosted window counts too: its code and close handler lie in this DLL, so unloading under it
// would crash the process.
bool BrevAddinCanUnload() { return Objects == 0 && Locks == 0 && !UnsealForm; }

// ---------------------------------------------------------------- TBrevAddin

TBrevAddin::TBrevAddin() {
    InterlockedIncrement(&Objects);
    // The library of the module's own TYPELIB resource.
    wchar_t path[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(AddinModule, path, MAX_PATH * 2);
    ole::ComPtr<ITypeLib> lib;
    // A failure here does not stop the object from being made: the type pointers stay null, and
    // the IDispatch methods test for that.
    if (n && n < MAX_PATH * 2 && SUCCEEDED(LoadTypeLibEx(path, REGKIND_NONE, lib.Receive())) &&
        SUCCEEDED(lib->GetTypeInfoOfGuid(IID_IBrevaddin, dispInfo_.Receive()))) {
        HREFTYPE ref;
        // Index -1 asks a dual interface for its vtable description, which `DispInvoke` needs to
        // call the members through their slots.
        if (SUCCEEDED(dispInfo_->GetRefTypeOfImplType(-1, &ref))) dispInfo_->GetRefTypeInfo(ref, vtblInfo_.Receive());
    }
}

TBrevAddin::~TBrevAddin() { InterlockedDecrement(&Objects); }

STDMETHODIMP TBrevAddin::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    // Both base interfaces bring their own IUnknown, so one of them is always used for it: COM
    // compares these pointers to tell whether two interfaces belong to one object.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IBrevaddin)
        *out = static_cast<IBrevaddin*>(this);
    else if (iid == IID_ISwAddin)
        *out = static_cast<ISwAddin*>(this);
    else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) TBrevAddin::AddRef() { return InterlockedIncrement(&refs_); }

STDMETHODIMP_(ULONG) TBrevAddin::Release() {
    // The count is kept in a local because the member no longer exists after the delete.
    ULONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return n;
}

STDMETHODIMP TBrevAddin::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    return GuardExport([&] { *count = dispInfo_ ? 1 : 0; });
}

STDMETHODIMP TBrevAddin::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    // There is one type description at most, so 0 is the only index that can succeed.
    if (index != 0 || !dispInfo_) return DISP_E_BADINDEX;
    return GuardExport([&] {
        // The caller receives a reference of its own and releases it.
        dispInfo_->AddRef();
        *info = dispInfo_.get();
    });
}

STDMETHODIMP TBrevAddin::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (!vtblInfo_) return E_UNEXPECTED;
    return GuardExport<HRESULT>(E_UNEXPECTED, [&] { return DispGetIDsOfNames(vtblInfo_.get(), names, count, ids); });
}

STDMETHODIMP TBrevAddin::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                EXCEPINFO* excep, UINT* argErr) {
    if (!vtblInfo_) return E_UNEXPECTED;
    // The members run guarded themselves; DispInvoke calls them through their slots.
    return GuardExport<HRESULT>(E_UNEXPECTED, [&] {
        // The pointer must be the `IBrevaddin` one, since its slots are what `vtblInfo_`
        // describes.
        return DispInvoke(static_cast<IBrevaddin*>(this), vtblInfo_.get(), id, flags, params, result, excep, argErr);
    });
}

// ---------------------------------------------------------------- ISwAddin

STDMETHODIMP TBrevAddin::ConnectToSW(IDispatch* thisSW, long cookie, VARIANT_BOOL* isConnected) {
    if (!isConnected) return E_POINTER;
    *isConnected = VARIANT_FALSE;
    // A failing SolidWorks call ends the connection there; SolidWorks reads the result.
    bool connected = GuardExport(false, [&] {
        Connect(thisSW, cookie);
        return true;
    });
    // A failure may come after some menus were added. This removes them and also releases `SwApp`,
    // so a failed connection leaves no application behind.
    if (!connected) RemoveMenus(); // no empty "Brevanto" menu left behind
    *isConnected = connected ? VARIANT_TRUE : VARIANT_FALSE;
    // The call itself succeeds even if connecting failed; the outcome is in `isConnected`.
    return S_OK;
}

// Does the work of `ConnectToSW` and reports failure by throwing. The order matters: folder,
// application, callback object, then menus.
void TBrevAddin::Connect(IDispatch* thisSW, long cookie) {
    if (!thisSW) throw BrevError(L"ConnectToSW: no application");
    // Comes first because the check for the unseal DLL below and later program starts build their
    // paths on `AddinDir`.
    ComputeAddinDir();
    ole::ComPtr<IDispatch> app;
    // Throws when the host object does not offer this interface, before anything has been
    // registered with it.
    ole::Check(thisSW->QueryInterface(IID_ISldWorks, app.ReceiveVoid()), L"ISldWorks");
    SwApp = ole::Dispatch(app.get());

    // The module handle whole: on the 64-bit build it does not fit 32 bits.
    VARIANT module;
    VariantInit(&module);
    module.vt = VT_I8;
    module.llVal = static_cast<LONGLONG>(reinterpret_cast<INT_PTR>(AddinModule));
    // Has to precede the menu items: it ties the cookie to this object, on which SolidWorks then
    // looks up the callback names.
    SwApp.Call(L"SetAddinCallbackInfo2", ole::Variant::Attach(module),
               ole::Dispatch(static_cast<IBrevaddin*>(this)), cookie);

    // Tested once per connection, so the menus of the four document types agree.
    bool unseal = FileExists(AddinDir + kUnsealDll);
    // swDocumentTypes_e: none, part, assembly, drawing.
    for (long docType = 0; docType <= 3; ++docType) {
        // Menus belong to a document type, so everything is added per type: 4 passes of 10 table
        // entries make 40 items, or 44 with the unseal one.
        SwApp.Call(L"AddMenu", docType, kMenu, -1);
        for (const MenuItem& item : kMenuItems)
            SwApp.Call(L"AddMenuItem2", docType, cookie, item.path, -1, item.callback, kEnableMethod, item.hint);
        if (unseal)
            SwApp.Call(L"AddMenuItem2", docType, cookie, kUnsealItem.path, -1, kUnsealItem.callback, kEnableMethod,
                       kUnsealItem.hint);
    }
}

STDMETHODIMP TBrevAddin::DisconnectFromSW(VARIANT_BOOL* isDisconnected) {
    if (!isDisconnected) return E_POINTER;
    RemoveMenus();
    *isDisconnected = VARIANT_TRUE;
    return S_OK;
}

// Called on disconnection and after a failed connection, so it must work with few or no menus
// present and with `SwApp` empty.
void TBrevAddin::RemoveMenus() {
    for (long docType = 0; docType <= 3; ++docType)
        GuardExport([&] {
            // The guard sits inside the loop so that an error for one document type does not keep
            // the others from being removed.
            if (SwApp) SwApp.Call(L"RemoveMenu", docType, kMenu, L"");
        });
    // Let go of SolidWorks now rather than when the module unloads, which may come after
    // SolidWorks has ended its COM.
    SwApp.Reset();
}

// ---------------------------------------------------------------- IBrevaddin

STDMETHODIMP TBrevAddin::MyItemCall() {
    return GuardExport([] { SwMessage(L"调用子项成功"); });
}

// Answers 1 when the active document offers `IID_IModelDoc2`. With no application, no document or
// an error on the way, the 0 set at the start stands.
STDMETHODIMP TBrevAddin::DocItemUpdate(long* value) {
    if (!value) return E_POINTER;
    *value = 0;
    return GuardExport([&] {
        if (!SwApp) return;
        ole::Dispatch doc = SwApp.Get(L"ActiveDoc").Object();
        ole::ComPtr<IUnknown> model;
        // The query is only a test; the smart pointer gives its reference back at the end of the
        // block.
        if (doc && SUCCEEDED(doc.get()->QueryInterface(IID_IModelDoc2, model.ReceiveVoid())) && model) *value = 1;
    });
}

STDMETHODIMP TBrevAddin::UnsealItemCall() {
    return GuardExport([] {
        // Checked again at the click, as the file may have gone since the menu was built.
        std::wstring dll = AddinDir + kUnsealDll;
        if (AddinDir.empty() || !FileExists(dll)) {
            SwMessage(L"没有找到相关dll文件!");
            return;
        }
        ShowUnseal(dll);
    });
}

STDMETHODIMP TBrevAddin::AllItemUpdate(long* value) {
    if (!value) return E_POINTER;
    return GuardExport([&] { *value = 1; }); // every item enabled
}

// These are reached by the names in `kMenuItems`, so a rename has to be made in both places.
STDMETHODIMP TBrevAddin::CallBVT() { return StartProgram(kBrevanto); }
STDMETHODIMP TBrevAddin::CallDrwPlot() { return StartProgram(kDrwPlot); }
STDMETHODIMP TBrevAddin::CallFileManger() { return StartProgram(kBrevTools); }
// Shares Launcher.exe with the five methods below; the command line in each `Program` picks the
// tool.
STDMETHODIMP TBrevAddin::CallMixBvs() { return StartProgram(kMixBvs); }
STDMETHODIMP TBrevAddin::CallDrawOut() { return StartProgram(kDrawOut); }
STDMETHODIMP TBrevAddin::CallPartSwap() { return StartProgram(kPartSwap); }
STDMETHODIMP TBrevAddin::CallPrintCAD() { return StartProgram(kPrintCAD); }
STDMETHODIMP TBrevAddin::CallSheetStd() { return StartProgram(kSheetStd); }
