#pragma once
// Combo boxes (with item images when given an image list) and list boxes.
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "Control.h"

namespace ui {

class ComboBox : public Control {
public:
    enum Style { kDropDown, kDropDownList };
    struct CreateArgs {
        Bounds bounds; // the height of the closed box
        std::vector<std::wstring> items;
        int itemIndex = -1;
        int style = kDropDownList;
        HIMAGELIST images = nullptr; // items then carry image indexes
        int dropDownCount = 8;
        Align align = Align::None;
        unsigned anchors = kAnchorsDefault;
    };
    void Create(Container& parent, const CreateArgs& args);

    int Count() const;
    std::wstring Item(int index) const;
    std::vector<std::wstring> Items() const;
    // Image, selected image and overlay apply with an image list.
    void AddItem(std::wstring_view text, int image = -1, int selectedImage = -1, int overlay = -1);
    void SetItems(const std::vector<std::wstring>& items);
    void Clear();
    int ItemIndex() const;
    // Selects without onChange, as the VCL does for a set ItemIndex.
    void SetItemIndex(int index);
    // The text shown: the chosen item, or what was typed in a drop-down box.
    std::wstring Text() const;
    void SetText(std::wstring_view text);
    int IndexOf(std::wstring_view text) const;

    std::function<void()> onChange; // the user chose an item or typed
    void OnCommand(WORD code) override;

private:
    bool extended_ = false;
};

class ListBox : public Control {
public:
    struct CreateArgs {
        Bounds bounds;
        std::vector<std::wstring> items;
        bool multiSelect = false;
        bool sorted = false;
        Align align = Align::None;
        unsigned anchors = kAnchorsDefault;
    };
    void Create(Container& parent, const CreateArgs& args);

    int Count() const;
    std::wstring Item(int index) const;
    std::vector<std::wstring> Items() const;
    int AddItem(std::wstring_view text);
    void InsertItem(int index, std::wstring_view text);
    void DeleteItem(int index);
    void SetItems(const std::vector<std::wstring>& items);
    void Clear();
    int IndexOf(std::wstring_view text) const;
    int ItemIndex() const;
    void SetItemIndex(int index);
    bool Selected(int index) const;
    void SetSelected(int index, bool selected);
    void SetHorizontalExtent(int pixels);
    int ItemAt(POINT clientPoint) const;

    std::function<void()> onClick; // the selection changed by the user
    std::function<void()> onDblClick;
    void OnCommand(WORD code) override;

private:
    bool multi_ = false;
};

} // namespace ui
