/*
 * Walks a control tree by mutual recursion: SetChildrenEnabled sets each child, picks the routine
 * for a nested container by its run-time type, and that routine calls back for the next level.
 */
#include "ContainerEnabling.h"

#include "Containers.h"

namespace ui {
namespace {

void SetChildrenEnabled(Container& c, bool enabled) {
    const auto& children = c.Controls();
    for (size_t i = children.size(); i-- > 0;) {
        Control* child = children[i];
        // Set before the descent, which is why the group box and page control routines can leave
        // their own state alone.
        child->SetEnabled(enabled);
        if (auto* p = dynamic_cast<Panel*>(child)) SetPanelEnabled(*p, enabled);
        // A radio group is not a plain group box; its buttons follow it by themselves.
        else if (auto* g = dynamic_cast<GroupBox*>(child); g && !dynamic_cast<RadioGroup*>(child))
            SetGroupBoxEnabled(*g, enabled);
        else if (auto* pc = dynamic_cast<PageControl*>(child)) SetPageControlEnabled(*pc, enabled);
    }
}

} // namespace

void SetTabSheetEnabled(TabSheet& sheet, bool enabled) {
    sheet.SetEnabled(enabled);
    SetChildrenEnabled(sheet, enabled);
}

void SetPanelEnabled(Panel& panel, bool enabled) {
    panel.SetEnabled(enabled);
    SetChildrenEnabled(panel, enabled);
}

void SetGroupBoxEnabled(GroupBox& box, bool enabled) { SetChildrenEnabled(box, enabled); }

void SetPageControlEnabled(PageControl& pages, bool enabled) {
    const auto& children = pages.Controls();
    for (size_t i = children.size(); i-- > 0;) {
        Control* child = children[i];
        child->SetEnabled(enabled);
        // Sets the sheet a second time with the same value and then descends into it.
        if (auto* sheet = dynamic_cast<TabSheet*>(child)) SetTabSheetEnabled(*sheet, enabled);
    }
}

} // namespace ui
