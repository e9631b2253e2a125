#pragma once
// A tool bar of action buttons: each shows its action's picture and hint, follows its enabled,
// visible and checked states, and runs it when clicked.
#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "Control.h"

namespace ui {

class Action;

class ToolBar : public Control {
public:
    struct CreateArgs {
        int buttonSize = 28;
        HIMAGELIST images = nullptr;
        HIMAGELIST disabledImages = nullptr;
        Align align = Align::Top;
    };
    ~ToolBar() override;
    void Create(Container& parent, const CreateArgs& args);
    void AddButton(Action& action);
    void AddSeparator();
    int ButtonCount() const;

    void OnCommandId(WORD id, WORD code) override;
    LRESULT OnNotify(NMHDR* hdr, bool& handled) override;

    // Called by the actions.
    void Update(Action* action);
    void Forget(Action* action);

private:
    int IndexOf(Action* action) const;
    void KeepButtonSize();
    int buttonSize_ = 0; // pixels
    std::vector<Action*> buttons_; // null for separators
};

} // namespace ui
