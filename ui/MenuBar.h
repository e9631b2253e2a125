#pragma once
// A menu bar inside a window (a form's own menu bar can only sit on a top-level window): flat
// text buttons on a tool bar, each dropping down its popup menu below itself.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "Control.h"
#include "Menus.h"

namespace ui {

class MenuBar : public Control {
public:
    struct CreateArgs {
        Bounds bounds;
        Align align = Align::None;
        unsigned anchors = kAnchorsDefault;
    };
    void Create(Container& parent, const CreateArgs& args);
    // A new entry at the end of the bar; its items are added to the menu returned.
    PopupMenu& Add(std::wstring caption);
    int MenuCount() const { return static_cast<int>(menus_.size()); }
    PopupMenu& Menu(int index) { return *menus_[index]; }
    const std::wstring& Caption(int index) const { return captions_[index]; }
    // Shows the entry's menu below its button; the chosen item runs before it returns.
    void DropDown(int index);

    void OnCommandId(WORD id, WORD code) override;

private:
    std::vector<std::unique_ptr<PopupMenu>> menus_;
    std::vector<std::wstring> captions_;
    std::vector<std::unique_ptr<std::wstring>> shown_; // the buttons' texts, which must stay put
};

} // namespace ui
