/*
 * Replaces a file that a SolidWorks document refers to with another one. Browsing for the document
 * fills the list through ReferencedDocuments, the second field takes the substitute, and
 * BtnOKClick asks SolidWorks to swap the selected entry and then reads the list again. The
 * SolidWorks calls run on the window's own thread, each handler holding a ScopedCom around them,
 * so the window does not react until they return.
 */
#include "PartSwapUnit.h"

#include <objbase.h>

#include "BrevError.h"
#include "FileDialogs.h"
#include "MessageBox.h"
#include "OleConstUnit.h"

HWND TPartSwapFrm::HostWnd = nullptr;

namespace {

// COM for the SolidWorks calls on the window's thread, unless the host has it already.
class ScopedCom {
public:
    ScopedCom() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ScopedCom() {
        // S_OK and S_FALSE both have to be balanced by CoUninitialize. If the thread already runs
        // COM in another mode the call fails with RPC_E_CHANGED_MODE; COM stays usable then, but
        // this object has added no reference and must not take one away.
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    // A copy would call CoUninitialize a second time for a single initialisation.
    ScopedCom(const ScopedCom&) = delete;
    ScopedCom& operator=(const ScopedCom&) = delete;

private:
    HRESULT hr_;
};

ole::Dispatch VisibleSolidWorks() {
    ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
    sw.Put(L"Visible", true);
    return sw;
}

} // namespace

// Gives nothing when the call fails or its result is not an array, so callers treat both alike. An
// empty array is different: it gives an empty list.
std::optional<std::vector<std::wstring>> ReferencedDocuments(const ole::Dispatch& sw, const std::wstring& document) {
    ole::Variant deps;
    try {
        deps = sw.Call(L"GetDocumentDependencies2", document, false, true, false);
    } catch (const BrevError&) {
        return std::nullopt;
    }
    if (!deps.IsArray()) return std::nullopt;
    std::vector<ole::Variant> texts = deps.Elements();
    std::vector<std::wstring> paths;
    // The result alternates between a document's name and its path, so the paths are at the odd
    // positions: of four texts, numbers 1 and 3 are taken. Starting at 1 also handles an empty
    // array without a special case.
    for (size_t i = 1; i < texts.size(); i += 2) paths.push_back(texts[i].Text());
    return paths;
}

TPartSwapFrm::TPartSwapFrm()
    : HostedToolForm(HostWnd, {.borderStyle = ui::bsSingle,
                               .borderIcons = ui::biSystemMenu | ui::biMinimize,
                               .helpTopic = L"/4.BrevTools%20工具/4.替换依赖文件/1.替换依赖文件.htm"}) {
    Create({.caption = L"Brevanto - 替换依赖文件",
            .clientSize = {555, 240},
            .minClientSize = {555, 240},
            .borderStyle = ui::bsSingle,
            .borderIcons = ui::biSystemMenu | ui::biMinimize,
            .className = L"TPartSwapFrm",
            // F1 reaches the help from whichever control has the focus.
            .keyPreview = true});
    LabeledEdit1.Create(*this, {.bounds = {140, 14, 320, 21}, .label = L"选择文件：", .labelLeft = true});
    BtnBrowser1.Create(*this, {.bounds = {468, 12, 75, 25}, .text = L"浏览..."});
    Label1.Create(*this, {.bounds = {12, 46, 0, 0}, .text = L"该文件所依赖的文件列表如下，选中需要替换的文件："});
    ListBox1.Create(*this, {.bounds = {12, 64, 531, 98}});
    LabeledEdit2.Create(*this, {.bounds = {140, 172, 320, 21}, .label = L"将选中的文件替换为：", .labelLeft = true});
    BtnBrowser2.Create(*this, {.bounds = {468, 170, 75, 25}, .text = L"浏览..."});
    BtnOK.Create(*this, {.bounds = {387, 206, 75, 25}, .text = L"确定", .isDefault = true});
    BtnCancel.Create(*this, {.bounds = {468, 206, 75, 25}, .text = L"取消", .isCancel = true});
    SetDefaultButton(&BtnOK);
    SetCancelButton(&BtnCancel);
    BtnBrowser1.onClick = [this] { BtnBrowser1Click(); };
    BtnBrowser2.onClick = [this] { BtnBrowser2Click(); };
    BtnOK.onClick = [this] { BtnOKClick(); };
    BtnCancel.onClick = [this] { BtnCancelClick(); };
    onClose = [this](ui::CloseAction& action) { FormClose(action); };
    InitHosted();
}

void TPartSwapFrm::BtnBrowser1Click() {
    std::vector<std::wstring> files = ui::OpenFileDialog(
        Handle(), {.filter = L"Solidworks文件(*.sldasm,*.sldprt,*.slddrw)|*.sldasm;*.sldprt;*.slddrw|"
                             L"Solidworks工程图(*.slddrw)|*.slddrw|Solidworks零件(*.sldprt)|*.sldprt|"
                             L"Solidworks装配体(*.sldasm)|*.sldasm"});
    // A cancelled dialog leaves the file name and the list as they were.
    if (files.empty()) return;
    LabeledEdit1.SetText(files[0]);
    try {
        // Declared ahead of the SolidWorks object, which is therefore released before COM is
        // uninitialised. Failures to reach SolidWorks leave by exception, and the unwinding keeps
        // the same order.
        ScopedCom com;
        std::optional<std::vector<std::wstring>> deps = ReferencedDocuments(VisibleSolidWorks(), LabeledEdit1.Text());
        if (!deps) {
            ui::ShowInfo(Handle(), L"该文件中没有引用其他相关文件！");
            return;
        }
        ListBox1.SetItems(*deps);
    } catch (const BrevError& e) {
        // SolidWorks itself could not be reached.
        ui::ShowError(Handle(), e.Text());
    }
}

void TPartSwapFrm::BtnBrowser2Click() {
    std::vector<std::wstring> files = ui::OpenFileDialog(
        Handle(), {.filter = L"Solidworks文件(*.sldasm,*.sldprt)|*.sldasm;*.sldprt|Solidworks装配体(*.sldasm)|*.sldasm|"
                             L"Solidworks零件(*.sldprt)|*.sldprt"});
    if (!files.empty()) LabeledEdit2.SetText(files[0]);
}

void TPartSwapFrm::BtnOKClick() {
    const int selected = ListBox1.ItemIndex();
    // ItemIndex is negative while nothing is selected, which includes an empty list, so Item below
    // gets a real position.
    if (selected < 0) {
        ui::ShowInfo(Handle(), L"请先选中一个需要被替换的文件！");
        return;
    }
    try {
        ScopedCom com;
        ole::Dispatch sw = VisibleSolidWorks();
        // The arguments are the referring document, the reference to replace and its substitute,
        // in that order. A refusal by SolidWorks comes back as false and is shown as a warning; a
        // failed call throws and ends in the handler below.
        bool replaced = sw.Call(L"ReplaceReferencedDocument", LabeledEdit1.Text(), ListBox1.Item(selected),
                                LabeledEdit2.Text())
                            .Bool();
        if (!replaced) {
            ui::ShowWarning(Handle(), L"替换失败！      ");
            return;
        }
        // The list shows the references as they are now, so the next one is chosen from what
        // the document holds; the replaced one is gone from it.
        ListBox1.SetItems(ReferencedDocuments(sw, LabeledEdit1.Text()).value_or(std::vector<std::wstring>{}));
        ui::ShowMessageBox(Handle(), L"替换成功！      ", L"消息", MB_ICONINFORMATION);
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
}

// Takes the same way as the window's close button, through onClose and FormClose, so the window is
// hidden and the host closed in both cases.
void TPartSwapFrm::BtnCancelClick() { Close(); }

void TPartSwapFrm::FormClose(ui::CloseAction& action) {
    // Only hides: the host's close releases the DLL's object, which frees the window.
    action = ui::CloseAction::Hide;
    CloseHost();
}
