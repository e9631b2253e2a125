// The working database: its file, schema and indexes, the grid's fields over it, and the
// field rules the grid applies (pick-list links, renaming every row of one file).
#include <gtest/gtest.h>

#include <set>

#include "ConstUnit.h"
#include "Database.h"
#include "DbKey.h"
#include "TestSupport.h"
#include "WorkDbUnit.h"
#include "commonfunction.h"

namespace {

// The first and third property share the caption 名称 and differ in id and custom name, so code that
// looked a column up by its caption would mix them up.
const std::vector<PropColumn> kThree = {
    {L"id_1", L"名称", L"Description"}, {L"id_2", L"代号", L"Code"}, {L"id_3", L"名称", L"Material"}};

// Owns one working database for the length of a test: CreateWorkDB opens the connection and
// returns the path of the file, which the destructor needs to remove it.
struct WorkDb {
    db::Connection c;
    std::wstring path;
    explicit WorkDb(const std::vector<PropColumn>& props) { path = CreateWorkDB(c, props, DbKeyText()); }
    // The connection closes first, because Windows refuses to delete a file that SQLite still
    // holds open.
    ~WorkDb() {
        c.Close();
        DeleteFileW(path.c_str());
    }
    std::wstring Columns(const std::wstring& table) {
        db::Statement st = c.Prepare(L"PRAGMA table_info(" + table + L")");
        std::wstring s;
        while (st.Step()) s += st.Text(1) + L" " + st.Text(2) + L",";
        return s;
    }
    // Returns the stored CREATE INDEX statements sorted by index name, not by order of creation.
    // The sort is by character code, capitals first, so idxAsmFilefileType comes before
    // idxAsmFilefilepath ("T" before "p"). An expected list has to follow that order.
    std::vector<std::wstring> Indexes(const std::wstring& table) {
        db::Statement st = c.Prepare(L"SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? ORDER BY name");
        st.Bind(1, table);
        std::vector<std::wstring> v;
        while (st.Step()) v.push_back(st.Text(0));
        return v;
    }
    // Adds a row to AsmFiles with the columns a test needs; parent, fileType, filecount and the
    // property columns are left to their defaults. The returned row id is the row's id, which the
    // field functions take.
    int64_t Insert(const std::wstring& name, const std::wstring& cfg, const std::wstring& fullPath, int havedrw = 0) {
        c.Execute(L"INSERT INTO AsmFiles (filepath, ConfigName, FullPath, havedrw) VALUES (?, ?, ?, ?)", name, cfg,
                  fullPath, havedrw);
        return c.LastInsertRowId();
    }
};

} // namespace

TEST(WorkDb, TablesColumnsAndIndexesAsTheSummaryFileFormatHasThem) {
    WorkDb w(kThree);
    EXPECT_EQ(w.Columns(L"AsmFiles"),
              L"id INTEGER,parent VARCHAR,filepath VARCHAR,fileType INTEGER,filecount INTEGER,Counted INTEGER,"
              L"havedrw INTEGER,id_1 VARCHAR,id_1_VAL VARCHAR,id_2 VARCHAR,id_2_VAL VARCHAR,id_3 VARCHAR,"
              L"id_3_VAL VARCHAR,ConfigName VARCHAR,FullPath VARCHAR,");
    // The grouped table has the same columns except Counted, which is in AsmFiles alone.
    EXPECT_EQ(w.Columns(L"BomAsmFiles"),
              L"id INTEGER,parent VARCHAR,filepath VARCHAR,fileType INTEGER,filecount INTEGER,"
              L"havedrw INTEGER,id_1 VARCHAR,id_1_VAL VARCHAR,id_2 VARCHAR,id_2_VAL VARCHAR,id_3 VARCHAR,"
              L"id_3_VAL VARCHAR,ConfigName VARCHAR,FullPath VARCHAR,");
    EXPECT_EQ(w.Columns(L"BvsOptions"),
              L"id INTEGER,OptionName TEXT,OptionBool BOOL,OptionInt INTEGER,OptionText TEXT,Version INTEGER,");
    EXPECT_EQ(w.Columns(L"Version"), L"id INTEGER,FileFormat TEXT,Version INTEGER,");
    // SQLite keeps the statements with their first two words in capitals.
    EXPECT_EQ(w.Indexes(L"AsmFiles"), (std::vector<std::wstring>{
                                          L"CREATE INDEX idxAsmFileConfigName on AsmFiles(ConfigName)",
                                          L"CREATE INDEX idxAsmFileFullPath on AsmFiles(FullPath)",
                                          L"CREATE INDEX idxAsmFilefileType on AsmFiles(fileType)",
                                          L"CREATE INDEX idxAsmFilefilepath on AsmFiles(filepath)",
                                          L"CREATE INDEX idxAsmFilesparent on AsmFiles(parent)"}));
    EXPECT_EQ(w.Indexes(L"BomAsmFiles"), (std::vector<std::wstring>{
                                             L"CREATE INDEX idxBomAsmFileConfigName on BomAsmFiles(ConfigName)",
                                             L"CREATE INDEX idxBomAsmFileFullPath on BomAsmFiles(FullPath)",
                                             L"CREATE INDEX idxBomAsmFilefileType on BomAsmFiles(fileType)",
                                             L"CREATE INDEX idxBomAsmFilefilepath on BomAsmFiles(filepath)",
                                             L"CREATE INDEX idxBomAsmFilesparent on BomAsmFiles(parent)"}));
    // Names compare without regard to case, as the file manager finds files by them.
    w.Insert(L"Bolt", L"Default", L"C:\\m\\Bolt.sldprt");
    EXPECT_EQ(w.c.QueryInt(L"SELECT COUNT(*) FROM AsmFiles WHERE filepath = 'BOLT' AND ConfigName = 'default'"), 1);
    // The Version row gives the number and the extension of the file format; a change to the
    // schema shows up in the column checks above, not here.
    db::Statement v = w.c.Prepare(L"SELECT Version, FileFormat FROM Version");
    ASSERT_TRUE(v.Step());
    EXPECT_EQ(v.Int(0), 2);
    EXPECT_EQ(v.Text(1), L".bvs");
    EXPECT_FALSE(v.Step()) << "exactly one Version row";
}

// Each property adds two columns, id_N and id_N_VAL, to the nine fixed ones of AsmFiles: 9 + 2 * 3
// = 15 with kThree, 9 here. The grid has seven fixed fields, because parent and Counted are not
// shown.
TEST(WorkDb, NoPropertiesGiveTheFixedColumnsOnly) {
    WorkDb w({});
    EXPECT_EQ(w.Columns(L"AsmFiles"), L"id INTEGER,parent VARCHAR,filepath VARCHAR,fileType INTEGER,filecount INTEGER,"
                                      L"Counted INTEGER,havedrw INTEGER,ConfigName VARCHAR,FullPath VARCHAR,");
    EXPECT_EQ(WorkGridFields({}).size(), 7u);
}

TEST(WorkDb, AKeyedFileOfItsOwnInTheTemporaryFolderForEachProgram) {
    wchar_t tmp[MAX_PATH];
    // GetTempPathW returns the length without the terminator, which the string constructor takes
    // as its count. The folder ends in a backslash, so "~bv" follows it directly and the three
    // extra characters compared below are that prefix.
    std::wstring folder(tmp, GetTempPathW(MAX_PATH, tmp));
    WorkDb a({}), b({});
    EXPECT_NE(a.path, b.path) << "two programs keep two working databases";
    EXPECT_EQ(a.path.substr(0, folder.size() + 3), folder + L"~bv");
    a.Insert(L"A", L"Default", L"C:\\A.sldprt");
    b.Insert(L"B", L"Default", L"C:\\B.sldprt");
    EXPECT_EQ(a.c.QueryText(L"SELECT filepath FROM AsmFiles"), L"A");
    EXPECT_EQ(b.c.QueryText(L"SELECT filepath FROM AsmFiles"), L"B");
    db::Connection plain;
    // Opening with an empty password succeeds even on a keyed file; the missing key shows only
    // when the first query has to read a page. So the exception is expected from the query and not
    // from Open.
    plain.Open(a.path, L"");
    EXPECT_THROW(plain.QueryInt(L"SELECT COUNT(*) FROM AsmFiles"), BrevError) << "keyed like every working database";
}

// A property id becomes a column name of the working tables, and a column name cannot be bound as
// a parameter. Therefore the parser has to hold ids to "id_" and digits before they reach a
// statement.
TEST(WorkDb, PropertyIdsThatAreNotIdAndDigitsAreRefused) {
    EXPECT_EQ(ParsePropColumns(L"[]").size(), 0u);
    auto props = ParsePropColumns(LR"([{"id":"id_3","KeyName":"材料","CustomName":"Material"}])");
    ASSERT_EQ(props.size(), 1u);
    EXPECT_EQ(props[0].keyName, L"材料");
    EXPECT_EQ(props[0].customName, L"Material");
    // One id that begins well but goes on as SQL, one plain word without the prefix, and one text
    // that is no JSON. The last must come out as BrevError too, not as the JSON library's own
    // exception.
    for (const wchar_t* bad : {LR"([{"id":"id_1 VARCHAR); DROP TABLE x; --","KeyName":"a","CustomName":"b"}])",
                               LR"([{"id":"name","KeyName":"a","CustomName":"b"}])", L"not json"})
        EXPECT_THROW(ParsePropColumns(bad), BrevError) << WideToUtf8(bad);
}

TEST(WorkGrid, ThreePropertiesGiveThirteenColumnsTheValueColumnsHidden) {
    std::vector<WorkField> f = WorkGridFields(kThree);
    ASSERT_EQ(f.size(), 13u);
    std::wstring names;
    // Each field is written as name|caption|flags, with r or w for read-only or editable and a
    // trailing h for hidden: "id_1_VAL|名称|rh " is a resolved value that is kept in the grid but
    // not shown.
    for (const auto& x : f) names += x.name + L"|" + x.caption + L"|" + (x.readOnly ? L"r" : L"w") + (x.hidden ? L"h" : L"") + L" ";
    EXPECT_EQ(names, L"filetype| |r HaveDrw| |r id|序号|r filepath|磁盘文件名|w id_1|名称|w id_1_VAL|名称|rh "
                     L"id_2|代号|w id_2_VAL|代号|rh id_3|名称|w id_3_VAL|名称|rh filecount|统计数量|r "
                     L"FullPath|文件路径|r ConfigName|配置|r ");
    // Two properties with one caption keep two columns: columns go by id.
    EXPECT_NE(f[4].name, f[8].name);
}

TEST(PickList, EntriesBecomeLinksToTheRowsOwnFile) {
    // An entry is a label, the mark "-=>" and a link whose two %s stand for the file's name and
    // extension. The label is only for the user and is never stored.
    const auto& items = PickListItems();
    ASSERT_EQ(items.size(), 22u);
    EXPECT_EQ(items[0], L"材质 -=>\"SW-Material@%s%s\"");
    EXPECT_EQ(items[1], L"质量 -=>\"SW-Mass@%s%s\"");
    EXPECT_EQ(items[21], L"Lzz -=>\"SW-Lzz@%s%s\"");
    // "质量 -=>"SW-Mass@%s%s"" for P1 and .SLDASM loses everything up to and including the mark,
    // then the %s%s becomes P1.SLDASM. Text without the mark, such as Q235, is stored as typed.
    // The extension keeps the case it is given.
    struct Case {
        const wchar_t *entered, *name, *ext, *stored;
    } cases[] = {
        {L"质量 -=>\"SW-Mass@%s%s\"", L"P1", L".SLDASM", L"\"SW-Mass@P1.SLDASM\""},
        {L"材质 -=>\"SW-Material@%s%s\"", L"P1", L".SLDPRT", L"\"SW-Material@P1.SLDPRT\""},
        {L"-=>\"SW-Mass@%s%s\"", L"P1", L".sldprt", L"-=>\"SW-Mass@%s%s\""}, // at the first character: as entered
        {L"Q235", L"P1", L".sldprt", L"Q235"},
        // A "%" of the user's own is text, not a format.
        {L"x -=>100% %d %n \"SW-Mass@%s%s\"", L"P%1", L".sldprt", L"100% %d %n \"SW-Mass@P%1.sldprt\""},
        {L"x -=>50%", L"P1", L".sldprt", L"50%"},
    };
    for (const auto& c : cases) EXPECT_EQ(PickListValue(c.entered, c.name, c.ext), c.stored) << WideToUtf8(c.entered);
}

TEST(WorkGrid, FieldEventsStoreLinksAndRenameEveryRowOfOneFile) {
    WorkDb w(kThree);
    int64_t top = w.Insert(L"P1", L"Default", L"C:\\m\\P1.SLDASM");
    int64_t a = w.Insert(L"Tri", L"A", L"C:\\m\\Tri.sldprt");
    w.Insert(L"Tri", L"B", L"C:\\m\\Tri.sldprt");
    // This row lies between the rows of the file to be renamed and has another path, so a rename
    // that went by neighbouring ids would be noticed.
    w.Insert(L"Other", L"A", L"C:\\n\\Tri.sldprt");
    w.Insert(L"Tri", L"C", L"C:\\m\\Tri.sldprt");

    // The link is filled from the row itself: the name P1 from filepath and .SLDASM from the end
    // of FullPath.
    SetPropertyText(w.c, top, L"id_2", L"质量 -=>\"SW-Mass@%s%s\"");
    EXPECT_EQ(w.c.QueryText(L"SELECT id_2 FROM AsmFiles WHERE id = ?", top), L"\"SW-Mass@P1.SLDASM\"");
    // Quotes and a semicolon have to come back unchanged, which holds only while the text is bound
    // and not pasted into the statement.
    SetPropertyText(w.c, a, L"id_1", L"it's; 'quoted' \"名\"");
    EXPECT_EQ(w.c.QueryText(L"SELECT id_1 FROM AsmFiles WHERE id = ?", a), L"it's; 'quoted' \"名\"");
    EXPECT_THROW(SetPropertyText(w.c, a, L"filepath", L"x"), BrevError) << "only property columns";

    // The call names one row but returns the number of rows it renamed: configurations A, B and C
    // of C:\m\Tri.sldprt make 3.
    EXPECT_EQ(SetFileNameText(w.c, a, L"三角板"), 3);
    db::Statement st = w.c.Prepare(L"SELECT filepath FROM AsmFiles ORDER BY id");
    std::wstring names;
    while (st.Step()) names += st.Text(0) + L",";
    EXPECT_EQ(names, L"P1,三角板,三角板,Other,三角板,") << "another file of the same name keeps its own";
}

// A typed value is its own resolved value, in AsmFiles and in the grouped list's rows of the
// same file and configuration; a value in double quotes is a reference only SolidWorks resolves.
TEST(WorkGrid, ATypedPlainValueIsAlsoTheResolvedValueAReferenceIsNot) {
    WorkDb w(kThree);
    int64_t a = w.Insert(L"Tri", L"A", L"C:\\m\\Tri.sldprt");
    int64_t b = w.Insert(L"Tri", L"B", L"C:\\m\\Tri.sldprt");
    w.c.Execute(L"UPDATE AsmFiles SET id_3 = 'Steel', id_3_VAL = 'Steel'");
    // The ids run Top/A, Top/B, Sub/A, Sub/B, so a change to configuration A shows in the first
    // and third row of the grouped table.
    for (const wchar_t* parent : {L"Top", L"Sub"})
        for (const wchar_t* cfg : {L"A", L"B"})
            w.c.Execute(L"INSERT INTO BomAsmFiles (parent, filepath, ConfigName, FullPath, id_3, id_3_VAL) "
                        L"VALUES (?, 'Tri', ?, 'C:\\m\\Tri.sldprt', 'Steel', 'Steel')",
                        std::wstring(parent), std::wstring(cfg));
    // Joins the typed and the resolved value of each row, as in "Iron|Steel". In SQL a NULL on
    // either side would make the whole text NULL, so both columns are filled beforehand.
    auto cells = [&](const std::wstring& table) {
        db::Statement st = w.c.Prepare(L"SELECT id_3 || '|' || id_3_VAL FROM " + table + L" ORDER BY id");
        std::vector<std::wstring> v;
        while (st.Step()) v.push_back(st.Text(0));
        return v;
    };
    // A reference begins and ends with a double quote once the blanks around it are ignored. A
    // quote inside the text, as in M6" x 2, does not make one, nor does a lone quote, which cannot
    // be both the opening and the closing one.
    struct Case {
        const wchar_t* typed;
        bool reference;
    } cases[] = {{L"Iron", false},
                 {L"材质 -=>\"SW-Material@%s%s\"", true},
                 {L" \"SW-Mass@Tri.sldprt\" ", true},
                 {L"Plate M6\" x 2", false},
                 {L"\"", false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(WideToUtf8(k.typed));
        // Each case starts from Steel in both tables, otherwise the value of the case before would
        // pass for the old resolved one.
        w.c.Execute(L"UPDATE AsmFiles SET id_3 = 'Steel', id_3_VAL = 'Steel'");
        w.c.Execute(L"UPDATE BomAsmFiles SET id_3 = 'Steel', id_3_VAL = 'Steel'");
        SetPropertyText(w.c, a, L"id_3", k.typed);
        std::wstring stored = PickListValue(k.typed, L"Tri", L".sldprt");
        EXPECT_EQ(IsPropertyReference(stored), k.reference);
        // "Iron" gives "Iron|Iron". The material entry gives the link to Tri.sldprt followed by
        // "|Steel", since the old resolved value stays until SolidWorks supplies a new one.
        std::wstring now = stored + L"|" + (k.reference ? L"Steel" : stored);
        // Only configuration A changes; a property belongs to one configuration, while a file name
        // belongs to all rows of the file.
        EXPECT_EQ(cells(L"AsmFiles"), (std::vector<std::wstring>{now, L"Steel|Steel"}));
        EXPECT_EQ(cells(L"BomAsmFiles"), (std::vector<std::wstring>{now, L"Steel|Steel", now, L"Steel|Steel"}))
            << "configuration A under both parents";
    }
    // SetPropertyText changes two tables, and no transaction may stay open behind it.
    EXPECT_FALSE(w.c.InTransaction());

    // The cells changed since a moment: by id, the row's name, the field and the text now.
    w.c.Execute(L"UPDATE AsmFiles SET id_3 = 'Steel', id_3_VAL = 'Steel'");
    // The snapshot has to be taken before the edits, because ChangedCells finds them by comparing
    // it with the table as it is now.
    const EditableCells before = ReadEditableCells(w.c, kThree);
    EXPECT_TRUE(ChangedCells(w.c, kThree, before).empty());
    SetPropertyText(w.c, b, L"id_1", L"Shaft");
    // Called for row b, yet row a is renamed too, as both are configurations of one file. So a
    // appears in the list below although none of its own cells was typed into.
    SetFileNameText(w.c, b, L"Rod");
    w.c.Execute(L"UPDATE AsmFiles SET id_3_VAL = 'Cast' WHERE id = ?", a); // not a cell the user edits
    std::vector<std::wstring> changed;
    for (const ChangedCell& c : ChangedCells(w.c, kThree, before))
        changed.push_back(std::to_wstring(c.id) + L" " + c.fileName + L" " + c.field + L"=" + c.text);
    // Sorted by id, with filepath before the property fields. The name given with each cell is the
    // new one, Rod, even for the change of id_1 that was made before the renaming.
    EXPECT_EQ(changed, (std::vector<std::wstring>{std::to_wstring(a) + L" Rod filepath=Rod",
                                                  std::to_wstring(b) + L" Rod filepath=Rod",
                                                  std::to_wstring(b) + L" Rod id_1=Shaft"}));
}

// Each line is the row's FullPath with its extension replaced by .slddrw and ended by CR LF, the
// last line too; an empty table gives an empty text. Block appears twice because its two
// configurations are two rows, and repeats are kept.
TEST(WorkGrid, TheDrawingListHoldsOneLinePerRowWithADrawingInIdOrder) {
    WorkDb w({});
    EXPECT_EQ(DrawingList(w.c), L"");
    w.Insert(L"Top", L"Default", L"C:\\m\\Top.SLDASM", 1);
    w.Insert(L"Bolt", L"M8", L"C:\\m\\Bolt.sldprt", 0);
    w.Insert(L"Block", L"Short", L"C:\\m\\Block.sldprt", 1);
    w.Insert(L"Block", L"Long", L"C:\\m\\Block.sldprt", 1);
    w.Insert(L"Pin", L"Default", L"C:\\m.v2\\Pin.sldprt", 0);
    // The folder has a dot of its own: only the last dot starts the extension, and cutting at the
    // first would turn this path into C:\m.slddrw.
    w.Insert(L"Plate", L"Default", L"C:\\m.v2\\Plate.sldprt", 1);
    EXPECT_EQ(DrawingList(w.c), L"C:\\m\\Top.slddrw\r\nC:\\m\\Block.slddrw\r\nC:\\m\\Block.slddrw\r\n"
                                L"C:\\m.v2\\Plate.slddrw\r\n");
}
