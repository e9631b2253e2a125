#pragma once
// The batch-rename dialog: the rule that makes every disk file name of the working table from
// custom-property placeholders, kept in the configuration database between runs.
#include <windows.h>

#include "Form.h"
#include "StdControls.h"

class TFileManageRNFrm : public ui::Form {
public:
    TFileManageRNFrm();

    ui::Label Label1;
    ui::Edit edtRule, edtSample;
    ui::CheckBox ChKWithDrw;
    ui::Button BtnOK, BtnCancel;

    void BtnOKClick();
    void BtnCancelClick();

private:
    void FormShow();
};

// Created on first use and kept for the rest of the run; null before.
TFileManageRNFrm* FileManageRNFrm();
TFileManageRNFrm& ShowFileManageRNFrm();
