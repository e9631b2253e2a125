/*
 * Lays out a fixed-size dialog with a picture, the product name, the version, a clickable web
 * address and an OK button. The constructor creates the controls, connects the clicks and lets
 * FormCreate fill in the version, so ProgramVersion must be set before the form is made.
 */
#include "AboutBtUnit.h"

#include "ConstUnit.h"
#include "MessageBox.h"
#include "ShellStart.h"
#include "ToolImages.h"

#ifndef BREV_HOME_PAGE
// Used unless the build defines its own, which must be a wide string literal.
#define BREV_HOME_PAGE L"https://www.brevanto.com/"
#endif

namespace {

constexpr int kWidth = 339;

} // namespace

const wchar_t* MakerHomePage() { return BREV_HOME_PAGE; }

TaboutBtfrm::TaboutBtfrm(HWND owner) {
    Create({.caption = L"关于 BrevTools -- 旨在让设计更高效！",
            .clientSize = {kWidth, 463},
            .borderStyle = ui::bsDialog,
            .borderIcons = ui::biSystemMenu,
            .owner = owner,
            .className = L"TaboutBtfrm"});
    picture_ = ProgramPicture(ui::Scale(110));
    // Integer division puts the left edge at (339 - 110) / 2 = 114, centred to within half a unit.
    ProgramIcon.Create(*this, {.bounds = {(kWidth - 110) / 2, 24, 110, 110}, .bitmap = picture_});
    constexpr auto kCentre = ui::TextAlign::Center;
    ProductName.Create(*this, {.bounds = {0, 160, kWidth, 30}, .text = L"BrevTools 1.4", .alignment = kCentre});
    ProductName.SetFont({.face = L"Verdana", .points = 16, .bold = true});
    ProductName.SetTextColor(GetSysColor(COLOR_HOTLIGHT));
    Version.Create(*this, {.bounds = {0, 210, kWidth, 16}, .alignment = kCentre});
    Label2.Create(*this, {.bounds = {0, 240, kWidth, 16}, .text = MakerHomePage(), .alignment = kCentre});
    Label2.SetFont({.face = L"Tahoma", .points = 8, .underline = true});
    Label2.SetTextColor(RGB(0, 0, 255));
    Label2.SetCursor(LoadCursorW(nullptr, IDC_HAND));
    Label8.Create(*this, {.bounds = {0, 380, kWidth, 16}, .text = L"本软件是Brevanto的一部分。", .alignment = kCentre});
    OKButton.Create(*this, {.bounds = {(kWidth - 75) / 2, 420, 75, 25}, .text = L"确定", .isDefault = true});
    // OK is both the default and the cancel button, so Enter and Esc each close the box.
    SetDefaultButton(&OKButton);
    SetCancelButton(&OKButton);
    Label2.onClick = [this] { Label2Click(); };
    OKButton.onClick = [this] { OKButtonClick(); };
    FormCreate();
}

TaboutBtfrm::~TaboutBtfrm() {
    // The form owns the bitmap it got from ProgramPicture, and the picture may be null.
    if (picture_) DeleteObject(picture_);
}

void TaboutBtfrm::FormCreate() { Version.SetText(L"版本:" + ProgramVersion); }

void TaboutBtfrm::Label2Click() {
    if (!shell::ShellStart({.owner = Handle(), .verb = L"open", .file = MakerHomePage()}))
        ui::ShowInfo(Handle(), L"浏览器调用失败！");
}

void TaboutBtfrm::OKButtonClick() {
    SetModalResult(ui::mrOk);
    Close();
}
