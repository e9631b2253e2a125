// The wizard's formula pages of the main window: 公式变量 (the input page's variables, the
// interface events and the project's own code).
#include "BrevantoMainUnit.h"

#include "BrevError.h"
#include "ContainerEnabling.h"
#include "DLLfunc.h"
#include "EditEventsUnit.h"
#include "MessageBox.h"
#include "commonfunction.h"

void TBrevantoMainFrm::CreateFormulaVariablesPage() {
    PanelDimBottom.Create(TabDim, {.bounds = {0, 0, 100, 41}, .bevelOuter = ui::Panel::kBevelNone, .align = ui::Align::Bottom});
    LabelDimGlobal.Create(TabDim, {.bounds = {8, 8, 0, 0}, .text = L"这里定义的变量全局有效。"});
    Label13.Create(TabDim, {.bounds = {176, 8, 0, 0}, .text = L"(帮助?)"});
    Label13.SetCursor(LoadCursorW(nullptr, IDC_HAND));
    Label13.SetTextColor(RGB(0, 0, 0xCC));
    Label13.onClick = [this] { ShowHelp(L"/3.使用%20Brevanto/3.编辑公式/1.公式变量.htm"); };
    LabelDimVars.Create(TabDim, {.bounds = {8, 30, 0, 0}, .text = L"已定义的变量："});
    VaEdtVal.Create(TabDim, {.bounds = {8, 48, 250, 300},
                             .keyTitle = L"变量名",
                             .valueTitle = L"默认值",
                             .keyWidth = 120,
                             .valueWidth = 124,
                             .anchors = ui::kAnchorLeft | ui::kAnchorTop | ui::kAnchorBottom});
    Button2.Create(TabDim, {.bounds = {8, 356, 120, 25}, .text = L"编写界面事件", .anchors = ui::kAnchorLeft | ui::kAnchorBottom});
    Button2.onClick = [this] { Button2Click(); };
    LabelDimCode.Create(TabDim, {.bounds = {266, 30, 0, 0}, .text = L"自定义公式代码段："});
    MemoFormulaEdit2.Create(TabDim, {.bounds = {266, 48, 452, 333}, .anchors = ui::kAnchorsAll});
    TabDim.onShow = [this] { TabDimShow(); };
    TabDim.onHide = [this] { TabDimHide(); };
}

void TBrevantoMainFrm::TabDimShow() {
    if (TabHtmlUI.ImageIndex() != kPageDone || TreeReaderBusy) return;
    try {
        MemoFormulaEdit2.SetText(brev::GetProjectProgram(EdtbvxFilePath.Text()));
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
        return;
    }
    ui::SetTabSheetEnabled(TabDim, true);
    TabDim.SetImageIndex(kPageDone);
}

void TBrevantoMainFrm::TabDimHide() {
    if (TabDim.ImageIndex() != kPageDone || TreeReaderBusy) return;
    std::wstring program;
    for (const std::wstring& line : MemoFormulaEdit2.Lines()) program += line + L"\r\n";
    try {
        brev::SetProjectProgram(program, EdtbvxFilePath.Text());
        ProjectModified = true;
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
}

void TBrevantoMainFrm::Button2Click() {
    if (EditEventsFrm) EditEventsFrm->Show();
}
