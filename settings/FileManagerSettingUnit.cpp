/*
 * Loads and stores the file manager's options and keeps dependent controls enabled or disabled to
 * match. The counting method in CbCountConfig decides whether the column list is usable and
 * whether the write location is free or fixed, and ChKSaveCount governs the property name and the
 * location. The handlers apply these rules when the user changes something, and SettingInt applies
 * them once after loading.
 */
#include "FileManagerSettingUnit.h"

#include "Database.h"
#include "ReadOptionUnit.h"
#include "SettingRun.h"
#include "WorkDbUnit.h"
#include "commonfunction.h"

void TFileManagerSettingFrame::Create(ui::Container& parent) {
    ui::Panel::Create(parent, {.bevelOuter = kBevelNone, .align = ui::Align::Client});
    GroupBox1.Create(*this, {.caption = L"文件管理器", .align = ui::Align::Client});
    Label1.Create(GroupBox1, {.bounds = {14, 28, 0, 0}, .text = L"保存后重新读取装配体："});
    CbGetSldDataAgain.Create(GroupBox1, {.bounds = {170, 24, 150, 21}, .items = {L"询问我", L"总是", L"从不"}, .itemIndex = 0});
    ChkToUseBomList.Create(GroupBox1,
                           {.bounds = {14, 56, 440, 18}, .text = L"启用导出“材料明细表-按部件分组” 功能(略影响速度)"});

    const unsigned stretch = ui::kAnchorLeft | ui::kAnchorTop | ui::kAnchorRight;
    GroupBoxCount.Create(GroupBox1, {.bounds = {12, 84, 468, 86}, .caption = L"数量统计方法", .anchors = stretch});
    CbCountConfig.Create(GroupBoxCount, {.bounds = {12, 22, 260, 21},
                                         .items = {L"按指定值是否相同统计", L"不同配置视为不同零件", L"不同配置视为相同零件"},
                                         .itemIndex = 0});
    Label2.Create(GroupBoxCount, {.bounds = {12, 56, 0, 0}, .text = L"区分零件的表格列："});
    cbPropList2.Create(GroupBoxCount, {.bounds = {150, 52, 200, 21}, .dropDownCount = 12});

    GroupBoxSaveTo.Create(GroupBox1, {.bounds = {12, 180, 468, 114}, .caption = L"数量填写位置", .anchors = stretch});
    ChKSaveCount.Create(GroupBoxSaveTo, {.bounds = {12, 22, 420, 18}, .text = L"将“统计数量”填入属性中"});
    Label3.Create(GroupBoxSaveTo, {.bounds = {30, 54, 0, 0}, .text = L"属性名称："});
    // The kDropDown style also takes typed text, so the property name need not be among the lines
    // of PropertyFile. That is why it is loaded with SetText and not by position.
    cbPropList1.Create(GroupBoxSaveTo, {.bounds = {150, 50, 200, 21}, .style = ui::ComboBox::kDropDown, .dropDownCount = 12});
    Label4.Create(GroupBoxSaveTo, {.bounds = {30, 84, 0, 0}, .text = L"填写位置："});
    CountSaveTo.Create(GroupBoxSaveTo, {.bounds = {150, 80, 200, 21},
                                        .items = {L"自定义属性优先", L"仅自定义属性", L"仅配置属性"},
                                        .itemIndex = 0});
    chkDonotAddPoweredBy.Create(GroupBox1, {.bounds = {14, 306, 440, 18}, .text = L"不添加\"&Powered by\"自定义属性"});

    CbCountConfig.onChange = [this] { CbCountConfigChange(); };
    ChKSaveCount.onClick = [this] { ChKSaveCountClick(); };
}

void TFileManagerSettingFrame::SettingInt() {
    std::vector<std::wstring> names;
    std::wstring propertyFile = ReadOptionString(L"PropertyFile", L"");
    if (!propertyFile.empty())
        if (auto file = LoadTextLines(propertyFile)) names = file->lines;
    cbPropList1.SetItems(names);
    std::vector<std::wstring> keys;
    for (const PropColumn& p : ParsePropColumns(GetCustomPropNamesJson())) keys.push_back(p.keyName);
    // The items must be in place before the options are read, because the stored column is looked
    // up among them further down. This list offers the table's KeyName values, while cbPropList1
    // offers the lines of PropertyFile.
    cbPropList2.SetItems(keys);

    db::Connection c;
    OpenConfigDb(c);
    CbGetSldDataAgain.SetItemIndex(static_cast<int>(GetOptionInt(c, L"GetSldDataAgain", 0)));
    ChkToUseBomList.SetChecked(GetOptionBool(c, L"UseBomList", false));
    CbCountConfig.SetItemIndex(static_cast<int>(GetOptionInt(c, L"CountConfig", 0)));
    // Chosen as the column's collation compares: without regard to case.
    const std::wstring diff = LowerCase(GetOptionText(c, L"BomDiffPropName", L""));
    // The loop does not stop at a match, so of two names that differ only in case the later one is
    // selected. A stored name that matches no item selects nothing here.
    for (int i = 0; i < cbPropList2.Count(); ++i)
        if (LowerCase(cbPropList2.Item(i)) == diff) cbPropList2.SetItemIndex(i);
    ChKSaveCount.SetChecked(GetOptionBool(c, L"SaveCount", false));
    cbPropList1.SetText(GetOptionText(c, L"CountPropName", L""));
    CountSaveTo.SetItemIndex(static_cast<int>(GetOptionInt(c, L"CountSaveTo", 0)));
    chkDonotAddPoweredBy.SetChecked(GetOptionBool(c, L"DonotAddPoweredBy", false));
    c.Close();

    // The rules are set directly and not through CbCountConfigChange, which would also overwrite
    // the location just loaded: with CountConfig 0 and CountSaveTo 1 stored, it would turn the 1
    // into 0.
    cbPropList1.SetEnabled(ChKSaveCount.Checked());
    CountSaveTo.SetEnabled(CbCountConfig.ItemIndex() == 2 && ChKSaveCount.Checked());
    cbPropList2.SetEnabled(CbCountConfig.ItemIndex() == 0);
}

// Method 0 compares a table column, so it alone needs cbPropList2, and it fixes the location at
// entry 0. Method 1 counts each configuration as its own part and fixes the location at entry 2,
// the configuration properties. Method 2 leaves the location to the user and keeps the current
// entry: coming from method 1, it starts at 2.
void TFileManagerSettingFrame::CbCountConfigChange() {
    switch (CbCountConfig.ItemIndex()) {
    case 0:
        cbPropList2.SetEnabled(true);
        CountSaveTo.SetItemIndex(0);
        CountSaveTo.SetEnabled(false);
        break;
    case 1:
        cbPropList2.SetEnabled(false);
        CountSaveTo.SetItemIndex(2);
        CountSaveTo.SetEnabled(false);
        break;
    default:
        cbPropList2.SetEnabled(false);
        CountSaveTo.SetEnabled(ChKSaveCount.Checked());
        break;
    }
}

void TFileManagerSettingFrame::ChKSaveCountClick() {
    cbPropList1.SetEnabled(ChKSaveCount.Checked());
    // Both conditions are needed: under method 0 or 1, checking the box frees the property name
    // but the location stays fixed.
    CountSaveTo.SetEnabled(ChKSaveCount.Checked() && CbCountConfig.ItemIndex() == 2);
}

// Disabled controls are saved like the others, so a choice that does not apply at the moment is
// still there on the next load.
void TFileManagerSettingFrame::SettingSave(db::Connection& db) {
    SetOptionInt(db, L"GetSldDataAgain", CbGetSldDataAgain.ItemIndex());
    SetOptionInt(db, L"CountConfig", CbCountConfig.ItemIndex());
    SetOptionBool(db, L"UseBomList", ChkToUseBomList.Checked());
    SetOptionInt(db, L"CountSaveTo", CountSaveTo.ItemIndex());
    SetOptionText(db, L"CountPropName", cbPropList1.Text());
    SetOptionText(db, L"BomDiffPropName", cbPropList2.Text());
    // The mark goes to rows that are in CustomPropNames at this moment. A row inserted or renamed
    // later in the transaction is not marked by this call.
    MarkDiffedColumn(db, cbPropList2.Text());
    SetOptionBool(db, L"SaveCount", ChKSaveCount.Checked());
    SetOptionBool(db, L"DonotAddPoweredBy", chkDonotAddPoweredBy.Checked());
}
