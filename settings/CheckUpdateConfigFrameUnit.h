#pragma once
// The update-check page: how often the update checker looks for a new version. The update
// checker's options dialog shows it, and so does the settings dialog.
#include <cstdint>

#include "Containers.h"
#include "ListControls.h"
#include "StdControls.h"

namespace db {
class Connection;
}

class TCheckUpdateConfigFrame : public ui::Panel {
public:
    struct CreateArgs {
        ui::Bounds bounds;
        ui::Align align = ui::Align::None;
        unsigned anchors = ui::kAnchorsDefault;
    };
    void Create(ui::Container& parent, const CreateArgs& args);

    // Loads the list from CheckUpdateDay (default 0).
    void SettingInt();
    // Writes CheckUpdateDay (the list's index) and CheckedUpdateDay (today) on its own
    // connection, in one transaction.
    void SettingSave();
    // The same on the caller's connection, inside the caller's transaction.
    void SettingSave(db::Connection& db);

    ui::GroupBox GroupBox1;
    ui::Label Label1;
    ui::ComboBox CbCheckDay;
};
