#pragma once
// Enabling or disabling a container together with everything inside it. Each routine walks
// the container's direct children from the last to the first, sets each child's state and
// descends into the panels, group boxes, page controls and tab sheets among them, so the
// whole tree below the starting container ends in the requested state.
namespace ui {

class GroupBox;
class PageControl;
class Panel;
class TabSheet;

void SetTabSheetEnabled(TabSheet& sheet, bool enabled);   // sets the sheet itself first
void SetPanelEnabled(Panel& panel, bool enabled);         // sets the panel itself first
void SetGroupBoxEnabled(GroupBox& box, bool enabled);     // leaves the box's own state to its caller
void SetPageControlEnabled(PageControl& pages, bool enabled); // leaves its own state to its caller

} // namespace ui
