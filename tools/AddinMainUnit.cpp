#include "AddinMainUnit.h"

#include <oleauto.h>
#include <shlwapi.h>

#include "MessageBox.h"

std::wstring AddinDllFile;
int AddinDllOrdinal = 0;
HMODULE AddinDllHandle = nullptr;

void LoadAddinDll(const std::wstring& dllFile, int ordinal, IAddinDll** intf) {
    // A DLL named by its full path (the add-in's unseal) finds the DLLs it links beside itself,
    // as a bare name found in the program's folder does.
    bool fullPath = !PathIsRelativeW(dllFile.c_str());
    AddinDllHandle = fullPath ? LoadLibraryExW(dllFile.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)
                              : LoadLibraryW(dllFile.c_str());
    if (!AddinDllHandle) return;
    auto proc = reinterpret_cast<AddinExportProc>(
        reinterpret_cast<void*>(GetProcAddress(AddinDllHandle, MAKEINTRESOURCEA(ordinal))));
    if (!proc) return;
    try {
        proc(intf);
    } catch (...) {
        // A failing export leaves the host empty; the suite shows nothing.
    }
}

std::wstring AddinLoadProblemText(const std::wstring& dllFile) {
    std::wstring name = PathFindFileNameW(dllFile.c_str());
    bool present = PathIsRelativeW(dllFile.c_str())
                       ? SearchPathW(nullptr, dllFile.c_str(), nullptr, 0, nullptr, nullptr) != 0
                       : GetFileAttributesW(dllFile.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!present) return L"没有安装工具 " + name + L"，无法打开。";
    return L"工具 " + name + L" 加载失败，无法打开。";
}

TAddinForm::TAddinForm(HWND owner, bool mainForm) : owner_(owner) {
    CreateArgs args;
    args.caption = L"AddinForm";
    args.clientSize = {260, 140};
    args.owner = owner;
    args.mainForm = mainForm;
    args.acceptFiles = true;
    Create(args);
    onShow = [this] { FormShow(); };
    onResize = [this] { FormResize(); };
    onDropFiles = [this](const std::vector<std::wstring>& files) { MyDrag(files); };

    LoadAddinDll(AddinDllFile, AddinDllOrdinal, &FAddinDll);
    if (!FAddinDll) {
        loadProblem_ = AddinLoadProblemText(AddinDllFile);
        return;
    }
    // Shown before it is embedded, as the tool windows expect.
    FAddinDll->ShowForm();
    PlaceAddin();
}

TAddinForm::~TAddinForm() {
    // The DLL's object, and with it the tool window, goes before the DLL's code.
    if (FAddinDll) FAddinDll->Release();
    FAddinDll = nullptr;
    if (AddinDllHandle) FreeLibrary(AddinDllHandle);
    AddinDllHandle = nullptr;
}

void TAddinForm::Show() {
    if (!FAddinDll) {
        ui::ShowError(owner_, loadProblem_);
        return;
    }
    ui::Form::Show();
}

int TAddinForm::ShowModal() {
    if (!FAddinDll) {
        ui::ShowError(owner_, loadProblem_);
        return ui::mrCancel;
    }
    return ui::Form::ShowModal();
}

void TAddinForm::PlaceAddin() {
    RECT rc{};
    GetClientRect(Handle(), &rc);
    FAddinDll->SetParentWnd(this, Handle(), rc);
}

void TAddinForm::FormResize() {
    if (FAddinDll) PlaceAddin();
}

void TAddinForm::FormShow() {
    if (!FAddinDll) return;
    VARIANT caption;
    VariantInit(&caption);
    int32_t minHeight = 0, minWidth = 0;
    uint8_t borderStyle = ui::bsSizeable, borderIcons = ui::biSystemMenu;
    FAddinDll->GetFormInfo(&caption, &minHeight, &minWidth, &borderStyle, &borderIcons);
    if (caption.vt == VT_BSTR && caption.bstrVal) SetText(std::wstring(caption.bstrVal, SysStringLen(caption.bstrVal)));
    VariantClear(&caption);
    SetBorderStyle(borderStyle);
    SetBorderIcons(borderIcons);
    SetMinClientSize({minWidth, minHeight});
    SetClientSize({minWidth, minHeight});
    // The window was centred at its first size; the tool's size moves it off centre.
    CenterOnScreen();
}

void TAddinForm::MyDrag(const std::vector<std::wstring>& files) {
    for (const auto& f : files) FilesAddTo(f);
}

void TAddinForm::FilesAddTo(const std::wstring& filesString) {
    if (!FAddinDll) return;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(filesString.data(), static_cast<UINT>(filesString.size()));
    FAddinDll->FilesAddTo(&v);
    VariantClear(&v);
}
