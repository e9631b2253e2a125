#pragma once
// The tree control, with check boxes drawn from its state images (1 unchecked, 2 checked).
// Nodes are the control's item handles; the absolute index is a node's place in depth-first
// order, as the VCL counts it.
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "Control.h"

namespace ui {

class TreeView : public Control {
public:
    using Node = HTREEITEM;
    struct CreateArgs {
        Bounds bounds;
        bool checkBoxes = false;
        bool readOnly = true; // no in-place editing of captions
        HIMAGELIST images = nullptr;
        bool hideSelection = false;
        Align align = Align::None;
        unsigned anchors = kAnchorsDefault;
    };
    void Create(Container& parent, const CreateArgs& args);
    // The check-box style (state images 1 and 2) on a tree created without it.
    void SetCheckBoxes();
    void SetImages(HIMAGELIST images);

    // A new last child of `parent` (nullptr: a new root).
    Node AddChild(Node parent, std::wstring_view text, int image = -1, int selectedImage = -1);
    void Delete(Node node);
    void Clear();
    int Count() const;
    Node NodeAt(int absoluteIndex) const;
    int AbsoluteIndex(Node node) const;
    Node Parent(Node node) const;
    std::vector<Node> Children(Node node) const; // nullptr: the roots
    std::wstring NodeText(Node node) const;
    void SetNodeText(Node node, std::wstring_view text);
    void SetNodeImages(Node node, int image, int selectedImage, int overlay = -1);
    int NodeImage(Node node) const;
    // State image index: 0 none, 1 unchecked, 2 checked.
    int StateIndex(Node node) const;
    void SetStateIndex(Node node, int index);
    bool Checked(Node node) const { return StateIndex(node) == 2; }
    void SetChecked(Node node, bool checked) { SetStateIndex(node, checked ? 2 : 1); }
    Node Selected() const;
    // Selecting runs onChange, as a click does.
    void Select(Node node);
    void Expand(Node node, bool all = false);
    void Collapse(Node node);
    bool Expanded(Node node) const;
    Node NodeAtPoint(POINT clientPoint) const;
    // Where a node's check box is drawn, for clicks (client coordinates).
    POINT CheckBoxPoint(Node node) const;

    std::function<void(Node)> onChange; // the selection changed; not while it is cleared
    // A click of either button released over the tree, after the control has toggled a check
    // box that a left click hit; a right click is reported before the tree's popup.
    std::function<void(POINT clientPoint)> onMouseUp;
    // Space toggled the selected node's check box, reported after the control toggled it.
    std::function<void(Node)> onKeyCheck;
    // A key moved the selection (arrows, Home, a letter), after onChange for the same node.
    std::function<void(Node)> onKeySelect;

    LRESULT OnNotify(NMHDR* hdr, bool& handled) override;
    void OnDeferred(WPARAM code) override;
    bool PreTranslateMessage(MSG& msg) override;

private:
    enum : WPARAM { kDeferMouseUp, kDeferKeyCheck };
    POINT clickPoint_{};
    Node keyNode_ = nullptr;
    int keyState_ = 0;
    bool clearing_ = false;
};

} // namespace ui
