#pragma once
// The options dialog's page "属性表格": the property columns of the file manager's grid
// (table CustomPropNames). The rows are edited here and written on OK with the other options.
#include <cstdint>
#include <vector>

#include "Containers.h"
#include "Grid.h"
#include "SettingRun.h"
#include "StdControls.h"

namespace db {
class Connection;
}

class TFileManagerListFrame : public ui::Panel {
public:
    enum Col { kOrderID, kId, kKeyName, kCustomName };

    void Create(ui::Container& parent);

    // The rows by OrderID; the "属性名称" column picks from the lines of PropertyFile.
    void SettingInt();
    // Writes what the user changed in the rows.
    void SettingSave(db::Connection& db);

    // The rows as the grid shows them now.
    std::vector<PropNameRow> Rows() const;
    // The navigator's buttons: a new row before the current one; the current row deleted.
    void InsertClick();
    void DeleteClick();

    ui::GroupBox GroupBox1;
    ui::Label Label1;
    ui::Grid DBGridEh1;
    ui::Button BtnInsert;
    ui::Button BtnDelete;
    ui::Label Label2;

private:
    void Renumber();
    std::vector<PropNameRow> loaded_;
    std::vector<int64_t> ids_;        // by grid row; 0 for inserted rows
    std::vector<int64_t> isDefault_;  // kept as loaded
};
