// The summary-file merge window: what enters the list (file dialog, drops, path message, host)
// and what it refuses, the factors, and the merge into a new summary file through a temporary
// file of its own that is gone afterwards, whatever the user chose.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "AddinDllFrame.h"
#include "BvsFixture.h"
#include "ConstUnit.h"
#include "DbKey.h"
#include "ExportListRun.h"
#include "ImportListRun.h"
#include "ImportListUnit.h"
#include "MessageBox.h"
#include "Modal.h"
#include "PathMessage.h"
#include "TestSupport.h"
#include "commonfunction.h"

using namespace bvs_test;

namespace {

using Lines = std::vector<std::wstring>;

void Pump() {
    for (int i = 0; i < 5; ++i) {
        ui::ProcessMessages();
        Sleep(5);
    }
}

Lines Boxes(const ui::ScopedDialogRecorder& r) {
    Lines v;
    for (const auto& d : r.Records()) v.push_back(d.caption + L"|" + d.text);
    return v;
}

Lines FilesIn(const std::wstring& folder) {
    Lines names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return names;
}

// Summary files in a folder of the test's own, and a temporary folder of its own, so the
// merge's temporary file can be looked for and no other program's files are in the way.
class MergeWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigDbPassword = DbKeyText();
        CreateDirectoryW(tmp_.c_str(), nullptr);
        wchar_t old[MAX_PATH] = L"";
        GetEnvironmentVariableW(L"TMP", old, MAX_PATH);
        oldTmp_ = old;
        SetEnvironmentVariableW(L"TMP", (tmp_ + L"\\").c_str());
    }
    void TearDown() override { SetEnvironmentVariableW(L"TMP", oldTmp_.c_str()); }

    // A summary file counting configurations together, with Bolt (quantity `bolts`) and one
    // part of its own.
    std::wstring Summary(const std::wstring& name, int bolts, const std::wstring& own) {
        std::wstring path = dir_.File(name);
        BvsFile f(path, ThreeProps(), 2, L"");
        f.Add({L"Bolt", L"Default", 1, bolts, L"C:\\m\\Bolt.sldprt", {L"", L"", L"B-8"}});
        f.Add({own, L"Default", 1, 1, L"C:\\m\\" + own + L".sldprt"});
        return path;
    }
    Lines Rows(const std::wstring& path) {
        db::Connection c;
        c.Open(path, ConfigDbPassword);
        return AsmRows(c);
    }
    Lines TempFiles() { return FilesIn(tmp_); }
    Lines ListKeys(TImportListFrm& f) { return f.bomfilelist.Keys(); }

    // Runs "开始合并" with the save dialog answered by `chosen` (empty: cancelled).
    std::vector<ui::ModalRecord> Merge(TImportListFrm& f, Lines chosen) {
        ui::ScopedModalDriver modal;
        modal.QueueFiles(std::move(chosen));
        f.BtnStartImport.Click();
        return modal.Records();
    }

    TempDir dir_;
    std::wstring tmp_ = dir_.File(L"tmp");
    std::wstring oldTmp_;
};

TEST(MergeFactor, OnlyWholeNumbersAboveZero) {
    struct Case {
        const wchar_t* text;
        std::optional<int64_t> factor;
    } cases[] = {
        {L"1", 1},         {L"3", 3},           {L" 12 ", 12},         {L"2147483647", 2147483647},
        {L"0", {}},        {L"1.5", {}},        {L"-2", {}},           {L"", {}},
        {L"abc", {}},      {L"$10", {}},        {L"2147483648", {}},   {L"1e3", {}},
        {L"2 3", {}},      {L"99999999999", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(MergeFactor(c.text), c.factor) << c.text;
}

TEST(MergeFactor, TheRefusalTextsOfTheList) {
    EXPECT_EQ(DuplicateFileText(L"A key with the name of \"C:\\bom\\a.bvs\" already exists"), L" \"C:\\bom\\a.bvs\" 已经存在");
    EXPECT_EQ(ReceivedSummaryFile(L"C:\\BOM\\x.BVS"), L"C:\\BOM\\x.bvs");
    EXPECT_EQ(ReceivedSummaryFile(L"D:\\a.b\\list.Bvs"), L"D:\\a.b\\list.bvs");
    EXPECT_EQ(SkippedFileText(L"C:\\b.bvs"), L"文件：\"C:\\b.bvs\"无法合并，将自动跳过！");
}

TEST_F(MergeWindow, FactorsTwoAndThreeGiveFiveAndTheTemporaryFileIsGone) {
    std::wstring a = Summary(L"a.bvs", 1, L"Plate"), b = Summary(L"b.bvs", 1, L"Shaft");
    std::string aBytes = ReadFileBytes(a);
    TImportListFrm f;
    f.Show();
    Pump();
    ASSERT_TRUE(f.AddSummaryFile(a));
    ASSERT_TRUE(f.AddSummaryFile(b));
    f.bomfilelist.SetValue(0, L"2");
    f.bomfilelist.SetValue(1, L"3");
    ui::ScopedDialogRecorder boxes;
    std::wstring out = dir_.File(L"merged.bvs");
    auto records = Merge(f, {out});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, L"save");
    EXPECT_EQ(records[0].filter, L"Brevanto汇总文件|*.bvs");
    EXPECT_EQ(f.SaveDlg.fileName, L"合并的汇总文件.bvs");
    EXPECT_TRUE(boxes.Records().empty()) << WideToUtf8(Boxes(boxes).front());
    EXPECT_EQ(Rows(out), (Lines{L"Bolt|Default|1|5|B-8", L"Plate|Default|1|2|", L"Shaft|Default|1|3|"}));
    EXPECT_TRUE(ReadFileBytes(a) == aBytes) << "the first file is only read";
    EXPECT_EQ(TempFiles(), Lines{});
    // The file for the reader of keyed databases that runs after this program.
    wchar_t keep[1024];
    DWORD n = GetEnvironmentVariableW(L"BREV_LISTJOIN_DIR", keep, 1024);
    if (n && n < 1024) {
        // A Linux path of the build folder, seen through drive Z:.
        std::wstring folder = keep;
        for (auto& ch : folder)
            if (ch == L'/') ch = L'\\';
        if (folder[0] == L'\\') folder = L"Z:" + folder;
        CreateDirectoryW(folder.c_str(), nullptr);
        EXPECT_TRUE(CopyFileW(out.c_str(), (folder + L"\\merged.bvs").c_str(), FALSE));
        // The key text as UTF-16LE; the reader cuts it as the driver is handed it.
        std::string key(reinterpret_cast<const char*>(ConfigDbPassword.data()), ConfigDbPassword.size() * 2);
        WriteFileBytes(folder + L"\\key.bin", key);
    }
}

TEST_F(MergeWindow, FewerThanTwoFilesOrABadFactorWriteNothing) {
    std::wstring a = Summary(L"a.bvs", 1, L"Plate"), b = Summary(L"b.bvs", 1, L"Shaft");
    TImportListFrm f;
    f.Show();
    Pump();
    f.AddSummaryFile(a);
    {
        ui::ScopedDialogRecorder boxes;
        EXPECT_TRUE(Merge(f, {dir_.File(L"one.bvs")}).empty()) << "no save dialog";
        EXPECT_EQ(Boxes(boxes), Lines{L"警告|选择至少两个汇总文件(*.bvs)进行合并!"});
    }
    f.AddSummaryFile(b);
    for (const wchar_t* factor : {L"1.5", L"0", L"-1", L""}) {
        f.bomfilelist.SetValue(1, factor);
        ui::ScopedDialogRecorder boxes;
        EXPECT_TRUE(Merge(f, {dir_.File(L"bad.bvs")}).empty()) << factor;
        EXPECT_EQ(Boxes(boxes), Lines{L"警告|倍率必须是大于0的整数！"}) << factor;
        EXPECT_EQ(f.StatusBar1.PanelText(0), L"倍率必须是大于0的整数！");
        EXPECT_EQ(f.bomfilelist.Row(), 1) << "the row with the bad factor is the current one";
    }
    EXPECT_EQ(FilesIn(dir_.Path()), (Lines{L"a.bvs", L"b.bvs"}));
    EXPECT_EQ(TempFiles(), Lines{});
}

TEST_F(MergeWindow, TypingAFactorShowsWhetherItIsAWholeNumberAboveZero) {
    TImportListFrm f;
    f.Show();
    Pump();
    f.AddSummaryFile(dir_.File(L"a.bvs"));
    f.bomfilelist.SetRow(0);
    f.bomfilelist.SetCol(1);
    for (auto [typed, status] : {std::pair{L"1.5", L"倍率必须是大于0的整数！"}, {L"2", L""}, {L"0", L"倍率必须是大于0的整数！"},
                                 {L"2", L""}}) {
        f.bomfilelist.StartEdit();
        ASSERT_TRUE(f.bomfilelist.Editing());
        SetWindowTextW(f.bomfilelist.InplaceEditor().Handle(), typed);
        Pump();
        EXPECT_EQ(f.StatusBar1.PanelText(0), status) << typed;
        f.bomfilelist.EndEdit(true);
        EXPECT_EQ(f.bomfilelist.Value(0), typed) << "the cell keeps what was typed";
    }
}

TEST_F(MergeWindow, ANameWithoutExtensionIsSavedAsBvsAndCancellingSavesNothing) {
    std::wstring a = Summary(L"a.bvs", 2, L"Plate"), b = Summary(L"b.bvs", 4, L"Shaft");
    TImportListFrm f;
    f.Show();
    Pump();
    f.AddSummaryFile(a);
    f.AddSummaryFile(b);
    ui::ScopedDialogRecorder boxes;
    Merge(f, {dir_.File(L"combined")});
    EXPECT_EQ(Rows(dir_.File(L"combined.bvs")).front(), L"Bolt|Default|1|6|B-8");
    EXPECT_FALSE(FileExists(dir_.File(L"combined")));
    EXPECT_EQ(TempFiles(), Lines{});

    Merge(f, {});
    EXPECT_EQ(FilesIn(dir_.Path()), (Lines{L"a.bvs", L"b.bvs", L"combined.bvs"}));
    EXPECT_EQ(TempFiles(), Lines{}) << "the temporary file goes with a cancelled save too";
    EXPECT_TRUE(boxes.Records().empty());
}

TEST_F(MergeWindow, AFileThatCannotBeMergedIsSkippedAndABrokenFirstFileStopsTheMerge) {
    std::wstring a = Summary(L"a.bvs", 1, L"Plate"), c = Summary(L"c.bvs", 1, L"Shaft");
    std::wstring other = dir_.File(L"other.bvs");
    {
        // Other columns: ImportTempTable refuses it.
        BvsFile f(other, {{L"id_1", L"名称", L"Description"}}, 2, L"");
        f.Add({L"Bolt", L"Default", 1, 7, L"C:\\m\\Bolt.sldprt"});
    }
    TImportListFrm f;
    f.Show();
    Pump();
    for (const auto& p : {a, other, c}) f.AddSummaryFile(p);
    {
        ui::ScopedDialogRecorder boxes;
        Merge(f, {dir_.File(L"out.bvs")});
        EXPECT_EQ(Boxes(boxes), (Lines{L"信息|表格列设置不统一，无法合并！      ", L"警告|" + SkippedFileText(other)}));
        EXPECT_EQ(Rows(dir_.File(L"out.bvs")),
                  (Lines{L"Bolt|Default|1|2|B-8", L"Plate|Default|1|1|", L"Shaft|Default|1|1|"}));
    }
    // A first file that is no database: the error, no save dialog, nothing left behind.
    std::wstring junk = dir_.File(L"junk.bvs");
    WriteFileBytes(junk, std::string(4096, 'x'));
    TImportListFrm g;
    g.Show();
    Pump();
    g.AddSummaryFile(junk);
    g.AddSummaryFile(a);
    ui::ScopedDialogRecorder boxes;
    EXPECT_TRUE(Merge(g, {dir_.File(L"never.bvs")}).empty());
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].caption, L"错误");
    EXPECT_FALSE(FileExists(dir_.File(L"never.bvs")));
    EXPECT_EQ(TempFiles(), Lines{});
}

// The window with these files, each with factor 1 unless given; "开始合并" pressed and timed.
struct MergeRun {
    Lines boxes;
    Lines dialogs;  // the save dialog, when the merge came so far
    double seconds; // the click
};

class HostileFiles : public MergeWindow {
protected:
    MergeRun Run(const std::vector<std::pair<std::wstring, std::wstring>>& files, const std::wstring& out) {
        TImportListFrm f;
        f.Show();
        Pump();
        for (size_t i = 0; i < files.size(); ++i) {
            EXPECT_TRUE(f.AddSummaryFile(files[i].first));
            f.bomfilelist.SetValue(static_cast<int>(i), files[i].second);
        }
        ui::ScopedDialogRecorder boxes;
        auto start = std::chrono::steady_clock::now();
        auto records = Merge(f, {out});
        MergeRun r{Boxes(boxes), {}, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
        for (const auto& m : records) r.dialogs.push_back(m.kind);
        // The window answers at once afterwards.
        DWORD_PTR answer = 0;
        EXPECT_TRUE(SendMessageTimeoutW(f.Handle(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer));
        EXPECT_EQ(TempFiles(), Lines{}) << "the temporary file is gone";
        return r;
    }
    static std::wstring Error(const std::wstring& file, const std::wstring& text) {
        return L"错误|" + FileErrorText(file, text);
    }
};

// Views in place of the tables: one that never ends, one of 3 million rows in a small file.
// A later file of that kind is skipped at once; a first one stops the merge naming it.
TEST_F(HostileFiles, ViewsInPlaceOfTheTablesAreSkippedAtOnce) {
    std::wstring a = Summary(L"a.bvs", 1, L"Plate"), c = Summary(L"c.bvs", 1, L"Shaft");
    struct Case {
        const wchar_t* table;
        int64_t rows; // 0: without end
    } cases[] = {{L"AsmFiles", 0}, {L"AsmFiles", 3000000}, {L"Version", 0}, {L"BvsOptions", 0}};
    for (const Case& k : cases) {
        std::wstring label = std::wstring(k.table) + L" " + std::to_wstring(k.rows);
        SCOPED_TRACE(WideToUtf8(label));
        std::wstring view = dir_.File(L"view.bvs"), out = dir_.File(L"out.bvs");
        {
            BvsFile v(view, ThreeProps(), 2, L"");
            v.Add({L"Bolt", L"Default", 1, 1, L"C:\\m\\Bolt.sldprt"});
            v.ReplaceWithView(k.table, k.rows);
        }
        if (k.rows)
            std::printf("[ info ] a view of %lld rows in a file of %llu bytes\n", static_cast<long long>(k.rows),
                        static_cast<unsigned long long>(ReadFileBytes(view).size()));
        MergeRun later = Run({{a, L"1"}, {view, L"1"}, {c, L"1"}}, out);
        EXPECT_LT(later.seconds, kSlackMs / 1000.0) << "skipped, not read through";
        EXPECT_EQ(later.boxes, (Lines{L"信息|无法识别的文件格式！      ", L"警告|" + SkippedFileText(view)}));
        EXPECT_EQ(later.dialogs, Lines{L"save"});
        EXPECT_EQ(Rows(out), (Lines{L"Bolt|Default|1|2|B-8", L"Plate|Default|1|1|", L"Shaft|Default|1|1|"}));
        DeleteFileW(out.c_str());

        MergeRun first = Run({{view, L"1"}, {a, L"1"}}, out);
        EXPECT_LT(first.seconds, kSlackMs / 1000.0) << "stopped, not read through";
        EXPECT_EQ(first.boxes, Lines{Error(view, L"无法识别的文件格式！      ")});
        EXPECT_EQ(first.dialogs, Lines{}) << "nothing to save";
        EXPECT_FALSE(FileExists(out));
    }
}

// Triggers of the first file would run on the merge's own writes: they are gone from the copy,
// the result has every row, and the first file keeps its triggers.
TEST_F(HostileFiles, TriggersOfTheFirstFileDoNotRunAndAreNotCarriedOver) {
    std::wstring a = Summary(L"a.bvs", 1, L"Plate"), b = Summary(L"b.bvs", 2, L"Shaft"), out = dir_.File(L"out.bvs");
    {
        db::Connection c;
        c.OpenExisting(a, ConfigDbPassword);
        c.Exec(L"CREATE TRIGGER wipe_on_insert AFTER INSERT ON AsmFiles BEGIN DELETE FROM AsmFiles WHERE id <> NEW.id; END");
        c.Exec(L"CREATE TRIGGER wipe_on_update AFTER UPDATE ON AsmFiles BEGIN DELETE FROM AsmFiles WHERE id <> NEW.id; END");
        c.Exec(L"CREATE TRIGGER \"odd \"\"name\"\"\" BEFORE INSERT ON AsmFiles BEGIN DELETE FROM BvsOptions; END");
    }
    MergeRun r = Run({{a, L"3"}, {b, L"1"}}, out);
    EXPECT_EQ(r.boxes, Lines{});
    EXPECT_EQ(Rows(out), (Lines{L"Bolt|Default|1|5|B-8", L"Plate|Default|1|3|", L"Shaft|Default|1|1|"}));
    auto triggers = [&](const std::wstring& path) {
        db::Connection c;
        c.OpenExisting(path, ConfigDbPassword);
        return c.QueryInt(L"SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'").value_or(-1);
    };
    EXPECT_EQ(triggers(out), 0);
    EXPECT_EQ(triggers(a), 3) << "the first file is only read";
}

// A quantity times its factor, or added to the result's, beyond the 64-bit range is refused
// with the file and the row named; a first file's stops the merge, a later one's is skipped.
TEST_F(HostileFiles, QuantitiesBeyondTheRangeAreRefusedNamingFileAndRow) {
    const int64_t half = int64_t{1} << 62; // times 2 is 2^63, one beyond the largest
    std::wstring a = Summary(L"a.bvs", 1, L"Plate"), out = dir_.File(L"out.bvs");
    auto file = [&](const wchar_t* name, int64_t bolts) {
        std::wstring path = dir_.File(name);
        BvsFile f(path, ThreeProps(), 2, L"");
        f.Add({L"Washer", L"Default", 1, 1, L"C:\\m\\Washer.sldprt"});
        f.Add({L"Bolt", L"Default", 1, 1, L"C:\\m\\Bolt.sldprt", {L"", L"", L"B-8"}});
        f.Exec(L"UPDATE AsmFiles SET filecount = " + std::to_wstring(bolts) + L" WHERE filepath = 'Bolt'");
        return path;
    };
    std::wstring big = file(L"big.bvs", half), top = file(L"top.bvs", INT64_MAX);
    const std::wstring boltRow = QuantityOverflowText(L"2", L"Bolt");
    {
        // Times the factor in a later file: skipped, the rest merged.
        MergeRun r = Run({{a, L"1"}, {big, L"2"}}, out);
        EXPECT_EQ(r.boxes, (Lines{L"警告|" + FileErrorText(big, boltRow), L"警告|" + SkippedFileText(big)}));
        EXPECT_EQ(Rows(out), (Lines{L"Bolt|Default|1|1|B-8", L"Plate|Default|1|1|"}));
    }
    {
        // Added to the result's quantity.
        MergeRun r = Run({{top, L"1"}, {a, L"1"}}, out);
        EXPECT_EQ(r.boxes, (Lines{L"警告|" + FileErrorText(a, QuantityOverflowText(L"1", L"Bolt")),
                                  L"警告|" + SkippedFileText(a)}));
        EXPECT_EQ(Rows(out), (Lines{L"Washer|Default|1|1|", L"Bolt|Default|1|9223372036854775807|B-8"}));
    }
    {
        // Times the factor in the first file: the merge stops.
        DeleteFileW(out.c_str());
        MergeRun r = Run({{big, L"2"}, {a, L"1"}}, out);
        EXPECT_EQ(r.boxes, Lines{Error(big, boltRow)});
        EXPECT_EQ(r.dialogs, Lines{});
        EXPECT_FALSE(FileExists(out));
    }
    {
        // The largest quantity that fits is merged as it is.
        MergeRun r = Run({{a, L"1"}, {file(L"fits.bvs", half - 1), L"2"}}, out);
        EXPECT_EQ(r.boxes, Lines{});
        EXPECT_EQ(Rows(out), (Lines{L"Bolt|Default|1|9223372036854775807|B-8", L"Plate|Default|1|1|",
                                    L"Washer|Default|1|2|"}));
    }
}

// Every error of a merge names the file it came from, and a file that is not there is not made.
TEST_F(HostileFiles, AnErrorNamesItsFileAndAMissingFileIsNotMade) {
    std::wstring a = Summary(L"a.bvs", 1, L"Plate"), out = dir_.File(L"out.bvs");
    std::wstring junk = dir_.File(L"junk.bvs"), missing = dir_.File(L"missing.bvs");
    WriteFileBytes(junk, std::string(4096, 'x'));
    struct Case {
        std::vector<std::pair<std::wstring, std::wstring>> files;
        std::wstring named;
    } cases[] = {
        {{{a, L"1"}, {junk, L"1"}}, junk},
        {{{a, L"1"}, {missing, L"1"}}, missing},
        {{{missing, L"1"}, {a, L"1"}}, missing},
        {{{junk, L"1"}, {a, L"1"}}, junk},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(WideToUtf8(k.files[0].first + L" " + k.files[1].first));
        MergeRun r = Run(k.files, out);
        ASSERT_EQ(r.boxes.size(), 1u);
        EXPECT_EQ(r.boxes[0].rfind(Error(k.named, L""), 0), 0u) << WideToUtf8(r.boxes[0]);
        EXPECT_GT(r.boxes[0].size(), Error(k.named, L"").size()) << "and what went wrong";
        EXPECT_EQ(r.dialogs, Lines{});
        EXPECT_FALSE(FileExists(out));
        EXPECT_FALSE(FileExists(missing));
    }
}

// A first file without the suite's indexes merges about as fast as one with them: the merge makes
// them on its copy before it looks rows up.
TEST_F(HostileFiles, AFirstFileWithoutIndexesMergesAsFastAsAnIndexedOne) {
    const int n = 100000;
    auto make = [&](const wchar_t* name, int from) {
        std::wstring path = dir_.File(name);
        BvsFile f(path, ThreeProps(), 2, L"");
        f.Exec(L"INSERT INTO AsmFiles (filepath, ConfigName, fileType, filecount, FullPath, id_2, id_2_VAL) "
               L"WITH RECURSIVE k(i) AS (SELECT " + std::to_wstring(from) + L" UNION ALL SELECT i + 1 FROM k WHERE i < " +
               std::to_wstring(from + n - 1) + L") SELECT 'P' || i, 'Default', 1, 1, 'C:\\m\\P' || i || '.sldprt', "
               L"'', 'C-' || i FROM k");
        return path;
    };
    std::wstring indexed = make(L"indexed.bvs", 0), other = make(L"other.bvs", n / 2);
    std::wstring plain = dir_.File(L"plain.bvs");
    ASSERT_TRUE(CopyFileW(indexed.c_str(), plain.c_str(), FALSE));
    {
        db::Connection c;
        c.OpenExisting(plain, ConfigDbPassword);
        for (const TableIndex& i : AsmFilesIndexes()) c.Exec(std::wstring(L"DROP INDEX ") + i.name);
    }
    double seconds[2];
    const std::wstring firsts[] = {indexed, plain};
    for (int i = 0; i < 2; ++i) {
        std::wstring out = dir_.File(i ? L"out-plain.bvs" : L"out-indexed.bvs");
        MergeRun r = Run({{firsts[i], L"1"}, {other, L"2"}}, out);
        EXPECT_EQ(r.boxes, Lines{});
        seconds[i] = r.seconds;
        db::Connection c;
        c.OpenExisting(out, ConfigDbPassword);
        EXPECT_EQ(c.QueryInt(L"SELECT COUNT(*) FROM AsmFiles").value_or(0), n + n / 2);
        EXPECT_EQ(c.QueryInt(L"SELECT SUM(filecount) FROM AsmFiles").value_or(0), 3 * n);
    }
    std::printf("[ info ] merge of %d + %d rows: first file indexed %.1f s, without indexes %.1f s\n", n, n, seconds[0],
                seconds[1]);
    // Row by row through a table without indexes would take a hundred times as long; how long
    // each takes, scripts/bench measures.
    EXPECT_LT(seconds[1], 10 * seconds[0] + 10);
}

TEST_F(MergeWindow, TheFileDialogDropsAndTheHostFillTheListOnceEach) {
    TImportListFrm f;
    f.Show();
    Pump();
    std::wstring a = L"C:\\bom\\a.bvs", b = L"C:\\bom\\b.bvs";
    {
        ui::ScopedModalDriver modal;
        modal.QueueFiles({L" " + a + L" ", b, L"c:\\BOM\\A.bvs"});
        ui::ScopedDialogRecorder boxes;
        f.Button3.Click();
        ASSERT_EQ(modal.Records().size(), 1u);
        EXPECT_EQ(modal.Records()[0].filter, L"Brevanto汇总文件|*.bvs");
        EXPECT_EQ(Boxes(boxes), Lines{L"信息| \"c:\\BOM\\A.bvs\" 已经存在"});
    }
    EXPECT_EQ(ListKeys(f), (Lines{a, b}));
    EXPECT_EQ(f.bomfilelist.Value(1), L"1");
    {
        ui::ScopedDialogRecorder boxes;
        SendMessageW(f.Handle(), WM_DROPFILES,
                     reinterpret_cast<WPARAM>(MakeDropFiles({b, L"C:\\bom\\list.xls", L"C:\\bom\\d.BVS"})), 0);
        EXPECT_EQ(Boxes(boxes), Lines{L"信息| \"" + b + L"\" 已经存在"});
    }
    EXPECT_EQ(ListKeys(f), (Lines{a, b, L"C:\\bom\\d.BVS"}));
    // The host's text is one row as it is, extension or not.
    IAddinDll* intf = new TAddinDll(std::unique_ptr<HostedToolForm>(new TImportListFrm));
    {
        ui::ScopedDialogRecorder boxes;
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(L"C:\\bom\\notes.txt");
        EXPECT_TRUE(intf->FilesAddTo(&v));
        EXPECT_TRUE(intf->FilesAddTo(&v));
        VariantClear(&v);
        EXPECT_EQ(Boxes(boxes), Lines{L"信息| \"C:\\bom\\notes.txt\" 已经存在"});
    }
    intf->Release();

    f.bomfilelist.SetRow(1);
    f.Button4.Click();
    EXPECT_EQ(ListKeys(f), (Lines{a, L"C:\\bom\\d.BVS"}));
    EXPECT_EQ(f.bomfilelist.Row(), 1) << "the next row is current";
    for (int i = 0; i < 3; ++i) f.Button4.Click();
    EXPECT_EQ(ListKeys(f), Lines{});
}

TEST_F(MergeWindow, APathMessageAddsItsFileWithALowerCaseExtension) {
    TImportListFrm f;
    f.Show();
    Pump();
    auto send = [&](const std::wstring& text) {
        std::optional<LRESULT> answer;
        std::thread sender([&] { answer = SendPathMessage(f.Handle(), text); });
        for (int i = 0; i < 500 && !answer; ++i) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            ui::ProcessMessages();
        }
        sender.join();
        Pump();
        return answer;
    };
    {
        ui::ScopedDialogRecorder boxes;
        EXPECT_EQ(send(L"C:\\BOM\\x.BVS"), 1);
        EXPECT_TRUE(boxes.Records().empty());
    }
    EXPECT_EQ(ListKeys(f), Lines{L"C:\\BOM\\x.bvs"});
    ui::ScopedDialogRecorder boxes;
    EXPECT_EQ(send(L"c:\\bom\\X.bvs"), 1) << "the sender is answered before the refusal shows";
    EXPECT_EQ(Boxes(boxes), Lines{L"错误|A key with the name of \"c:\\bom\\X.bvs\" already exists"});
    EXPECT_EQ(ListKeys(f), Lines{L"C:\\BOM\\x.bvs"});
}

TEST_F(MergeWindow, TheWindowFitsAt96And144Dpi) {
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        ui::ScopedScreenDpi scaled(dpi);
        TImportListFrm f;
        f.Show();
        Pump();
        RECT rc;
        GetClientRect(f.Handle(), &rc);
        EXPECT_EQ(rc.right, ui::Scale(600));
        EXPECT_EQ(rc.bottom, ui::Scale(400));
        ExpectNothingClipped(f.Handle());
        EXPECT_FALSE(GetWindowLongW(f.StatusBar1.Handle(), GWL_STYLE) & SBARS_SIZEGRIP) << "the host has a fixed size";
        f.Hide();
    }
}

} // namespace
