#pragma once
// Add-ins in the stand-in: loaded in-process by their registered class, connected with the
// application object, and their menu items clicked by the tests (GetMenuItems, ClickMenuItem).
#include <string>
#include <vector>

#include "OleAuto.h"
#include "SwPublished.h"

namespace swstub {

class AddinHost {
public:
    // swLoadAddinError_e: 0 loaded, 2 already loaded, -1 not loaded.
    long Load(const std::wstring& fileName, IDispatch* app);
    long Unload(const std::wstring& fileName); // 0 or -1
    void UnloadAll();

    bool SetCallbackInfo(long cookie, const ole::Dispatch& callbacks, ULONG_PTR module);
    // The file of the module handle that the add-in loaded from fileName gave with its
    // callback information; empty when the handle names no module of this process.
    std::wstring ModuleFile(const std::wstring& fileName) const;
    // Calls a method by name on the callback object of the add-in loaded from fileName, as
    // SolidWorks calls callbacks and update methods; throws BrevError when the call fails.
    ole::Variant CallBack(const std::wstring& fileName, const std::wstring& method) const;
    long AddMenu(long docType, const std::wstring& menu);
    bool AddMenuItem(long docType, long cookie, const std::wstring& item, const std::wstring& callback,
                     const std::wstring& enable, const std::wstring& hint);
    // A menu goes with its items and submenus ("x@menu").
    bool RemoveMenu(long docType, const std::wstring& item);
    // "path|callback|hint" of each item of a document type, in the order they were added.
    std::vector<std::wstring> MenuItems(long docType) const;
    // Asks the item's enable method (when it has one) and calls its callback; false when there
    // is no such item, it is disabled or the add-in fails.
    bool Click(long docType, const std::wstring& item);

private:
    struct Addin {
        std::wstring file;
        ole::ComPtr<ISwAddin> obj;
        long cookie;
        ole::Dispatch callbacks;
        ULONG_PTR module = 0;
    };
    struct Item {
        long docType;
        long cookie;
        std::wstring path, callback, enable, hint;
    };
    // As SolidWorks, the stand-in lets COM unload an add-in's DLL that has nothing left alive.
    static void FreeUnusedAddins();

    std::vector<Addin> addins_;
    std::vector<Item> items_;
    long nextCookie_ = 1;
};

AddinHost& TheAddins();

} // namespace swstub
