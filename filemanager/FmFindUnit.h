#pragma once
// The find dialog of the file manager's grid, and what it shares with the replace dialog: the
// scope list of the grid's columns, the text's drop-down of earlier searches, the search with
// its first-try retry, and Ctrl for upward.
#include <windows.h>

#include <string>
#include <vector>

#include "DbGrid.h"
#include "Form.h"
#include "ListControls.h"
#include "StdControls.h"

// One entry of the scope list: a shown grid column by its caption, or all columns.
struct FindScopeEntry {
    std::wstring caption;
    int column; // kAllColumns: every column of the grid
};
inline constexpr int kAllColumns = -1;
inline constexpr wchar_t kAllColumnsCaption[] = L"所有列";
// The visible columns whose trimmed caption is not empty and is no piece of
// "序号|统计数量|文件路径|配置", then the entry of all columns.
std::vector<FindScopeEntry> FindScopeEntries(const ui::Grid& grid);

class TFmSearchDlg : public ui::Form {
public:
    void Execute(ui::DbGrid* AGrid, const std::wstring& Text, bool Modal);

    ui::Label Label1, Label2;
    ui::ComboBox cbText, cbFindIn;
    ui::CheckBox cbCharCase;
    ui::Button bFind, bCancel;

    ui::DbGrid* FGrid = nullptr;
    bool IsFirstTry = true;
    bool HasFound = false;
    std::vector<FindScopeEntry> Scope;

    void bFindClick();
    // The table field of the chosen scope column; empty without one and for all columns.
    std::wstring ScopeField() const;
    bool ScopeIsAllColumns() const;
    // The columns of the chosen entry as (field, caption): all columns' entry gives each column of the list.
    std::vector<std::pair<std::wstring, std::wstring>> ScopeFields() const;

protected:
    TFmSearchDlg() = default;
    // The controls both dialogs have; the scope list stands at `scopeTop`.
    void CreateCommon(const wchar_t* caption, SIZE client, const wchar_t* className, int scopeTop);
    // The find dialog's repeat check runs instead of a search; true when it did.
    virtual bool CheckRepeatsInstead() { return false; }
    // One search with the retry of a first miss; true when found.
    bool FindNext();

private:
    void cbTextChange();
    void cbFindInChange();
    void cbCharCaseClick();
    void FormKeyDown(WORD key, bool& handled);
    void FormShow();
    void FormClose(ui::CloseAction& action);
    void BuildScope();
    bool LocateOnce(bool up);
};

class TFileManageFindDlg : public TFmSearchDlg {
public:
    TFileManageFindDlg();
    ui::CheckBox cbRepeat;

protected:
    bool CheckRepeatsInstead() override;

private:
    void cbRepeatClick();
};

// The dialog, created on first use and kept for the rest of the run; null before.
TFileManageFindDlg* FileManageFindDlg();
// Opens the find dialog on the grid with the preset text (repeat check off).
void FileManageFindHook(ui::DbGrid* AGrid, const std::wstring& Text, bool Modal);
// The preset text of either dialog: the current cell's shown text in a property column.
std::wstring FindPresetText(const ui::DbGrid& grid);
