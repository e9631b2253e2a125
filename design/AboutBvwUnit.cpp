/*
 * Shows an about dialog whose constructor builds the window and its controls and connects the
 * clicks: the home page label opens the address in the shell, and the single button, which also
 * serves as default and cancel button, closes the window.
 */
#include "AboutBvwUnit.h"

#include "ConstUnit.h"
#include "MessageBox.h"
#include "ShellStart.h"

Taboutfrm::Taboutfrm(HWND owner) {
    Create({.caption = L"关于",
            .clientSize = {330, 190},
            .borderStyle = ui::bsDialog,
            .borderIcons = ui::biSystemMenu,
            .owner = owner,
            .className = L"Taboutfrm"});
    ProductName.Create(*this, {.bounds = {24, 20, 0, 0}, .text = L"Brevanto"});
    ProductName.SetFont({.face = L"Tahoma", .points = 14, .bold = true});
    Version.Create(*this, {.bounds = {24, 56, 0, 0}, .text = L"版本:" + ProgramVersion});
    Copyright.Create(*this, {.bounds = {24, 80, 0, 0}, .text = L"Copyright © Brevanto"});
    Label2.Create(*this, {.bounds = {24, 108, 0, 0}, .text = BREV_HOME_PAGE});
    Label2.SetCursor(LoadCursorW(nullptr, IDC_HAND));
    Label2.SetTextColor(RGB(0, 0, 0xCC));
    Label2.SetFont({.face = L"Tahoma", .points = 8, .underline = true});
    LabelMail.Create(*this, {.bounds = {24, 128, 0, 0}, .text = BREV_MAIL_ADDRESS});
    OKButton.Create(*this, {.bounds = {128, 154, 75, 25}, .text = L"确定", .isDefault = true, .isCancel = true,
                            .modalResult = ui::mrOk});
    SetDefaultButton(&OKButton);
    SetCancelButton(&OKButton);
    // Both handlers capture this, so the dialog object must live as long as its controls can be
    // clicked.
    Label2.onClick = [this] { Label2Click(); };
    OKButton.onClick = [this] { Close(); };
}

// Leaves the dialog open whether or not the start succeeds; a failure is reported in a message
// owned by it.
void Taboutfrm::Label2Click() {
    if (!shell::ShellStart({.owner = Handle(), .verb = L"open", .file = BREV_HOME_PAGE}))
        ui::ShowInfo(Handle(), L"浏览器调用失败！");
}
