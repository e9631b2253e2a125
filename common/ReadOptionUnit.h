#pragma once
// Named options in the configuration database (table BrevOptions) and the custom-property
// names (table CustomPropNames). Errors are not caught here: they reach the caller.
#include <cstdint>
#include <string>

namespace db {
class Connection;
}

// On a connection the caller holds open. A setter replaces the option's row (delete, then
// insert); it opens no transaction of its own.
void SetOptionText(db::Connection& db, const std::wstring& name, const std::wstring& text);
void SetOptionInt(db::Connection& db, const std::wstring& name, int64_t value);
void SetOptionBool(db::Connection& db, const std::wstring& name, bool value);
void SetOption(db::Connection& db, const std::wstring& name, const std::wstring& text, int64_t intValue,
               bool boolValue);
// Default only when the option has no row; a row written without the column gives the
// column's own default (empty text, 0, false).
std::wstring GetOptionText(db::Connection& db, const std::wstring& name, const std::wstring& defaultValue);
int64_t GetOptionInt(db::Connection& db, const std::wstring& name, int64_t defaultValue);
bool GetOptionBool(db::Connection& db, const std::wstring& name, bool defaultValue);

// Open ConfigDbPath with ConfigDbPassword for one read.
void OpenConfigDb(db::Connection& db);
std::wstring ReadOptionString(const std::wstring& name, const std::wstring& defaultValue);
int64_t ReadOptionInt(const std::wstring& name, int64_t defaultValue);
bool ReadOptionBool(const std::wstring& name, bool defaultValue);

// [{"id":"id_<id>","KeyName":...,"CustomName":...},...] by OrderID, no blanks.
std::wstring GetCustomPropNamesJson();
// The one object of the row flagged Diffed, or the empty text.
std::wstring GetDiffedCustomPropNameJson();
