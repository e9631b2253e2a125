#pragma once
// setcore's options dialog "选项  - Brevanto": a tree of pages over the suite's shared options.
// The pages load when the dialog shows; OK writes every page in one short transaction, so no
// other program waits on the configuration database while the dialog is open; Cancel writes
// nothing.
#include <windows.h>

#include "AddinDllFrame.h"
#include "CheckUpdateConfigFrameUnit.h"
#include "Containers.h"
#include "ExportDrawSettingUnit.h"
#include "FileManageBomUnit.h"
#include "FileManagerListUnit.h"
#include "FileManagerSettingUnit.h"
#include "FileUnitsUnit.h"
#include "ListControls.h"
#include "SettingRun.h"
#include "StdControls.h"
#include "TreeView.h"

class TSettingFrm : public HostedToolForm {
public:
    TSettingFrm();

    static HWND HostWnd;

    // Loads every page; a configuration database that cannot be read is reported and the
    // pages keep what they show.
    void ReadOption();
    // OK: the property file and SolidWorks' folder list, then every option in one transaction.
    // False when the options could not be written (reported; nothing of them changed), and
    // when they could not be read as the dialog was shown: the pages then hold defaults, not
    // the user's options, and nothing is written.
    bool SaveOption();

    ui::TreeView TreeView1;
    ui::PageControl PageSetting;
    ui::TabSheet TabSheet1, TabSheet2, TabSheet3, TabSheet4, TabSheet5, TabSheet6, TabSheet7, TabSheet8;
    ui::Button BtnSaveAll;
    ui::Button btnCancleAll;

    // "常规"
    ui::GroupBox GroupBox1;
    ui::Label Label1;
    ui::Edit EdtBakFileCount;
    ui::UpDown UpDown1;
    ui::Label Label2;
    ui::ComboBox cbEdtShowType;
    ui::Label Label3;
    ui::Label Label4;
    ui::ComboBox cbldwlang;
    ui::Label Label5;
    ui::GroupBox GroupBox2;
    ui::Label Label6;
    ui::ComboBox sldVer;
    ui::Label Label7;
    ui::ComboBox cbSldLang;

    // "自定义属性文件"
    ui::GroupBox GroupBox3;
    ui::LabeledEdit edtPropertiesFile;
    ui::Button btnBrowserproperty;
    ui::Label Label8;
    ui::Label Label9;
    ui::Memo PropertiesMemo;
    ui::Label Label10;

    TFileManagerSettingFrame FileManagerSettingFrame1;
    TFileManagerListFrame FileManagerListFrame1;
    TFileUnitsFrame FileUnitsFrame1;
    TFileManageBomFrame FileManageBomFrame1;
    TExportDrawSettingFrame ExportDrawSettingFrame1;
    TCheckUpdateConfigFrame CheckUpdateConfigFrame1;

    void sldVerChange();
    void btnBrowserpropertyClick();
    void EdtBakFileCountExit();
    void BtnSaveAllClick();
    void btnCancleAllClick();

private:
    void CreateGeneralPage();
    void CreatePropertyPage();
    void FormShow();
    void FormClose(ui::CloseAction& action);
    void ReadSldworksOption();
    // The property file of SolidWorks' folder list for that version, or the stored one.
    void ShowPropertyFolder(int version, bool versionChanged);
    void LoadPropertiesMemo(const std::wstring& path);
    void WriteSldworksPropertiesFile();
    GeneralOptions GeneralValues() const;

    TextEncoding memoEncoding_ = TextEncoding::Ansi;
    bool optionsRead_ = false; // every page loaded when the dialog was shown
};
