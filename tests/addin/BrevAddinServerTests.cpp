// BrevAddin64 as a COM server: its registration, and the type library it carries.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "OleAuto.h"
#include "TestSupport.h"

namespace {

// Kept as text because the identifiers are parts of registry key names; Guid() turns them into
// binary where an interface needs that. The registry's TypeLib values are compared with kLibId
// character by character, so the braces and upper case count.
const wchar_t* const kClsid = L"{45C200D4-53B1-4F4F-85F5-20DC4BE1EF7C}";
const wchar_t* const kLibId = L"{62616004-617E-4B0B-8403-5AA5E3E473CA}";
const wchar_t* const kIid = L"{DEEDE8FC-3E17-4128-95F8-7E7A330C54B6}";

std::wstring AddinDll() { return BinDir() + L"\\BrevAddin64.dll"; }

// Expects the form with braces, as the constants above have it. A text that cannot be read gives
// the null GUID, which would make the lookups that use it fail.
GUID Guid(const wchar_t* text) {
    GUID g{};
    CLSIDFromString(text, &g);
    return g;
}

// The default value (name null) or a named value of a key; "(none)" when it is missing.
std::wstring RegText(HKEY root, const std::wstring& key, const wchar_t* name = nullptr) {
    wchar_t buf[1024];
    // RegGetValueW takes and returns this size in bytes, not characters. It also ends the text
    // with a null even when the stored value lacks one, so buf can be returned as it is. A value
    // of another type or one too long for the buffer gives "(none)" as well.
    DWORD size = sizeof buf;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS) return L"(none)";
    return buf;
}

bool KeyExists(HKEY root, const std::wstring& key) {
    // Any failure to open the key counts as absent, not just a missing key.
    HKEY k;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

// The add-in loaded into the test program, as regsvr32 loads it.
class AddinModule {
public:
    // Loading can fail, so tests check the object before they call Proc(). The DLL stays loaded as
    // long as this object lives; function pointers and COM objects from it must not be used
    // afterwards. Tests declare it first, so that it is destroyed last.
    AddinModule() : dll_(LoadLibraryW(AddinDll().c_str())) {}
    ~AddinModule() {
        if (dll_) FreeLibrary(dll_);
    }
    explicit operator bool() const { return dll_ != nullptr; }
    template <class F>
    F* Proc(const char* name) const {
        // F is a function type such as Entry, and the result a pointer to it. A missing export
        // gives null, which the tests rule out before calling.
        return reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(dll_, name)));
    }

private:
    HMODULE dll_;
};

using Entry = HRESULT WINAPI();
using InstallEntry = HRESULT WINAPI(BOOL, LPCWSTR);

// MEMBERID_NIL asks for the name of the type itself, a member's identifier for that member. The
// strings belong to the caller and are freed here, which is harmless for null; when there is no
// text the result is empty rather than null.
std::wstring Name(ITypeInfo* info, MEMBERID id = MEMBERID_NIL, std::wstring* help = nullptr) {
    BSTR name = nullptr, doc = nullptr;
    info->GetDocumentation(id, &name, &doc, nullptr, nullptr);
    std::wstring r = name ? name : L"";
    if (help) *help = doc ? doc : L"";
    SysFreeString(name);
    SysFreeString(doc);
    return r;
}

} // namespace

TEST(BrevAddinServer, RegistrationWritesTheClassAndLibraryAndUnregistrationRemovesThem) {
    AddinModule addin;
    ASSERT_TRUE(addin);
    auto reg = addin.Proc<Entry>("DllRegisterServer");
    auto unreg = addin.Proc<Entry>("DllUnregisterServer");
    ASSERT_TRUE(reg && unreg);

    std::wstring clsKey = std::wstring(L"CLSID\\") + kClsid;
    std::wstring libKey = std::wstring(L"TypeLib\\") + kLibId;
    ASSERT_EQ(reg(), S_OK);
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, clsKey), L"TBrevAddin Object");
    // Compared without case, since it is a path; the plain texts around it must match exactly.
    EXPECT_TRUE(_wcsicmp(RegText(HKEY_CLASSES_ROOT, clsKey + L"\\InprocServer32").c_str(), AddinDll().c_str()) == 0)
        << RegText(HKEY_CLASSES_ROOT, clsKey + L"\\InprocServer32");
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, clsKey + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, clsKey + L"\\TypeLib"), kLibId);
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, clsKey + L"\\Version"), L"1.0");
    // The library, registered for the add-in's own file and language.
    EXPECT_TRUE(_wcsicmp(RegText(HKEY_CLASSES_ROOT, libKey + L"\\1.0\\409\\win64").c_str(), AddinDll().c_str()) == 0)
        << RegText(HKEY_CLASSES_ROOT, libKey + L"\\1.0\\409\\win64");
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, std::wstring(L"Interface\\") + kIid), L"IBrevaddin");
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, std::wstring(L"Interface\\") + kIid + L"\\TypeLib"), kLibId);
    // The registered library is found by its identifier.
    ole::ComPtr<ITypeLib> byId;
    EXPECT_EQ(LoadRegTypeLib(Guid(kLibId), 1, 0, 0x409, byId.Receive()), S_OK);
    // Lets go of the library before its registration is removed below.
    byId.Reset();

    EXPECT_EQ(reg(), S_OK) << "registering again is no failure";
    // Registered twice by now, yet a single call must remove everything: registrations are not
    // counted.
    ASSERT_EQ(unreg(), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, clsKey));
    // Looks at the version's key only, because the key above it belongs to the library as a whole
    // and could hold other versions.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, libKey + L"\\1.0"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::wstring(L"Interface\\") + kIid));
    EXPECT_EQ(unreg(), S_OK) << "unregistering what is not registered is no failure";
}

TEST(BrevAddinServer, DllInstallRegistersForTheUserOrTheMachine) {
    AddinModule addin;
    ASSERT_TRUE(addin);
    auto install = addin.Proc<InstallEntry>("DllInstall");
    ASSERT_TRUE(install);
    // The class key's path differs by root: under HKEY_CURRENT_USER it needs Software\Classes in
    // front, while HKEY_CLASSES_ROOT starts there already.
    std::wstring userKey = std::wstring(L"Software\\Classes\\CLSID\\") + kClsid + L"\\InprocServer32";
    std::wstring machineKey = std::wstring(L"CLSID\\") + kClsid;

    ASSERT_EQ(install(TRUE, L"user"), S_OK);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, userKey, L"ThreadingModel"), L"Apartment");
    // Asks the two hives directly. HKEY_CLASSES_ROOT shows the user's and the machine's classes
    // merged, so it could not tell which of them was written.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\" + machineKey)) << "not for the machine";
    ASSERT_EQ(install(FALSE, L"user"), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, userKey));

    ASSERT_EQ(install(TRUE, nullptr), S_OK);
    // The merged view is enough here: the user's registration was just checked to be gone, so what
    // shows up comes from the machine's.
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, machineKey + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
    ASSERT_EQ(install(FALSE, nullptr), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, machineKey));
}

TEST(BrevAddinServer, TheTypeLibraryHasTheLibraryInterfaceAndClassOfTheAddin) {
    ole::ComPtr<ITypeLib> lib;
    // REGKIND_NONE reads the library out of the DLL without registering it, so this test does not
    // depend on the registry or change it.
    ASSERT_EQ(LoadTypeLibEx(AddinDll().c_str(), REGKIND_NONE, lib.Receive()), S_OK) << "TYPELIB resource 1";
    TLIBATTR* la = nullptr;
    ASSERT_EQ(lib->GetLibAttr(&la), S_OK);
    EXPECT_EQ(la->guid, Guid(kLibId));
    EXPECT_EQ(la->wMajorVerNum, 1);
    EXPECT_EQ(la->wMinorVerNum, 0);
    EXPECT_EQ(la->lcid, 0x409u);
    EXPECT_EQ(la->syskind, SYS_WIN64);
    // The attributes belong to the library object and must go back to it through this call; la is
    // used again below for the parent's library.
    lib->ReleaseTLibAttr(la);
    BSTR libName = nullptr;
    // Index -1 stands for the library itself; numbers from 0 up would mean its types.
    lib->GetDocumentation(-1, &libName, nullptr, nullptr, nullptr);
    EXPECT_STREQ(libName, L"BrevAddin");
    SysFreeString(libName);
    EXPECT_EQ(lib->GetTypeInfoCount(), 2u) << "the interface and the class; IDispatch comes from stdole2";

    // The dual interface: its dispatch description, and the slots behind it.
    ole::ComPtr<ITypeInfo> disp;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(Guid(kIid), disp.Receive()), S_OK);
    std::wstring help;
    EXPECT_EQ(Name(disp.get(), MEMBERID_NIL, &help), L"IBrevaddin");
    EXPECT_EQ(help, L"Dispatch interface for TBrevAddin Object");
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(disp->GetTypeAttr(&ta), S_OK);
    EXPECT_EQ(ta->typekind, TKIND_DISPATCH);
    EXPECT_TRUE(ta->wTypeFlags & TYPEFLAG_FDUAL);
    EXPECT_EQ(ta->wMajorVerNum, 1);
    disp->ReleaseTypeAttr(ta);

    HREFTYPE ref;
    // A dual interface has two descriptions under one identifier. The lookup by GUID gives the
    // dispatch one, and index -1 leads from it to the one with the vtable.
    ASSERT_EQ(disp->GetRefTypeOfImplType(-1, &ref), S_OK);
    ole::ComPtr<ITypeInfo> vtbl;
    ASSERT_EQ(disp->GetRefTypeInfo(ref, vtbl.Receive()), S_OK);
    ASSERT_EQ(vtbl->GetTypeAttr(&ta), S_OK);
    EXPECT_EQ(ta->typekind, TKIND_INTERFACE);
    EXPECT_TRUE(ta->wTypeFlags & TYPEFLAG_FOLEAUTOMATION);
    EXPECT_EQ(ta->cImplTypes, 1);
    // Copied out, because ta is no longer valid once it has been released.
    WORD funcs = ta->cFuncs;
    vtbl->ReleaseTypeAttr(ta);

    // Its parent is stdole2's IDispatch, referenced, not copied.
    ASSERT_EQ(vtbl->GetRefTypeOfImplType(0, &ref), S_OK);
    ole::ComPtr<ITypeInfo> parent;
    ASSERT_EQ(vtbl->GetRefTypeInfo(ref, parent.Receive()), S_OK);
    EXPECT_EQ(Name(parent.get()), L"IDispatch");
    ole::ComPtr<ITypeLib> parentLib;
    UINT index = 0;
    ASSERT_EQ(parent->GetContainingTypeLib(parentLib.Receive(), &index), S_OK);
    ASSERT_EQ(parentLib->GetLibAttr(&la), S_OK);
    EXPECT_EQ(la->guid, Guid(L"{00020430-0000-0000-C000-000000000046}")) << "stdole2";
    parentLib->ReleaseTLibAttr(la);

    struct Method {
        const wchar_t* name;
        MEMBERID id;
        bool returnsInteger;
    };
    // In vtable order: the index serves both to fetch the function and to work out its slot, so a
    // method put in the middle shifts all that follow. The identifiers are what late-bound callers
    // use.
    const Method expected[] = {
        {L"MyItemCall", 201, false},     {L"DocItemUpdate", 202, true}, {L"UnsealItemCall", 203, false},
        {L"AllItemUpdate", 204, true},   {L"CallBVT", 205, false},      {L"CallDrwPlot", 206, false},
        {L"CallFileManger", 207, false}, {L"CallMixBvs", 208, false},   {L"CallDrawOut", 209, false},
        {L"CallPartSwap", 210, false},   {L"CallPrintCAD", 211, false}, {L"CallSheetStd", 212, false},
    };
    // Must stop the test when it fails, since the loop below indexes the table by the library's
    // count and would run past its end.
    ASSERT_EQ(funcs, std::size(expected));
    for (WORD i = 0; i < funcs; ++i) {
        FUNCDESC* fd = nullptr;
        ASSERT_EQ(vtbl->GetFuncDesc(i, &fd), S_OK);
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(Name(vtbl.get(), fd->memid), expected[i].name);
        EXPECT_EQ(fd->memid, expected[i].id);
        // With pointers of eight bytes the first method lies at 7 * 8 = 56 and the last, with i =
        // 11, at 18 * 8 = 144.
        EXPECT_EQ(fd->oVft, static_cast<SHORT>((7 + i) * sizeof(void*))) << "after IDispatch's seven slots";
        EXPECT_EQ(fd->invkind, INVOKE_FUNC);
        EXPECT_EQ(fd->elemdescFunc.tdesc.vt, VT_HRESULT);
        // In the vtable every method returns an HRESULT. An integer result therefore travels
        // through a single parameter, a pointer to a 32-bit integer marked as the return value;
        // the other methods have no parameter at all.
        if (expected[i].returnsInteger) {
            ASSERT_EQ(fd->cParams, 1);
            EXPECT_EQ(fd->lprgelemdescParam[0].tdesc.vt, VT_PTR);
            EXPECT_EQ(fd->lprgelemdescParam[0].tdesc.lptdesc->vt, VT_I4);
            EXPECT_TRUE(fd->lprgelemdescParam[0].paramdesc.wParamFlags & PARAMFLAG_FRETVAL);
        } else {
            EXPECT_EQ(fd->cParams, 0);
        }
        vtbl->ReleaseFuncDesc(fd);
    }

    // The class, with the interface as its default.
    ole::ComPtr<ITypeInfo> cls;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(Guid(kClsid), cls.Receive()), S_OK);
    EXPECT_EQ(Name(cls.get(), MEMBERID_NIL, &help), L"TBrevaddin");
    EXPECT_EQ(help, L"TBrevAddin Object");
    ASSERT_EQ(cls->GetTypeAttr(&ta), S_OK);
    EXPECT_EQ(ta->typekind, TKIND_COCLASS);
    ASSERT_EQ(ta->cImplTypes, 1);
    cls->ReleaseTypeAttr(ta);
    INT flags = 0;
    EXPECT_EQ(cls->GetImplTypeFlags(0, &flags), S_OK);
    // The default flag marks the interface a client gets when it asks for the class without naming
    // one.
    EXPECT_TRUE(flags & IMPLTYPEFLAG_FDEFAULT);
    ASSERT_EQ(cls->GetRefTypeOfImplType(0, &ref), S_OK);
    ole::ComPtr<ITypeInfo> def;
    ASSERT_EQ(cls->GetRefTypeInfo(ref, def.Receive()), S_OK);
    EXPECT_EQ(Name(def.get()), L"IBrevaddin");
}

TEST(BrevAddinServer, TheObjectAnswersItsMembersByName) {
    AddinModule addin;
    ASSERT_TRUE(addin);
    auto getClass = addin.Proc<HRESULT WINAPI(REFCLSID, REFIID, void**)>("DllGetClassObject");
    auto canUnload = addin.Proc<Entry>("DllCanUnloadNow");
    ASSERT_TRUE(getClass && canUnload);
    ole::ComPtr<IClassFactory> factory;
    // The library's identifier is a valid GUID but no class, so the DLL must refuse it instead of
    // handing out its factory for any request.
    EXPECT_EQ(getClass(Guid(kLibId), IID_IClassFactory, factory.ReceiveVoid()), CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(getClass(Guid(kClsid), IID_IClassFactory, factory.ReceiveVoid()), S_OK);
    ole::ComPtr<IDispatch> obj;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, obj.ReceiveVoid()), S_OK);
    EXPECT_EQ(canUnload(), S_FALSE) << "an object lives";

    // SolidWorks' add-in interface, and the dual interface by its own identifier.
    ole::ComPtr<IUnknown> swAddin, dual;
    EXPECT_EQ(obj->QueryInterface(Guid(L"{DA306A0D-EAC5-4406-8610-B1DA805D9270}"), swAddin.ReceiveVoid()), S_OK);
    EXPECT_EQ(obj->QueryInterface(Guid(kIid), dual.ReceiveVoid()), S_OK);
    // Both extra references are dropped, as one left over would keep the object alive and spoil
    // the last check of this test.
    swAddin.Reset();
    dual.Reset();

    UINT count = 0;
    EXPECT_EQ(obj->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    // The same identifiers as in the type library. The menu names its callbacks by text, so these
    // names have to resolve at run time.
    const std::pair<const wchar_t*, DISPID> names[] = {
        {L"MyItemCall", 201},  {L"DocItemUpdate", 202},  {L"UnsealItemCall", 203}, {L"AllItemUpdate", 204},
        {L"CallBVT", 205},     {L"CallDrwPlot", 206},    {L"CallFileManger", 207}, {L"CallMixBvs", 208},
        {L"CallDrawOut", 209}, {L"CallPartSwap", 210},   {L"CallPrintCAD", 211},   {L"CallSheetStd", 212},
        {L"callbvt", 205}, // names are matched as automation matches them, without case
    };
    for (const auto& [name, id] : names) {
        // GetIDsOfNames is declared with non-const strings although it only reads them, hence the
        // cast.
        LPOLESTR n = const_cast<LPOLESTR>(name);
        DISPID got = 0;
        EXPECT_EQ(obj->GetIDsOfNames(IID_NULL, &n, 1, 0x409, &got), S_OK) << name;
        EXPECT_EQ(got, id) << name;
    }
    LPOLESTR unknown = const_cast<LPOLESTR>(L"CallNothing");
    DISPID got = 0;
    EXPECT_EQ(obj->GetIDsOfNames(IID_NULL, &unknown, 1, 0x409, &got), DISP_E_UNKNOWNNAME);

    // The enable method of every item, and the document test without SolidWorks.
    ole::Dispatch d(obj.get());
    EXPECT_EQ(d.Call(L"AllItemUpdate").Int(), 1);
    EXPECT_EQ(d.Call(L"DocItemUpdate").Int(), 0) << "not connected: no document";
    // All references are dropped here and not left to the end of the scope: DllCanUnloadNow can
    // report S_OK only after the last one is gone, and it must be asked while addin still keeps
    // the DLL loaded.
    d.Reset();
    obj.Reset();
    factory.Reset();
    EXPECT_EQ(canUnload(), S_OK);
}
