#pragma once
// The interface-events dialog: the user picks a control of the input page on the left and
// writes, on the right, the script that runs when that control changes. Each control keeps
// one "onchanged" script in the project's ServerFormula table.
#include <windows.h>

#include <string>

#include "Form.h"
#include "Grid.h"
#include "StdControls.h"
#include "VbsEditor.h"

namespace db {
class Connection;
}

// Replaces the control's scripts by its one "onchanged" script.
void StoreControlScript(db::Connection& c, const std::wstring& editName, const std::wstring& formula);
// The control's "onchanged" script; a control without one gets an empty one stored at once.
std::wstring LoadControlScript(db::Connection& c, const std::wstring& editName);

class TEditEventsFrm : public ui::Form {
public:
    explicit TEditEventsFrm(HWND owner = nullptr);

    void FormCreate();
    void FormShow();
    void EditNameListClick();
    void Button1Click();
    void FormClose();
    void Memo1Change();
    // Stores the current control's script (none current: nothing to store); false, with the
    // error shown, when it could not be stored.
    bool StoreCurrentScript();

    ui::Label Label1, Label2, Label3;
    ui::Label LabeEditName; // the control whose script is being edited; empty when none
    // One row per control of the input page: its name and its kind (filled by the page designer).
    ui::ValueList EditNameList;
    TVbsEditor Memo1;
    ui::Button Button1;

private:
    // The working copy of the open project.
    std::wstring ProjectPath() const;
};

// Created once by the program block, shown by the formula-variables page.
extern TEditEventsFrm* EditEventsFrm;
