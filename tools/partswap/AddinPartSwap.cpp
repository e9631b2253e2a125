// partswap.dll: export 1 hands out the referenced-document replacement tool.
#include "AddinDllFrame.h"
#include "PartSwapUnit.h"

BREV_ADDIN_EXPORT(CreatePartSwapAddin, TPartSwapFrm)
