// setcore.dll: export 1 hands out the options dialog.
#include "AddinDllFrame.h"
#include "SettingUnit.h"

BREV_ADDIN_EXPORT(CreateSettingsAddin, TSettingFrm)
