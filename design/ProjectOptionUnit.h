#pragma once
// The project options dialog: name and main model, input-page size, run and modification
// passwords, the external database. New-project mode collects name and model and creates the
// project; edit mode loads the open working copy and OK writes it back.
#include <windows.h>

#include <optional>
#include <string>

#include "Containers.h"
#include "Form.h"
#include "ListControls.h"
#include "StdControls.h"

// true: edit the open project; false: a new project.
extern bool ProjectOptionEditMode;

// Pages of PageControl1, in order.
enum { kOptionPageNormal = 0, kOptionPageUI = 1, kOptionPageOutPut = 2, kOptionPageProtect = 3, kOptionPageDatabase = 4 };

inline constexpr int kUIWidthMin = 560, kUIWidthMax = 1280, kUIHeightMin = 440, kUIHeightMax = 1024;

// What the dialog shows and stores, as texts of its fields.
struct ProjOptions {
    std::wstring projname;
    std::wstring mainFile;     // EdtMainFile: RelativePath, or mainfile when there is none
    std::wstring tempMainFile; // the RelativePath as loaded
    std::wstring uiWidth, uiHeight;
    int programlang = 0;
    bool readPasswordSet = false, writePasswordSet = false;
    int databaseType = 0;
    std::wstring accessPath, sqlServer, sqlUser, sqlPassword, sqlDatabase;
};

// ProjInfo row 1 and ProjSettings of a working copy; each opens its own connection.
ProjOptions ReadProjOptions(const std::wstring& workingCopy);
// One transaction; the SQL Server texts are stored as entered (the input page connects with them).
void WriteProjOptions(const std::wstring& workingCopy, const ProjOptions& options);
// Path of an Access file as stored: relative to the project's folder on the same drive,
// else the full path.
std::wstring StoredAccessPath(const std::wstring& chosen, const std::wstring& workingCopy);
// A page-size field after leaving it: decimal digits (leading zeros and blanks around them
// allowed), clamped to [min, max]; nothing when it is not an integer.
std::optional<int> ClampedSize(const std::wstring& text, int min, int max);

class TProjectOptionFrm : public ui::Form {
public:
    explicit TProjectOptionFrm(HWND owner = nullptr);

    void FormShow();
    void LoadProjOptions();
    void SaveProjOptions();
    void UpdateDatabaseControls();
    void ClearProjectFields();
    void BtnOKClick();
    void BtnCancleClick();
    void BtnSaveReadPswClick();
    void BtnSaveWritePswClick();
    void BtnBrowserAccessClick();
    void BtnBrowsersldFileClick();
    void EditUIWidthExit();
    void EditUIHeightExit();

    ui::PageControl PageControl1;
    ui::TabSheet TabNormal, TabUI, TabOutPut, TabProtect, Tabdatabase;
    ui::LabeledEdit Edtprjname, EdtMainFile;
    ui::Edit tempEdtMainFile;
    ui::Button BtnBrowsersldFile, BtnUseOpenAssembly;
    ui::RadioGroup RadioGroupLang;
    ui::LabeledEdit EditUIWidth, EditUIHeight;
    ui::UpDown UpDownUIWidth, UpDownUIHeight;
    ui::Label LabelUIWidthNote, LabelUIHeightNote;
    ui::RadioGroup RadioGroupDrawingUpdate;
    ui::CheckBox CheckBoxRunLog;
    ui::GroupBox GroupBoxReadPsw, GroupBoxWritePsw;
    ui::Label LabelReadPswNote, LabelWritePswNote;
    ui::LabeledEdit EdtOldReadPsw, EdtNewReadPsw, EdtNewReadPswRe, EdtOldWritePsw, EdtNewWritePsw, EdtNewWritePswRe;
    ui::Button BtnSaveReadPsw, BtnSaveWritePsw;
    ui::Label LabelDatabaseType;
    ui::ComboBox cbdatabasetype;
    ui::GroupBox GroupBoxAccess, GroupBoxSQL;
    ui::LabeledEdit AccessPath;
    ui::Button BtnBrowserAccess;
    ui::LabeledEdit EdtSQLServer, EdtSQLUser, EdtSQLPassword, EdtSQLDatabase;
    ui::Button BtnOK, BtnCancle;

    // The main window's open dialog filter that the database type chose.
    std::wstring filePathFilter;

private:
    // 设置 of the run (true) or modification password: false when a check refused it.
    bool SavePassword(bool run);
    bool PasswordTyped(bool run) const;
    bool FocusStaysInDialog() const;
    std::wstring WorkingCopy() const;
};
