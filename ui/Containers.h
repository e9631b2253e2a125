#pragma once
// Controls that hold controls: panels, group boxes, radio groups, and page controls with
// their tab sheets. Each is a window of the layer that routes its children's notifications.
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Control.h"
#include "StdControls.h"

namespace ui {

class Panel : public Container {
public:
    enum Bevel { kBevelNone, kBevelRaised, kBevelLowered };
    struct CreateArgs {
        Bounds bounds;
        std::wstring caption; // drawn in the middle, as the VCL's panel does
        int bevelOuter = kBevelRaised;
        Align align = Align::None;
        unsigned anchors = kAnchorsDefault;
    };
    void Create(Container& parent, const CreateArgs& args);

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    int bevel_ = kBevelRaised;
};

class GroupBox : public Container {
public:
    struct CreateArgs {
        Bounds bounds;
        std::wstring caption;
        Align align = Align::None;
        unsigned anchors = kAnchorsDefault;
    };
    void Create(Container& parent, const CreateArgs& args);
    RECT AlignRect() const override;

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
};

// A group box of radio buttons, one per item; ItemIndex is the checked one (-1: none).
class RadioGroup : public GroupBox {
public:
    struct CreateArgs {
        Bounds bounds;
        std::wstring caption;
        std::vector<std::wstring> items;
        int itemIndex = -1;
        Align align = Align::None;
        unsigned anchors = kAnchorsDefault;
    };
    void Create(Container& parent, const CreateArgs& args);
    int ItemIndex() const;
    void SetItemIndex(int index);
    RadioButton& Button(int index) { return *buttons_[index]; }
    int Count() const { return static_cast<int>(buttons_.size()); }
    // The buttons follow the group's enabled state, as in the VCL.
    void SetEnabled(bool enabled) override;
    std::function<void()> onClick;

private:
    void PlaceButtons();
    std::vector<std::unique_ptr<RadioButton>> buttons_;
};

class PageControl;

class TabSheet : public Container {
public:
    struct CreateArgs {
        std::wstring caption;
        int imageIndex = -1;
        bool tabVisible = true;
        bool enabled = true;
    };
    ~TabSheet() override;
    void Create(PageControl& pages, const CreateArgs& args);
    PageControl* Pages() const { return pages_; }
    int PageIndex() const;
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index);
    bool TabVisible() const { return tabVisible_; }
    void SetTabVisible(bool visible);
    void SetCaption(std::wstring_view caption);
    // Entering and leaving the active page.
    std::function<void()> onShow;
    std::function<void()> onHide;

private:
    friend class PageControl;
    PageControl* pages_ = nullptr;
    int imageIndex_ = -1;
    bool tabVisible_ = true;
};

// The tab strip with its pages. The pages are its children; only the active one is shown.
class PageControl : public Container {
public:
    struct CreateArgs {
        Bounds bounds;
        HIMAGELIST images = nullptr; // the tabs' image indexes refer to it
        Align align = Align::None;
        unsigned anchors = kAnchorsDefault;
    };
    ~PageControl() override;
    void Create(Container& parent, const CreateArgs& args);
    const std::vector<TabSheet*>& Pages() const { return pages_; }
    TabSheet* ActivePage() const { return active_; }
    int ActivePageIndex() const;
    // As the VCL's ActivePage: the pages' onHide and onShow run; onChanging and onChange are
    // for the user's clicks on the tabs.
    void SetActivePage(TabSheet* page);
    void SetActivePageIndex(int index) { SetActivePage(index >= 0 && index < int(pages_.size()) ? pages_[index] : nullptr); }
    void SetImages(HIMAGELIST images);
    HWND TabHandle() const { return tabs_; }
    RECT AlignRect() const override;
    // Clicks on a tab: the index of the page under a client point, or -1.
    int PageAt(POINT clientPoint) const;

    std::function<bool()> onChanging; // false keeps the current page
    std::function<void()> onChange;

    // Ctrl+Tab, Ctrl+PgDn: the next page; Ctrl+Shift+Tab, Ctrl+PgUp: the previous one.
    bool PreTranslateMessage(MSG& msg) override;

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    friend class TabSheet;
    // The next shown tab in that direction, as the user's click on it would choose it.
    void SelectNextPage(int step);
    void AddPage(TabSheet* page);
    void RemovePage(TabSheet* page);
    void UpdateTabs();
    void LayoutPages();
    void ShowActive(TabSheet* page);

    HWND tabs_ = nullptr;
    std::vector<TabSheet*> pages_;
    TabSheet* active_ = nullptr;
    bool updating_ = false;
};

} // namespace ui
