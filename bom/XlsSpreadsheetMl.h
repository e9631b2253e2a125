#pragma once
// XML spreadsheets (Excel 2002/2003 "SpreadsheetML") as templates: the file becomes an
// Excel 97-2003 workbook stream carrying its sheets, values, styles, column widths, row
// heights, merged cells, page setup and workbook-level names of cells.
#include <string>

namespace xls {

// Throws BrevError (text without the file name) when the XML is not well-formed or is no
// spreadsheet, or a cell lies beyond what an Excel 97-2003 worksheet holds.
std::string SpreadsheetMlToBiff(const std::string& xml);

} // namespace xls
