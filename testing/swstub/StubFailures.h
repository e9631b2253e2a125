#pragma once
// Failures that a test asks of a document through its model, for the callers' error paths:
//   "saveFails": true    Save3, and SaveAs3/SaveAs4 to the document's own type, report an error
//                        and write nothing;
//   "exportFails": true  SaveAs3/SaveAs4 to PDF, DXF or DWG report an error and write nothing.
#include "StubModel.h"

namespace swstub {

bool SaveFails(const Json& model);
bool ExportFails(const Json& model);

} // namespace swstub
