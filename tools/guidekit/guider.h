#pragma once
// guidekit's tool window: the introduction of new features, an empty page in its host.
#include <windows.h>

#include "AddinDllFrame.h"

class TguiderFrm : public HostedToolForm {
public:
    TguiderFrm();

    static HWND HostWnd;
};
