/*
 * Shows the drawing list and drives the run over it. The start button opens the options dialog,
 * which calls back into ReplceDraw with the choices; there the host callbacks take finished
 * drawings off the list and move the progress on, while the run itself occupies the window's own
 * thread.
 */
#include "SheetStdUnit.h"

#include <objbase.h>

#include "MessageBox.h"
#include "OleConstUnit.h"
#include "ReadOptionUnit.h"
#include "SheetStdConfigUnit.h"

HWND TSheetStdFrm::HostWnd = nullptr;

namespace {

// COM for the run on the window's thread, unless the host has it already.
class ScopedCom {
public:
    ScopedCom() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ScopedCom() {
        // S_FALSE, COM already set up on this thread, also counts as success and needs its own
        // CoUninitialize; a failed call must not be balanced.
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ScopedCom(const ScopedCom&) = delete;
    ScopedCom& operator=(const ScopedCom&) = delete;

private:
    HRESULT hr_;
};

} // namespace

TSheetStdFrm::TSheetStdFrm()
    : DrawListForm(HostWnd, {.caption = L"Brevanto - 图纸格式和标准",
                             .title = L"工程图图纸格式和标准替换",
                             .note = L"需SolidWorks 2009及以上",
                             .startCaption = L"开始替换...",
                             .helpTopic = L"/4.BrevTools%20工具/7.替换图纸格式和标准/1.添加文件.htm",
                             .className = L"TSheetStdFrm"}) {}

// Defined here, where TSheetStdConfigFrm is complete, as unique_ptr needs to delete it.
TSheetStdFrm::~TSheetStdFrm() = default;

void TSheetStdFrm::Button1Click() {
    if (ListBox1.Count() == 0) {
        ui::ShowInfo(Handle(), L"列表中没有文件！      ");
        return;
    }
    if (!config_) config_ = std::make_unique<TSheetStdConfigFrm>(*this);
    config_->ShowModal();
}

void TSheetStdFrm::ReplceDraw(const SheetStdOptions& options) {
    // A copy, because drawingDone removes entries from the list during the run.
    const std::vector<std::wstring> drawings = Items();
    // ProcessMessages below lets clicks through, so the buttons stay off until the run ends.
    SetListButtonsEnabled(false);
    ShowProgress(static_cast<int>(drawings.size()) - 1);
    SheetStdHost host;
    // The count is what the list still holds: a drawing that did not open or save stays in it.
    auto next = [this] {
        SetStatus(RemainingText(static_cast<size_t>(ListBox1.Count())));
        StepProgress();
        ui::ProcessMessages();
        Sleep(50);
    };
    host.drawingDone = [this, next](const std::wstring& path, size_t) {
        RemoveFromList(path);
        next();
    };
    host.drawingFailed = [next](const std::wstring&, size_t) { next(); };
    host.showError = [this](const std::wstring& text) { ui::ShowError(Handle(), text); };
    try {
        // Declared before sw, so that COM outlives the SolidWorks reference even when an exception
        // unwinds.
        ScopedCom com;
        long version = static_cast<long>(ReadOptionInt(L"sldVersion", 0));
        ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
        sw.Put(L"Visible", true);
        SheetStdResult result = ReplaceDrawings(sw, drawings, options, version, host);
        sw.Reset();
        std::vector<std::wstring> left = result.notOpened;
        left.insert(left.end(), result.notSaved.begin(), result.notSaved.end());
        MarkItems(left);
        if (left.empty()) ui::ShowInfo(Handle(), SheetStdClosingText(result));
        else ui::ShowWarning(Handle(), SheetStdClosingText(result));
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), L"发生错误：" + e.Text());
    }
    // Reached after a BrevError too, so the window becomes usable again.
    HideProgress();
    SetListButtonsEnabled(true);
}
