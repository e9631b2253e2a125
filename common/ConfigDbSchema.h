#pragma once
// The tables of the configuration database brevanto.cfg, as the seed copy carries them.
#include <string>
#include <vector>

namespace db {
class Connection;
}

// CREATE statements, each safe to run on a file that already has the table.
const std::vector<std::wstring>& ConfigDbSchema();
// The file manager's save choices (FilesManager) and further properties (CustomProp).
const std::vector<std::wstring>& SaveOptionTablesSchema();

// A property column that a new installation starts with.
struct SeedPropName {
    int id;
    const wchar_t* keyName;
    const wchar_t* customName;
};
// The columns that the default BOM templates name, in their order, so that a first export
// fills the template; the quantity goes into the column of kSeedCountPropName.
const std::vector<SeedPropName>& SeedCustomPropNames();
inline constexpr wchar_t kSeedCountPropName[] = L"数量";
// Writes the seed's rows (those property columns and CountPropName) into a file with the schema.
void WriteSeedRows(db::Connection& c);
