#pragma once
// partswap's tool window: the documents a SolidWorks part, assembly or drawing references,
// and the replacement of one of them by another part or assembly.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "AddinDllFrame.h"
#include "ListControls.h"
#include "OleAuto.h"
#include "StdControls.h"

// The full paths of the documents `document` references, in SolidWorks' order (the second
// text of each name-and-path pair); nothing when the query fails or answers no array.
std::optional<std::vector<std::wstring>> ReferencedDocuments(const ole::Dispatch& sw, const std::wstring& document);

class TPartSwapFrm : public HostedToolForm {
public:
    TPartSwapFrm();

    static HWND HostWnd;

    ui::LabeledEdit LabeledEdit1;
    ui::Button BtnBrowser1;
    ui::Label Label1;
    ui::ListBox ListBox1;
    ui::LabeledEdit LabeledEdit2;
    ui::Button BtnBrowser2;
    ui::Button BtnOK;
    ui::Button BtnCancel;

private:
    void BtnBrowser1Click();
    void BtnBrowser2Click();
    void BtnOKClick();
    void BtnCancelClick();
    void FormClose(ui::CloseAction& action);
};
