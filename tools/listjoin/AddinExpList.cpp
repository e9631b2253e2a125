// listjoin.dll: export 1 hands out the BOM export window over the summary file that the host
// process names on its command line.
#include "AddinDllFrame.h"
#include "ExportListUnit.h"

BREV_ADDIN_EXPORT(CreateExpListAddin, TExportListFrm)
