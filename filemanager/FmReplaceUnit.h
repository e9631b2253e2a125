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

private:
    // The working table belongs to a running fetch: the user is told and nothing is written.
    bool RefusedWhileFetching();
};

// The status of a match in a column the grid does not let the user edit, before its caption.
inline constexpr wchar_t kReadOnlyMatch[] = L"只读列中的内容不能替换：";

TFileManageReplaceDlg* FileManageReplaceDlg();
void FileManageReplaceHook(ui::DbGrid* AGrid, const std::wstring& Text, bool Modal);
