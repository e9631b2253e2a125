#pragma once
// The design program's about box: version, the maker's web and mail addresses.
#include <windows.h>

#include "Form.h"
#include "StdControls.h"

class Taboutfrm : public ui::Form {
public:
    explicit Taboutfrm(HWND owner = nullptr);

    void Label2Click();

    ui::Label ProductName;
    ui::Label Version;
    ui::Label Copyright;
    ui::Label Label2; // the web address, as a link
    ui::Label LabelMail;
    ui::Button OKButton;
};
