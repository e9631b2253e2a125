/*
 * Tests the project database functions on real SQLite files: changes go through the library, and
 * direct SQL on a separate connection shows what was stored. Each test starts from its own newly
 * created project. The functions are mostly called in the brev namespace, where a failure arrives
 * as an exception whose text can be compared. The exported ones, written with a leading ::, are
 * used where a result code, a flag's width or an out parameter is the point. Connections used only
 * to prepare data are closed by an inner block before the tested call.
 */
#include <gtest/gtest.h>

#include <map>

#include "DLLfunc.h"
#include "Database.h"
#include "DbKey.h"
#include "TestProject.h"
#include "TestSupport.h"

namespace {

// The name has single quotes and Chinese characters, so each test here also passes through
// creation a text that would break SQL built by pasting it in.
struct Project : TestProject {
    Project() : TestProject(L"演示 'demo'") {}
};

// Returns the first column of every row, in query order, so one comparison covers both the values
// and their number.
std::vector<std::wstring> Column(db::Connection& c, const std::wstring& sql) {
    std::vector<std::wstring> out;
    db::Statement st = c.Prepare(sql);
    while (st.Step()) out.push_back(st.Text(0));
    return out;
}

// "name type default notnull pk" for every column of a table.
std::wstring Shape(db::Connection& c, const std::wstring& table) {
    std::wstring out;
    db::Statement st = c.Prepare(L"PRAGMA table_info(" + table + L")");
    while (st.Step())
        out += st.Text(1) + L" " + st.Text(2) + L" " + (st.IsNull(4) ? L"-" : st.Text(4)) + L" " + st.Text(3) +
               L" " + st.Text(5) + L"\n";
    return out;
}

} // namespace

TEST(ProjectDb, NewFileHasTheFullSchema) {
    Project p;
    auto c = p.Open();
    // In a new file the rowid order is the order of creation, so this fixes the sequence of the
    // tables as well as their names.
    EXPECT_EQ(Column(c, L"SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid"),
              (std::vector<std::wstring>{L"AsmFiles", L"AssemblyType", L"TavrinDrawings", L"OutputData",
                                         L"ParentChild", L"tab_PartParams", L"ProjInfo", L"Version",
                                         L"ProjSettings", L"ServerFormula"}));
    // Indexes that SQLite makes by itself have names starting with sqlite_, so only those created
    // explicitly are counted.
    EXPECT_EQ(c.QueryInt(L"SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite_%'").value(),
              23);

    // Read "Version INTEGER 7 0 0" as default 7, nulls allowed, not a key. The id line has default
    // 0, not null, primary key.
    EXPECT_EQ(Shape(c, L"ProjInfo"),
              L"id INTEGER 0 1 1\nprojname TEXT - 0 0\nmainfile TEXT - 0 0\nUIhtml TEXT - 0 0\n"
              L"UIWidth INTEGER 0 0 0\nUIHeight INTEGER 0 0 0\nUIVars TEXT - 0 0\nVersion INTEGER 7 0 0\n"
              L"ReadPassword TEXT \"\" 0 0\nWritePassword TEXT \"\" 0 0\nComplete BOOL False 0 0\n"
              L"JSONOptions1 TEXT \"{}\" 0 0\nJSONOptions2 TEXT \"{}\" 0 0\nJSONOptions3 TEXT \"{}\" 0 0\n"
              L"JSONOptions4 TEXT \"{}\" 0 0\nJSONOptions5 TEXT \"{}\" 0 0\nRelativePath TEXT - 0 0\n"
              L"programlang INTEGER 0 0 0\nprogram TEXT - 0 0\n");
    EXPECT_EQ(Shape(c, L"TavrinDrawings"),
              L"TavrinDrawingsID INTEGER 0 1 1\nDrawingFileName TEXT - 0 0\nAssemblyType TEXT - 0 0\n"
              L"EDrawing BOOL - 0 0\nConfigName TEXT - 0 0\nUnit INTEGER - 0 0\n");
    EXPECT_EQ(Shape(c, L"ProjSettings"),
              L"id INTEGER 0 1 1\nOptionName TEXT - 0 0\nOptionBool BOOL False 0 0\nOptionInt INTEGER 0 0 0\n"
              L"OptionText TEXT - 0 0\n");
    EXPECT_EQ(Shape(c, L"Version"), L"id INTEGER 0 1 1\nVersion INTEGER 7 0 0\n");

    // Collations: NOCASE columns match regardless of case, plain TEXT ones do not.
    c.Exec(L"INSERT INTO OutputData (FullPath, Formula) VALUES ('A.SLDPRT', 'X')");
    EXPECT_EQ(c.QueryInt(L"SELECT COUNT(*) FROM OutputData WHERE FullPath = 'a.sldprt'").value(), 1);
    EXPECT_EQ(c.QueryInt(L"SELECT COUNT(*) FROM OutputData WHERE Formula = 'x'").value(), 0);

    db::Statement st = c.Prepare(L"SELECT id, projname, mainfile, Version, ReadPassword, WritePassword, "
                                 L"JSONOptions1, JSONOptions5, programlang, UIhtml IS NULL FROM ProjInfo");
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.Int(0), 1);
    EXPECT_EQ(st.Text(1), L"演示 'demo'");
    EXPECT_EQ(st.Text(2), L"C:\\models\\top.SLDASM");
    EXPECT_EQ(st.Int(3), 7);
    EXPECT_EQ(st.Text(4), L"");
    EXPECT_EQ(st.Text(5), L"");
    EXPECT_EQ(st.Text(6), L"{}");
    EXPECT_EQ(st.Text(7), L"{}");
    EXPECT_EQ(st.Int(8), 0);
    // A new project stores no page at all: the column is null, not an empty text.
    EXPECT_EQ(st.Int(9), 1);
    // The second step finds nothing, so creation wrote exactly one project row.
    EXPECT_FALSE(st.Step());
    EXPECT_EQ(Column(c, L"SELECT Version FROM Version"), std::vector<std::wstring>{L"7"});
}

TEST(ProjectDb, CreateReplacesAnExistingFile) {
    Project p;
    // Marks the first file, so that anything surviving the second creation would show up in the
    // program text below.
    brev::SetProjectProgram(L"Dim a", p.path);
    brev::CreateProjectDb(p.path, L"second", L"b.sldprt");
    auto c = p.Open();
    EXPECT_EQ(c.QueryText(L"SELECT projname FROM ProjInfo").value(), L"second");
    EXPECT_EQ(c.QueryInt(L"SELECT COUNT(*) FROM ProjInfo").value(), 1);
    EXPECT_EQ(brev::GetProjectProgram(p.path), L"");
}

TEST(ProjectDb, ComponentUseConfig) {
    Project p;
    {
        auto c = p.Open();
        c.Exec(L"INSERT INTO OutputData (AssemblyName, Type) VALUES ('bolt.sldprt', 'Configuration'), "
               L"('bolt.sldprt', 'Dimension'), ('nut.sldprt', 'Configuration')");
    }
    brev::SetComponentUseConfig(L"C:\\parts\\bolt.sldprt", p.path, true);
    // Repeating the call must not add a second row. The full path is reduced to the file name
    // before it is stored.
    brev::SetComponentUseConfig(L"C:\\parts\\bolt.sldprt", p.path, true);
    auto c = p.Open();
    EXPECT_EQ(Column(c, L"SELECT ComponentName || '|' || Parameter || '|' || PrettyName || '|' || ParameterType || "
                        L"'|' || ConfigName FROM tab_PartParams"),
              std::vector<std::wstring>{L"bolt.sldprt|Configuration|Configuration|Configuration|"});

    // Only the low 8 bits of the flag count.
    ASSERT_EQ(::SetComponentUseConfig(L"bolt.sldprt", p.path.c_str(), static_cast<uint8_t>(0x100)), S_OK);
    EXPECT_EQ(c.QueryInt(L"SELECT COUNT(*) FROM tab_PartParams").value(), 0);
    // Switching off also removes the Configuration rule of this component, but not its Dimension
    // rule, nor the Configuration rule of another one.
    EXPECT_EQ(Column(c, L"SELECT AssemblyName || '|' || Type FROM OutputData ORDER BY OutputRuleId"),
              (std::vector<std::wstring>{L"bolt.sldprt|Dimension", L"nut.sldprt|Configuration"}));
}

TEST(ProjectDb, AssemblyDrawingsReplaceOneConfiguration) {
    Project p;
    // CR LF, LF and CR each end a line. The blank line in the middle is kept as an empty row,
    // while the final CR adds none, so four rows result.
    brev::SetAssemblyDrawings(L"top.sldasm", L"默认", L"a.slddrw\r\n\r\nb.slddrw\nc.slddrw\r", p.path);
    brev::SetAssemblyDrawings(L"top.sldasm", L"Other", L"x.slddrw", p.path);
    auto c = p.Open();
    const std::wstring q = L"SELECT DrawingFileName FROM TavrinDrawings WHERE AssemblyType = 'top.sldasm' "
                           L"AND ConfigName = ? ORDER BY TavrinDrawingsID";
    auto rows = [&](const std::wstring& config) {
        std::vector<std::wstring> out;
        db::Statement st = c.Prepare(q);
        st.Bind(1, config);
        while (st.Step()) out.push_back(st.Text(0));
        return out;
    };
    EXPECT_EQ(rows(L"默认"), (std::vector<std::wstring>{L"a.slddrw", L"", L"b.slddrw", L"c.slddrw"}));

    // An empty list deletes the configuration's rows and adds nothing. The folder in the path is
    // ignored, and rows of the other configuration stay.
    brev::SetAssemblyDrawings(L"D:\\x\\top.sldasm", L"默认", L"", p.path);
    EXPECT_TRUE(rows(L"默认").empty());
    EXPECT_EQ(rows(L"Other"), std::vector<std::wstring>{L"x.slddrw"});
}

TEST(ProjectDb, ComponentProperties) {
    Project p;
    brev::SetComponentProperties(L"C:\\m\\bolt.sldprt", L"", L"材料\r\nWeight", p.path);
    // The new list replaces the old one: 材料 disappears, Weight is stored once, and the closing
    // line break makes no empty property.
    brev::SetComponentProperties(L"bolt.sldprt", L"", L"Weight\r\n", p.path);
    // Adds its row beside the custom properties; the two kinds do not displace each other.
    brev::SetComponentUseConfig(L"bolt.sldprt", p.path, true);
    auto c = p.Open();
    EXPECT_EQ(Column(c, L"SELECT Parameter || '|' || PrettyName || '|' || ParameterType FROM tab_PartParams "
                        L"ORDER BY Id"),
              (std::vector<std::wstring>{L"Weight|Weight|Custom Property", L"Configuration|Configuration|Configuration"}));
}

TEST(ProjectDb, TextsRoundTripUnchanged) {
    Project p;
    // Quotes, a percent sign, a line break and text that looks like SQL come back unchanged only
    // if they are bound as values.
    const std::wstring texts[] = {L"it's a \"test\" of 100% 中文\r\nline 2", L"", L"'; DROP TABLE ProjInfo; --"};
    for (const auto& t : texts) {
        brev::SetProjectProgram(t, p.path);
        EXPECT_EQ(brev::GetProjectProgram(p.path), t);
        brev::SetProjectUIHtml(t, p.path);
        // An empty page reads back as two non-breaking spaces, whereas an empty program stays
        // empty.
        EXPECT_EQ(brev::GetProjectUIHtml(p.path), t.empty() ? L"&nbsp;&nbsp;" : t);
    }
    brev::SetProjectUIVars(L"{\"a\":\"值\"}", p.path);
    auto c = p.Open();
    EXPECT_EQ(c.QueryText(L"SELECT UIVars FROM ProjInfo WHERE id = 1").value(), L"{\"a\":\"值\"}");
}

TEST(ProjectDb, NewProjectDefaultsAndMissingRowOne) {
    Project p;
    EXPECT_EQ(brev::GetProjectUIHtml(p.path), L"&nbsp;&nbsp;");
    EXPECT_EQ(brev::GetProjectProgram(p.path), L"");
    {
        auto c = p.Open();
        // The project functions address row 1, so moving the only row to id 2 makes the project
        // look as if it had none.
        c.Exec(L"UPDATE ProjInfo SET id = 2");
    }
    brev::SetProjectProgram(L"Dim x", p.path); // no row 1: nothing changes
    EXPECT_EQ(brev::GetProjectProgram(p.path), L"");
    EXPECT_EQ(brev::GetProjectUIHtml(p.path), L"&nbsp;&nbsp;");
    auto c = p.Open();
    // Counts over all rows, to show that the setter did not fall back to row 2.
    EXPECT_EQ(c.QueryInt(L"SELECT COUNT(*) FROM ProjInfo WHERE program IS NOT NULL").value(), 0);
}

TEST(ProjectDb, FailuresCarryTheirTextAndChangeNothing) {
    Project p;
    brev::SetAssemblyDrawings(L"top.sldasm", L"", L"keep.slddrw", p.path);
    {
        // A drawing list that breaks a constraint halfway must leave the old rows in place.
        auto c = p.Open();
        // The trigger accepts "new.slddrw" and refuses "bad", so the failure comes after the old
        // rows were deleted and one new row was inserted. Only a rollback of the whole replacement
        // brings "keep.slddrw" back.
        c.Exec(L"CREATE TRIGGER stop BEFORE INSERT ON TavrinDrawings WHEN NEW.DrawingFileName = 'bad' "
               L"BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    std::wstring err = ErrorOf([&] { brev::SetAssemblyDrawings(L"top.sldasm", L"", L"new.slddrw\r\nbad", p.path); });
    // The error text is SQLite's message, a line break and the statement that failed.
    EXPECT_EQ(err, L"refused\r\nINSERT INTO TavrinDrawings (AssemblyType, DrawingFileName, ConfigName) VALUES (?, ?, ?)");
    auto c = p.Open();
    EXPECT_EQ(Column(c, L"SELECT DrawingFileName FROM TavrinDrawings"), std::vector<std::wstring>{L"keep.slddrw"});

    TempDir dir;
    std::wstring notDb = dir.File(L"notdb.bvx");
    // SQLite does not read the file when it opens it, so the bad content is noticed at the first
    // statement and the error names that statement. A file that cannot be opened gives the plain
    // text checked further down.
    WriteFileBytes(notDb, std::string(2048, 'z'));
    EXPECT_EQ(ErrorOf([&] { brev::GetProjectProgram(notDb); }),
              L"file is encrypted or is not a database\r\nSELECT program FROM ProjInfo WHERE id = 1");

    // The getter's out variant keeps the empty text on failure.
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(::GetProjectUIHtml(notDb.c_str(), &v), E_FAIL);
    EXPECT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(SysStringLen(v.bstrVal), 0u);
    // The caller owns the returned string even when the call fails.
    VariantClear(&v);

    // A project file that is not there is an error, and no empty file is made at its path.
    const std::wstring missing = dir.File(L"missing.bvx");
    EXPECT_EQ(ErrorOf([&] { brev::GetProjectProgram(missing); }), L"Cannot open database");
    EXPECT_EQ(ErrorOf([&] { brev::SetProjectProgram(L"x", missing); }), L"Cannot open database");
    EXPECT_EQ(GetFileAttributesW(missing.c_str()), INVALID_FILE_ATTRIBUTES);

    // Starts at 7 so that the 0 below must have been written by the failing call.
    uint8_t ok = 7;
    EXPECT_EQ(::CreateProjectDb(dir.File(L"no\\such\\dir\\p.bvx").c_str(), L"n", L"m", &ok), E_FAIL);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(ErrorOf([&] { brev::CreateProjectDb(dir.File(L"no\\such\\dir\\p.bvx"), L"n", L"m"); }),
              L"Cannot open database");
}
