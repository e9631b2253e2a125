#pragma once
// The formula test window of the hidden debug menu: a formula editor to try VBScript in.
#include <windows.h>

#include "Form.h"
#include "StdControls.h"
#include "VbsEditor.h"

class TTestVBSFrm : public ui::Form {
public:
    explicit TTestVBSFrm(HWND owner = nullptr);

    void FormCreate();
    void FormClose(ui::CloseAction& action);

    ui::RadioButton RadioVbs, RadioEvents;
    TVbsEditor VbsEditor1;
    ui::LabeledEdit LabeledEdit1;
    ui::Memo Memo1;
};

// The open test window, or null; closing it forgets it so the menu creates a new one.
extern TTestVBSFrm* TestVBSFrm;
