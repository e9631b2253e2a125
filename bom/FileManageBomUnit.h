#pragma once
// The BOM options frame: the two Excel templates and the sort choice of the export summed by
// part, read from and written to the configuration database.
#include <string>
#include <vector>

#include "Containers.h"
#include "FileDialogs.h"
#include "ListControls.h"
#include "StdControls.h"

namespace db {
class Connection;
}

// The sort entries: the two fixed ones, then the KeyName of every custom property.
std::vector<std::wstring> BomSortEntries(const std::wstring& customPropNamesJson);

class TFileManageBomFrame : public ui::Panel {
public:
    void Create(ui::Container& parent, const ui::Bounds& bounds, ui::Align align = ui::Align::None);

    // Fills the controls from the configuration database.
    void SettingInt();
    // Writes the controls' values in one transaction; on an error nothing changes.
    void SettingSave();
    // The same on the caller's connection, inside the caller's transaction (the options dialog).
    void SettingSave(db::Connection& db);

    ui::GroupBox GroupBoxExport;
    ui::GroupBox GroupBoxTemplate;
    ui::LabeledEdit Bom1Template;
    ui::Button Button1;
    ui::LabeledEdit Bom2Template;
    ui::Button Button2;
    ui::GroupBox GroupBoxSort;
    ui::Label SortLabel;
    ui::ComboBox cbpropList;
    ui::RadioGroup RGOrderBy;
    ui::FileDialogArgs filePath;

private:
    void Button1Click();
    void Button2Click();
    void Browse(ui::LabeledEdit& edit);
};
