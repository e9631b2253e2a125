// Summary files: the save from a working database and the merge of one file into another in
// each counting mode, the format checks with their messages, values carried byte for byte,
// and refusals and failures that leave the target file exactly as it was.
#include <windows.h>

#include <gtest/gtest.h>

#include "BvsFixture.h"
#include "ConstUnit.h"
#include "Database.h"
#include "DbKey.h"
#include "ExportListRun.h"
#include "MessageBox.h"
#include "TestSupport.h"
#include "commonfunction.h"

using namespace bvs_test;

namespace {

// Joins caption and text with a bar, so one expected string such as L"信息|" plus the message checks
// both at once. The records keep their order, and comparing the whole vector also catches an extra
// box.
std::vector<std::wstring> Boxes(const ui::ScopedDialogRecorder& r) {
    std::vector<std::wstring> v;
    for (const auto& d : r.Records()) v.push_back(d.caption + L"|" + d.text);
    return v;
}

// Every test gets its own temporary folder. SetUp sets the global password before the body runs,
// because the tests open the resulting files again with ConfigDbPassword; without it they would
// depend on whatever value was there before.
struct SummaryFiles : ::testing::Test {
    TempDir dir;
    void SetUp() override { ConfigDbPassword = DbKeyText(); }
    std::wstring File(const wchar_t* name) { return dir.File(name); }
};

} // namespace

TEST_F(SummaryFiles, SaveMergesTheWorkingRowsByTheFilesCountingMode) {
    // An expected row reads name, configuration, kind, quantity and distinguishing value, with
    // bars between them. In modes 2 and 0 the two Bolt rows collapse to 2 + 3 = 5 under M8, the
    // configuration that was added first. Mode 1 keeps M8 and M10 apart with 2 and 3.
    struct Case {
        int countConfig;
        const wchar_t* diffCol;
        std::vector<std::wstring> rows;
    } cases[] = {
        // One part in two configurations, 2 and 3: one row of 5 where configurations do not count.
        {2, L"", {L"Top|Default|2|1|", L"Bolt|M8|1|5|", L"Frame|Default|0|1|"}},
        {1, L"", {L"Top|Default|2|1|", L"Bolt|M8|1|2|", L"Bolt|M10|1|3|", L"Frame|Default|0|1|"}},
        // Mode 0 with the distinguishing property empty throughout counts as mode 2.
        {0, L"", {L"Top|Default|2|1|", L"Bolt|M8|1|5|", L"Frame|Default|0|1|"}},
    };
    // Each round uses the same two file names, so a round must delete its files at the end, or the
    // next would start with rows from another counting mode.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.countConfig);
        std::wstring work = File(L"work.db"), bvs = File(L"out.bvs");
        {
            // The inner scope ends the writer before the save starts, so the save works on a
            // finished file and not on one that the test still holds.
            BvsFile w(work, ThreeProps(), k.countConfig, k.diffCol);
            w.Add({L"Top", L"Default", 2, 1, L"C:\\m\\Top.sldasm"});
            w.Add({L"Bolt", L"M8", 1, 2, L"C:\\m\\Bolt.sldprt"});
            w.Add({L"Bolt", L"M10", 1, 3, L"C:\\m\\Bolt.sldprt"});
            w.Add({L"Frame", L"Default", 0, 1, L"C:\\m\\Frame.sldasm"});
        }
        // The old content is no database at all, so the later open and row check can pass only if
        // the save put a whole new file in its place.
        WriteFileBytes(bvs, "an older file of that name is replaced");
        int closed = 0, reopened = 0;
        // The two callbacks stand for closing the working database before the copy and opening it
        // again afterwards. Counting them shows that each ran exactly once in a successful save.
        WorkDbAccess access{work, [&] { ++closed; }, [&] { ++reopened; }};
        ui::ScopedDialogRecorder boxes;
        ASSERT_TRUE(SaveSummaryFile(nullptr, access, bvs));
        EXPECT_TRUE(boxes.Records().empty());
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(reopened, 1);
        db::Connection c;
        c.Open(bvs, ConfigDbPassword);
        EXPECT_EQ(AsmRows(c), k.rows);
        EXPECT_EQ(ReadBvsFormat(c).countConfig, k.countConfig) << "the options come with the copy";
        c.Close();
        DeleteFileW(work.c_str());
        DeleteFileW(bvs.c_str());
    }
}

TEST_F(SummaryFiles, ModeZeroTellsRowsApartByTheDistinguishingValue) {
    std::wstring from = File(L"from.bvs"), to = File(L"to.bvs");
    // Names id_2 as the distinguishing property. In the value lists below, the third and fourth
    // entries belong to it: they go to id_2 and id_2_VAL.
    const wchar_t* diff = LR"({"id":"id_2","KeyName":"代号","CustomName":"Code"})";
    {
        BvsFile f(from, ThreeProps(), 0, diff);
        f.Add({L"Bolt", L"M8", 1, 1, L"C:\\m\\Bolt.sldprt", {L"", L"", L"A", L"A", L"", L""}});
        f.Add({L"Bolt", L"M10", 1, 2, L"C:\\m\\Bolt.sldprt", {L"", L"", L"B", L"B", L"", L""}});
        // No value there: it adds to every row of the part.
        f.Add({L"Bolt", L"M12", 1, 4, L"C:\\m\\Bolt.sldprt", {L"", L"", L"", L"", L"", L""}});
        // The target starts without rows, so the result comes wholly from folding the source rows
        // into one another: M8 ends at 1 + 4 = 5, M10 at 2 + 4 = 6, and M12 leaves no row of its
        // own.
        BvsFile t(to, ThreeProps(), 0, diff);
    }
    ui::ScopedDialogRecorder boxes;
    ASSERT_TRUE(ImportTempTable(nullptr, from, to, 1));
    EXPECT_TRUE(boxes.Records().empty());
    db::Connection c;
    c.Open(to, ConfigDbPassword);
    EXPECT_EQ(AsmRows(c), (std::vector<std::wstring>{L"Bolt|M8|1|5|A", L"Bolt|M10|1|6|B"}));
}

TEST_F(SummaryFiles, MergeAddsMatchingRowsTimesTheFactorAndAppendsTheRest) {
    std::wstring from = File(L"from.bvs"), to = File(L"to.bvs");
    {
        BvsFile f(from, ThreeProps(), 2, L"");
        f.Add({L"Bolt", L"M8", 1, 2, L"C:\\m\\Bolt.sldprt"});
        f.Add({L"Nut", L"Default", 1, 1, L"C:\\m\\Nut.sldprt"});
        // Same name and kind, another folder: a row of its own keeps its quantity.
        f.Add({L"Bolt", L"M8", 1, 1, L"D:\\other\\Bolt.sldprt"});
        BvsFile t(to, ThreeProps(), 2, L"");
        t.Add({L"Bolt", L"M8", 1, 10, L"C:\\m\\Bolt.sldprt"});
    }
    // The last argument multiplies every source quantity. The matching Bolt becomes 10 + 2 * 3 =
    // 16, while Nut and the Bolt from the other folder are appended with 1 * 3 = 3 each.
    ASSERT_TRUE(ImportTempTable(nullptr, from, to, 3));
    db::Connection c;
    c.Open(to, ConfigDbPassword);
    EXPECT_EQ(AsmRows(c), (std::vector<std::wstring>{L"Bolt|M8|1|16|", L"Nut|Default|1|3|", L"Bolt|M8|1|3|"}));
    // The two Bolt rows look alike in AsmRows, so the path of the third row proves that the part
    // from the other folder kept its own identity.
    EXPECT_EQ(*c.QueryText(L"SELECT FullPath FROM AsmFiles WHERE id = 3"), L"D:\\other\\Bolt.sldprt");
}

TEST_F(SummaryFiles, QuotesBackslashesAndNullsArriveUnchanged) {
    std::wstring from = File(L"from.bvs"), to = File(L"to.bvs");
    // One value with the characters that would go wrong if text were pasted into a statement or
    // used as a format string: both kinds of quote, backslashes, a semicolon, an SQL comment mark,
    // percent signs and a character outside ASCII.
    const std::wstring odd = L"M6\" 'x' C:\\a\\b; -- %s %% 名";
    {
        BvsFile f(from, ThreeProps(), 1, L"");
        // Name, configuration and path carry quotes and backslashes too, since the merge has to
        // match on them and not just copy them.
        f.Add({L"O'Brien \"x\"\\y", L"cfg'\"\\", 1, 1, L"C:\\m\\O'Brien \"x\"\\y.sldprt",
               {odd, odd + L"v", L"'", L"\"", L"\\", L""}});
        f.SetNull(1, L"id_3"); // a value never written stays NULL
        BvsFile t(to, ThreeProps(), 1, L"");
    }
    ASSERT_TRUE(ImportTempTable(nullptr, from, to, 1));
    db::Connection c;
    c.Open(to, ConfigDbPassword);
    // NULL is tested inside the statement, because reading a column as text may not tell NULL from
    // an empty string. Column 8 of the result covers the empty id_3_VAL, column 9 the id_3 that
    // was set to NULL.
    db::Statement st = c.Prepare(L"SELECT filepath, ConfigName, FullPath, id_1, id_1_VAL, id_2, id_2_VAL, id_3, "
                                 L"id_3_VAL IS NULL, id_3 IS NULL FROM AsmFiles");
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.Text(0), L"O'Brien \"x\"\\y");
    EXPECT_EQ(st.Text(1), L"cfg'\"\\");
    EXPECT_EQ(st.Text(2), L"C:\\m\\O'Brien \"x\"\\y.sldprt");
    EXPECT_EQ(st.Text(3), odd);
    EXPECT_EQ(st.Text(4), odd + L"v");
    EXPECT_EQ(st.Text(5), L"'");
    EXPECT_EQ(st.Text(6), L"\"");
    EXPECT_EQ(st.Int(8), 0) << "an empty value stays empty text";
    EXPECT_EQ(st.Int(9), 1) << "a NULL stays NULL";
    // A second row would mean that the odd text had split the record or had been added twice.
    EXPECT_FALSE(st.Step());
}

TEST_F(SummaryFiles, RefusalsShowTheirMessageAndLeaveTheTargetAsItWas) {
    const std::wstring table = TableFormatOf(ThreeProps());
    std::vector<PropColumn> reordered = ThreeProps();
    // Swapping the first and third property keeps the same set of ids and names, so a comparison
    // that ignored order would wrongly let this file through.
    std::swap(reordered[0], reordered[2]);
    // Each case changes one thing in otherwise matching files. The format name and the version
    // number are judged apart: ".bvx" or "bvs" without its dot is an unknown format even with
    // version 2, while ".bvs" with version 3 is too new, with separate messages for source and
    // target. A differing DiffCol is refused even though both files count in mode 2.
    struct Case {
        const char* what;
        std::function<void(BvsFile& from, BvsFile& to)> change;
        std::wstring box;
    } cases[] = {
        {"target of another format", [](BvsFile&, BvsFile& t) { t.SetVersion(L".bvx", 2); },
         std::wstring(L"信息|") + kBvsUnknownFormat},
        {"source of another format", [](BvsFile& f, BvsFile&) { f.SetVersion(L"bvs", 2); },
         std::wstring(L"信息|") + kBvsUnknownFormat},
        {"newer target", [](BvsFile&, BvsFile& t) { t.SetVersion(L".bvs", 3); },
         std::wstring(L"警告|") + kBvsTargetTooNew},
        {"newer source", [](BvsFile& f, BvsFile&) { f.SetVersion(L".bvs", 3); },
         std::wstring(L"警告|") + kBvsSourceTooNew},
        {"the same properties in another order",
         [&](BvsFile& f, BvsFile&) { f.SetOption(L"TableFormat", 0, TableFormatOf(reordered)); },
         std::wstring(L"信息|") + kBvsColumnsDiffer},
        {"another counting mode", [](BvsFile& f, BvsFile&) { f.SetOption(L"CountConfig", 1, L""); },
         std::wstring(L"信息|") + kBvsColumnsDiffer},
        {"another distinguishing property",
         [](BvsFile& f, BvsFile&) { f.SetOption(L"DiffCol", 0, LR"({"id":"id_2"})"); },
         std::wstring(L"信息|") + kBvsColumnsDiffer},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        std::wstring from = File(L"from.bvs"), to = File(L"to.bvs");
        {
            // Both files hold the same part, so a merge that went ahead in spite of the message
            // would raise the target from 7 to 9 and show up in the byte comparison.
            BvsFile f(from, ThreeProps(), 2, L"");
            f.Add({L"Bolt", L"M8", 1, 2, L"C:\\m\\Bolt.sldprt"});
            BvsFile t(to, ThreeProps(), 2, L"");
            t.Add({L"Bolt", L"M8", 1, 7, L"C:\\m\\Bolt.sldprt"});
            k.change(f, t);
        }
        // Read after the scope has ended, so the snapshot includes the change made by the case and
        // everything the writers still had to put on disk.
        std::string before = ReadFileBytes(to);
        ui::ScopedDialogRecorder boxes;
        EXPECT_FALSE(ImportTempTable(nullptr, from, to, 1));
        EXPECT_EQ(Boxes(boxes), std::vector<std::wstring>{k.box});
        // The comparison is done inside EXPECT_TRUE so that a failure prints the short message and
        // not two binary files.
        EXPECT_TRUE(ReadFileBytes(to) == before) << "the target changed";
        DeleteFileW(from.c_str());
        DeleteFileW(to.c_str());
    }
}

TEST_F(SummaryFiles, AFileWhoseColumnIdsAreNotPlainPropertyColumnsIsRefusedBeforeAnyStatementRuns) {
    // The ids of a file's own TableFormat and DiffCol would become column names.
    const std::wstring injected =
        LR"([{"id":"id_1 VARCHAR, id_1_VAL VARCHAR); DROP TABLE Version; --","KeyName":"名称","CustomName":"Description"}])";
    const std::wstring unknown = LR"([{"id":"id_9","KeyName":"名称","CustomName":"Description"}])";
    struct Case {
        const char* what;
        std::wstring tableFormat;
        int countConfig;
        std::wstring diffCol;
    } cases[] = {
        {"SQL in an id", injected, 2, L""},
        {"an id the table does not have", unknown, 2, L""},
        {"SQL in the distinguishing id", TableFormatOf(ThreeProps()), 0,
         LR"({"id":"id_2 = id_2 OR 1=1; DELETE FROM AsmFiles; --"})"},
        {"a distinguishing id that is no property", TableFormatOf(ThreeProps()), 0, LR"({"id":"filecount"})"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        std::wstring from = File(L"from.bvs"), to = File(L"to.bvs");
        {
            BvsFile f(from, ThreeProps(), 2, L"");
            f.Add({L"Bolt", L"M8", 1, 2, L"C:\\m\\Bolt.sldprt"});
            BvsFile t(to, ThreeProps(), 2, L"");
            t.Add({L"Bolt", L"M8", 1, 7, L"C:\\m\\Bolt.sldprt"});
            // Both files get the same options, so a comparison of source with target finds no
            // difference. The refusal can then come only from a check of the ids themselves,
            // although the message is the one used for differing columns.
            for (BvsFile* b : {&f, &t}) {
                b->SetOption(L"TableFormat", 0, k.tableFormat);
                b->SetOption(L"CountConfig", k.countConfig, L"");
                b->SetOption(L"DiffCol", 0, k.diffCol);
            }
        }
        // The source is compared as well, because a statement built from its ids could change
        // either file.
        std::string before = ReadFileBytes(to), sourceBefore = ReadFileBytes(from);
        ui::ScopedDialogRecorder boxes;
        EXPECT_FALSE(ImportTempTable(nullptr, from, to, 1));
        EXPECT_EQ(Boxes(boxes), std::vector<std::wstring>{std::wstring(L"信息|") + kBvsColumnsDiffer});
        EXPECT_TRUE(ReadFileBytes(to) == before) << "the target changed";
        EXPECT_TRUE(ReadFileBytes(from) == sourceBefore) << "the source changed";
        DeleteFileW(from.c_str());
        DeleteFileW(to.c_str());
    }
}

// Part0 is already in the target and the other 49 parts are new, so the merge has both a quantity
// to change and rows to add. An undo that covered just one of the two would leave the bytes
// different.
TEST_F(SummaryFiles, AMergeThatFailsPartWayLeavesTheTargetByteIdentical) {
    std::wstring from = File(L"from.bvs"), to = File(L"to.bvs");
    {
        BvsFile f(from, ThreeProps(), 2, L"");
        for (int i = 0; i < 50; ++i)
            f.Add({L"Part" + std::to_wstring(i), L"Default", 1, 1, L"C:\\m\\Part" + std::to_wstring(i) + L".sldprt"});
        BvsFile t(to, ThreeProps(), 2, L"");
        t.Add({L"Part0", L"Default", 1, 5, L"C:\\m\\Part0.sldprt"});
        // The disk fills up after a few rows.
        t.Exec(L"CREATE TRIGGER full AFTER INSERT ON AsmFiles WHEN (SELECT COUNT(*) FROM AsmFiles) > 20 "
               L"BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    }
    // The snapshot is taken after the trigger has been created, so the trigger is part of the
    // expected bytes.
    std::string before = ReadFileBytes(to);
    ui::ScopedDialogRecorder boxes;
    // ErrorOf gives the text of the error that the call throws. The test searches for a part of
    // it, so the layer that reports the error may add its own words around it.
    std::wstring error = ErrorOf([&] { ImportTempTable(nullptr, from, to, 1); });
    EXPECT_NE(error.find(L"database or disk is full"), std::wstring::npos) << WideToUtf8(error);
    EXPECT_TRUE(boxes.Records().empty()) << "a database error reaches the caller";
    EXPECT_TRUE(ReadFileBytes(to) == before) << "the target changed";
}

TEST_F(SummaryFiles, AFailedCopyLeavesTheOldFileAndTheWorkingDatabaseOpenAgain) {
    // The working database is never created, which makes the copy fail for want of a source.
    std::wstring work = File(L"missing.db"), bvs = File(L"old.bvs");
    WriteFileBytes(bvs, "old");
    int reopened = 0;
    // The close callback does nothing here; what counts is that the reopen callback runs once even
    // when the save fails, or the program would go on without its working database.
    WorkDbAccess access{work, [] {}, [&] { ++reopened; }};
    EXPECT_FALSE(SaveSummaryFile(nullptr, access, bvs));
    EXPECT_EQ(ReadFileBytes(bvs), "old");
    EXPECT_EQ(reopened, 1);
}

TEST_F(SummaryFiles, AFileWithoutOptionRowsCountsAsModeZeroWithoutDistinction) {
    std::wstring from = File(L"from.bvs"), to = File(L"to.bvs");
    {
        // The files are created with mode 2 and then lose their option rows, so the mode 0 read
        // back below is the default for missing rows and not a stored value.
        BvsFile f(from, {}, 2, L"");
        f.Exec(L"DELETE FROM BvsOptions");
        f.Add({L"Bolt", L"M8", 1, 2, L"C:\\m\\Bolt.sldprt"});
        f.Add({L"Bolt", L"M10", 1, 3, L"C:\\m\\Bolt.sldprt"});
        BvsFile t(to, {}, 2, L"");
        t.Exec(L"DELETE FROM BvsOptions");
        t.Exec(L"DELETE FROM Version"); // no Version row passes too
    }
    ASSERT_TRUE(ImportTempTable(nullptr, from, to, 1));
    db::Connection c;
    c.Open(to, ConfigDbPassword);
    EXPECT_EQ(ReadBvsFormat(c).countConfig, 0);
    // Mode 0 without a distinguishing property ignores the configuration, so 2 + 3 are added up
    // under M8, the first one met.
    EXPECT_EQ(AsmRows(c), (std::vector<std::wstring>{L"Bolt|M8|1|5|"}));
}
