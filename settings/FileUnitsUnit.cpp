/*
 * Shows a unit system with one unit for each category, and stores the system, the decimals and the
 * resulting units. The category tables fill the rows of two editors, a chosen preset overwrites
 * those rows by position, and CustomUnits gathers them again into one text. UnitVE1's rows come
 * before UnitVE2's in both directions, so the order of the categories has to agree with the order
 * inside UnitsPreset.
 */
#include "FileUnitsUnit.h"

#include "Database.h"
#include "ReadOptionUnit.h"

// ---------------------------------------------------------------- TUnitEditor

void TUnitEditor::Create(ui::Container& parent, const ui::Bounds& b, const std::vector<UnitCategory>& categories) {
    ui::Panel::Create(parent, {.bounds = b, .bevelOuter = kBevelNone});
    int y = 6;
    for (const UnitCategory& c : categories) {
        // Each row lives on the heap, so its label and box keep their addresses when rows_ grows.
        auto row = std::make_unique<Row>();
        row->category = c;
        row->label.Create(*this, {.bounds = {8, y + 4, 78, 16}, .text = c.name});
        // With a width of 222 the box is 124 wide and ends at 212, which leaves a margin of 10. A
        // row that is not read-only also takes typed text, so its unit may be missing from the
        // list of units.
        row->box.Create(*this, {.bounds = {88, y, b.width - 98, 21},
                                .items = c.units,
                                .style = c.readOnly ? ui::ComboBox::kDropDownList : ui::ComboBox::kDropDown,
                                .dropDownCount = 12});
        row->box.SetText(c.loaded);
        rows_.push_back(std::move(row));
        y += 28;
    }
}

std::wstring TUnitEditor::Value(int row) const { return rows_[row]->box.Text(); }

void TUnitEditor::SetValue(int row, const std::wstring& unit) { rows_[row]->box.SetText(unit); }

// Each value carries its category's list along, because BuildCustomUnits looks up the unit's
// position in it.
std::vector<UnitValue> TUnitEditor::Values() const {
    std::vector<UnitValue> values;
    for (const auto& r : rows_) values.push_back({r->category.name, r->box.Text(), r->category.units});
    return values;
}

void TUnitEditor::SetEnabled(bool enabled) {
    for (auto& r : rows_) {
        r->label.SetEnabled(enabled);
        // A read-only row never takes a choice.
        r->box.SetEnabled(enabled && !r->category.readOnly);
    }
}

// ---------------------------------------------------------------- TFileUnitsFrame

void TFileUnitsFrame::Create(ui::Container& parent) {
    ui::Panel::Create(parent, {.bevelOuter = kBevelNone, .align = ui::Align::Client});
    GroupBox1.Create(*this, {.caption = L"单位系统", .align = ui::Align::Client});
    UnitsSystem.Create(GroupBox1, {.bounds = {12, 20, 220, 150}, .items = UnitsSystemNames(), .itemIndex = 0});
    Label1.Create(GroupBox1, {.bounds = {250, 32, 0, 0}, .text = L"小数位："});
    cbUnitDecimals.Create(GroupBox1, {.bounds = {310, 28, 120, 21},
                                      .items = {L"无", L".1", L".12", L".123", L".1234", L".12345", L".123456",
                                                L".1234567", L".12345678"},
                                      .itemIndex = 2,
                                      .dropDownCount = 9});
    UnitVE1.Create(GroupBox1, {12, 178, 222, 148}, UnitCategories1());
    UnitVE2.Create(GroupBox1, {242, 178, 222, 148}, UnitCategories2());
    Label2.Create(GroupBox1, {.bounds = {12, 334, 456, 30},
                              .text = L"* 设置后可通过Brevanto的“文件管理器”对SW文件批量进行单位系统更改",
                              .wordWrap = true});
    UnitsSystem.onClick = [this] { UnitsSystemClick(); };
}

void TFileUnitsFrame::SettingInt() {
    int system = static_cast<int>(ReadOptionInt(L"UnitsSystem", 0));
    cbUnitDecimals.SetItemIndex(static_cast<int>(ReadOptionInt(L"UnitsDecimals", 2)));
    // The editors start from the loaded values, never from CustomUnits.
    for (auto [editor, categories] : {std::pair{&UnitVE1, &UnitCategories1()}, std::pair{&UnitVE2, &UnitCategories2()}})
        for (int i = 0; i < editor->RowCount(); ++i) editor->SetValue(i, (*categories)[i].loaded);
    UnitsSystem.SetItemIndex(system);
    // The loaded values have to be in the rows before this call. A preset replaces them, so system
    // 0 turns the first row from 毫米 into 厘米, while the custom system leaves them standing.
    UnitsSystemClick();
}

void TFileUnitsFrame::UnitsSystemClick() {
    // The custom system has no preset, so the units of the system chosen before remain as the
    // starting point for editing.
    std::optional<std::vector<std::wstring>> preset = UnitsPreset(UnitsSystem.ItemIndex());
    if (preset) {
        // The counter runs on across both editors: five rows take entries 0 to 4 and four rows
        // take 5 to 8. A new category therefore needs an entry at the same place in every preset,
        // or the index would run past the end.
        int i = 0;
        for (TUnitEditor* editor : {&UnitVE1, &UnitVE2})
            for (int row = 0; row < editor->RowCount(); ++row) editor->SetValue(row, (*preset)[i++]);
    }
    const bool custom = UnitsSystem.ItemIndex() == kCustomUnitsSystem;
    UnitVE1.SetEnabled(custom);
    UnitVE2.SetEnabled(custom);
}

std::wstring TFileUnitsFrame::CustomUnits() const {
    std::vector<UnitValue> rows = UnitVE1.Values();
    for (UnitValue& v : UnitVE2.Values()) rows.push_back(std::move(v));
    return BuildCustomUnits(rows);
}

void TFileUnitsFrame::SettingSave(db::Connection& db) {
    SetOptionInt(db, L"UnitsSystem", UnitsSystem.ItemIndex());
    SetOptionInt(db, L"UnitsDecimals", cbUnitDecimals.ItemIndex());
    // The units are written for preset systems too, so the stored text matches the rows on the
    // page whichever system is selected.
    SetOptionText(db, L"CustomUnits", CustomUnits());
}
