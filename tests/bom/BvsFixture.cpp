/*
 * Builds small SQLite files for the tests and reads them back as plain text lines. The constructor
 * makes the schema from a property list and keeps that list, because the later inserts take their
 * column names from it. Options and the version are replaced rather than added to. The inserts,
 * the swap of a table for a view and the reading of rows work on whatever connection is open.
 */
#include "BvsFixture.h"

#include "ConstUnit.h"
#include "TestSupport.h"

namespace bvs_test {

std::vector<PropColumn> ThreeProps() {
    return {{L"id_1", L"名称", L"Description"}, {L"id_2", L"代号", L"Code"}, {L"id_3", L"材料", L"Material"}};
}

std::wstring TableFormatOf(const std::vector<PropColumn>& props) {
    std::wstring s = L"[";
    for (const auto& p : props) {
        // The opening bracket alone has size 1, so the first property gets no comma before it.
        if (s.size() > 1) s += L",";
        s += L"{\"id\":\"" + p.id + L"\",\"KeyName\":\"" + p.keyName + L"\",\"CustomName\":\"" + p.customName + L"\"}";
    }
    return s + L"]";
}

BvsFile::BvsFile(const std::wstring& path, const std::vector<PropColumn>& props, int countConfig,
                 const std::wstring& diffCol)
    : props_(props) {
    // Without this, tables and rows left by an earlier run would still be there when the schema is
    // made.
    DeleteFileW(path.c_str());
    c_.Open(path, ConfigDbPassword);
    CreateWorkDbSchema(c_, props);
    SetOption(L"TableFormat", 0, TableFormatOf(props));
    SetOption(L"CountConfig", countConfig, L"");
    SetOption(L"DiffCol", 0, diffCol);
}

void BvsFile::SetOption(const std::wstring& name, int64_t intValue, const std::wstring& text) {
    c_.Execute(L"DELETE FROM BvsOptions WHERE OptionName = ?", name);
    c_.Execute(L"INSERT INTO BvsOptions (OptionName, OptionInt, OptionText) VALUES (?, ?, ?)", name, intValue, text);
}

void BvsFile::SetVersion(const std::wstring& fileFormat, int version) {
    c_.Exec(L"DELETE FROM Version");
    c_.Execute(L"INSERT INTO Version (FileFormat, Version) VALUES (?, ?)", fileFormat, version);
}

void BvsFile::Add(const AsmRow& r, const wchar_t* table) {
    std::wstring cols = L"parent, filepath, ConfigName, fileType, filecount, FullPath", params = L"?, ?, ?, ?, ?, ?";
    for (const auto& p : props_) {
        // A property takes two columns: id_1 holds the expression, id_1_VAL the value.
        cols += L", " + p.id + L", " + p.id + L"_VAL";
        params += L", ?, ?";
    }
    db::Statement st = c_.Prepare(std::wstring(L"INSERT INTO ") + table + L" (" + cols + L") VALUES (" + params + L")");
    st.BindAll(r.parent, r.filepath, r.config, r.fileType, r.count, r.fullPath);
    // Parameters 1 to 6 are the fixed columns, so three properties fill 7 to 12; values not given
    // are bound as empty text, not NULL.
    for (size_t i = 0; i < props_.size() * 2; ++i)
        st.Bind(7 + static_cast<int>(i), i < r.values.size() ? r.values[i] : std::wstring());
    st.Step();
}

void BvsFile::ReplaceWithView(const std::wstring& table, int64_t rows) {
    std::wstring columns;
    {
        // The column names must be read before the table is dropped; the view gives them all the
        // counter i.
        db::Statement info = c_.Prepare(L"PRAGMA table_info(" + table + L")");
        while (info.Step()) columns += (columns.empty() ? L"i AS " : L", i AS ") + info.Text(1);
    }
    c_.Exec(L"DROP TABLE " + table);
    // The recursion adds a row while i < rows: for 3 it yields 1, 2, 3.
    const std::wstring bound = rows > 0 ? L" WHERE i < " + std::to_wstring(rows) : L"";
    c_.Exec(L"CREATE VIEW " + table + L" AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n" + bound +
            L") SELECT " + columns + L" FROM n");
    c_.Exec(L"VACUUM");
}

void BvsFile::SetNull(int64_t id, const std::wstring& column) {
    c_.Execute(L"UPDATE AsmFiles SET " + column + L" = NULL WHERE id = ?", id);
}

std::vector<std::wstring> AsmRows(db::Connection& c) {
    bool hasCode = false;
    {
        db::Statement info = c.Prepare(L"PRAGMA table_info(AsmFiles)");
        while (info.Step()) hasCode = hasCode || info.Text(1) == L"id_2";
    }
    db::Statement st = c.Prepare(std::wstring(L"SELECT filepath, ConfigName, fileType, filecount, ") +
                                 (hasCode ? L"id_2" : L"''") + L" FROM AsmFiles ORDER BY id");
    std::vector<std::wstring> rows;
    while (st.Step())
        rows.push_back(st.Text(0) + L"|" + st.Text(1) + L"|" + std::to_wstring(st.Int(2)) + L"|" +
                       std::to_wstring(st.Int(3)) + L"|" + st.Text(4));
    return rows;
}

} // namespace bvs_test
