#pragma once
// The "选项" dialog of the BOM export windows: the BOM options frame with OK and Cancel.
#include <windows.h>

#include "Containers.h"
#include "FileManageBomUnit.h"
#include "Form.h"
#include "StdControls.h"

class TFmBomOptionsFrm : public ui::Form {
public:
    explicit TFmBomOptionsFrm(HWND owner);

    ui::Panel Panel1;
    ui::Button btnOK;
    ui::Button btnCancel;
    TFileManageBomFrame FileManageBomFrame1;

private:
    void FormShow();
    void btnOKClick();
    void btnCancelClick();
};
