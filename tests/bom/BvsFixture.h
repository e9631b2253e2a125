#pragma once
// Summary files and working databases made for a test: the working database's schema with a
// property list, the fetch's option rows, and rows of AsmFiles and BomAsmFiles.
#include <string>
#include <vector>

#include "Database.h"
#include "WorkDbUnit.h"

namespace bvs_test {

// 名称 (Description), 代号 (Code), 材料 (Material) as id_1, id_2, id_3.
std::vector<PropColumn> ThreeProps();
// The TableFormat text of a property list, as the tools program writes it.
std::wstring TableFormatOf(const std::vector<PropColumn>& props);

struct AsmRow {
    std::wstring filepath, config;
    int fileType = 1;
    int count = 1;
    std::wstring fullPath;
    std::vector<std::wstring> values; // per property: expression, value; missing ones empty
    std::wstring parent;              // BomAsmFiles only
};

class BvsFile {
public:
    // A new file at `path` (replacing one) with the schema, the Version row and the options.
    BvsFile(const std::wstring& path, const std::vector<PropColumn>& props, int countConfig, const std::wstring& diffCol);
    void Add(const AsmRow& row, const wchar_t* table = L"AsmFiles");
    void SetNull(int64_t id, const std::wstring& column);
    void SetOption(const std::wstring& name, int64_t intValue, const std::wstring& text);
    // The file's one Version row.
    void SetVersion(const std::wstring& fileFormat, int version);
    void Exec(const std::wstring& sql) { c_.Exec(sql); }
    // As a file made elsewhere may have it: the table replaced by a view of its columns whose
    // rows are computed when read, `rows` of them, or without end for 0; the file compacted.
    void ReplaceWithView(const std::wstring& table, int64_t rows);
    db::Connection& Connection() { return c_; }

private:
    std::vector<PropColumn> props_;
    db::Connection c_;
};

// AsmFiles as "filepath|ConfigName|fileType|filecount|<id_2>" in id order (id_2 empty when absent).
std::vector<std::wstring> AsmRows(db::Connection& c);

} // namespace bvs_test
