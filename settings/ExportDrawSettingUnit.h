#pragma once
// The options dialog's page "工程图转换": the DXF/DWG version and how drawout opens the
// drawings. The PDF choices on the page are drawout's own and are not stored here.
#include "Containers.h"
#include "ListControls.h"
#include "StdControls.h"

namespace db {
class Connection;
}

class TExportDrawSettingFrame : public ui::Panel {
public:
    void Create(ui::Container& parent);

    // DrawReadOnlyOpen and DrawToDXFVer, with drawout's defaults.
    void SettingInt();
    void SettingSave(db::Connection& db);
    void ChkboxSaveDiffDirClick();

    ui::GroupBox GroupBox1;
    ui::Label Label1;
    ui::ComboBox CBDXFVer;
    ui::Label Label2;
    ui::ComboBox ComReadOnly;
    ui::GroupBox GroupBox2;
    ui::Label Label3;
    ui::ComboBox cbSaveSheetSingle;
    ui::CheckBox ChkBoxMergePDF;
    ui::CheckBox ChkboxSaveDiffDir;
};
