/*
 * Starts or reuses SolidWorks over COM automation and opens a model, or the drawing beside it,
 * making the opened document the active one. Both open functions test that the file exists before
 * anything else, then hold a SolidWorksWork object for the rest of the call, so COM is ready and
 * the caller's action is off before the first automation call. A missing file is reported in a
 * message box, while a BrevError from the automation ends the attempt silently. The two drawing
 * path functions only build strings and never look at the disk.
 */
#include "OpenFileUnit.h"

#include <windows.h>
#include <objbase.h>

#include "BrevError.h"
#include "MessageBox.h"
#include "OleConstUnit.h"
#include "commonfunction.h"

namespace {

constexpr long kPart = 1, kAssembly = 2, kDrawing = 3;

// COM for this thread, and the action off while SolidWorks works; both undone on every exit.
class SolidWorksWork {
public:
    explicit SolidWorksWork(const SetActionEnabled& setEnabled) : setEnabled_(setEnabled) {
        setEnabled_(false);
        // S_FALSE, for a thread already initialised, also counts as success and needs its own
        // CoUninitialize. If the thread already has the other apartment model the call fails, and
        // com_ stays false so that the destructor does not undo an initialisation made elsewhere.
        com_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    }
    ~SolidWorksWork() {
        if (com_) CoUninitialize();
        setEnabled_(true);
    }
    SolidWorksWork(const SolidWorksWork&) = delete;
    SolidWorksWork& operator=(const SolidWorksWork&) = delete;

private:
    const SetActionEnabled& setEnabled_;
    bool com_ = false;
};

// OpenDoc6, then ActivateDoc2 by file name; the opened document, or nothing.
ole::Dispatch OpenAndActivate(ole::Dispatch& sw, const std::wstring& path, long type) {
    long errors = 0, warnings = 0;
    ole::Dispatch doc = sw.Call(L"OpenDoc6", path, type, 0L, L"", ole::Ref(errors), ole::Ref(warnings)).Object();
    long activateErrors = 0;
    sw.Call(L"ActivateDoc2", ExtractFileName(path), false, ole::Ref(activateErrors));
    return doc;
}

void ShowInfoWithoutOwner(const std::wstring& text) {
    ui::ShowMessageBox(nullptr, text, L"信息", MB_OK | MB_ICONINFORMATION);
}

} // namespace

std::wstring DrawingPathForOpening(const std::wstring& fullPath) {
    std::wstring name = ExtractFileName(fullPath);
    std::wstring ext = ExtractFileExt(name);
    // The folder part keeps its trailing separator: "D:\a\p.SLDPRT" gives "D:\a\", then "p", and
    // in the end "D:\a\p.slddrw".
    std::wstring folder = fullPath.substr(0, fullPath.size() - name.size());
    return folder + name.substr(0, name.size() - ext.size()) + L".slddrw";
}

std::wstring DrawingPathForDeletion(const std::wstring& fullPath) {
    std::wstring ext = ExtractFileExt(fullPath);
    return fullPath.substr(0, fullPath.size() - ext.size()) + L".slddrw";
}

void OpenSelectedFile(const std::wstring& fullPath, const std::wstring& configName, const SetActionEnabled& setEnabled) {
    if (!FileExists(fullPath)) {
        ShowInfoWithoutOwner(L"图纸文件不存在！      ");
        return;
    }
    SolidWorksWork work(setEnabled);
    try {
        ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
        sw.Put(L"Visible", true);
        std::wstring ext = LowerCase(ExtractFileExt(fullPath));
        long type = ext == L".sldprt" ? kPart : ext == L".sldasm" ? kAssembly : 0;
        // With another extension nothing is opened, though SolidWorks is already running and
        // visible by now; the destructor of `work` still switches the action back on.
        if (!type) return;
        ole::Dispatch doc = OpenAndActivate(sw, fullPath, type);
        std::wstring config = Trim(configName);
        if (doc && !config.empty()) doc.Call(L"ShowConfiguration2", config);
        sw.Get(L"ActiveDoc");
    } catch (const BrevError&) {
        // SolidWorks' own errors: the document simply does not open.
    }
}

void OpenSelectedDrawing(const std::wstring& fullPath, const SetActionEnabled& setEnabled) {
    const std::wstring drawing = DrawingPathForOpening(fullPath);
    if (!FileExists(drawing)) {
        ShowInfoWithoutOwner(L"工程图" + drawing + L"不存在！");
        return;
    }
    SolidWorksWork work(setEnabled);
    try {
        ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
        sw.Put(L"Visible", true);
        OpenAndActivate(sw, drawing, kDrawing);
        sw.Get(L"ActiveDoc");
    } catch (const BrevError&) {
    }
}
