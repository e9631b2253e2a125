#include "OleConstUnit.h"

#include <objbase.h>
#include <oleauto.h>

#include <map>

ole::Dispatch GetOrCreateOleObject(std::wstring_view progId) {
    std::wstring id(progId);
    CLSID clsid;
    ole::Check(CLSIDFromProgID(id.c_str(), &clsid), id);

    ole::Dispatch d;
    ole::ComPtr<IUnknown> running;
    if (SUCCEEDED(GetActiveObject(clsid, nullptr, running.Receive())) && running) {
        ole::Check(running->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(d.Receive())), id);
        return d;
    }
    ole::Check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(d.Receive())),
               id);
    return d;
}

bool IsNilDispatch(const VARIANT& v) { return v.vt == VT_DISPATCH && v.pdispVal == nullptr; }

std::wstring GetDocCustomPropNames(const std::wstring& fileName) {
    DWORD attr = GetFileAttributesW(fileName.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY)) return {};

    // Anything but a readable compound file with a user-defined property set gives no names.
    ole::ComPtr<IStorage> stg;
    if (FAILED(StgOpenStorageEx(fileName.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, STGFMT_STORAGE, 0, nullptr,
                                nullptr, IID_IStorage, stg.ReceiveVoid())))
        return {};
    auto sets = stg.As<IPropertySetStorage>(IID_IPropertySetStorage);
    if (!sets) return {};
    ole::ComPtr<IPropertyStorage> props;
    if (FAILED(sets->Open(FMTID_UserDefinedProperties, STGM_READ | STGM_SHARE_EXCLUSIVE, props.Receive()))) return {};
    ole::ComPtr<IEnumSTATPROPSTG> items;
    if (FAILED(props->Enum(items.Receive())) || !items) return {};

    // Identifiers ascend in the order the properties were added, which is the order they
    // have in the file; enumerations do not keep it everywhere.
    std::map<PROPID, std::wstring> names;
    STATPROPSTG st;
    while (items->Next(1, &st, nullptr) == S_OK) {
        std::wstring name;
        if (st.lpwstrName) {
            name = st.lpwstrName;
            CoTaskMemFree(st.lpwstrName);
        } else {
            // Some implementations enumerate without names; the dictionary has them.
            LPWSTR n = nullptr;
            if (props->ReadPropertyNames(1, &st.propid, &n) == S_OK && n) name = n;
            CoTaskMemFree(n);
        }
        if (!name.empty()) names[st.propid] = name;
    }
    std::wstring list;
    for (const auto& [id, name] : names) list += name + L"\r\n";
    return list;
}
