#include "FmReplaceUnit.h"

#include <memory>

#include "BrevError.h"
#include "Database.h"
#include "FileManagerUnit.h"
#include "GridEditUnit.h"
#include "MessageBox.h"
#include "commonfunction.h"

namespace {

std::unique_ptr<TFileManageReplaceDlg> replaceDlg;

} // namespace

TFileManageReplaceDlg::TFileManageReplaceDlg() {
    CreateCommon(L"替换字符", {466, 137}, L"TFileManageReplaceDlg", 70);
    // The replacement sits between the text and the scope; the buttons top to bottom.
    Label3.Create(*this, {.bounds = {8, 44, 70, 14}, .text = L"替换为(&P)："});
    edtReplaceStr.Create(*this, {.bounds = {80, 40, 250, 20}});
    btnReplace.Create(*this, {.bounds = {348, 38, 110, 25}, .text = L"替换(&R)"});
    btnReplaceAll.Create(*this, {.bounds = {348, 68, 110, 25}, .text = L"全部替换(&A)"});
    // Tab order as the controls stand.
    SetWindowPos(edtReplaceStr.Handle(), cbText.Handle(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(Label3.Handle(), cbText.Handle(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(btnReplace.Handle(), bFind.Handle(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(btnReplaceAll.Handle(), btnReplace.Handle(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    btnReplace.onClick = [this] { btnReplaceClick(); };
    btnReplaceAll.onClick = [this] { btnReplaceAllClick(); };
}

void TFileManageReplaceDlg::btnReplaceClick() {
    if (!FGrid || !FileManagerFrm || RefusedWhileFetching()) return;
    if (!FindNext()) return;
    int row = FGrid->Row(), col = FGrid->Col();
    if (row < 0 || col < 0 || col >= static_cast<int>(FGrid->Fields().size())) return;
    const auto& field = FGrid->Fields()[col];
    // "All columns" also finds in 序号, 统计数量, 文件路径 and 配置: a match there is shown, but
    // only what the user may edit in the cell is written, and only through its rule.
    if (field.column.readOnly || !field.onSetText) {
        FileManagerFrm->StatusBar1.SetPanelText(0, kReadOnlyMatch + Trim(field.column.title));
        return;
    }
    std::wstring text =
        ReplaceText(FGrid->Cell(row, col), cbText.Text(), edtReplaceStr.Text(), cbCharCase.Checked());
    try {
        field.onSetText(FGrid->Key(row), text);
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
    FGrid->Refresh();
}

void TFileManageReplaceDlg::btnReplaceAllClick() {
    auto fields = ScopeFields();
    if (fields.empty() || !FileManagerFrm || RefusedWhileFetching()) return;
    // All columns: each column the user may edit; one chosen column that is read-only says so.
    std::vector<std::wstring> editable;
    for (const auto& [field, caption] : fields)
        if (IsEditableColumn(field)) editable.push_back(field);
    if (editable.empty()) {
        FileManagerFrm->StatusBar1.SetPanelText(0, kReadOnlyMatch + cbFindIn.Text());
        return;
    }
    try {
        for (const auto& field : editable)
            FileManagerFrm->GridReplaceAll(field, cbText.Text(), edtReplaceStr.Text(), cbCharCase.Checked());
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
}

bool TFileManageReplaceDlg::RefusedWhileFetching() {
    if (!FileManagerFrm->Fetching()) return false;
    ui::ShowInfo(Handle(), kFetchRunning);
    return true;
}

TFileManageReplaceDlg* FileManageReplaceDlg() { return replaceDlg.get(); }

void FileManageReplaceHook(ui::DbGrid* AGrid, const std::wstring& Text, bool Modal) {
    // Kept for the run; made again when its owner, the main window, went.
    if (!replaceDlg || !IsWindow(replaceDlg->Handle())) replaceDlg = std::make_unique<TFileManageReplaceDlg>();
    replaceDlg->Execute(AGrid, Text, Modal);
}
