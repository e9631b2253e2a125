#pragma once
// The tables of the configuration database brevanto.cfg, as the seed copy carries them.
#include <string>
#include <vector>

// CREATE statements, each safe to run on a file that already has the table.
const std::vector<std::wstring>& ConfigDbSchema();
// The file manager's save choices (FilesManager) and further properties (CustomProp).
const std::vector<std::wstring>& SaveOptionTablesSchema();
