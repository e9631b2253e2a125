#pragma once
// The replace dialog of the file manager's grid: replace in the current cell through the
// field's rules, or in one column of all rows.
#include "FmFindUnit.h"

class TFileManageReplaceDlg : public TFmSearchDlg {
public:
    TFileManageReplaceDlg();

    ui::Label Label3;
    ui::Edit edtReplaceStr;
    ui::Button btnReplace, btnReplaceAll;

    void btnReplaceClick();
    void btnReplaceAllClick();
};

TFileManageReplaceDlg* FileManageReplaceDlg();
void FileManageReplaceHook(ui::DbGrid* AGrid, const std::wstring& Text, bool Modal);
