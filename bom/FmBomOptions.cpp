/*
 * Wraps the options frame in a dialog that loads the settings when shown and writes them only on
 * OK. The frame does the database work; this code turns its BrevErrors into message boxes and sets
 * the modal result.
 */
#include "FmBomOptions.h"

#include "BrevError.h"
#include "MessageBox.h"

TFmBomOptionsFrm::TFmBomOptionsFrm(HWND owner) {
    Create({.caption = L"选项",
            .clientSize = {443, 331},
            .borderStyle = ui::bsDialog,
            .borderIcons = ui::biSystemMenu,
            .owner = owner,
            .className = L"TFmBomOptionsFrm"});
    Panel1.Create(*this, {.bounds = {0, 296, 443, 35}, .bevelOuter = ui::Panel::kBevelNone, .align = ui::Align::Bottom});
    const unsigned right = ui::kAnchorTop | ui::kAnchorRight;
    btnOK.Create(Panel1, {.bounds = {276, 5, 75, 25}, .text = L"确定", .isDefault = true, .anchors = right});
    btnCancel.Create(Panel1, {.bounds = {360, 5, 75, 25}, .text = L"取消", .isCancel = true, .anchors = right});
    FileManageBomFrame1.Create(*this, {5, 5, 433, 286});
    FileManageBomFrame1.SetAnchors(ui::kAnchorsAll);
    SetDefaultButton(&btnOK);
    SetCancelButton(&btnCancel);
    onShow = [this] { FormShow(); };
    btnOK.onClick = [this] { btnOKClick(); };
    btnCancel.onClick = [this] { btnCancelClick(); };
}

// Loading here and not in the constructor matters because the dialog is kept between uses: edits
// dropped by Cancel are replaced by the stored values at the next show.
void TFmBomOptionsFrm::FormShow() {
    try {
        FileManageBomFrame1.SettingInt();
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
}

void TFmBomOptionsFrm::btnOKClick() {
    try {
        FileManageBomFrame1.SettingSave();
    } catch (const BrevError& e) {
        // Nothing was written; the dialog stays for another try.
        ui::ShowError(Handle(), e.Text());
        return;
    }
    // mrOk is set only after the save succeeded, so a caller can take it as proof that the
    // settings are stored.
    SetModalResult(ui::mrOk);
    Close();
}

void TFmBomOptionsFrm::btnCancelClick() {
    SetModalResult(ui::mrCancel);
    Close();
}
