#pragma once
// The status bar at the bottom of a form, with text panels and owner-drawn panels (a progress
// bar is placed into one by the form's onDrawPanel), and the image lists of tabs, trees and
// combo boxes.
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "Control.h"

namespace ui {

class StatusBar : public Control {
public:
    struct Panel {
        int width = 50; // the last panel takes the rest of the bar
        bool ownerDraw = false;
    };
    struct CreateArgs {
        std::vector<Panel> panels;
        bool sizeGrip = true;
    };
    // Always aligned to the bottom of its parent.
    void Create(Container& parent, const CreateArgs& args);
    int PanelCount() const { return static_cast<int>(panels_.size()); }
    std::wstring PanelText(int index) const;
    void SetPanelText(int index, std::wstring_view text);
    RECT PanelRect(int index) const;

    // An owner-drawn panel needs drawing; the rectangle is in the bar's client coordinates.
    std::function<void(int index, const RECT& rect)> onDrawPanel;
    bool OnDrawItem(DRAWITEMSTRUCT* dis) override;

private:
    void ApplyParts();
    std::vector<Panel> panels_;
    std::vector<std::wstring> texts_;
};

// Owner of one image list.
class ImageList {
public:
    ImageList() = default;
    // The size of one image in 96-DPI pixels; the list holds them scaled.
    ImageList(int width, int height) { Create(width, height); }
    ~ImageList();
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;

    void Create(int width, int height);
    int AddIcon(HICON icon);
    // A bitmap of one or more images side by side; `mask` is the transparent colour.
    int AddBitmap(HBITMAP bitmap, COLORREF mask = RGB(255, 0, 255));
    int Count() const;
    HIMAGELIST Handle() const { return list_; }

private:
    HIMAGELIST list_ = nullptr;
    int width_ = 16;
    int height_ = 16;
};

} // namespace ui
