// sheetstd.dll: export 1 hands out the sheet-format and drafting-standard tool.
#include "AddinDllFrame.h"
#include "SheetStdUnit.h"

BREV_ADDIN_EXPORT(CreateSheetStdAddin, TSheetStdFrm)
