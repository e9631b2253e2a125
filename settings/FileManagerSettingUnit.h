#pragma once
// The options dialog's page "文件管理器": re-reading after a save, the grouped BOM, how
// quantities are counted and where the counted quantity is written.
#include "Containers.h"
#include "ListControls.h"
#include "StdControls.h"

namespace db {
class Connection;
}

class TFileManagerSettingFrame : public ui::Panel {
public:
    void Create(ui::Container& parent);

    // Property lists from PropertyFile and CustomPropNames, then the options, then the enabling rules.
    void SettingInt();
    // The options and the Diffed mark, on the dialog's connection inside its transaction.
    void SettingSave(db::Connection& db);

    void CbCountConfigChange();
    void ChKSaveCountClick();

    ui::GroupBox GroupBox1;
    ui::Label Label1;
    ui::ComboBox CbGetSldDataAgain;
    ui::CheckBox ChkToUseBomList;
    ui::GroupBox GroupBoxCount;
    ui::ComboBox CbCountConfig;
    ui::Label Label2;
    ui::ComboBox cbPropList2;
    ui::GroupBox GroupBoxSaveTo;
    ui::CheckBox ChKSaveCount;
    ui::Label Label3;
    ui::ComboBox cbPropList1;
    ui::Label Label4;
    ui::ComboBox CountSaveTo;
    ui::CheckBox chkDonotAddPoweredBy;
};
