/*
 * Creates a project's SQLite database and reads or replaces parts of it. The exports open their
 * own connection inside GuardExport, so a failed open or statement comes back as an HRESULT with
 * its text in the COM error object. Writes that need several statements run in one transaction,
 * deleting the old rows before inserting, so a call replaces a stored set instead of adding to it.
 * The project's single texts share two helpers that address row 1 of ProjInfo, the row
 * CreateProjectDb inserts.
 */
#include "BrevantoLibUnit.h"

#include <windows.h>

#define BREVEDITOR_BUILD
#include "DLLfunc.h"
#include "Database.h"
#include "DbKey.h"
#include "ExportGuard.h"

// Creating and opening a project both take the key from here, so the two agree.
std::wstring GetProjectDbPassword() { return DbKeyText(); }

// CreateProjectDb calls Open instead, because its file has just been deleted.
void OpenProjectDb(db::Connection& conn, const std::wstring& dbPath) {
    conn.OpenExisting(dbPath, GetProjectDbPassword(), db::kDriver);
}

// Each table stands before its indexes. The CREATE INDEX statements have no IF NOT EXISTS, so the
// list suits a new database and fails on one that already has these indexes.
const std::vector<std::wstring>& ProjectSchema() {
    // NOCASE columns compare without regard to ASCII case, so a lookup for "bracket" finds
    // "BRACKET". ParameterType in tab_PartParams lacks it and must match exactly. SQLite numbers
    // an INTEGER PRIMARY KEY itself when an insert names no id, so DEFAULT 0 is not used.
    static const std::vector<std::wstring> schema = {
        L"CREATE TABLE IF NOT EXISTS AsmFiles (id INTEGER PRIMARY KEY NOT NULL DEFAULT 0, "
        L"parent TEXT COLLATE NOCASE, filepath TEXT COLLATE NOCASE, fileType INTEGER DEFAULT 0, "
        L"filecount INTEGER DEFAULT 0, ConfigName TEXT COLLATE NOCASE, FullPath TEXT COLLATE NOCASE)",
        L"CREATE INDEX idxAsmFilesparent ON AsmFiles (parent)",
        L"CREATE INDEX idxAsmFilefilepath ON AsmFiles (filepath)",
        L"CREATE INDEX idxAsmFilefileType ON AsmFiles (fileType)",
        L"CREATE INDEX idxAsmFileConfigName ON AsmFiles (ConfigName)",
        L"CREATE INDEX idxAsmFileFullPath ON AsmFiles (FullPath)",

        L"CREATE TABLE IF NOT EXISTS AssemblyType (id INTEGER PRIMARY KEY NOT NULL DEFAULT 0, "
        L"AssemblyType TEXT COLLATE NOCASE, AssemblyFileName TEXT COLLATE NOCASE, inuse INTEGER DEFAULT 0, "
        L"ConfigName TEXT COLLATE NOCASE, Spreadsheet TEXT)",
        L"CREATE INDEX idxAssemblyType ON AssemblyType (AssemblyType)",
        L"CREATE INDEX idxAssemblyFileName ON AssemblyType (AssemblyFileName)",

        L"CREATE TABLE IF NOT EXISTS TavrinDrawings (TavrinDrawingsID INTEGER PRIMARY KEY NOT NULL DEFAULT 0, "
        L"DrawingFileName TEXT COLLATE NOCASE, AssemblyType TEXT COLLATE NOCASE, EDrawing BOOL, "
        L"ConfigName TEXT COLLATE NOCASE, Unit INTEGER)",
        L"CREATE INDEX idxDrawingFileName ON TavrinDrawings (DrawingFileName)",
        L"CREATE INDEX idxDrawingAssemblyType ON TavrinDrawings (AssemblyType)",

        L"CREATE TABLE IF NOT EXISTS OutputData (OutputRuleId INTEGER PRIMARY KEY NOT NULL DEFAULT 0, "
        L"FullPath TEXT COLLATE NOCASE, Formula TEXT, Type TEXT COLLATE NOCASE, Result TEXT, "
        L"Parent TEXT COLLATE NOCASE, AssemblyName TEXT COLLATE NOCASE, FieldName TEXT COLLATE NOCASE, "
        L"Project TEXT COLLATE NOCASE, Comment TEXT COLLATE NOCASE, AlternativeProject TEXT, isUse TEXT, "
        L"ConfigName TEXT COLLATE NOCASE, FullPathAlias TEXT COLLATE NOCASE)",
        L"CREATE INDEX idxOutputFullPath ON OutputData (FullPath)",
        L"CREATE INDEX idxOutputType ON OutputData (Type)",
        L"CREATE INDEX idxOutputParent ON OutputData (Parent)",
        L"CREATE INDEX idxOutputAssemblyName ON OutputData (AssemblyName)",
        L"CREATE INDEX idxOutputFieldName ON OutputData (FieldName)",
        L"CREATE INDEX idxOutputProject ON OutputData (Project)",
        L"CREATE INDEX idxOutputisUse ON OutputData (isUse)",

        L"CREATE TABLE IF NOT EXISTS ParentChild (ParentChildId INTEGER PRIMARY KEY NOT NULL DEFAULT 0, "
        L"Parent TEXT COLLATE NOCASE, Child TEXT COLLATE NOCASE)",
        L"CREATE INDEX idxParent ON ParentChild (Parent)",
        L"CREATE INDEX idxChild ON ParentChild (Child)",

        L"CREATE TABLE IF NOT EXISTS tab_PartParams (Id INTEGER PRIMARY KEY NOT NULL DEFAULT 0, "
        L"AssemblyFileName TEXT COLLATE NOCASE, ComponentName TEXT COLLATE NOCASE, Parameter TEXT, "
        L"PrettyName TEXT, ComponentFileName TEXT COLLATE NOCASE, ParameterType TEXT, "
        L"ConfigName TEXT COLLATE NOCASE, DescInfo TEXT)",
        L"CREATE INDEX idxtabAssemblyFileName ON tab_PartParams (AssemblyFileName)",
        L"CREATE INDEX idxtabComponentName ON tab_PartParams (ComponentName)",
        L"CREATE INDEX idxtabParameter ON tab_PartParams (Parameter)",
        L"CREATE INDEX idxtabPrettyName ON tab_PartParams (PrettyName)",
        L"CREATE INDEX idxtabParameterType ON tab_PartParams (ParameterType)",

        L"CREATE TABLE IF NOT EXISTS ProjInfo (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL DEFAULT 0, "
        L"projname TEXT COLLATE NOCASE, mainfile TEXT COLLATE NOCASE, UIhtml TEXT, "
        L"UIWidth INTEGER DEFAULT 0, UIHeight INTEGER DEFAULT 0, UIVars TEXT, Version INTEGER DEFAULT 7, "
        L"ReadPassword TEXT DEFAULT \"\", WritePassword TEXT DEFAULT \"\", Complete BOOL DEFAULT False, "
        L"JSONOptions1 TEXT DEFAULT \"{}\", JSONOptions2 TEXT DEFAULT \"{}\", JSONOptions3 TEXT DEFAULT \"{}\", "
        L"JSONOptions4 TEXT DEFAULT \"{}\", JSONOptions5 TEXT DEFAULT \"{}\", RelativePath TEXT, "
        L"programlang INTEGER DEFAULT 0, program TEXT)",
    };
    return schema;
}

// "a\r\nb\n" gives "a" and "b", "a\n\nb" keeps its empty middle line, and an empty text gives no
// lines.
std::vector<std::wstring> SplitLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    std::wstring cur;
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c == L'\r' || c == L'\n') {
            lines.push_back(cur);
            cur.clear();
            // Skips the LF of a CR LF pair, which would otherwise add an empty line after each
            // real one.
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

// Both "C:\Work\Part1" and "Asm:Part1" give "Part1"; a name ending in a separator gives the empty
// text.
std::wstring ComponentBaseName(const std::wstring& componentName) {
    size_t p = componentName.find_last_of(L"\\:");
    return p == std::wstring::npos ? componentName : componentName.substr(p + 1);
}

namespace {

// A std::wstring must not be built from a null pointer, so null becomes the empty text.
std::wstring Arg(const wchar_t* s) { return s ? s : L""; }

// SQL cannot bind a column name, so it is joined into the statement and has to be a fixed name
// from this code; the value is bound. Without a row 1 the UPDATE matches nothing and raises no SQL
// error.
void SetProjInfoColumn(const wchar_t* column, const VARIANT* value, const wchar_t* dbPath) {
    db::Connection conn;
    OpenProjectDb(conn, Arg(dbPath));
    conn.Execute(std::wstring(L"UPDATE ProjInfo SET ") + column + L" = ? WHERE id = 1", VariantText(value));
}

// A missing row reads as the empty text, so callers cannot tell it from an empty column.
std::wstring GetProjInfoColumn(const wchar_t* column, const wchar_t* dbPath) {
    db::Connection conn;
    OpenProjectDb(conn, Arg(dbPath));
    db::Statement st = conn.Prepare(std::wstring(L"SELECT ") + column + L" FROM ProjInfo WHERE id = 1");
    return st.Step() ? st.Text(0) : std::wstring();
}

} // namespace

extern "C" {

HRESULT __stdcall CreateProjectDb(const wchar_t* dbPath, const wchar_t* projName, const wchar_t* mainFile,
                                  uint8_t* ok) {
    // Cleared before any work and set last, so 1 means that the commit and the close both
    // returned.
    if (ok) *ok = 0;
    return GuardExport([&] {
        std::wstring path = Arg(dbPath);
        // The old project goes before the new one is built, and a later failure does not bring it
        // back.
        DeleteFileW(path.c_str());
        db::Connection conn;
        conn.Open(path, GetProjectDbPassword(), db::kDriver);
        db::Transaction tx(conn);
        for (const auto& sql : ProjectSchema()) conn.Exec(sql);
        // The first row of the new table gets id 1, which the ProjInfo helpers rely on. Columns
        // not named here take their schema defaults.
        conn.Execute(L"INSERT INTO ProjInfo (projname, mainfile) VALUES (?, ?)", Arg(projName), Arg(mainFile));
        conn.Exec(L"CREATE TABLE IF NOT EXISTS Version (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL DEFAULT 0, "
                  L"Version INTEGER DEFAULT 7)");
        // ProjInfo's own Version comes from the literal 7 in the schema, so a new format number
        // means changing the constant and the SQL defaults together.
        conn.Execute(L"INSERT INTO Version (Version) VALUES (?)", kProjectFormatVersion);
        conn.Exec(L"CREATE TABLE IF NOT EXISTS main.ProjSettings (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL "
                  L"DEFAULT 0, OptionName TEXT, OptionBool BOOL DEFAULT False, OptionInt INTEGER DEFAULT 0, "
                  L"OptionText TEXT)");
        conn.Exec(L"CREATE TABLE IF NOT EXISTS ServerFormula (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL "
                  L"DEFAULT 0, EditName TEXT, FuncName TEXT, Formula TEXT)");
        tx.Commit();
        conn.Close();
        if (ok) *ok = 1;
    });
}

// The setting is stored as the presence of one 'Configuration' row, not as a flag.
HRESULT __stdcall SetComponentUseConfig(const wchar_t* componentName, const wchar_t* dbPath, uint8_t useConfig) {
    return GuardExport([&] {
        std::wstring name = ComponentBaseName(Arg(componentName));
        db::Connection conn;
        OpenProjectDb(conn, Arg(dbPath));
        db::Transaction tx(conn);
        // Removing the row first keeps repeated calls from piling up duplicates, as no unique
        // index forbids them: switching on twice leaves one row.
        conn.Execute(L"DELETE FROM tab_PartParams WHERE ComponentName = ? AND ParameterType = 'Configuration'", name);
        if (useConfig) {
            conn.Execute(L"INSERT INTO tab_PartParams (ComponentName, Parameter, PrettyName, ParameterType, ConfigName) "
                         L"VALUES (?, 'Configuration', 'Configuration', 'Configuration', '')",
                         name);
        } else {
            // Switching off also drops the component's configuration rules, which script assembly
            // could otherwise still turn into functions.
            conn.Execute(L"DELETE FROM OutputData WHERE AssemblyName = ? AND Type = 'Configuration'", name);
        }
        tx.Commit();
    });
}

HRESULT __stdcall SetProjectProgram(const VARIANT* program, const wchar_t* dbPath) {
    return GuardExport([&] { SetProjInfoColumn(L"program", program, dbPath); });
}

HRESULT __stdcall SetAssemblyDrawings(const wchar_t* componentName, const wchar_t* configName,
                                      const VARIANT* drawings, const wchar_t* dbPath) {
    return GuardExport([&] {
        std::wstring name = ComponentBaseName(Arg(componentName)), config = Arg(configName);
        // An empty text gives no lines, so the call then only deletes the stored drawings. An
        // empty line between others is stored as a row with an empty file name.
        std::vector<std::wstring> lines = SplitLines(VariantText(drawings));
        db::Connection conn;
        OpenProjectDb(conn, Arg(dbPath));
        db::Transaction tx(conn);
        // Limited to one configuration; the drawings of the component's other configurations stay.
        conn.Execute(L"DELETE FROM TavrinDrawings WHERE AssemblyType = ? AND ConfigName = ?", name, config);
        db::Statement ins =
            conn.Prepare(L"INSERT INTO TavrinDrawings (AssemblyType, DrawingFileName, ConfigName) VALUES (?, ?, ?)");
        for (const auto& line : lines) {
            // The values follow the column order of the INSERT: component, drawing, configuration.
            ins.BindAll(name, line, config);
            ins.Step();
            // SQLite takes new bindings on a statement only after it has been reset.
            ins.Reset();
        }
        tx.Commit();
    });
}

HRESULT __stdcall SetComponentProperties(const wchar_t* componentName, const wchar_t* configName,
                                         const VARIANT* properties, const wchar_t* dbPath) {
    return GuardExport([&] {
        std::wstring name = ComponentBaseName(Arg(componentName)), config = Arg(configName);
        std::vector<std::wstring> lines = SplitLines(VariantText(properties));
        db::Connection conn;
        OpenProjectDb(conn, Arg(dbPath));
        db::Transaction tx(conn);
        // The type filter spares the component's other parameters, such as the 'Configuration' row
        // written by SetComponentUseConfig.
        conn.Execute(L"DELETE FROM tab_PartParams WHERE ComponentName = ? AND ParameterType = 'Custom Property' "
                     L"AND ConfigName = ?",
                     name, config);
        db::Statement ins = conn.Prepare(
            L"INSERT INTO tab_PartParams (ComponentName, Parameter, PrettyName, ParameterType, ConfigName) "
            L"VALUES (?, ?, ?, 'Custom Property', ?)");
        for (const auto& line : lines) {
            // The property name is bound twice, as both Parameter and PrettyName.
            ins.BindAll(name, line, line, config);
            ins.Step();
            ins.Reset();
        }
        tx.Commit();
    });
}

// These stored variables are the ones a formula test script uses; BuildProjectScript takes its
// variables from the caller instead.
HRESULT __stdcall SetProjectUIVars(const VARIANT* uiVars, const wchar_t* dbPath) {
    return GuardExport([&] { SetProjInfoColumn(L"UIVars", uiVars, dbPath); });
}

// The schema spells this column UIhtml; SQLite ignores case in column names, so both spellings
// reach it.
HRESULT __stdcall SetProjectUIHtml(const VARIANT* html, const wchar_t* dbPath) {
    return GuardExport([&] { SetProjInfoColumn(L"UIHtml", html, dbPath); });
}

HRESULT __stdcall GetProjectProgram(const wchar_t* dbPath, VARIANT* program) {
    // Set outside the guard, so a failed call still leaves a valid empty text. The caller must
    // have initialised the variant, since its old content is cleared.
    SetVariantText(program, L"");
    return GuardExport([&] { SetVariantText(program, GetProjInfoColumn(L"program", dbPath)); });
}

HRESULT __stdcall GetProjectUIHtml(const wchar_t* dbPath, VARIANT* html) {
    SetVariantText(html, L"");
    return GuardExport([&] {
        // The replacement for an empty page is only returned, never written to the project.
        std::wstring page = GetProjInfoColumn(L"UIhtml", dbPath);
        // The HTML editor shows this as an empty page.
        SetVariantText(html, page.empty() ? L"&nbsp;&nbsp;" : page);
    });
}

} // extern "C"
