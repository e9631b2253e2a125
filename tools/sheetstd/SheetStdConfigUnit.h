#pragma once
// The options dialog of sheetstd: the drafting standard file, and the sheet-format template
// for each paper size from a template folder; "确定" stores them and starts the run.
#include <array>
#include <string>
#include <vector>

#include "Containers.h"
#include "Form.h"
#include "ListControls.h"
#include "SheetStdRun.h"
#include "StdControls.h"

class TSheetStdFrm;

class TSheetStdConfigFrm : public ui::Form {
public:
    // Owned by the list window's top-level window, for whose list it runs.
    explicit TSheetStdConfigFrm(TSheetStdFrm& list);

    void ReadStandardOption();
    void WriteStandardOption();
    // The choices on screen.
    SheetStdOptions Options() const;
    std::wstring TemplateValue(int row) const { return values_[row]; }
    void SetTemplateValue(int row, const std::wstring& value);
    const std::vector<std::wstring>& TemplateNames() const { return picks_; }

    ui::GroupBox GroupBox1;
    ui::CheckBox UseStdReplace;
    ui::Label Label1;
    ui::Edit stdFile;
    ui::Button getstdfile;
    ui::GroupBox GroupBox2;
    ui::CheckBox UseDrwReplace;
    ui::Label ColumnSize;
    ui::Label ColumnFile;
    std::array<ui::Label, 7> RowCaption;
    // The value list: one pick list per paper size.
    std::array<ui::ComboBox, 7> FileNameVe;
    ui::Edit EditFilePath;
    ui::Button btntmpPath;
    ui::Button btnSaveStandard;
    ui::Button btnCancleStandard;

    void FormShow();
    void btnSaveStandardClick();
    void btnCancleStandardClick();
    void btntmpPathClick();
    void getstdfileClick();
    void UseStdReplaceClick() { UpdateControlStates(); }
    void UseDrwReplaceClick() { UpdateControlStates(); }
    void EditFilePathChange();

private:
    void FillTemplateLists(const std::wstring& folder);
    void UpdateControlStates();
    void ShowValue(int row);

    TSheetStdFrm& list_;
    std::array<std::wstring, 7> values_;
    std::vector<std::wstring> picks_;
};
