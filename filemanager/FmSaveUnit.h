#pragma once
// The save-options dialog "文件管理器选项": where the custom properties go, units, quantities,
// a new folder with or without drawings, and further properties of SolidWorks' property list.
// OK stores the choices (tables FilesManager and CustomProp of the configuration database)
// and runs the save-back, which reads the dialog's choices while it runs.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "Containers.h"
#include "Database.h"
#include "Form.h"
#include "Grid.h"
#include "ListControls.h"
#include "SaveBackUnit.h"
#include "StatusBar.h"
#include "StdControls.h"

// The choices stored in FilesManager.
struct StoredSaveChoices {
    bool notUpdateProp = false; // 不保存属性
    bool addDrwProp = false;    // the hidden drawing-property box: stored and restored only
    int whereSaveProp = 0;
    bool updateUnitsSystem = false;
    bool chkUpdateFileCount = false;
};

void CreateSaveOptionTables(db::Connection& c);
// Missing rows give the defaults; booleans are the texts "True" and "False".
StoredSaveChoices ReadStoredChoices(db::Connection& c);
// Replaces both tables' rows in one transaction: the rows of the grid whose name is not blank,
// then the five choices.
void WritePropOption(db::Connection& c, const StoredSaveChoices& choices, const std::vector<ExtraProp>& rows);
// The decoded value of `column` in the row of `table` whose KeyName is `keyName`; empty without one.
std::wstring ReadKeyValue(db::Connection& c, const std::wstring& table, const std::wstring& keyName,
                          const std::wstring& column);
// The names of SolidWorks' property list file (UTF-16 with its mark, UTF-8 with its mark, or
// the ANSI code page), trimmed, without blank lines and without the file manager's own
// properties; the placeholder line when the file does not exist.
std::vector<std::wstring> PropertyListLines(const std::wstring& propertyFile, const std::vector<PropColumn>& props);

inline constexpr wchar_t kChooseSavePath[] = L"请选择保存路径！      ";
inline constexpr wchar_t kBadSavePath[] = L"保存路径错误或者不存在！      ";

class TFileManagerConfigFrm : public ui::Form {
public:
    // runSave runs the save-back with the dialog hidden; the dialog closes after it returns.
    using RunSave = std::function<void(TFileManagerConfigFrm&)>;
    TFileManagerConfigFrm(HWND owner, std::vector<PropColumn> props, RunSave runSave);

    // What the save-back reads.
    SaveChoices Choices() const;

    ui::GroupBox GroupBox1;
    ui::Grid StringGrid1;
    ui::Label Label13;
    ui::ComboBox whereProp;
    ui::CheckBox chkadddrwprofile, updateUnitsSystem, ChkUpdateFileCount, updateprofile, Chknewplace, ChKIncludeDrw;
    ui::LabeledEdit EdtBeilv;
    ui::UpDown UpDown1;
    ui::Edit Edtsavepath;
    ui::Button btnbrowse, btnSaveOption, BtnCancle;
    db::Connection SQLite3DB;

    void btnbrowseClick();
    void btnSaveOptionClick();

private:
    void FormCreate();
    void FormShow();
    void ReadPropOption();
    void WritePropOption();
    void BtnCancleClick();
    void ChknewplaceClick();
    void ChkUpdateFileCountClick();
    void StringGrid1MouseUp(int row, int col);
    std::vector<ExtraProp> GridRows() const;

    std::vector<PropColumn> props_;
    RunSave runSave_;
    ui::ImageList checkImages_;
};
