#include "DebugUnit.h"

TDebugForm::TDebugForm(HWND owner) {
    Create({.caption = L"调试信息窗口",
            .clientSize = {560, 103},
            .borderStyle = ui::bsDialog,
            .borderIcons = ui::biSystemMenu,
            .centred = false,
            .owner = owner});
    Memo1.Create(*this, {.readOnly = true, .scrollBars = ui::Memo::kScrollBoth, .align = ui::Align::Client});
    // The close button hides the window; it lives as long as the actuator window.
    onClose = [](ui::CloseAction& action) { action = ui::CloseAction::Hide; };
}
