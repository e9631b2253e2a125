// drawout.dll: export 1 hands out the drawing export tool.
#include "AddinDllFrame.h"
#include "ExportDrawUnit.h"

BREV_ADDIN_EXPORT(CreateExportDrawAddin, TExportDrawFrm)
