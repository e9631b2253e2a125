/*
 * Holds the CREATE statements and first rows of the configuration database. The schema lists are
 * built once, on first use, and handed out by reference. WriteSeedRows needs the tables to exist
 * already.
 */
#include "ConfigDbSchema.h"

#include "Database.h"

// Takes the last two statements from SaveOptionTablesSchema by index, so a table added there must
// be named here as well.
const std::vector<std::wstring>& ConfigDbSchema() {
    static const std::vector<std::wstring> schema = {
        L"CREATE TABLE IF NOT EXISTS main.BrevOptions (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL DEFAULT 0, "
        L"OptionName TEXT, OptionBool BOOL DEFAULT False, OptionInt INTEGER DEFAULT 0, OptionText TEXT)",
        L"CREATE TABLE IF NOT EXISTS main.CustomPropNames (id INTEGER PRIMARY KEY NOT NULL DEFAULT 0, "
        L"KeyName TEXT COLLATE NOCASE, CustomName TEXT COLLATE NOCASE, OrderID INTEGER DEFAULT 0, "
        L"Diffed INTEGER DEFAULT 0, IsDefault INTEGER DEFAULT 0)",
        SaveOptionTablesSchema()[0],
        SaveOptionTablesSchema()[1],
    };
    return schema;
}

const std::vector<std::wstring>& SaveOptionTablesSchema() {
    static const std::vector<std::wstring> schema = {
        L"CREATE TABLE IF NOT EXISTS main.FilesManager (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL DEFAULT 0, "
        L"OptionName TEXT COLLATE NOCASE, OptionBool BOOL DEFAULT False, OptionInt INTEGER DEFAULT 0, "
        L"OptionText TEXT COLLATE NOCASE)",
        L"CREATE TABLE IF NOT EXISTS main.CustomProp (id INTEGER PRIMARY KEY NOT NULL DEFAULT 0, "
        L"KeyName VARCHAR COLLATE NOCASE, KeyValue VARCHAR COLLATE NOCASE, Checked VARCHAR)",
    };
    return schema;
}

const std::vector<SeedPropName>& SeedCustomPropNames() {
    static const std::vector<SeedPropName> names = {
        {1, L"代号", L"代号"}, {2, L"名称", L"名称"}, {3, L"材料", L"材料"}, {4, L"数量", L"数量"}, {5, L"备注", L"备注"},
    };
    return names;
}

// Meant for a file without property rows: these are plain inserts with the fixed ids 1 to 5, which
// would collide with rows already there.
void WriteSeedRows(db::Connection& c) {
    int order = 0;
    for (const SeedPropName& p : SeedCustomPropNames())
        c.Execute(L"INSERT INTO CustomPropNames (id, KeyName, CustomName, OrderID) VALUES (?, ?, ?, ?)", p.id, p.keyName,
                  p.customName, ++order);
    // OptionName has no unique constraint, so the old row is removed first to leave just one.
    c.Execute(L"DELETE FROM BrevOptions WHERE OptionName = ?", L"CountPropName");
    c.Execute(L"INSERT INTO BrevOptions (OptionName, OptionText) VALUES (?, ?)", L"CountPropName", kSeedCountPropName);
}
