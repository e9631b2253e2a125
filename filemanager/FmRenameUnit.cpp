/*
 * Lets the user enter the rule for batch renaming and has the main window apply it. Showing the
 * dialog loads the stored rule and the drawing box from the configuration database; OK applies the
 * rule first, then stores both values, then closes. One instance is held here and merely hidden on
 * close, so it can be shown again.
 */
#include "FmRenameUnit.h"

#include <memory>

#include "BrevError.h"
#include "Database.h"
#include "FileManagerUnit.h"
#include "MessageBox.h"
#include "ReadOptionUnit.h"

namespace {

std::unique_ptr<TFileManageRNFrm> renameFrm;

} // namespace

TFileManageRNFrm::TFileManageRNFrm() {
    Create({.caption = L"批量重命名规则",
            .clientSize = {394, 152},
            .borderStyle = ui::bsDialog,
            .borderIcons = ui::biSystemMenu,
            .owner = FileManagerFrm ? FileManagerFrm->Handle() : nullptr,
            .className = L"TFileManageRNFrm"});
    Label1.Create(*this, {.bounds = {12, 20, 40, 14}, .text = L"规则(&R):"});
    edtRule.Create(*this, {.bounds = {56, 16, 326, 21}});
    edtSample.Create(*this, {.bounds = {56, 46, 326, 18},
                             .text = L"示列：%零件号%-%零件名%   ,“零件号”和“零件名”为列名称",
                             .readOnly = true});
    // A borderless line the user can select and copy from with the mouse; Tab passes it by.
    SetWindowLongW(edtSample.Handle(), GWL_EXSTYLE,
                   GetWindowLongW(edtSample.Handle(), GWL_EXSTYLE) & ~WS_EX_CLIENTEDGE);
    SetWindowLongW(edtSample.Handle(), GWL_STYLE,
                   GetWindowLongW(edtSample.Handle(), GWL_STYLE) & ~(WS_BORDER | WS_TABSTOP));
    // SetWindowLongW alone leaves the cached frame as it was; SWP_FRAMECHANGED makes Windows work
    // it out again, so the border goes without a move or resize.
    SetWindowPos(edtSample.Handle(), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
    ChKWithDrw.Create(*this, {.bounds = {56, 76, 326, 18}, .text = L"只对有同名工程图的文件使用该规则(&D)"});
    BtnOK.Create(*this, {.bounds = {222, 114, 75, 25}, .text = L"确定", .isDefault = true});
    BtnCancel.Create(*this, {.bounds = {307, 114, 75, 25}, .text = L"取消", .isCancel = true});
    SetDefaultButton(&BtnOK);
    SetCancelButton(&BtnCancel);
    BtnOK.onClick = [this] { BtnOKClick(); };
    BtnCancel.onClick = [this] { BtnCancelClick(); };
    onShow = [this] { FormShow(); };
    // Hiding keeps the window valid, which ShowFileManageRNFrm tests before it uses the same
    // dialog again.
    onClose = [](ui::CloseAction& action) { action = ui::CloseAction::Hide; };
}

// The controls' present values serve as the defaults, so an option without a stored row leaves its
// control unchanged.
void TFileManageRNFrm::FormShow() {
    try {
        db::Connection c;
        OpenConfigDb(c);
        ChKWithDrw.SetChecked(GetOptionBool(c, L"UseRuleWithDrw", ChKWithDrw.Checked()));
        edtRule.SetText(GetOptionText(c, L"SaveRule", edtRule.Text()));
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
}

void TFileManageRNFrm::BtnOKClick() {
    // The dialog stays open beside the main window; a fetch started meanwhile owns the table.
    if (FileManagerFrm && FileManagerFrm->Fetching()) {
        ui::ShowInfo(Handle(), kFetchRunning);
        return;
    }
    BtnOK.SetEnabled(false);
    try {
        // Applied before it is stored: when this throws a BrevError, the earlier rule stays in the
        // database, the button is enabled again and the dialog stays open for a correction.
        if (FileManagerFrm) FileManagerFrm->RenameRuleToDB();
        db::Connection c;
        OpenConfigDb(c);
        SetOptionText(c, L"SaveRule", edtRule.Text());
        SetOptionBool(c, L"UseRuleWithDrw", ChKWithDrw.Checked());
    } catch (const BrevError& e) {
        BtnOK.SetEnabled(true);
        ui::ShowError(Handle(), e.Text());
        return;
    }
    BtnOK.SetEnabled(true);
    Close();
}

void TFileManageRNFrm::BtnCancelClick() { Close(); }

TFileManageRNFrm* FileManageRNFrm() { return renameFrm.get(); }

TFileManageRNFrm& ShowFileManageRNFrm() {
    // Kept for the run; made again when its owner, the main window, went.
    if (!renameFrm || !IsWindow(renameFrm->Handle())) renameFrm = std::make_unique<TFileManageRNFrm>();
    renameFrm->Show();
    return *renameFrm;
}
