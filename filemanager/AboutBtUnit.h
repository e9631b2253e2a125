#pragma once
// The about box of BrevTools.
#include <windows.h>

#include "Form.h"
#include "StdControls.h"

class TaboutBtfrm : public ui::Form {
public:
    explicit TaboutBtfrm(HWND owner);
    ~TaboutBtfrm() override;

    ui::Image ProgramIcon;
    ui::Label ProductName;
    ui::Label Version;
    ui::Label Label2;
    ui::Label Label8;
    ui::Button OKButton;

private:
    void FormCreate();
    void Label2Click();
    void OKButtonClick();

    HBITMAP picture_ = nullptr;
};

// The maker's web address that the box shows and opens.
const wchar_t* MakerHomePage();
