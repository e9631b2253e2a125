#include "ConfigDbSchema.h"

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
