#pragma once
// The update checker's options dialog: the update-check page with OK and Cancel.
#include "CheckUpdateConfigFrameUnit.h"
#include "Containers.h"
#include "Form.h"
#include "StdControls.h"

class TCheckUpdateConfigFrm : public ui::Form {
public:
    explicit TCheckUpdateConfigFrm(HWND owner);

    ui::Panel Panel1;
    TCheckUpdateConfigFrame CheckUpdateConfigFrame1;
    ui::Button Button1;
    ui::Button Button2;

private:
    void FormShow();
    void Button1Click();
};
