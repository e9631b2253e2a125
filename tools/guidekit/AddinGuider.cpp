// guidekit.dll: export 2 hands out the feature-introduction window.
#include "AddinDllFrame.h"
#include "guider.h"

BREV_ADDIN_EXPORT(CreateGuiderAddin, TguiderFrm)
