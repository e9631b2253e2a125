/*
 * Creates the temporary work database that holds the list of assembly files and their custom
 * properties, and reads and edits its cells. ParsePropColumns turns a JSON list into property
 * columns; the same list then shapes the tables in CreateWorkDB, the grid in WorkGridFields and
 * the queries over editable cells. Each property has two columns, the entered text under its id
 * and the resolved value under the id with _VAL. Edits go through SetPropertyText and
 * SetFileNameText, and ChangedCells compares a snapshot from ReadEditableCells with the current
 * rows.
 */
#include "WorkDbUnit.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "BrevError.h"
#include "ConstUnit.h"
#include "Database.h"
#include "commonfunction.h"

namespace {

// Column names cannot be bound as SQL parameters and are pasted into statements, so nothing but
// "id_" followed by digits may pass. "id_12" is accepted; "id_" and "id_12_VAL" are not.
bool IsPropId(const std::wstring& id) {
    return id.size() > 3 && id.compare(0, 3, L"id_") == 0 &&
           id.find_first_not_of(L"0123456789", 3) == std::wstring::npos;
}

// A missing member and one that is not a string both give an empty text. For an id this then fails
// IsPropId; for the two names it is accepted.
std::wstring Member(const nlohmann::json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? Utf8ToWide(it->get<std::string>()) : std::wstring();
}

// The columns of both tables: the fixed ones, the property pairs, ConfigName and FullPath.
std::wstring TableColumns(const std::vector<PropColumn>& props, bool withCounted) {
    std::wstring sql =
        L"id INTEGER PRIMARY KEY NOT NULL DEFAULT 0, parent VARCHAR COLLATE NOCASE, filepath VARCHAR COLLATE NOCASE, "
        L"fileType INTEGER DEFAULT 0, filecount INTEGER DEFAULT 0, ";
    if (withCounted) sql += L"Counted INTEGER DEFAULT 0, ";
    sql += L"havedrw INTEGER DEFAULT 0, ";
    // A property id_7 adds the pair id_7 and id_7_VAL. The ids are used unquoted, so callers must
    // have checked them with IsPropId.
    for (const auto& p : props) sql += p.id + L" VARCHAR, " + p.id + L"_VAL VARCHAR, ";
    sql += L"ConfigName VARCHAR COLLATE NOCASE, FullPath VARCHAR COLLATE NOCASE";
    return sql;
}

} // namespace

std::vector<PropColumn> ParsePropColumns(const std::wstring& json) {
    nlohmann::json list = nlohmann::json::parse(WideToUtf8(json), nullptr, false);
    // Text that does not parse gives a discarded value, which is no array either, so both cases
    // throw here. An empty array is valid and means no property columns.
    if (!list.is_array()) throw BrevError(L"自定义属性列表无效：" + json);
    std::vector<PropColumn> props;
    for (const auto& o : list) {
        if (!o.is_object()) throw BrevError(L"自定义属性列表无效：" + json);
        PropColumn p{Member(o, "id"), Member(o, "KeyName"), Member(o, "CustomName")};
        if (!IsPropId(p.id)) throw BrevError(L"自定义属性列表无效：" + p.id);
        props.push_back(std::move(p));
    }
    return props;
}

const std::vector<TableIndex>& AsmFilesIndexes() {
    static const std::vector<TableIndex> indexes = {
        {L"idxAsmFilesparent", L"parent"},         {L"idxAsmFilefilepath", L"filepath"},
        {L"idxAsmFilefileType", L"fileType"},      {L"idxAsmFileConfigName", L"ConfigName"},
        {L"idxAsmFileFullPath", L"FullPath"},
    };
    return indexes;
}

void CreateWorkDbSchema(db::Connection& c, const std::vector<PropColumn>& props) {
    // Checked again, before any statement runs, because props may be built by a caller without
    // ParsePropColumns.
    for (const auto& p : props)
        if (!IsPropId(p.id)) throw BrevError(L"自定义属性列表无效：" + p.id);
    // The tables, indexes and version row are committed together at the end. AsmFiles is created
    // without IF NOT EXISTS, so running this on a database that already has the schema fails.
    db::Transaction t(c);
    c.Exec(L"CREATE TABLE AsmFiles (" + TableColumns(props, true) + L")");
    for (const TableIndex& i : AsmFilesIndexes())
        c.Exec(std::wstring(L"create index ") + i.name + L" on AsmFiles(" + i.column + L")");
    c.Exec(L"CREATE TABLE BomAsmFiles (" + TableColumns(props, false) + L")");
    c.Exec(L"create index idxBomAsmFilesparent on BomAsmFiles(parent)");
    c.Exec(L"create index idxBomAsmFilefilepath on BomAsmFiles(filepath)");
    c.Exec(L"create index idxBomAsmFilefileType on BomAsmFiles(fileType)");
    c.Exec(L"create index idxBomAsmFileConfigName on BomAsmFiles(ConfigName)");
    c.Exec(L"create index idxBomAsmFileFullPath on BomAsmFiles(FullPath)");
    c.Exec(L"CREATE TABLE IF NOT EXISTS main.BvsOptions (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL DEFAULT 0, "
           L"OptionName TEXT, OptionBool BOOL DEFAULT False, OptionInt INTEGER DEFAULT 0, OptionText TEXT, "
           L"Version INTEGER DEFAULT 2)");
    c.Exec(L"CREATE TABLE IF NOT EXISTS Version (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL DEFAULT 0, "
           L"FileFormat TEXT, Version INTEGER DEFAULT 2)");
    c.Execute(L"INSERT INTO Version (Version, FileFormat) VALUES (?, ?)", 2, L".bvs");
    t.Commit();
}

// Closes whatever c had open and leaves it connected to the new database. The returned path is the
// caller's to delete once the connection is closed.
std::wstring CreateWorkDB(db::Connection& c, const std::vector<PropColumn>& props, const std::wstring& key) {
    c.Close();
    // An empty file of our own: the database is created in it, nobody else's file is touched.
    std::wstring path = GetTempFileNameEx(L"~bvxdraw");
    try {
        c.Open(path, key);
        CreateWorkDbSchema(c, props);
    } catch (...) {
        // The connection must let go of the file first, as Windows does not delete a database that
        // is still open. The original error is then passed on.
        c.Close();
        DeleteFileW(path.c_str());
        throw;
    }
    return path;
}

std::vector<WorkField> WorkGridFields(const std::vector<PropColumn>& props) {
    using F = WorkField;
    std::vector<WorkField> f = {
        {L"filetype", L" ", F::Integer, F::FileType, true, 22},
        {L"HaveDrw", L" ", F::Integer, F::HaveDrw, true, 22},
        // Wide enough for the title beside its sort marker.
        {L"id", L"序号", F::Integer, F::RecordId, true, 56, false, true},
        {L"filepath", L"磁盘文件名", F::Text, F::FileName, false, 100, false, true},
    };
    // Expression and resolved value sit side by side under the same title. Two properties
    // therefore give 4 + 2 * 2 + 3 = 11 fields.
    for (const auto& p : props) {
        f.push_back({p.id, p.keyName, F::Text, F::Expression, false, 100, false, true});
        f.push_back({p.id + L"_VAL", p.keyName, F::Text, F::Value, true, 100, true, true});
    }
    f.push_back({L"filecount", L"统计数量", F::Integer, F::Count, true, 80});
    f.push_back({L"FullPath", L"文件路径", F::Text, F::FullPath, true, 300});
    f.push_back({L"ConfigName", L"配置", F::Text, F::Config, true, 80});
    return f;
}

const std::vector<std::wstring>& PickListItems() {
    static const std::vector<std::wstring> items = [] {
        const std::pair<const wchar_t*, const wchar_t*> entries[] = {
            {L"材质", L"SW-Material"}, {L"质量", L"SW-Mass"},
            {L"密度", L"SW-Density"},  {L"体积", L"SW-Volume"},
            {L"表面积", L"SW-SurfaceArea"}, {L"质量中心X", L"SW-CenterofMassX"},
            {L"质量中心Y", L"SW-CenterofMassY"}, {L"Ix", L"SW-Ix"},
            {L"Iy", L"SW-Iy"}, {L"Iz", L"SW-Iz"}, {L"Px", L"SW-Px"}, {L"Py", L"SW-Py"}, {L"Pz", L"SW-Pz"},
            {L"Lxx", L"SW-Lxx"}, {L"Lxy", L"SW-Lxy"}, {L"Lxz", L"SW-Lxz"}, {L"Lyx", L"SW-Lyx"},
            {L"Lyy", L"SW-Lyy"}, {L"Lyz", L"SW-Lyz"}, {L"Lzx", L"SW-Lzx"}, {L"Lzy", L"SW-Lzy"},
            {L"Lzz", L"SW-Lzz"},
        };
        std::vector<std::wstring> v;
        // Builds entries such as 质量 -=>"SW-Mass@%s%s", a caption for the user followed by the
        // pattern that PickListValue extracts and fills in.
        for (const auto& [caption, link] : entries) v.push_back(std::wstring(caption) + L" -=>\"" + link + L"@%s%s\"");
        return v;
    }();
    return items;
}

std::wstring PickListValue(const std::wstring& entered, const std::wstring& fileName, const std::wstring& extension) {
    size_t marker = entered.find(L"-=>");
    // Text without the marker, or with the marker right at the start and so no caption, is taken
    // as typed by the user and returned unchanged.
    if (marker == std::wstring::npos || marker == 0) return entered;
    std::wstring value = entered.substr(marker + 3);
    // Only the pattern's own placeholders are filled; a "%" the user typed stays as it is.
    size_t at = value.find(L"%s%s");
    if (at != std::wstring::npos) value.replace(at, 4, fileName + extension);
    return value;
}

bool IsPropertyReference(const std::wstring& value) {
    std::wstring v = Trim(value);
    // The length test keeps a single quote character from counting as both the opening and the
    // closing one.
    return v.size() >= 2 && v.front() == L'"' && v.back() == L'"';
}

void SetPropertyText(db::Connection& c, int64_t rowId, const std::wstring& field, const std::wstring& entered) {
    if (!IsPropId(field)) throw BrevError(L"无效的属性列：" + field);
    std::wstring fileName, fullPath, config;
    {
        // The inner block ends the read before the updates begin. An id without a row returns
        // here, and nothing is written.
        db::Statement st = c.Prepare(L"SELECT filepath, FullPath, ConfigName FROM AsmFiles WHERE id = ?");
        st.Bind(1, rowId);
        if (!st.Step()) return;
        fileName = st.Text(0), fullPath = st.Text(1), config = st.Text(2);
    }
    std::wstring value = PickListValue(entered, fileName, ExtractFileExt(fullPath));
    // Plain text is its own resolved value; a reference keeps the value last read until
    // SolidWorks resolves it. The grouped list's rows of the same file and configuration follow.
    std::wstring set = IsPropertyReference(value) ? field + L" = ?1" : field + L" = ?1, " + field + L"_VAL = ?1";
    std::optional<db::Transaction> t; // a caller's transaction (replace all) holds both
    // SQLite does not allow a BEGIN inside an open transaction. When the caller has one, t stays
    // empty and the commit is left to the caller.
    if (!c.InTransaction()) t.emplace(c);
    c.Execute(L"UPDATE AsmFiles SET " + set + L" WHERE id = ?2", value, rowId);
    // The grouped list is matched by path and configuration, not by rowId, which identifies a row
    // of AsmFiles.
    c.Execute(L"UPDATE BomAsmFiles SET " + set + L" WHERE FullPath = ?2 AND ConfigName = ?3", value, fullPath, config);
    if (t) t->Commit();
}

int SetFileNameText(db::Connection& c, int64_t rowId, const std::wstring& name) {
    // Updates the row by its id first, because a row whose FullPath is NULL is not matched by the
    // comparison in the second statement.
    c.Execute(L"UPDATE AsmFiles SET filepath = ? WHERE id = ?", name, rowId);
    // One file used in several configurations has one row each; they all carry one name.
    c.Execute(L"UPDATE AsmFiles SET filepath = ? WHERE FullPath = (SELECT FullPath FROM AsmFiles WHERE id = ?)", name,
              rowId);
    // Returns how many rows share the file, the edited one included: 3 for a file used in three
    // configurations, and 0 for an unknown id.
    return static_cast<int>(
        c.QueryInt(L"SELECT COUNT(*) FROM AsmFiles WHERE FullPath = (SELECT FullPath FROM AsmFiles WHERE id = ?)",
                   rowId)
            .value_or(0));
}

// Gives one row per id with the file name at index 0 and the property expressions after it, in the
// order of props. The _VAL columns are left out because they are not typed in.
EditableCells ReadEditableCells(db::Connection& c, const std::vector<PropColumn>& props) {
    std::wstring sql = L"SELECT id, filepath";
    for (const auto& p : props) {
        if (!IsPropId(p.id)) throw BrevError(L"无效的属性列：" + p.id);
        sql += L", " + p.id;
    }
    EditableCells cells;
    db::Statement st = c.Prepare(sql + L" FROM AsmFiles ORDER BY id");
    while (st.Step()) {
        std::vector<std::wstring>& row = cells[st.Int(0)];
        // Column 0 of the query is the id, so cell i comes from column i + 1. The loop includes
        // props.size() because the file name is one cell more than the properties.
        for (size_t i = 0; i <= props.size(); ++i) row.push_back(st.Text(static_cast<int>(i) + 1));
    }
    return cells;
}

std::vector<ChangedCell> ChangedCells(db::Connection& c, const std::vector<PropColumn>& props,
                                      const EditableCells& before) {
    std::vector<ChangedCell> changed;
    // Cells are compared by position, so before must come from ReadEditableCells with the same
    // props in the same order. A row that is new since then reports every cell; a row that has
    // gone is not reported, as the loop runs over the current rows.
    for (const auto& [id, now] : ReadEditableCells(c, props)) {
        auto was = before.find(id);
        for (size_t i = 0; i < now.size(); ++i) {
            if (was != before.end() && i < was->second.size() && was->second[i] == now[i]) continue;
            // Index 0 is the file name, so a change at index 2 belongs to props[1]. The file name
            // given with each cell is the current one.
            changed.push_back({id, now[0], i == 0 ? std::wstring(L"filepath") : props[i - 1].id, now[i]});
        }
    }
    return changed;
}

std::wstring DrawingList(db::Connection& c) {
    std::wstring list;
    db::Statement st = c.Prepare(L"SELECT FullPath, havedrw FROM AsmFiles ORDER BY id");
    while (st.Step()) {
        if (st.Int(1) != 1) continue;
        std::wstring path = st.Text(0);
        std::wstring ext = ExtractFileExt(path);
        // Swaps the extension for the drawing's, so "arm.sldprt" becomes "arm.slddrw". Every entry
        // ends with a line break, the last one too, and without any drawing the result is empty.
        list += path.substr(0, path.size() - ext.size()) + L".slddrw\r\n";
    }
    return list;
}
