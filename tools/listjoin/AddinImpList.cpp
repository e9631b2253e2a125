// listjoin.dll: export 2 hands out the summary-file merge window.
#include "AddinDllFrame.h"
#include "ImportListUnit.h"

BREV_ADDIN_EXPORT(CreateImpListAddin, TImportListFrm)
