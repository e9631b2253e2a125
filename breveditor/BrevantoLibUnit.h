#pragma once
// breveditor's project-database exports: schema, creation, and single-part reads and writes.
#include <string>
#include <vector>

namespace db {
class Connection;
}

constexpr int kProjectFormatVersion = 7;

std::wstring GetProjectDbPassword();
// Opens an existing project file with the project key through brevlib (a missing one is an
// error, never made empty).
void OpenProjectDb(db::Connection& conn, const std::wstring& dbPath);
// The statements that create a project file's tables and indexes, in order.
const std::vector<std::wstring>& ProjectSchema();
// Lines of a text: CR LF, LF or CR end a line; a final line break adds no empty line.
std::vector<std::wstring> SplitLines(const std::wstring& text);
// The component's name after its last backslash or colon.
std::wstring ComponentBaseName(const std::wstring& componentName);
