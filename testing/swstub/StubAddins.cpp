/*
 * Plays the SolidWorks side of add-ins: finds the COM class for a file name, creates and connects
 * the object, and keeps its menus and callbacks until it is unloaded. The cookie given out by Load
 * holds this together, since SetCallbackInfo and AddMenuItem receive it and Click follows it from
 * an item to the object to call. An add-in may change addins_ and items_ while a call into it is
 * running, so code that calls out works on copies and not on list entries.
 */
#include "StubAddins.h"

#include <algorithm>

#include "StubModel.h"

namespace swstub {
namespace {

// The class registered with fileName as its in-process server, or the class named by a
// "{CLSID}" or a ProgID.
bool AddinClass(const std::wstring& fileName, CLSID& clsid) {
    // A file path fails here and goes on to the registry search.
    if (SUCCEEDED(CLSIDFromString(fileName.c_str(), &clsid))) return true;
    HKEY classes;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, &classes) != ERROR_SUCCESS) return false;
    bool found = false;
    wchar_t name[64];
    for (DWORD i = 0;; ++i) {
        // RegEnumKeyExW overwrites the length with that of the name found, so it is set anew for
        // each key.
        DWORD len = 64;
        if (RegEnumKeyExW(classes, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        wchar_t server[MAX_PATH * 2];
        DWORD size = sizeof server;
        std::wstring sub = std::wstring(name) + L"\\InprocServer32";
        // Classes without a readable in-process server path are passed over and the search goes
        // on.
        if (RegGetValueW(classes, sub.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, server, &size) != ERROR_SUCCESS) continue;
        std::wstring path = server;
        // Takes the text between the quotes: in "C:\a.dll" with its quotes the closing one is at
        // 9, so 8 characters from 1 remain. Without a closing quote the rest of the string is
        // taken.
        if (path.size() > 1 && path.front() == L'"') path = path.substr(1, path.find(L'"', 1) - 1);
        if (SamePath(path, fileName) && SUCCEEDED(CLSIDFromString(name, &clsid))) {
            found = true;
            break;
        }
    }
    RegCloseKey(classes);
    return found;
}

} // namespace

AddinHost& TheAddins() {
    static AddinHost host;
    return host;
}

// Returns 0 when the add-in is connected, 2 when it is already loaded and -1 when it cannot be
// found, created or connected.
long AddinHost::Load(const std::wstring& fileName, IDispatch* app) {
    for (const auto& a : addins_)
        if (SamePath(a.file, fileName) || SameText(a.file, fileName)) return 2;
    CLSID clsid;
    if (!AddinClass(fileName, clsid)) return -1;
    Addin a{fileName, {}, nextCookie_++, {}, 0};
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ISwAddin, a.obj.ReceiveVoid())) || !a.obj)
        return -1;
    // Listed before ConnectToSW because the add-in registers its callbacks during that call, and
    // SetCallbackInfo finds only cookies that are in the list.
    addins_.push_back(a);
    VARIANT_BOOL connected = VARIANT_FALSE;
    HRESULT hr = a.obj->ConnectToSW(app, a.cookie, &connected);
    if (FAILED(hr) || !connected) {
        // SolidWorks drops an add-in that fails to connect, with whatever menus it added.
        items_.erase(std::remove_if(items_.begin(), items_.end(), [&](const Item& i) { return i.cookie == a.cookie; }),
                     items_.end());
        addins_.erase(std::remove_if(addins_.begin(), addins_.end(), [&](const Addin& x) { return x.cookie == a.cookie; }),
                      addins_.end());
        // The last reference has to go before the library is freed, since a DLL agrees to unload
        // only when it has no living objects.
        a.obj.Reset();
        FreeUnusedAddins();
        return -1;
    }
    return 0;
}

long AddinHost::Unload(const std::wstring& fileName) {
    auto it = std::find_if(addins_.begin(), addins_.end(),
                           [&](const Addin& a) { return SamePath(a.file, fileName) || SameText(a.file, fileName); });
    if (it == addins_.end()) return -1;
    // The copy keeps the object alive after its entry is erased. Erasing before DisconnectFromSW
    // means that lookups made during that call no longer find the add-in.
    Addin a = *it;
    addins_.erase(it);
    VARIANT_BOOL done = VARIANT_FALSE;
    a.obj->DisconnectFromSW(&done);
    // Removes the items the add-in left behind when disconnecting.
    items_.erase(std::remove_if(items_.begin(), items_.end(), [&](const Item& i) { return i.cookie == a.cookie; }),
                 items_.end());
    a.obj.Reset();
    a.callbacks.Reset();
    FreeUnusedAddins();
    return 0;
}

// The zero delay asks COM to free unused libraries at once and not after its usual waiting time.
void AddinHost::FreeUnusedAddins() { CoFreeUnusedLibrariesEx(0, 0); }

// Works from the last loaded to the first. Unload erases an entry each time, which ends the loop.
void AddinHost::UnloadAll() {
    while (!addins_.empty()) Unload(addins_.back().file);
}

bool AddinHost::SetCallbackInfo(long cookie, const ole::Dispatch& callbacks, ULONG_PTR module) {
    for (auto& a : addins_)
        if (a.cookie == cookie) {
            a.callbacks = callbacks;
            a.module = module;
            return true;
        }
    return false;
}

// Throws when the add-in is not loaded or has not registered a callback object; errors of the
// callback itself pass through to the caller.
ole::Variant AddinHost::CallBack(const std::wstring& fileName, const std::wstring& method) const {
    for (const auto& a : addins_)
        if ((SamePath(a.file, fileName) || SameText(a.file, fileName)) && a.callbacks) {
            ole::Dispatch callbacks = a.callbacks; // the call may unload the add-in
            return callbacks.Call(method);
        }
    throw BrevError(L"no add-in with callbacks: " + fileName);
}

std::wstring AddinHost::ModuleFile(const std::wstring& fileName) const {
    for (const auto& a : addins_) {
        if (!(SamePath(a.file, fileName) || SameText(a.file, fileName)) || !a.module) continue;
        // Only a handle of a module loaded here is looked up; any other value names nothing.
        HMODULE module = nullptr;
        // The lookup finds the module that contains the address, and the comparison then accepts
        // only the module's own handle, not an address inside it. The reference count is left
        // unchanged so that the query does not keep the DLL loaded.
        if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<LPCWSTR>(a.module), &module) ||
            reinterpret_cast<ULONG_PTR>(module) != a.module)
            return {};
        wchar_t path[MAX_PATH * 2];
        DWORD n = GetModuleFileNameW(module, path, MAX_PATH * 2);
        // A length equal to the buffer size means the path was cut off, and it is then given as
        // empty.
        return n && n < MAX_PATH * 2 ? std::wstring(path, n) : std::wstring();
    }
    return {};
}

long AddinHost::AddMenu(long docType, const std::wstring& menu) {
    if (menu.empty()) return -1;
    items_.push_back({docType, 0, menu, {}, {}, {}});
    // The result is the new menu's position among the top-level menus of this document type, which
    // are the paths without "@". With "Fixture" and "Run@Fixture" present, adding "Tools" counts 2
    // and returns 1.
    return static_cast<long>(std::count_if(items_.begin(), items_.end(), [&](const Item& i) {
               return i.docType == docType && i.path.find(L'@') == std::wstring::npos;
           })) - 1;
}

bool AddinHost::AddMenuItem(long docType, long cookie, const std::wstring& item, const std::wstring& callback,
                            const std::wstring& enable, const std::wstring& hint) {
    if (item.empty()) return false;
    items_.push_back({docType, cookie, item, callback, enable, hint});
    return true;
}

bool AddinHost::RemoveMenu(long docType, const std::wstring& item) {
    // Matches the item itself and whatever lies below it, as a path names its parents after "@".
    // For "Fixture" (7) and "Run@Fixture" (11) the character at 11 - 7 - 1 = 3 is "@", so it goes;
    // "MyFixture" has "y" there and stays.
    auto under = [&](const std::wstring& path) {
        return SameText(path, item) ||
               (path.size() > item.size() && path[path.size() - item.size() - 1] == L'@' &&
                SameText(path.substr(path.size() - item.size()), item));
    };
    size_t before = items_.size();
    items_.erase(std::remove_if(items_.begin(), items_.end(),
                                [&](const Item& i) { return i.docType == docType && under(i.path); }),
                 items_.end());
    return items_.size() != before;
}

std::vector<std::wstring> AddinHost::MenuItems(long docType) const {
    std::vector<std::wstring> r;
    for (const auto& i : items_)
        if (i.docType == docType) r.push_back(i.path + L"|" + i.callback + L"|" + i.hint);
    return r;
}

// False covers an unknown item, a missing callback object, a disabled item and a callback that
// fails.
bool AddinHost::Click(long docType, const std::wstring& item) {
    auto it = std::find_if(items_.begin(), items_.end(), [&](const Item& i) {
        // Menus are stored without a callback, so they cannot be clicked.
        return i.docType == docType && SameText(i.path, item) && !i.callback.empty();
    });
    if (it == items_.end()) return false;
    Item target = *it; // the callback may change the menus
    auto a = std::find_if(addins_.begin(), addins_.end(), [&](const Addin& x) { return x.cookie == target.cookie; });
    if (a == addins_.end() || !a->callbacks) return false;
    ole::Dispatch callbacks = a->callbacks;
    try {
        // swMenuItemState: 0 and 2 are disabled.
        if (!target.enable.empty()) {
            // The add-in is asked at each click; an item that names no enable method counts as
            // enabled.
            long state = callbacks.Call(target.enable).Int();
            if (state == 0 || state == 2) return false;
        }
        callbacks.Call(target.callback);
    } catch (const BrevError&) {
        return false;
    }
    return true;
}

} // namespace swstub
