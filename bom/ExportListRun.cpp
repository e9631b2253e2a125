/*
 * Merges summary databases into one another and writes bills of materials from them into Excel
 * templates. ImportTempTable checks that both files have the same format, then adds each source
 * quantity, times a factor, to its matching target row or inserts a new row, all in one
 * transaction. SaveSummaryFile uses that same merge to fill an emptied copy of the working
 * database. The part export writes a flat list below the template's named cells, while the grouped
 * export walks the assemblies recursively and turns each level into an outline group.
 */
#include "ExportListRun.h"

#include <shlobj.h>

#include <nlohmann/json.hpp>

#include "BrevError.h"
#include "ConstUnit.h"
#include "DLLfunc.h"
#include "Database.h"
#include "MessageBox.h"
#include "ReadOptionUnit.h"
#include "XlsWorkbook.h"
#include "commonfunction.h"

// Overrides the template folder when set; while it is empty, DefaultTemplateDir derives one from
// the common documents folder.
std::wstring BomTemplateDir;

namespace {

void Info(HWND owner, const wchar_t* text) { ui::ShowMessageBox(owner, text, L"信息", MB_OK | MB_ICONINFORMATION); }
void Warning(HWND owner, const wchar_t* text) { ui::ShowMessageBox(owner, text, L"警告", MB_OK | MB_ICONWARNING); }
void Error(HWND owner, const wchar_t* text) { ui::ShowMessageBox(owner, text, L"错误", MB_OK | MB_ICONERROR); }

// Column names come from the file itself: only "id_" and digits pass, and they are quoted.
bool IsPropId(const std::wstring& id) {
    // The size test demands at least one digit: id_12 passes, while id_ alone and id_1a do not.
    return id.size() > 3 && id.compare(0, 3, L"id_") == 0 &&
           id.find_first_not_of(L"0123456789", 3) == std::wstring::npos;
}
// Does not double quotes inside the name, as QuotedName does, so it fits only names that hold
// none.
std::wstring Quoted(const std::wstring& column) { return L"\"" + column + L"\""; }

struct VersionRow {
    std::wstring fileFormat;
    int64_t version;
};
// The row with the highest Version of 2 or more.
std::optional<VersionRow> ReadVersion(db::Connection& c) {
    // A file without such a row gives nothing, and the callers then go on without a version check.
    db::Statement st = c.Prepare(L"SELECT FileFormat, Version FROM Version WHERE Version >= 2 ORDER BY Version DESC LIMIT 1");
    if (!st.Step()) return std::nullopt;
    return VersionRow{st.Text(0), st.Int(1)};
}

std::vector<std::wstring> TableColumns(db::Connection& c, const wchar_t* table) {
    std::vector<std::wstring> cols;
    db::Statement st = c.Prepare(std::wstring(L"PRAGMA table_info(") + table + L")");
    while (st.Step()) cols.push_back(LowerCase(st.Text(1)));
    return cols;
}

// Expects cols in lower case, as TableColumns returns them, because SQLite column names ignore
// case.
bool HasColumn(const std::vector<std::wstring>& cols, const std::wstring& name) {
    std::wstring lower = LowerCase(name);
    for (const auto& c : cols)
        if (c == lower) return true;
    return false;
}

// The property list of a TableFormat text when every id is a property column that the
// file's AsmFiles really has (expression and value); nothing otherwise.
std::optional<std::vector<PropColumn>> CheckedProps(db::Connection& c, const std::wstring& tableFormat) {
    // A blank text passes with an empty list: a file without property columns is valid. Nothing is
    // returned just for a text that does not parse or names a column the table lacks.
    std::vector<PropColumn> props;
    if (!Trim(tableFormat).empty()) {
        try {
            props = ParsePropColumns(tableFormat);
        } catch (const BrevError&) {
            return std::nullopt;
        }
    }
    std::vector<std::wstring> cols = TableColumns(c, L"AsmFiles");
    // An id_3 needs both id_3 and id_3_VAL in the table.
    for (const auto& p : props)
        if (!HasColumn(cols, p.id) || !HasColumn(cols, p.id + L"_VAL")) return std::nullopt;
    return props;
}

// The distinguishing column of a DiffCol text: its id, when it is a property column of both files.
std::optional<std::wstring> DiffColumn(const std::wstring& diffCol, const std::vector<PropColumn>& props) {
    // With exceptions turned off, broken or empty text parses to a discarded value, which is no
    // object and so ends in nothing at the next line.
    nlohmann::json o = nlohmann::json::parse(WideToUtf8(diffCol), nullptr, false);
    if (!o.is_object()) return std::nullopt;
    auto it = o.find("id");
    if (it == o.end() || !it->is_string()) return std::nullopt;
    std::wstring id = Utf8ToWide(it->get<std::string>());
    if (!IsPropId(id)) return std::nullopt;
    for (const auto& p : props)
        if (p.id == id) return id;
    return std::nullopt;
}

// A value as read: NULL stays NULL.
struct Value {
    // Kept apart from the text, so that a copied row does not turn NULL into an empty string or
    // the reverse.
    bool null = true;
    std::wstring text;
};
Value ReadValue(const db::Statement& st, int col) { return st.IsNull(col) ? Value{} : Value{false, st.Text(col)}; }
void BindValue(db::Statement& st, int index, const Value& v) {
    if (v.null)
        st.Bind(index, db::Null{});
    else
        st.Bind(index, v.text);
}

// A name from the file as an SQL identifier.
std::wstring QuotedName(const std::wstring& name) { return L"\"" + ReplaceNoCase(name, L"\"", L"\"\"") + L"\""; }

// Whether the index `name` exists as the suite makes it: on AsmFiles, the one column, for all rows.
bool IsSuiteIndex(db::Connection& c, const TableIndex& index) {
    bool found = false;
    {
        db::Statement list = c.Prepare(L"PRAGMA index_list(AsmFiles)");
        while (list.Step())
            if (LowerCase(list.Text(1)) == LowerCase(index.name)) found = list.Int(4) == 0; // not partial
    }
    if (!found) return false;
    db::Statement info = c.Prepare(L"PRAGMA index_info(" + QuotedName(index.name) + L")");
    std::vector<std::wstring> columns;
    while (info.Step()) columns.push_back(LowerCase(info.Text(2)));
    // Comparing the whole list also turns down an index that has the right column first and others
    // after it.
    return columns == std::vector<std::wstring>{LowerCase(index.column)};
}

} // namespace

std::wstring FileErrorText(const std::wstring& path, const std::wstring& error) {
    return L"文件：\"" + path + L"\"\r\n" + error;
}

// Names the source row by its id and file name, so that the user can find the quantity that does
// not fit.
std::wstring QuantityOverflowText(const std::wstring& rowId, const std::wstring& fileName) {
    return L"序号 " + rowId + L"（" + fileName + L"）的数量超出范围，无法合并！";
}

// Summary files share the configuration database's password, so ConfigDbPassword has to be set
// before any of them is opened.
void OpenSummaryFile(db::Connection& c, const std::wstring& path) { c.OpenExisting(path, ConfigDbPassword); }

// Accepts a file only when all three names are ordinary stored tables; a missing one, a view or a
// virtual table turns it down. Callers run this before any other query on the file.
bool HasSummaryTables(db::Connection& c) {
    for (const wchar_t* table : {L"AsmFiles", L"BvsOptions", L"Version"}) {
        // SQLite table names ignore case, but their text in sqlite_master does not, hence NOCASE.
        db::Statement st = c.Prepare(
            L"SELECT type, sql FROM sqlite_master WHERE name = ? COLLATE NOCASE AND type IN ('table', 'view')");
        st.Bind(1, table);
        // A virtual table is listed as a table too; its module computes the rows.
        if (!st.Step() || st.Text(0) != L"table" || LowerCase(st.Text(1)).rfind(L"create virtual", 0) == 0)
            return false;
    }
    return true;
}

// Readies an existing file as a merge target: it removes the triggers, which would otherwise run
// on each insert and update of the merge, and makes sure of the indexes for the look-ups. An
// unknown format is thrown, not shown, as there is no owner window here.
void PrepareMergeTarget(const std::wstring& path) {
    db::Connection c;
    OpenSummaryFile(c, path);
    if (!HasSummaryTables(c)) throw BrevError(kBvsUnknownFormat);
    c.Exec(L"PRAGMA cache_size = -65536"); // the index builds sort the whole table
    // The names are collected first, since each DROP changes the very table this query reads.
    std::vector<std::wstring> triggers;
    {
        db::Statement st = c.Prepare(L"SELECT name FROM sqlite_master WHERE type = 'trigger'");
        while (st.Step()) triggers.push_back(st.Text(0));
    }
    // Drops and index builds are committed together, so the file does not stay half prepared.
    db::Transaction t(c);
    for (const std::wstring& name : triggers) c.Exec(L"DROP TRIGGER " + QuotedName(name));
    for (const TableIndex& index : AsmFilesIndexes()) {
        // An index already in the right form is kept, which saves sorting the table again on a
        // second run.
        if (IsSuiteIndex(c, index)) continue;
        // A same-named index of another form would keep the name from the one the look-ups need.
        c.Exec(std::wstring(L"DROP INDEX IF EXISTS ") + index.name);
        c.Exec(std::wstring(L"CREATE INDEX ") + index.name + L" ON AsmFiles(" + index.column + L")");
    }
    t.Commit();
}

// Reads the three settings that decide how rows are matched. An empty BvsOptions returns the
// struct's own defaults; once it has rows, a missing CountConfig counts as 2 and missing texts as
// empty. Should a name occur twice, the lowest id wins.
BvsFormat ReadBvsFormat(db::Connection& c) {
    BvsFormat f;
    if (c.QueryInt(L"SELECT COUNT(*) FROM BvsOptions").value_or(0) == 0) return f;
    f.countConfig = c.QueryInt(L"SELECT OptionInt FROM BvsOptions WHERE OptionName = ? ORDER BY id LIMIT 1",
                               L"CountConfig")
                        .value_or(2);
    f.diffCol = c.QueryText(L"SELECT OptionText FROM BvsOptions WHERE OptionName = ? ORDER BY id LIMIT 1", L"DiffCol")
                    .value_or(L"");
    f.tableFormat =
        c.QueryText(L"SELECT OptionText FROM BvsOptions WHERE OptionName = ? ORDER BY id LIMIT 1", L"TableFormat")
            .value_or(L"");
    return f;
}

// Adds the rows of fromDb to toDb, each quantity times iBeiLv. Files that do not fit and
// quantities out of range are told to the owner and give false; true comes only after the commit.
bool ImportTempTable(HWND owner, const std::wstring& fromDb, const std::wstring& toDb, int64_t iBeiLv) {
    db::Connection to, from;
    OpenSummaryFile(to, toDb);
    OpenSummaryFile(from, fromDb);
    // Every row looks up and changes the target's indexes: a cache of the default 2,000 pages
    // decrypts the same pages again and again once the file is larger.
    to.Exec(L"PRAGMA cache_size = -65536");
    if (!HasSummaryTables(to) || !HasSummaryTables(from)) return Info(owner, kBvsUnknownFormat), false;

    // A file with a version row must say .bvs and be at version 2 at most; one without such a row
    // passes on to the settings check.
    if (auto v = ReadVersion(to)) {
        if (v->fileFormat != L".bvs") return Info(owner, kBvsUnknownFormat), false;
        if (v->version > 2) return Warning(owner, kBvsTargetTooNew), false;
    }
    BvsFormat target = ReadBvsFormat(to);
    if (auto v = ReadVersion(from)) {
        if (v->fileFormat != L".bvs") return Info(owner, kBvsUnknownFormat), false;
        if (v->version > 2) return Warning(owner, kBvsSourceTooNew), false;
    }
    BvsFormat source = ReadBvsFormat(from);
    // The settings are compared as plain text, so two lists with the same columns but different
    // spacing count as different.
    if (target.tableFormat != source.tableFormat || target.diffCol != source.diffCol ||
        target.countConfig != source.countConfig)
        return Info(owner, kBvsColumnsDiffer), false;

    // The property ids become column names: both files must really have them.
    auto props = CheckedProps(to, target.tableFormat);
    if (!props || !CheckedProps(from, source.tableFormat)) return Info(owner, kBvsColumnsDiffer), false;
    // Mode 2 matches by name and type, mode 1 also by configuration, and mode 0 by the
    // distinguishing column where the row has a value in it. Mode 0 without a DiffCol becomes 2.
    int64_t mode = target.countConfig;
    if (mode == 0 && target.diffCol.empty()) mode = 2;
    std::wstring diff;
    if (mode == 0) {
        auto d = DiffColumn(target.diffCol, *props);
        if (!d) return Info(owner, kBvsColumnsDiffer), false;
        diff = Quoted(*d);
    }
    // Any other number is taken as 1, so a stored 3 behaves like 1.
    if (mode != 0 && mode != 2) mode = 1;

    // For id_1 this adds "id_1", "id_1_VAL" and two question marks. After the six fixed columns,
    // property i therefore stands at 6 + 2i and its value at 7 + 2i.
    std::wstring propCols, propParams;
    for (const auto& p : *props) {
        propCols += L", " + Quoted(p.id) + L", " + Quoted(p.id + L"_VAL");
        propParams += L", ?, ?";
    }
    // Opened before the first change, so that leaving early, as on an overflow at the last row,
    // keeps none of the additions.
    db::Transaction t(to);
    db::Statement rows = from.Prepare(L"SELECT ConfigName, filepath, FullPath, fileType, havedrw, filecount" + propCols +
                                      L", id FROM AsmFiles ORDER BY id");
    // The id comes after all property columns: with three properties it is column 6 + 6 = 12.
    const int idColumn = 6 + static_cast<int>(props->size()) * 2;
    db::Statement insert = to.Prepare(L"INSERT INTO AsmFiles (ConfigName, filepath, FullPath, fileType, havedrw, filecount" +
                                      propCols + L") VALUES (?, ?, ?, ?, ?, ?" + propParams + L")");
    // Names and paths pick the rows: the unary plus keeps the planner off the indexes of
    // fileType and ConfigName, which hold few distinct values and would scan the whole table.
    // Each add has a twin that finds a row whose quantity the add would carry out of range
    // (SQLite would make it a floating-point number without a word).
    db::Statement matchAny, matchDiff, addAny, addDiff, overflowAny, overflowDiff;
    const std::wstring outOfRange = L" AND typeof(filecount) = 'integer' AND (filecount > ? OR filecount < ?) LIMIT 1";
    if (mode == 1) {
        matchAny = to.Prepare(L"SELECT 1 FROM AsmFiles WHERE +ConfigName = ? AND filepath = ? AND +fileType = ? LIMIT 1");
        // The look-up goes by name, but the update by full path, so a match can still change no
        // row; the loop then inserts.
        addAny = to.Prepare(L"UPDATE AsmFiles SET filecount = filecount + ? WHERE +ConfigName = ? AND FullPath = ?");
        overflowAny = to.Prepare(L"SELECT 1 FROM AsmFiles WHERE +ConfigName = ? AND FullPath = ?" + outOfRange);
    } else {
        matchAny = to.Prepare(L"SELECT 1 FROM AsmFiles WHERE filepath = ? AND +fileType = ? LIMIT 1");
        addAny = to.Prepare(L"UPDATE AsmFiles SET filecount = filecount + ? WHERE FullPath = ?");
        overflowAny = to.Prepare(L"SELECT 1 FROM AsmFiles WHERE FullPath = ?" + outOfRange);
        if (mode == 0) {
            matchDiff = to.Prepare(L"SELECT 1 FROM AsmFiles WHERE filepath = ? AND +fileType = ? AND " + diff + L" = ? LIMIT 1");
            addDiff = to.Prepare(L"UPDATE AsmFiles SET filecount = filecount + ? WHERE FullPath = ? AND " + diff + L" = ?");
            overflowDiff = to.Prepare(L"SELECT 1 FROM AsmFiles WHERE FullPath = ? AND " + diff + L" = ?" + outOfRange);
        }
    }
    // Reads the id and name of the row that rows stands on, so it may be called only inside the
    // loop below.
    auto refuseOverflow = [&] {
        Warning(owner, FileErrorText(fromDb, QuantityOverflowText(rows.Text(idColumn), rows.Text(1))).c_str());
        return false;
    };
    // Points at the property's expression column, not its _VAL twin: for the second property, i =
    // 1, it is 8.
    int diffIndex = -1;
    if (mode == 0)
        for (size_t i = 0; i < props->size(); ++i)
            if (Quoted((*props)[i].id) == diff) diffIndex = 6 + static_cast<int>(i) * 2;

    while (rows.Step()) {
        Value config = ReadValue(rows, 0), name = ReadValue(rows, 1), full = ReadValue(rows, 2);
        int64_t type = rows.Int(3), count = 0;
        // The builtin returns true when the product does not fit in 64 bits, and the merge stops
        // before such a count is used.
        if (__builtin_mul_overflow(iBeiLv, rows.Int(5), &count)) return refuseOverflow();
        std::wstring diffValue = diffIndex >= 0 ? rows.Text(diffIndex) : std::wstring();
        // In mode 0 a row whose distinguishing value is empty falls back to the statements that go
        // by name and path alone.
        bool byDiff = mode == 0 && !diffValue.empty();

        db::Statement& match = byDiff ? matchDiff : matchAny;
        match.Reset();
        // The counter lets the same lines bind statements with and without a configuration; the
        // order must follow the question marks in the texts prepared above.
        int i = 0;
        if (mode == 1) BindValue(match, ++i, config);
        // A NULL name equals nothing in SQL, so such a row finds no match and is inserted.
        BindValue(match, ++i, name);
        match.Bind(++i, type);
        if (byDiff) match.Bind(++i, diffValue);
        bool added = false;
        if (match.Step()) {
            db::Statement& overflow = byDiff ? overflowDiff : overflowAny;
            overflow.Reset();
            int k = 0;
            if (mode == 1) BindValue(overflow, ++k, config);
            BindValue(overflow, ++k, full);
            if (byDiff) overflow.Bind(++k, diffValue);
            // Bounds the quantity a row may already have. Adding 5 is refused when one holds more
            // than INT64_MAX - 5, and adding -5 when one holds less than INT64_MIN + 5. The unused
            // side gets a limit no integer can pass, so the subtraction itself cannot overflow
            // either.
            overflow.Bind(++k, count > 0 ? INT64_MAX - count : INT64_MAX);
            overflow.Bind(++k, count < 0 ? INT64_MIN - count : INT64_MIN);
            if (overflow.Step()) return refuseOverflow();
            overflow.Reset();
            db::Statement& add = byDiff ? addDiff : addAny;
            add.Reset();
            int j = 0;
            add.Bind(++j, count);
            if (mode == 1) BindValue(add, ++j, config);
            BindValue(add, ++j, full);
            if (byDiff) add.Bind(++j, diffValue);
            add.Step();
            // A file of the same name in another folder matches by name but has no row of its
            // own path: it becomes a row of its own rather than losing its quantity.
            added = to.Changes() > 0;
        }
        // Ends the look-up, which stops at its first row, before the table it reads gets a new
        // one.
        match.Reset();
        if (added) continue;
        // Later look-ups see the rows inserted here, so source rows that share the same non-NULL
        // keys and path are added up among themselves too.
        insert.Reset();
        BindValue(insert, 1, config);
        BindValue(insert, 2, name);
        BindValue(insert, 3, full);
        insert.Bind(4, type);
        insert.Bind(5, rows.Int(4));
        insert.Bind(6, count);
        // Parameters count from 1 and result columns from 0, so column 6 + k goes to parameter 7 +
        // k.
        for (int k = 0; k < static_cast<int>(props->size()) * 2; ++k) BindValue(insert, 7 + k, ReadValue(rows, 6 + k));
        insert.Step();
    }
    // SQLite refuses to commit while a write statement is still in progress, so the statements are
    // given up first.
    rows = db::Statement();
    matchAny = db::Statement();
    matchDiff = db::Statement();
    addAny = db::Statement();
    addDiff = db::Statement();
    overflowAny = db::Statement();
    overflowDiff = db::Statement();
    insert = db::Statement();
    t.Commit();
    return true;
}

// Builds the summary file from a copy of the working database, which brings the tables and
// settings along; its rows are then deleted and merged in again at factor 1, so that rows alike
// under the count mode become one. False means that the copy failed or the merge refused the file.
bool SaveSummaryFile(HWND owner, const WorkDbAccess& work, const std::wstring& bvsPath) {
    // The copy goes to a file beside the target first: a failed copy leaves the target as it was.
    std::wstring part = bvsPath + L".~part";
    bool copied;
    // The working database is closed so that its file can be copied whole; each way out of the
    // copy, an exception included, reopens it.
    work.close();
    try {
        // The move runs only after a full copy. Since the part file lies in the target's own
        // folder, replacing is a rename, not a second copy.
        copied = CopyFileW(work.path.c_str(), part.c_str(), FALSE) &&
                 MoveFileExW(part.c_str(), bvsPath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!copied) DeleteFileW(part.c_str());
    } catch (...) {
        work.reopen();
        throw;
    }
    work.reopen();
    if (!copied) return false;
    {
        // The block closes this connection before the merge opens the same file again.
        db::Connection c;
        OpenSummaryFile(c, bvsPath);
        c.Exec(L"DELETE FROM AsmFiles");
    }
    return ImportTempTable(owner, work.path, bvsPath, 1);
}

// No cells give an empty note, which the exports leave out of their message. Of 25 cells the first
// 20 are listed and an ellipsis follows; exactly 20 are listed without one.
std::wstring UnresolvedReferencesNote(const std::vector<std::wstring>& cells) {
    if (cells.empty()) return {};
    constexpr size_t kNamed = 20;
    std::wstring note = kUnresolvedReferences;
    for (size_t i = 0; i < cells.size() && i < kNamed; ++i) note += L"\n" + cells[i];
    if (cells.size() > kNamed) note += L"\n……";
    return note;
}

std::wstring ExcelCellText(const std::wstring& text) {
    // Quotes stay as typed: the cell holds the text itself, not a formula literal.
    return Trim(IsFloatText(text) ? text : L"'" + text);
}

std::wstring DefaultTemplateDir() {
    if (!BomTemplateDir.empty()) return BomTemplateDir;
    // Trailing backslashes are taken off so that the joined path has exactly one there.
    std::wstring docs = GetCommonDocumentsDir();
    while (!docs.empty() && docs.back() == L'\\') docs.pop_back();
    return docs + L"\\Brevanto\\templates";
}

// Keeps an .xml path and gives any other the extension .xls: bom1.xlsx becomes bom1.xls, and a
// path without extension has .xls added.
std::wstring TemplateLookupPath(const std::wstring& option) {
    std::wstring ext = ExtractFileExt(option);
    if (LowerCase(ext) == L".xml") return option;
    return option.substr(0, option.size() - ext.size()) + L".xls";
}

// The configured template comes first, the default one second; nothing is returned when neither
// file exists.
std::optional<std::wstring> ResolveTemplate(const std::wstring& option, const std::wstring& defaultPath) {
    std::wstring path = TemplateLookupPath(option);
    if (FileExists(path)) return path;
    if (FileExists(defaultPath)) return defaultPath;
    return std::nullopt;
}

std::optional<std::wstring> FindBomTemplate(const std::wstring& optionName, const std::wstring& fileName) {
    std::wstring def = DefaultTemplateDir() + L"\\" + fileName;
    // The default path serves twice: as the value of an unset option and as the fallback when the
    // option names a file that is gone.
    return ResolveTemplate(ReadOptionString(optionName, def), def);
}

bool InstallBomTemplates(const std::wstring& programDir) {
    std::wstring dir = DefaultTemplateDir();
    // Creates missing parent folders as well. Its result is not needed: without the folder the
    // copies below fail and turn ok to false.
    SHCreateDirectoryExW(nullptr, dir.c_str(), nullptr);
    bool ok = true;
    for (const wchar_t* name : {L"bom1.xls", L"bom2.xls"}) {
        std::wstring to = dir + L"\\" + name, from = IncludeTrailingBackslash(programDir) + L"templates\\" + name;
        // A template the user changed there stays as it is.
        if (FileExists(to) || !FileExists(from)) continue;
        // The copy stands before && ok, so the second template is tried even if the first failed.
        // TRUE keeps a file that appeared since the check.
        ok = CopyFileW(from.c_str(), to.c_str(), TRUE) && ok;
    }
    return ok;
}

// ---------------------------------------------------------------- by part

bool ExportPartBom(HWND owner, const PartBomArgs& args) {
    std::wstring countPropName = ReadOptionString(L"CountPropName", L"");
    auto tpl = FindBomTemplate(L"Bom1Template", L"bom1.xls");
    if (!tpl) return Warning(owner, kNoTemplate), false;
    xls::TXLSWorkbook wb;
    wb.Open(*tpl);
    xls::TXLSWorksheet sheet = wb.Worksheets(1);

    std::vector<PropColumn> props;
    struct Row {
        int64_t count;
        std::vector<std::wstring> values;
    };
    std::vector<Row> rows;
    // All rows are read into memory here, so the source is closed before the sheet is written.
    // Errors get the file's path added, as the message would not say which file failed.
    try {
        db::Connection c;
        OpenSummaryFile(c, args.sourcePath);
        if (!HasSummaryTables(c)) return Info(owner, kBvsUnknownFormat), false;
        // A hosted source brings its column list in its own TableFormat; otherwise the caller's
        // list applies, and no version is checked.
        if (args.hosted) {
            if (auto v = ReadVersion(c); v && v->version > 2) return Warning(owner, kBvsHostedTooNew), false;
            auto format = c.QueryText(L"SELECT OptionText FROM BvsOptions WHERE OptionName = ? ORDER BY id LIMIT 1",
                                      L"TableFormat");
            if (!format) throw BrevError(L"汇总文件中没有表格列设置");
            props = ParsePropColumns(*format);
        } else {
            props = ParsePropColumns(args.propColumnsJson);
        }

        // The quantity is column 0, so the value of property i is read from column 1 + i.
        std::wstring cols = L"filecount";
        for (const auto& p : props) cols += L", " + Quoted(p.id + L"_VAL");
        db::Statement st = c.Prepare(L"SELECT " + cols + L" FROM AsmFiles ORDER BY id");
        while (st.Step()) {
            Row r{st.Int(0), {}};
            for (size_t i = 0; i < props.size(); ++i) r.values.push_back(st.Text(1 + static_cast<int>(i)));
            rows.push_back(std::move(r));
        }
    } catch (const BrevError& e) {
        throw BrevError(FileErrorText(args.sourcePath, e.Text()));
    }

    for (size_t i = 0; i < props.size(); ++i) {
        // The template marks each column by a cell named after the property. With that cell in row
        // 3, the first record goes to row 4.
        auto at = wb.NameRange(props[i].keyName);
        if (!at) continue; // a column the template does not mark is not written
        // The property named by the CountPropName option shows the row's quantity times the factor
        // instead of its stored value.
        bool quantity = props[i].customName == countPropName;
        int k = 1;
        for (const Row& r : rows) {
            if (quantity)
                sheet.SetValue(at->Row + k, at->Column, static_cast<long long>(r.count * args.factor));
            else
                sheet.SetValue(at->Row + k, at->Column, ExcelCellText(r.values[i]));
            ++k;
        }
    }
    wb.SaveAs(args.xlsPath);
    wb.Close();
    std::wstring saved = kPartBomSaved;
    if (!args.note.empty()) saved += L"\n\n" + args.note;
    Info(owner, saved.c_str());
    return true;
}

// ---------------------------------------------------------------- grouped by assembly

namespace {

// Writes the tree depth first, one sheet row per record. counter is the last row written and is
// shared by all levels of the recursion. With c0 = 1 and three properties, parent and name take
// columns 1 and 2, the properties 3 to 5 and the quantity 6. The references must outlive the
// writer.
struct GroupedWriter {
    HWND owner;
    db::Connection& c;
    const std::vector<PropColumn>& props;
    int64_t factor;
    xls::TXLSWorksheet& sheet;
    int c0;
    int counter;
    std::vector<std::wstring> path; // the assemblies from the top down to the one being written
    bool capped = false;            // rows deeper than Excel's outline levels were left at the last

    bool OnPath(const std::wstring& name) const {
        // Compares without case, as Windows file names do.
        for (const auto& p : path)
            if (CompareStringOrdinal(p.c_str(), -1, name.c_str(), -1, TRUE) == CSTR_EQUAL) return true;
        return false;
    }

    // Writes the children of one assembly and, below each sub-assembly, that one's children.
    // Without rows it shows an error and returns false: for the root this ends the export, further
    // down it only leaves out the grouping.
    bool WriteBomChildren(const std::wstring& parentName) {
        struct Row {
            std::wstring filepath;
            int64_t type, count;
            std::vector<std::wstring> values;
        };
        std::vector<Row> rows;
        {
            // The rows are copied out and the statement ended before the recursion, so no query
            // stays open across the levels.
            std::wstring cols = L"filepath, fileType, filecount";
            for (const auto& p : props) cols += L", " + Quoted(p.id + L"_VAL");
            // The top assembly's own row first, then parts, then sub-assemblies, each in reading order.
            db::Statement st =
                c.Prepare(L"SELECT " + cols + L" FROM BomAsmFiles WHERE parent = ? ORDER BY fileType DESC, id");
            st.Bind(1, parentName);
            while (st.Step()) {
                Row r{st.Text(0), st.Int(1), st.Int(2), {}};
                for (size_t i = 0; i < props.size(); ++i) r.values.push_back(st.Text(3 + static_cast<int>(i)));
                rows.push_back(std::move(r));
            }
        }
        if (rows.empty()) return Error(owner, kGroupedNoRows), false;

        const int n = static_cast<int>(props.size());
        // Pushed before the loop and popped after it, so the path holds exactly the assemblies
        // above the row being written.
        path.push_back(parentName);
        for (const Row& row : rows) {
            // Kept as this record's own row, because the recursion below moves counter on to the
            // last row of its descendants.
            int r = ++counter;
            // Type 0 is a sub-assembly and 2 the top assembly's own row. Both are coloured, but
            // only type 0 is followed: the children of the top one are the rows already being
            // written.
            bool assembly = row.type == 0 || row.type == 2;
            for (int i = 0; i < n; ++i) {
                sheet.SetValue(r, c0 + 2 + i, ExcelCellText(row.values[i]));
                if (assembly) sheet.SetColorIndex(r, c0 + 2 + i, 40);
            }
            sheet.SetValue(r, c0 + n + 2, static_cast<long long>(row.count * factor));
            if (assembly) {
                sheet.SetValue(r, c0, ExcelCellText(parentName));
                sheet.SetValue(r, c0 + 1, ExcelCellText(row.filepath));
                for (int col : {c0, c0 + 1, c0 + n + 2}) sheet.SetColorIndex(r, col, 40);
            }
            // An assembly that holds one of its own name further down is written once, not followed.
            if (row.type == 0 && !OnPath(row.filepath) && WriteBomChildren(row.filepath) && counter >= r + 1) {
                // These rows' group would be one level below their parent's; Excel has seven, so
                // deeper rows stay in the seventh.
                if (static_cast<int>(path.size()) + 1 <= xls::kMaxOutlineLevel)
                    sheet.GroupRows(r + 1, counter);
                else
                    capped = true;
            }
        }
        path.pop_back();
        return true;
    }
};

} // namespace

// Unlike the part export, this one turns exceptions into a message and returns false. Saving comes
// last, so a failure while the rows are written leaves no output file.
bool ExportGroupedBom(HWND owner, const GroupedBomArgs& args) {
    try {
        auto tpl = FindBomTemplate(L"Bom2Template", L"bom2.xls");
        if (!tpl) return Error(owner, kNoTemplate), false;
        // The top assembly's own row names the root; the grid's first row may have been renamed.
        std::optional<std::wstring> root =
            args.work->QueryText(L"SELECT filepath FROM BomAsmFiles WHERE fileType = 2 ORDER BY id LIMIT 1");
        xls::TXLSWorkbook wb;
        wb.Open(*tpl);
        xls::TXLSWorksheet sheet = wb.Worksheets(1);
        int r0 = 1, c0 = 1;
        // A template without a BomParent name gets its heading at the first cell.
        if (auto at = wb.NameRange(L"BomParent")) r0 = at->Row, c0 = at->Column;
        const int n = static_cast<int>(args.props.size());
        sheet.SetValue(r0, c0 + 1, L"编号");
        for (int i = 0; i < n; ++i) sheet.SetValue(r0, c0 + 2 + i, ExcelCellText(args.props[i].keyName));
        sheet.SetValue(r0, c0 + n + 2, L"统计数量");

        // counter starts at the heading row, so the first record goes to r0 + 1.
        GroupedWriter w{owner, *args.work, args.props, args.factor, sheet, c0, r0, {}};
        if (!root) return Error(owner, kGroupedNoRows), false;
        if (!w.WriteBomChildren(*root)) return false;
        // This is outline level 1, everything below the top assembly's row: with r0 = 1 the
        // heading is row 1, the top row 2 and the group starts at row 3. The writer's own groups
        // therefore begin at level 2, which is its path.size() + 1.
        if (w.counter >= r0 + 2) sheet.GroupRows(r0 + 2, w.counter);
        wb.SaveAs(args.xlsPath);
        wb.Close();
        std::wstring saved = kGroupedSaved;
        if (w.capped) saved += std::wstring(L"\n\n") + kGroupedLevelsCapped;
        if (!args.note.empty()) saved += L"\n\n" + args.note;
        Info(owner, saved.c_str());
        return true;
    } catch (const BrevError&) {
        Error(owner, kGroupedFailed);
    } catch (const std::exception&) {
        Error(owner, kGroupedFailed);
    }
    return false;
}
