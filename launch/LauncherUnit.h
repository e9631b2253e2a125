#pragma once
// Launcher's start window: opens the tools program or one of the tools, and starts the
// update checker once, a second after it appears.
#include "Form.h"
#include "StdControls.h"

class TLauncherFrm : public ui::Form {
public:
    TLauncherFrm();
    ~TLauncherFrm() override;

private:
    void StartAndClose(const wchar_t* program, const std::wstring& parameters);
    void ShowTopic(const std::wstring& topic);
    void Timer1Timer();

    ui::Button Button1, Button7, Button2, Button6, Button4, Button5, Button3;
    ui::Label Label1, Label4;
    UINT_PTR timer_ = 0;
};
