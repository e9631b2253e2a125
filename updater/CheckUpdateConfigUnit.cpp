/*
 * Runs a modal options dialog around an embedded settings frame: showing the form loads the stored
 * settings into the frame, and OK saves them before the dialog closes.
 */
#include "CheckUpdateConfigUnit.h"

#include "BrevError.h"
#include "MessageBox.h"

TCheckUpdateConfigFrm::TCheckUpdateConfigFrm(HWND owner) {
    Create({.caption = L"更新检查设置",
            .clientSize = {335, 186},
            .borderStyle = ui::bsDialog,
            .borderIcons = ui::biSystemMenu,
            .owner = owner});
    Panel1.Create(*this, {.bounds = {8, 8, 319, 132}, .bevelOuter = ui::Panel::kBevelNone});
    CheckUpdateConfigFrame1.Create(Panel1, {.align = ui::Align::Client});
    Button1.Create(*this, {.bounds = {171, 151, 75, 25}, .text = L"确定", .isDefault = true});
    Button2.Create(*this, {.bounds = {252, 151, 75, 25}, .text = L"取消", .isCancel = true, .modalResult = ui::mrCancel});
    SetDefaultButton(&Button1);
    SetCancelButton(&Button2);
    // Button1 carries no modal result, unlike Button2, because its handler must save first and may
    // have to keep the dialog open.
    Button1.onClick = [this] { Button1Click(); };
    onShow = [this] { FormShow(); };
}

void TCheckUpdateConfigFrm::FormShow() {
    try {
        CheckUpdateConfigFrame1.SettingInt();
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
}

void TCheckUpdateConfigFrm::Button1Click() {
    try {
        CheckUpdateConfigFrame1.SettingSave();
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
        // Returning here leaves the modal result unset, so after a failed save the dialog stays
        // open with the entries in place.
        return;
    }
    SetModalResult(ui::mrOk);
}
