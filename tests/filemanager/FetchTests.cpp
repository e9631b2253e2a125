// The assembly reader against the SolidWorks stand-in, without a window: the rows and counts
// of each fixture in each counting mode, the messages of a fetch that cannot start, and a
// failing fetch that leaves the earlier rows as they were.
#include <gtest/gtest.h>

#include "ConstUnit.h"
#include "DbKey.h"
#include "GetDataUnit.h"
#include "ReadOptionUnit.h"
#include "ToolsFixture.h"
#include "commonfunction.h"

using namespace tools_test;

namespace {

// Owns a working database and plays the host of a fetch. The callbacks record what they are told,
// so that a test can compare the boxes, the progress steps and the grid refreshes afterwards.
struct Fetcher {
    db::Connection c;
    std::wstring path;
    std::wstring json;
    std::vector<PropColumn> props;
    std::vector<std::wstring> boxes; // caption|text
    std::vector<int> progress;
    int progressMax = -1;
    int refreshes = 0;
    bool answerRefetch = true;
    bool fetched = false;

    Fetcher() {
        json = GetCustomPropNamesJson();
        props = ParsePropColumns(json);
        // The properties are parsed before this, because the working tables are created with their
        // columns.
        path = CreateWorkDB(c, props, DbKeyText());
    }
    ~Fetcher() {
        // The connection goes first: Windows does not delete a database file that SQLite still
        // holds open.
        c.Close();
        DeleteFileW(path.c_str());
    }
    FetchOutcome Fetch() {
        FetchRequest r{&c, json, props, fetched};
        FetchHost h;
        h.askRefetch = [this] {
            boxes.push_back(std::wstring(L"询问|") + kAskRefetch);
            return answerRefetch;
        };
        h.message = [this](const std::wstring& text, const std::wstring& caption, UINT) {
            boxes.push_back(caption + L"|" + text);
        };
        h.setProgressMax = [this](int max) { progressMax = max; };
        h.setProgress = [this](int p) { progress.push_back(p); };
        h.refreshGrid = [this] { ++refreshes; };
        FetchOutcome o = GetSldData(r, h);
        // Stays true once a fetch has succeeded, also after a later one fails or is declined. The
        // next request carries it, and that is what brings up the refetch question.
        fetched = fetched || o.fetched;
        return o;
    }
    std::vector<std::wstring> Asm() { return Rows(c, L"AsmFiles"); }
    std::vector<std::wstring> Bom() { return Rows(c, L"BomAsmFiles"); }
};

// Name, configuration, type, count and drawing mark. Type 2 is the top assembly, 0 a subassembly
// and 1 a part. The counts add up over the parents: Block Short is 3 because it stands twice under
// Machine and once under Drive.
const std::vector<std::wstring> kMachineRows = {
    L"Machine|Default|2|1|0", L"Bolt|M8|1|4|0",    L"Block|Short|1|3|1", L"Bolt|M10|1|1|0", L"Block|Long|1|1|1",
    L"Guard|Default|0|0|0",   L"Pin|Default|1|0|0", L"Drive|Default|0|1|1", L"Motor|Default|1|2|0",
};

// BomAsmFiles of Machine: Bolt M8, Block Short, Bolt M10 and Block Long under Machine count by mode.
std::vector<std::wstring> MachineBom(int m8, int shortBlocks, int m10, int longBlocks) {
    auto n = [](int x) { return std::to_wstring(x); };
    // The name before the slash is the parent. A file used under two parents has a row under each,
    // as Block Short has under Machine and under Drive, and the mode changes just the four counts
    // passed in.
    return {L"Machine/Machine|Default|2|1|0",
            L"Machine/Bolt|M8|1|" + n(m8) + L"|0",
            L"Machine/Block|Short|1|" + n(shortBlocks) + L"|1",
            L"Machine/Bolt|M10|1|" + n(m10) + L"|0",
            L"Machine/Block|Long|1|" + n(longBlocks) + L"|1",
            L"Machine/Guard|Default|0|0|0",
            L"Guard/Pin|Default|1|0|0",
            L"Guard/Bolt|M8|1|0|0",
            L"Machine/Drive|Default|0|1|1",
            L"Drive/Motor|Default|1|2|0",
            L"Drive/Block|Short|1|1|1"};
}

} // namespace

TEST(Fetch, EachCountingModeGivesTheRowsAndCountsOfTheMachine) {
    ToolsConfig cfg;
    cfg.SetProps(ThreeProps());
    ActiveDocument doc(L"Machine.sldasm");
    const std::wstring tableFormat = GetCustomPropNamesJson();
    // Both texts are read while 代号 still has its flag. TableFormat is expected to be the same in
    // the fourth case, where the flag is cleared, while DiffCol is then empty.
    const std::wstring diff = GetDiffedCustomPropNameJson();
    struct Case {
        int option;
        bool diffed;
        int mode;
        std::vector<std::wstring> bom;
    } cases[] = {
        // Configurations apart: later Bolt M8 and Block Short count on their own rows.
        {1, true, 1, MachineBom(4, 2, 1, 1)},
        // Configurations together: every row of that file under that parent counts.
        {2, true, 2, MachineBom(4, 2, 3, 2)},
        // By 代号: both Bolt rows carry "BT" (the file's own value), the Block rows differ.
        {0, true, 0, MachineBom(4, 2, 3, 1)},
        // Mode 0 without a distinguishing property is mode 2.
        {0, false, 2, MachineBom(4, 2, 3, 2)},
    };
    // In mode 1 Bolt M10 counts 1. In mode 2 it counts 3, since two M8 bolts that come after its
    // row count on it too, and M8 stays at 4.
    for (const auto& k : cases) {
        SCOPED_TRACE("option " + std::to_string(k.option) + (k.diffed ? " with 代号" : " without"));
        auto props = ThreeProps();
        if (!k.diffed) props[1].diffed = false;
        cfg.SetProps(props);
        cfg.SetOptions(true, 2012, k.option);
        Fetcher f;
        FetchOutcome o = f.Fetch();
        EXPECT_TRUE(o.usable && o.fetched);
        EXPECT_TRUE(f.boxes.empty()) << WideToUtf8(f.boxes.empty() ? L"" : f.boxes[0]);
        // AsmFiles is the same in the four cases; the mode shows in BomAsmFiles and in the stored
        // options.
        EXPECT_EQ(f.Asm(), kMachineRows);
        EXPECT_EQ(f.Bom(), k.bom);
        EXPECT_EQ(BvsOptionsText(f.c), L"TableFormat=" + tableFormat + L";CountConfig=" + std::to_wstring(k.mode) +
                                           L";DiffCol=" + (k.diffed && k.mode == 0 ? diff : L"") + L";");
        EXPECT_EQ(f.refreshes, 1);
        // One step for the assembly, one per part read (fourteen); then back to 0.
        EXPECT_EQ(f.progressMax, 18) << "every component, suppressed and nested ones too";
        ASSERT_FALSE(f.progress.empty());
        EXPECT_EQ(f.progress.back(), 0);
        // The last entry is the reset to 0, so the one before it is the highest step reached. It
        // is 15 and not 18, because the maximum counts components that are not read as parts of
        // their own.
        EXPECT_EQ(f.progress[f.progress.size() - 2], 1 + 14);
    }
}

TEST(Fetch, PropertyValuesTheirExpressionsAndTheFilesOwnWhenAConfigurationsIsBlank) {
    ToolsConfig cfg;
    cfg.SetProps(ThreeProps());
    ActiveDocument doc(L"Machine.sldasm");
    Fetcher f;
    f.Fetch();
    // id_n holds the property's text as written and id_n_VAL what it evaluates to, so a link and
    // its result can be compared side by side.
    db::Statement st = f.c.Prepare(L"SELECT filepath, ConfigName, id_1, id_1_VAL, id_2, id_3, id_3_VAL, FullPath "
                                   L"FROM AsmFiles ORDER BY id");
    std::vector<std::wstring> rows;
    // FullPath is cut down to the file name, as the folder of the fixtures differs from one
    // machine to another.
    while (st.Step())
        rows.push_back(st.Text(0) + L"|" + st.Text(1) + L"|" + st.Text(2) + L"|" + st.Text(3) + L"|" + st.Text(4) +
                       L"|" + st.Text(5) + L"|" + st.Text(6) + L"|" + ExtractFileName(st.Text(7)));
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0], L"Machine|Default|Machine|Machine|MC-1|||Machine.sldasm");
    // The link to the material stays in id_3 as text, and id_3_VAL has its value, Steel.
    EXPECT_EQ(rows[1], L"Bolt|M8|Bolt M8|Bolt M8|BT|\"SW-Material@Bolt.sldprt\"|Steel|Bolt.sldprt");
    EXPECT_EQ(rows[3], L"Bolt|M10|Bolt M10|Bolt M10|BT|\"SW-Material@Bolt.sldprt\"|Steel|Bolt.sldprt");
    // Long's Material evaluates to a blank: both texts come from the file's own property.
    EXPECT_EQ(rows[4], L"Block|Long|Block|Block|BK-L|Brass|Brass|Block.sldprt");
    // Drive has no material, so both fields are blank, and the extension keeps the capitals it has
    // on disk.
    EXPECT_EQ(rows[7], L"Drive|Default|Drive|Drive|DR|||Drive.SLDASM");
}

TEST(Fetch, OtherFixturesAndWithoutTheGroupedList) {
    ToolsConfig cfg;
    // Without properties the stored TableFormat is an empty JSON array. No options are set here
    // either, so the fetch runs with the fixture's own: no grouped list and counting mode 1.
    cfg.SetProps({});
    ActiveDocument doc(L"P1.SLDASM");
    Fetcher f;
    EXPECT_TRUE(f.Fetch().fetched);
    EXPECT_EQ(f.Asm(), (std::vector<std::wstring>{L"P1|Default|2|1|0", L"Tri|A|1|1|1", L"Tri|B|1|1|1", L"Tri|C|1|1|1"}));
    EXPECT_TRUE(f.Bom().empty()) << "UseBomList is off";
    EXPECT_EQ(BvsOptionsText(f.c), L"TableFormat=[];CountConfig=1;DiffCol=;");
}

TEST(Fetch, MessagesOfAFetchThatCannotStartLeaveTheTablesEmpty) {
    ToolsConfig cfg;
    struct Case {
        const wchar_t* document;
        int sldVersion;
        std::wstring box;
    } cases[] = {
        {L"", 2012, std::wstring(L"信息|") + kNoOpenDocument},
        {L"Block.slddrw", 2012, std::wstring(L"信息|") + kNotAnAssembly},
        {L"Bolt.sldprt", 2012, std::wstring(L"信息|") + kNotAnAssembly},
        {L"Machine.sldasm", 0, std::wstring(L"错误|") + kNoSwVersion},
    };
    // The text ends in a full-width exclamation mark and two spaces. They belong to the message,
    // and trimming them would be noticed here.
    EXPECT_EQ(std::wstring(kNoOpenDocument).substr(std::wcslen(kNoOpenDocument) - 3), L"！  ");
    for (const auto& k : cases) {
        SCOPED_TRACE(WideToUtf8(k.box));
        Fetcher f;
        {
            cfg.SetOptions(true, 2012, 1);
            ActiveDocument doc(L"Machine.sldasm");
            // A good fetch fills the tables first. Otherwise their being empty below would prove
            // nothing, and the refetch question would not come up.
            ASSERT_TRUE(f.Fetch().fetched);
        }
        cfg.SetOptions(true, k.sldVersion, 1);
        ActiveDocument doc(k.document);
        FetchOutcome o = f.Fetch();
        EXPECT_FALSE(o.usable || o.fetched);
        // The question comes before the checks of document and version, so a yes gives up the old
        // rows even when the new fetch then cannot start.
        EXPECT_EQ(f.boxes, (std::vector<std::wstring>{std::wstring(L"询问|") + kAskRefetch, k.box}));
        EXPECT_TRUE(f.Asm().empty());
        EXPECT_TRUE(f.Bom().empty());
        // One refresh for the good fetch and one for the failed start, which has to show the
        // emptied table.
        EXPECT_EQ(f.refreshes, 2);
    }
}

TEST(Fetch, DecliningTheRefetchKeepsTheRows) {
    ToolsConfig cfg;
    ActiveDocument doc(L"Machine.sldasm");
    Fetcher f;
    ASSERT_TRUE(f.Fetch().fetched);
    // Another assembly is active now, so rows of Machine further down show that nothing was read
    // after the no.
    ActiveDocument other(L"P1.SLDASM");
    f.answerRefetch = false;
    FetchOutcome o = f.Fetch();
    EXPECT_TRUE(o.usable);
    EXPECT_FALSE(o.fetched);
    EXPECT_EQ(f.boxes, (std::vector<std::wstring>{std::wstring(L"询问|") + kAskRefetch}));
    EXPECT_EQ(f.Asm(), kMachineRows);
    // Still the refresh of the first fetch: a declined one does not touch the grid.
    EXPECT_EQ(f.refreshes, 1);
}

TEST(Fetch, AFailingFetchRollsBackKeepsTheEarlierRowsAndSaysWhy) {
    ToolsConfig cfg;
    cfg.SetOptions(true, 2012, 1);
    ActiveDocument doc(L"P1.SLDASM");
    Fetcher f;
    ASSERT_TRUE(f.Fetch().fetched);
    std::vector<std::wstring> before = f.Asm(), beforeBom = f.Bom();
    std::wstring options = BvsOptionsText(f.c);
    // The database refuses a row deep inside the walk.
    f.c.Exec(L"CREATE TRIGGER refuse BEFORE INSERT ON AsmFiles WHEN NEW.filepath = 'Motor' "
             L"BEGIN SELECT RAISE(ABORT, '磁盘已满'); END");
    // Another counting option than in the first fetch. Unchanged option text below then shows that
    // BvsOptions was rolled back together with the rows.
    cfg.SetOptions(true, 2012, 2);
    ActiveDocument machine(L"Machine.sldasm");
    FetchOutcome o = f.Fetch();
    EXPECT_TRUE(o.usable) << "the earlier rows are still there to work on";
    EXPECT_FALSE(o.fetched);
    ASSERT_EQ(f.boxes.size(), 2u);
    EXPECT_EQ(f.boxes[1].substr(0, 3), L"错误|");
    EXPECT_NE(f.boxes[1].find(L"磁盘已满"), std::wstring::npos) << WideToUtf8(f.boxes[1]);
    EXPECT_EQ(f.Asm(), before);
    EXPECT_EQ(f.Bom(), beforeBom);
    EXPECT_EQ(BvsOptionsText(f.c), options);
    // A transaction left open would make the next fetch fail when it begins its own.
    EXPECT_FALSE(f.c.InTransaction());
}
