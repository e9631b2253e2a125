#pragma once
// The options dialog's page "单位系统": the unit system the file manager gives the files it
// saves, its decimals, and the units of each category (CustomUnits).
#include <memory>
#include <vector>

#include "Containers.h"
#include "ListControls.h"
#include "SettingRun.h"
#include "StdControls.h"

namespace db {
class Connection;
}

// One unit per category: the category's name beside a box of its units. A read-only row
// shows its unit without a choice.
class TUnitEditor : public ui::Panel {
public:
    void Create(ui::Container& parent, const ui::Bounds& bounds, const std::vector<UnitCategory>& categories);
    int RowCount() const { return static_cast<int>(rows_.size()); }
    std::wstring Value(int row) const;
    void SetValue(int row, const std::wstring& unit);
    ui::ComboBox& Editor(int row) { return rows_[row]->box; }
    // The rows as CustomUnits takes them.
    std::vector<UnitValue> Values() const;
    void SetEnabled(bool enabled) override;

private:
    struct Row {
        UnitCategory category;
        ui::Label label;
        ui::ComboBox box;
    };
    std::vector<std::unique_ptr<Row>> rows_;
};

class TFileUnitsFrame : public ui::Panel {
public:
    void Create(ui::Container& parent);

    // UnitsSystem and UnitsDecimals; the editors start from the categories' loaded values.
    void SettingInt();
    // UnitsSystem, UnitsDecimals and CustomUnits.
    void SettingSave(db::Connection& db);
    // The preset of the selected system; "自定义" keeps the units and makes them editable.
    void UnitsSystemClick();
    std::wstring CustomUnits() const;

    ui::GroupBox GroupBox1;
    ui::RadioGroup UnitsSystem;
    ui::Label Label1;
    ui::ComboBox cbUnitDecimals;
    TUnitEditor UnitVE1;
    TUnitEditor UnitVE2;
    ui::Label Label2;
};
