#pragma once
// The debug window into which the actuator engine writes the steps of a debug run.
#include <windows.h>

#include "Form.h"
#include "StdControls.h"

class TDebugForm : public ui::Form {
public:
    explicit TDebugForm(HWND owner = nullptr);
    ui::Memo Memo1;
};
