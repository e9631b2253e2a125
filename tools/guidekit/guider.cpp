#include "guider.h"

HWND TguiderFrm::HostWnd = nullptr;

TguiderFrm::TguiderFrm()
    : HostedToolForm(HostWnd, {.borderStyle = ui::bsDialog, .borderIcons = ui::biSystemMenu}) {
    Create({.caption = L"Brevanto 新功能介绍",
            .clientSize = {695, 508},
            .minClientSize = {695, 508},
            .borderStyle = ui::bsNone,
            .className = L"TguiderFrm"});
    // Closing only hides it; the host's close releases the DLL's object, which frees it.
    onClose = [this](ui::CloseAction& action) {
        action = ui::CloseAction::Hide;
        CloseHost();
    };
    InitHosted();
}
