/*
 * Builds a form with two radio buttons, an editor and a read-only result line, then switches off
 * three of the editor's commands. The constructor creates the window before its controls, which
 * take it as their parent, and runs FormCreate last, when the editor exists.
 */
#include "TestVBSUnit.h"

TTestVBSFrm* TestVBSFrm = nullptr;

TTestVBSFrm::TTestVBSFrm(HWND owner) {
    Create({.caption = L"VBS语言测试",
            .clientSize = {624, 442},
            .minClientSize = {624, 442},
            .owner = owner,
            .className = L"TTestVBSFrm"});
    RadioVbs.Create(*this, {.bounds = {8, 8, 60, 20}, .text = L"VBS", .checked = true});
    RadioEvents.Create(*this, {.bounds = {76, 8, 90, 20}, .text = L"界面事件"});
    VbsEditor1.Create(*this, {.bounds = {8, 34, 608, 364}, .anchors = ui::kAnchorsAll});
    LabeledEdit1.Create(*this, {.bounds = {136, 410, 480, 21},
                                .label = L"评估的结果 Result = ",
                                .labelLeft = true,
                                .readOnly = true,
                                .anchors = ui::kAnchorLeft | ui::kAnchorRight | ui::kAnchorBottom});
    Memo1.Create(*this, {.bounds = {8, 410, 10, 10}});
    Memo1.SetVisible(false);
    onClose = [this](ui::CloseAction& action) { FormClose(action); };
    FormCreate();
}

void TTestVBSFrm::FormCreate() {
    VbsEditor1.SetSldSuppressEnable(false);
    VbsEditor1.SetSldUnSuppressEnable(false);
    VbsEditor1.SetSldConfigEnable(false);
}

void TTestVBSFrm::FormClose(ui::CloseAction& action) {
    action = ui::CloseAction::Free;
    // The global is cleared only while it still points to this form, so closing one window leaves
    // a pointer to another intact.
    if (TestVBSFrm == this) TestVBSFrm = nullptr;
}
