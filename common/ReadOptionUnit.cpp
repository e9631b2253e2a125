/*
 * Stores named options in the BrevOptions table, with a column for each value type, and turns rows
 * of CustomPropNames into JSON text. The Set and Get functions work on a connection the caller has
 * opened, while the Read and JSON functions open the configuration database anew through
 * OpenConfigDb on each call. A setter deletes the name's row before it inserts, so the new row
 * holds only the columns just written. Defaults stand in for a missing row, not for a database
 * that cannot be opened, which throws.
 */
#include "ReadOptionUnit.h"

#include <windows.h>

#include <nlohmann/json.hpp>

#include "ConstUnit.h"
#include "Database.h"
#include "commonfunction.h"

namespace {

void DeleteOption(db::Connection& db, const std::wstring& name) {
    db.Execute(L"DELETE FROM BrevOptions WHERE OptionName = ?", name);
}

// "True"/"False" as written here; a number as other writers may store it.
bool BoolFromColumn(const db::Statement& st, int col) {
    std::wstring s = st.Text(col);
    if (_wcsicmp(s.c_str(), L"True") == 0) return true;
    if (_wcsicmp(s.c_str(), L"False") == 0 || s.empty()) return false;
    // Reached only by text that is neither word and not empty: a stored 1 gives true, a stored 0
    // false.
    return st.Int(col) != 0;
}

const wchar_t* BoolText(bool value) { return value ? L"True" : L"False"; }

nlohmann::ordered_json PropNameObject(const db::Statement& st) {
    nlohmann::ordered_json o;
    // The prefix makes the id a JSON string: row 7 becomes "id_7".
    o["id"] = "id_" + WideToUtf8(st.Text(0));
    o["KeyName"] = WideToUtf8(st.Text(1));
    o["CustomName"] = WideToUtf8(st.Text(2));
    return o;
}

std::wstring Dump(const nlohmann::ordered_json& j) {
    // Indent -1 keeps the JSON on one line, and the replace handler puts U+FFFD for invalid UTF-8
    // where the default handler would throw.
    return Utf8ToWide(j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

} // namespace

void SetOptionText(db::Connection& db, const std::wstring& name, const std::wstring& text) {
    DeleteOption(db, name);
    db.Execute(L"INSERT INTO BrevOptions (OptionName, OptionText) VALUES (?, ?)", name, text);
}

void SetOptionInt(db::Connection& db, const std::wstring& name, int64_t value) {
    DeleteOption(db, name);
    db.Execute(L"INSERT INTO BrevOptions (OptionName, OptionInt) VALUES (?, ?)", name, value);
}

void SetOptionBool(db::Connection& db, const std::wstring& name, bool value) {
    DeleteOption(db, name);
    db.Execute(L"INSERT INTO BrevOptions (OptionName, OptionBool) VALUES (?, ?)", name, BoolText(value));
}

// Fills all three value columns in one row; calling the typed setters in turn would keep only the
// last value, since each deletes the row before it.
void SetOption(db::Connection& db, const std::wstring& name, const std::wstring& text, int64_t intValue,
               bool boolValue) {
    DeleteOption(db, name);
    db.Execute(L"INSERT INTO BrevOptions (OptionName, OptionText, OptionInt, OptionBool) VALUES (?, ?, ?, ?)", name,
               text, intValue, BoolText(boolValue));
}

std::wstring GetOptionText(db::Connection& db, const std::wstring& name, const std::wstring& defaultValue) {
    db::Statement st = db.Prepare(L"SELECT OptionText FROM BrevOptions WHERE OptionName = ?");
    // Parameters count from 1, result columns from 0.
    st.Bind(1, name);
    // The row alone decides: if SetOptionInt wrote this name last, the row is found and the
    // default is not used, though OptionText was never filled.
    return st.Step() ? st.Text(0) : defaultValue;
}

int64_t GetOptionInt(db::Connection& db, const std::wstring& name, int64_t defaultValue) {
    db::Statement st = db.Prepare(L"SELECT OptionInt FROM BrevOptions WHERE OptionName = ?");
    st.Bind(1, name);
    return st.Step() ? st.Int(0) : defaultValue;
}

bool GetOptionBool(db::Connection& db, const std::wstring& name, bool defaultValue) {
    db::Statement st = db.Prepare(L"SELECT OptionBool FROM BrevOptions WHERE OptionName = ?");
    st.Bind(1, name);
    return st.Step() ? BoolFromColumn(st, 0) : defaultValue;
}

void OpenConfigDb(db::Connection& db) {
    // Opening creates a missing file; an empty file here would stop the seed copy for good.
    DWORD a = GetFileAttributesW(ConfigDbPath.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) throw BrevError(L"Cannot open database");
    db.Open(ConfigDbPath, ConfigDbPassword, db::kDriver);
}

std::wstring ReadOptionString(const std::wstring& name, const std::wstring& defaultValue) {
    db::Connection db;
    OpenConfigDb(db);
    return GetOptionText(db, name, defaultValue);
}

int64_t ReadOptionInt(const std::wstring& name, int64_t defaultValue) {
    db::Connection db;
    OpenConfigDb(db);
    return GetOptionInt(db, name, defaultValue);
}

bool ReadOptionBool(const std::wstring& name, bool defaultValue) {
    db::Connection db;
    OpenConfigDb(db);
    return GetOptionBool(db, name, defaultValue);
}

std::wstring GetCustomPropNamesJson() {
    db::Connection db;
    OpenConfigDb(db);
    db::Statement st = db.Prepare(L"SELECT id, KeyName, CustomName FROM CustomPropNames ORDER BY OrderID");
    // Created as an array so that an empty table gives [] and not null.
    auto list = nlohmann::ordered_json::array();
    while (st.Step()) list.push_back(PropNameObject(st));
    return Dump(list);
}

std::wstring GetDiffedCustomPropNameJson() {
    db::Connection db;
    OpenConfigDb(db);
    db::Statement st = db.Prepare(L"SELECT id, KeyName, CustomName FROM CustomPropNames WHERE Diffed = 1 LIMIT 1");
    // With no marked row the result is an empty text, which is not valid JSON, so callers must
    // test for it before parsing.
    return st.Step() ? Dump(PropNameObject(st)) : std::wstring();
}
