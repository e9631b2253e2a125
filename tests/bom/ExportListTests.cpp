// The BOM export end to end: an assembly of the SolidWorks stand-in fetched by the tools
// program's window, then its export action driven through the export window (by part with the
// summary file first, the summary file alone, grouped by assembly), the hosted window on a
// summary file, the template lookup and the cell-text rule. The workbooks written to the
// fixture folder's "out" are read back afterwards by xlrd and Spreadsheet::ParseExcel
// (readback_export.sh); here the files, the messages and the databases are checked.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>

#include "BvsFixture.h"
#include "ConstUnit.h"
#include "DbKey.h"
#include "ExportListUnit.h"
#include "Control.h"
#include "FileManagerUnit.h"
#include "FmBomOptions.h"
#include "MessageBox.h"
#include "Modal.h"
#include "OleConstUnit.h"
#include "ReadOptionUnit.h"
#include "SwStubSupport.h"
#include "TestSupport.h"
#include "ToolsFixture.h"
#include "XlsWorkbook.h"
#include "commonfunction.h"

namespace {

// Gives the fixture folder as a Windows path. A Unix path is rewritten for Wine, whose drive Z: is
// by default the root: /tmp/x becomes Z:\tmp\x. An unset variable gives an empty path.
std::wstring ExportDir() {
    wchar_t buf[1024];
    DWORD n = GetEnvironmentVariableW(L"BREV_EXPORT_DIR", buf, 1024);
    // When the buffer is too small the call returns the size it needs and no usable text, so a
    // result of 1024 or more is treated like an unset variable.
    std::wstring p(buf, n < 1024 ? n : 0);
    if (!p.empty() && p[0] == L'/') {
        for (auto& c : p)
            if (c == L'/') c = L'\\';
        p = L"Z:" + p;
    }
    return p;
}
std::wstring Fixture(const std::wstring& name) { return ExportDir() + L"\\" + name; }
std::wstring Out(const std::wstring& name) { return Fixture(L"out\\" + name); }

// A WM_QUIT left in the thread's queue would end the next message loop of a later test as soon as
// it starts.
void DropQuitMessage() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}
// Handling one batch of messages can post further ones, hence three passes rather than one.
void Pump() {
    for (int i = 0; i < 3; ++i) ui::ProcessMessages();
}

// Turns the recorded message boxes into "caption|text" lines in the order they appeared, so one
// comparison checks the number, order, captions and wording together.
std::vector<std::wstring> Boxes(const ui::ScopedDialogRecorder& r) {
    std::vector<std::wstring> v;
    for (const auto& d : r.Records()) v.push_back(d.caption + L"|" + d.text);
    return v;
}

// The stand-in's documents of a folder of testing/models, each made once per test program.
const std::wstring& MadeModels(const std::wstring& set) {
    static TempDir* dir = new TempDir; // kept: the stand-in may hold the files
    static std::map<std::wstring, std::wstring> made;
    auto it = made.find(set);
    if (it != made.end()) return it->second;
    std::wstring out = dir->File(set);
    swtest::RunStub({L"make", swtest::FixtureModels() + L"\\" + set, out});
    // A reference into the map can be returned because std::map nodes stay in place when further
    // sets are added.
    return made.emplace(set, out).first->second;
}
const std::wstring& BomModels() { return MadeModels(L"bom"); }
// Deep1.sldasm holds two Base parts and Deep2, Deep2 holds Deep3, ... Deep9 holds three Leaf
// parts: nine assembly levels, the properties named as the seed's columns.
std::wstring DeepTop() { return MadeModels(L"deep") + L"\\Deep1.sldasm"; }

// 名称, 代号, 材料 and 数量 (the quantity property Qty).
std::vector<tools_test::PropRow> FourProps() {
    // The ids become column names: 代号 is id_2, which AsmRows prints last, and 材料 is id_3, which
    // the typing test edits.
    return {{1, L"名称", L"Description"}, {2, L"代号", L"Code"}, {3, L"材料", L"Material"}, {4, L"数量", L"Qty"}};
}

// Templates of a test's own folder, where the lookup finds the defaults.
struct Templates {
    // The destructor's body clears BomTemplateDir before this member is destroyed, so the global
    // does not point at the folder once it is gone.
    TempDir dir;
    Templates() {
        BomTemplateDir = dir.Path();
        for (const wchar_t* name : {L"bom1.xls", L"bom2.xls"})
            EXPECT_TRUE(CopyFileW((BinDir() + L"\\templates\\" + name).c_str(), dir.File(name).c_str(), FALSE));
    }
    ~Templates() { BomTemplateDir.clear(); }
};

// The connection lives only for this call, so the configuration database is not held open from
// here when the code under test opens it.
void SetOptionTexts(const std::vector<std::pair<std::wstring, std::wstring>>& options) {
    db::Connection c;
    OpenConfigDb(c);
    for (const auto& [name, text] : options) SetOptionText(c, name, text);
}

// The tools program's window with BomTop.sldasm fetched (configurations counted apart).
struct Fetched {
    // Members are built in this order, before the constructor's body runs, so setUp can already
    // write to the test's configuration and override the template folder.
    tools_test::ToolsConfig config;
    Templates templates;
    ole::Dispatch sw;
    std::unique_ptr<TFileManagerFrm> f;

    explicit Fetched(bool useBomList = true)
        : Fetched(BomModels() + L"\\BomTop.sldasm", [&] {
              // The lambda is handed over before config is built but called only in the target
              // constructor's body, when the members exist; calling it any earlier would use an
              // unbuilt object.
              config.SetProps(FourProps());
              config.SetOptions(useBomList, 2012, 1);
              SetOptionTexts({{L"CountPropName", L"Qty"}});
          }) {}

    // `setUp` changes the test's configuration database and templates before `document` is fetched.
    Fetched(const std::wstring& document, const std::function<void()>& setUp) {
        // Must come before the window is made and the fetch started, since the configuration
        // decides which properties are fetched and how.
        setUp();
        sw = GetOrCreateOleObject(L"SldWorks.Application");
        // Documents left open by an earlier test would otherwise still be in the shared
        // application when this one opens its own.
        sw.Call(L"CloseAllDocuments", true);
        long errors = 0, warnings = 0;
        ole::Dispatch doc = sw.Call(L"OpenDoc6", document, 2L, 0L, L"", ole::Ref(errors), ole::Ref(warnings))
                                .Object();
        EXPECT_TRUE(doc) << errors;
        f = std::make_unique<TFileManagerFrm>();
        f->Show();
        Pump();
        EXPECT_TRUE(f->btngetdata.Execute());
        DWORD start = GetTickCount();
        // The fetch needs its messages handled to go on, so the wait pumps them. The unsigned
        // difference stays right when the tick count wraps, and after 60 seconds the loop gives up
        // instead of hanging the test run.
        while (f->Fetching() && GetTickCount() - start < 60000) {
            ui::ProcessMessages();
            Sleep(2);
        }
        Pump();
        // Export runs this action, so a fetch that left it disabled is reported here, at its
        // source, and not as an odd failure later in the test.
        EXPECT_TRUE(f->BtnExportListTo.Enabled());
    }
    ~Fetched() {
        // A table the test edited asks before it closes: yes.
        ui::ScopedDialogRecorder yes(IDYES);
        // A test may already have closed the window, or the constructor may have left none, so
        // both are checked before Close.
        if (f && IsWindow(f->Handle())) f->Close();
        f.reset();
        DropQuitMessage();
        try {
            sw.Call(L"CloseAllDocuments", true);
        } catch (const BrevError&) {
        }
    }

    // Runs the export action: `drive` works the export window, the save dialog gets `chosen`.
    std::vector<ui::ModalRecord> Export(const std::function<void(TExportListFrm&)>& drive,
                                        std::vector<std::wstring> chosen) {
        // Everything is queued before the action runs, because Execute does not return until the
        // modal windows are done. The export window takes the queued form and its save dialog the
        // queued file; an empty `chosen` acts as Cancel. The records come back in the order shown:
        // the export window first, then the save dialog if there was one.
        ui::ScopedModalDriver modal;
        modal.QueueFiles(std::move(chosen));
        // The cast relies on the export window being the first modal form that the action shows.
        modal.QueueForm([&](ui::Form& form) { drive(static_cast<TExportListFrm&>(form)); });
        EXPECT_TRUE(f->BtnExportListTo.Execute());
        // Tests go on using SQLite3DB after an export, to change rows or to export again, so it
        // has to be open once the action returns.
        EXPECT_TRUE(f->SQLite3DB.IsOpen()) << "the working database is open again";
        return modal.Records();
    }
};

// The fetched table in id order, as AsmRows prints it. "BomP1|Default|1|2|P-01" is a part (type 1)
// used twice with code P-01; type 2 is the top assembly and type 0 a subassembly. BomP1 has id 2
// and BomQ id 4, which the typing test relies on.
const std::vector<std::wstring> kFetchedRows = {L"BomTop|Default|2|1|TA-100", L"BomP1|Default|1|2|P-01",
                                                L"BomSub|Default|0|1|SA-200", L"BomQ|Default|1|4|Q-9",
                                                L"BomP2|Default|1|1|12.5"};

} // namespace

TEST(BomExport, ByPartWritesTheSummaryFileBesideFirstThenTheWorkbookFromIt) {
    Fetched w;
    TempDir dir;
    std::wstring xls = Out(L"bypart.xls"), bvs = Out(L"bypart.bvs");
    DeleteFileW(xls.c_str());
    // Bytes that are no database stand at the target, so opening the file afterwards and finding
    // the fetched rows proves that it was replaced and not added to.
    WriteFileBytes(bvs, "an older summary file");
    ui::ScopedDialogRecorder boxes;
    std::wstring proposed;
    auto records = w.Export(
        [&](TExportListFrm& e) {
            EXPECT_TRUE(FileManagerMode);
            EXPECT_TRUE(e.RadioButton1.Checked());
            EXPECT_TRUE(e.RadioButton2.Enabled()) << "UseBomList is on";
            e.EdtBeilv.SetText(L"3");
            e.btnOk.Click();
            // Read after the dialog has been answered: fileName still holds the name proposed to
            // the user, not the path that the driver chose.
            proposed = e.SaveDlg.fileName;
        },
        {xls});
    EXPECT_EQ(proposed, L"材料明细表-按零件汇总.xls");
    // The export window and the save dialog; records[1] is read next, so a wrong count has to stop
    // the test here.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].kind, L"save");
    EXPECT_EQ(records[1].filter, L"Excel文件|*.xls|Brevanto汇总文件|*.bvs");
    EXPECT_EQ(Boxes(boxes), std::vector<std::wstring>{std::wstring(L"信息|") + kPartBomSaved});
    EXPECT_TRUE(FileExists(xls));
    db::Connection c;
    c.Open(bvs, ConfigDbPassword);
    // The factor 3 typed above does not reach the summary file: BomP1 still has its fetched count
    // of 2.
    EXPECT_EQ(bvs_test::AsmRows(c), kFetchedRows) << "the summary file replaced the older one";
    c.Close();
}

TEST(BomExport, ABvsTargetWritesOnlyTheSummaryFileAndACancelledDialogSaysSo) {
    Fetched w;
    TempDir dir;
    {
        ui::ScopedDialogRecorder boxes;
        w.Export([](TExportListFrm& e) { e.btnOk.Click(); }, {dir.File(L"a.bvs")});
        // Choosing a .bvs is silent, while the same button with an .xls target ends in a saved
        // message.
        EXPECT_TRUE(boxes.Records().empty());
        EXPECT_TRUE(FileExists(dir.File(L"a.bvs")));
        EXPECT_FALSE(FileExists(dir.File(L"a.xls")));
        db::Connection c;
        c.Open(dir.File(L"a.bvs"), ConfigDbPassword);
        EXPECT_EQ(bvs_test::AsmRows(c), kFetchedRows);
    }
    {
        ui::ScopedDialogRecorder boxes;
        // Nothing is queued for the save dialog, which the driver treats as Cancel.
        w.Export([](TExportListFrm& e) { e.btnOk.Click(); }, {});
        EXPECT_EQ(Boxes(boxes), std::vector<std::wstring>{L"信息|请选择导出路径！"});
    }
    {
        // Another extension: the window closes, nothing is written.
        ui::ScopedDialogRecorder boxes;
        w.Export([](TExportListFrm& e) { e.btnOk.Click(); }, {dir.File(L"a.txt")});
        EXPECT_TRUE(boxes.Records().empty());
        EXPECT_FALSE(FileExists(dir.File(L"a.txt")));
    }
}

// Checks that both exports run and report once each; the numbers themselves are left to the
// readback. With factor 3, BomP1's count of 2 comes to 6.
TEST(BomExport, FactorTimesCountGoesIntoTheQuantityColumnAsANumber) {
    Fetched w;
    std::wstring xls = Out(L"factor.xls");
    DeleteFileW(xls.c_str());
    ui::ScopedDialogRecorder boxes;
    w.Export(
        [](TExportListFrm& e) {
            e.EdtBeilv.SetText(L"3");
            e.btnOk.Click();
        },
        {xls});
    EXPECT_TRUE(FileExists(xls));
    // Without a property of the quantity's name no quantity is written (readback: nothing under 数量).
    SetOptionTexts({{L"CountPropName", L"NoSuchProperty"}});
    // A new export window is made for this run and its factor is left as it opens, so the 3 typed
    // before plays no part.
    w.Export([](TExportListFrm& e) { e.btnOk.Click(); }, {Out(L"noquantity.xls")});
    // One recorder spans both exports, so two boxes mean one message from each and no extra error.
    EXPECT_EQ(boxes.Records().size(), 2u);
}

TEST(BomExport, GroupedTheTopAssemblyAndItsTreeWithGroupsAndColours) {
    Fetched w;
    SetOptionTexts({{L"Bom2Template", Fixture(L"parent1.xls")}});
    // The grid's first row renamed: the root still is the top assembly's own row.
    w.f->SQLite3DB.Execute(L"UPDATE AsmFiles SET filepath = ? WHERE id = 1", L"Renamed");
    std::wstring xls = Out(L"grouped.xls");
    DeleteFileW(xls.c_str());
    ui::ScopedDialogRecorder boxes;
    auto records = w.Export(
        [](TExportListFrm& e) {
            // The order matters: choosing the grouped export disables the edit, as checked two
            // lines below, so the factor has to be typed first.
            e.EdtBeilv.SetText(L"2"); // typed before the switch: the grouped export uses it too
            e.RadioButton2.SetChecked(true);
            EXPECT_FALSE(e.EdtBeilv.Enabled());
            e.btnOk.Click();
        },
        {xls});
    // Unlike the export by part, the grouped one offers no summary file. The last record is the
    // save dialog.
    EXPECT_EQ(records.back().filter, L"Excel文件|*.xls");
    EXPECT_EQ(Boxes(boxes), std::vector<std::wstring>{std::wstring(L"信息|") + kGroupedSaved});
    EXPECT_TRUE(FileExists(xls));
}

// Typed into 材料 by keys: a plain value is also the resolved value that both layouts write (the
// workbooks are read back by xlrd); a typed reference keeps the value last read, and the saved
// message names its cell.
TEST(BomExport, ATypedValueIsExportedAsShownAndATypedReferenceIsNoted) {
    Fetched w;
    SetOptionTexts({{L"Bom2Template", Fixture(L"parent1.xls")}});
    ui::DbGrid& g = w.f->DBGridEh1;
    // The keys are sent as real input and go to whichever window has the focus, so the window must
    // be in front and settled before typing starts.
    SetForegroundWindow(w.f->Handle());
    Pump();
    // Types a value into 材料 of the row with this id. The row is looked up by key, because its
    // place in the grid need not equal its id. Return commits the text and Settle lets the
    // resulting messages run; an editor still open would mean that the text has not reached the
    // database.
    auto typeInto = [&](int64_t id, const std::wstring& text) {
        g.SetRow(g.RowOfKey(id));
        g.SetCol(g.FieldIndex(L"id_3"));
        ::SetFocus(g.Handle());
        tools_test::TypeKeys(text);
        tools_test::SendKey(VK_RETURN);
        tools_test::Settle();
        EXPECT_FALSE(g.Editing());
    };
    typeInto(2, L"Iron");                         // BomP1, read as Steel
    typeInto(4, L"\"SW-Material@BomQ.sldprt\""); // BomQ, read empty
    auto both = [&](const wchar_t* table, const wchar_t* name) {
        return w.f->SQLite3DB.QueryText(std::wstring(L"SELECT id_3 || '|' || id_3_VAL FROM ") + table +
                                        L" WHERE filepath = ?", name).value_or(L"<none>");
    };
    EXPECT_EQ(g.Cell(g.RowOfKey(2), g.FieldIndex(L"id_3")), L"Iron");
    // The edit goes to both tables because each layout has its own source: by part reads AsmFiles,
    // grouped reads BomAsmFiles. Updating one alone would make the two workbooks disagree.
    EXPECT_EQ(both(L"AsmFiles", L"BomP1"), L"Iron|Iron");
    EXPECT_EQ(both(L"BomAsmFiles", L"BomP1"), L"Iron|Iron");
    // The typed reference replaces the expression, but its value stays as fetched, here empty,
    // since nothing has resolved it yet.
    EXPECT_EQ(both(L"AsmFiles", L"BomQ"), L"\"SW-Material@BomQ.sldprt\"|");
    EXPECT_EQ(both(L"BomAsmFiles", L"BomQ"), L"\"SW-Material@BomQ.sldprt\"|");

    // The note names the cell by row number, file name and column caption: row 4, BomQ, 材料. Both
    // layouts must give the same note.
    const std::wstring note = std::wstring(L"\n\n") + kUnresolvedReferences + L"\n序号4 BomQ：材料";
    for (auto [name, grouped] : {std::pair{L"typed.xls", false}, std::pair{L"typedgrouped.xls", true}}) {
        DeleteFileW(Out(name).c_str());
        ui::ScopedDialogRecorder boxes;
        w.Export(
            [grouped](TExportListFrm& e) {
                // Both buttons are set outright, so neither run depends on which one the window
                // opens with.
                e.RadioButton2.SetChecked(grouped);
                e.RadioButton1.SetChecked(!grouped);
                e.btnOk.Click();
            },
            {Out(name)});
        EXPECT_EQ(Boxes(boxes), std::vector<std::wstring>{std::wstring(L"信息|") +
                                                          (grouped ? kGroupedSaved : kPartBomSaved) + note});
        EXPECT_TRUE(FileExists(Out(name)));
    }
    // Without typed references the message is the plain one.
    typeInto(4, L"Brass");
    ui::ScopedDialogRecorder boxes;
    w.Export([](TExportListFrm& e) { e.btnOk.Click(); }, {Out(L"typed2.xls")});
    // Replacing BomQ's reference with a plain value removes the last unresolved cell, and the note
    // goes with it. BomP1's Iron was not in the note at any time.
    EXPECT_EQ(Boxes(boxes), std::vector<std::wstring>{std::wstring(L"信息|") + kPartBomSaved});
}

TEST(BomExport, GroupedWithoutBomParentStartsAtTheFirstCell) {
    Fetched w;
    // This template stands for one that does not name a start cell. The test checks that the
    // export still succeeds with its usual message; where the rows land is left to the readback.
    SetOptionTexts({{L"Bom2Template", Fixture(L"plain.xls")}});
    ui::ScopedDialogRecorder boxes;
    w.Export(
        [](TExportListFrm& e) {
            e.RadioButton2.SetChecked(true);
            e.btnOk.Click();
        },
        {Out(L"noparent.xls")});
    EXPECT_EQ(Boxes(boxes), std::vector<std::wstring>{std::wstring(L"信息|") + kGroupedSaved});
}

TEST(BomExport, ASubAssemblyWithoutRowsIsReportedOnceAndTheRestIsSaved) {
    Fetched w;
    SetOptionTexts({{L"Bom2Template", Fixture(L"parent1.xls")}});
    // BomSub keeps its own row under BomTop; only the rows beneath it are removed, so the export
    // meets a subassembly with nothing to list.
    w.f->SQLite3DB.Execute(L"DELETE FROM BomAsmFiles WHERE parent = ?", L"BomSub");
    ui::ScopedDialogRecorder boxes;
    auto grouped = [](TExportListFrm& e) {
        e.RadioButton2.SetChecked(true);
        e.btnOk.Click();
    };
    w.Export(grouped, {Out(L"subnorows.xls")});
    // The error comes first and does not stop the export: the rest is written and the saved
    // message follows.
    EXPECT_EQ(Boxes(boxes), (std::vector<std::wstring>{std::wstring(L"错误|") + kGroupedNoRows,
                                                        std::wstring(L"信息|") + kGroupedSaved}));
    EXPECT_TRUE(FileExists(Out(L"subnorows.xls")));

    // No rows at all: nothing is saved.
    w.f->SQLite3DB.Exec(L"DELETE FROM BomAsmFiles");
    TempDir dir;
    // The newer recorder takes over from the one above while it lives, so it holds the messages of
    // this export alone.
    ui::ScopedDialogRecorder again;
    w.Export(grouped, {dir.File(L"none.xls")});
    EXPECT_EQ(Boxes(again), std::vector<std::wstring>{std::wstring(L"错误|") + kGroupedNoRows});
    // The target lies in a fresh folder, so a file left by an earlier run cannot be mistaken for
    // output.
    EXPECT_FALSE(FileExists(dir.File(L"none.xls")));
    // Cancelled.
    ui::ScopedDialogRecorder cancelled;
    w.Export(grouped, {});
    // The grouped export has its own wording for a cancelled dialog, different from the one by
    // part.
    EXPECT_EQ(Boxes(cancelled), std::vector<std::wstring>{L"信息|保存路径错误或者不存在！"});
}

TEST(BomExport, GroupedIsOfferedOnlyWithTheBomListOption) {
    // With the option off the choice stays visible but disabled; in the hosted window it is hidden
    // altogether.
    Fetched w(false);
    w.Export(
        [](TExportListFrm& e) {
            EXPECT_TRUE(e.RadioButton2.Visible());
            EXPECT_FALSE(e.RadioButton2.Enabled());
        },
        {});
}

TEST(BomExport, AnAssemblyHoldingOneOfItsOwnNameIsWrittenOnceNotFollowedForever) {
    tools_test::ToolsConfig config;
    Templates templates;
    SetOptionTexts({{L"Bom2Template", Fixture(L"parent1.xls")}});
    TempDir dir;
    auto props = bvs_test::ThreeProps();
    bvs_test::BvsFile work(dir.File(L"work.db"), props, 1, L"");
    // Top holds Inner; Inner holds another file named Top (another folder), whose rows are the top's.
    work.Add({L"Top", L"Default", 2, 1, L"C:\\a\\Top.sldasm", {}, L"Top"}, L"BomAsmFiles");
    work.Add({L"Inner", L"Default", 0, 1, L"C:\\a\\Inner.sldasm", {}, L"Top"}, L"BomAsmFiles");
    work.Add({L"Bolt", L"Default", 1, 2, L"C:\\a\\Bolt.sldprt", {}, L"Inner"}, L"BomAsmFiles");
    // This file differs from the root in folder and letter case, so the repeat has to be
    // recognised by name regardless of case. Following it would go Top, Inner, top, Inner and so
    // on without end.
    work.Add({L"top", L"Default", 0, 1, L"C:\\b\\Top.sldasm", {}, L"Inner"}, L"BomAsmFiles");
    ui::ScopedDialogRecorder boxes;
    EXPECT_TRUE(ExportGroupedBom(nullptr, {Out(L"loop.xls"), &work.Connection(), props, 1}));
    // A single saved message shows that the repeated assembly is also not reported as one without
    // rows.
    EXPECT_EQ(Boxes(boxes), std::vector<std::wstring>{std::wstring(L"信息|") + kGroupedSaved});
}

TEST(BomExport, HostedOnASummaryFileExportsByPartOnly) {
    tools_test::ToolsConfig config;
    Templates templates;
    SetOptionTexts({{L"CountPropName", L"Qty"}});
    TempDir dir;
    // The ids skip id_3 on purpose: columns have to be found by the ids in the stored list, not by
    // counting from 1.
    std::vector<PropColumn> props = {{L"id_1", L"名称", L"Description"}, {L"id_2", L"代号", L"Code"},
                                     {L"id_4", L"数量", L"Qty"}};
    std::wstring bvs = dir.File(L"list.bvs");
    {
        // The inner scope closes this connection before the export opens the file. Values come in
        // pairs of expression and value, so Frame gets 名称 "Frame" and 代号 "F-1", and the pair for
        // 数量 is filled with empty text.
        bvs_test::BvsFile f(bvs, props, 2, L"");
        f.Add({L"Frame", L"Default", 2, 1, L"C:\\m\\Frame.sldasm", {L"", L"Frame", L"", L"F-1"}});
        f.Add({L"Bolt", L"M8", 1, 4, L"C:\\m\\Bolt.sldprt", {L"", L"Bolt \"M8\"", L"", L"B-8"}});
    }
    // A host window that records its close.
    ui::Form host;
    host.Create({.caption = L"host"});
    int hostCloses = 0;
    // Refusing to close keeps the host window alive, so the one host can serve the runs that
    // follow while its close requests are counted.
    host.onClose = [&](ui::CloseAction& a) {
        ++hostCloses;
        a = ui::CloseAction::None;
    };
    HostWnd = host.Handle();
    // One hosted session: makes the window, gives it its source file, shows it and presses OK. The
    // source must be set before Show. `chosen` answers the save dialog, an empty list cancels it,
    // and `proposed` receives the suggested file name.
    auto run = [&](const std::wstring& source, std::vector<std::wstring> chosen, std::wstring* proposed = nullptr) {
        TExportListFrm e;
        EXPECT_FALSE(FileManagerMode);
        e.SourceArg = source;
        e.Show();
        Pump();
        EXPECT_FALSE(e.RadioButton2.Visible());
        ui::ScopedModalDriver modal;
        modal.QueueFiles(std::move(chosen));
        e.EdtBeilv.SetText(L"3");
        e.btnOk.Click();
        if (proposed) *proposed = e.SaveDlg.fileName;
        // The filter is checked only when a dialog was shown, since a run may stop with a message
        // before it gets that far.
        if (!modal.Records().empty()) EXPECT_EQ(modal.Records().back().filter, L"Excel文件|*.xls");
    };
    {
        ui::ScopedDialogRecorder boxes;
        std::wstring proposed;
        // This source does not exist, yet no error comes: the proposed name is made from the path
        // alone (list.bvs gives list.xls), and the cancel ends the run before the file is needed.
        run(L"D:\\bom\\list.bvs", {}, &proposed);
        EXPECT_EQ(proposed, L"list.xls");
        EXPECT_EQ(Boxes(boxes), std::vector<std::wstring>{L"信息|请选择导出路径！"});
        EXPECT_EQ(hostCloses, 1) << "the host closes with its tool";
    }
    // In the tools program a .bvs target writes a summary file; hosted on one, the window writes
    // nothing for it, just as for an unknown extension.
    for (const wchar_t* target : {L"out.bvs", L"out.txt"}) {
        ui::ScopedDialogRecorder boxes;
        run(bvs, {dir.File(target)});
        EXPECT_TRUE(boxes.Records().empty());
        EXPECT_FALSE(FileExists(dir.File(target)));
    }
    {
        ui::ScopedDialogRecorder boxes;
        // Comparing the bytes also catches a change that leaves the rows equal, such as a
        // rewritten option or version row.
        std::string before = ReadFileBytes(bvs);
        run(bvs, {Out(L"hosted.xls")});
        EXPECT_EQ(Boxes(boxes), std::vector<std::wstring>{std::wstring(L"信息|") + kPartBomSaved});
        EXPECT_TRUE(ReadFileBytes(bvs) == before) << "the source is only read";
    }
    {
        // A summary file that is not there: the error names it, and nothing is made at its path.
        const std::wstring missing = dir.File(L"gone.bvs");
        ui::ScopedDialogRecorder boxes;
        run(missing, {dir.File(L"gone.xls")});
        EXPECT_EQ(Boxes(boxes), std::vector<std::wstring>{L"错误|" + FileErrorText(missing, L"Cannot open database")});
        EXPECT_FALSE(FileExists(missing));
        EXPECT_FALSE(FileExists(dir.File(L"gone.xls")));
    }
    {
        // A summary file made elsewhere whose AsmFiles is a view that never ends: refused at once.
        const std::wstring endless = dir.File(L"endless.bvs");
        {
            bvs_test::BvsFile f(endless, props, 2, L"");
            // Zero rows means no bound, so simply counting or reading the table would not return.
            // The refusal therefore has to come before the rows are read.
            f.ReplaceWithView(L"AsmFiles", 0);
        }
        ui::ScopedDialogRecorder boxes;
        run(endless, {dir.File(L"endless.xls")});
        EXPECT_EQ(Boxes(boxes), std::vector<std::wstring>{std::wstring(L"信息|") + kBvsUnknownFormat});
        EXPECT_FALSE(FileExists(dir.File(L"endless.xls")));
    }
    {
        // A summary file of a newer format.
        bvs_test::BvsFile newer(dir.File(L"newer.bvs"), props, 2, L"");
        // Replaces the version row that came with the schema. The scope then closes the file
        // before the export reads it.
        newer.SetVersion(L".bvs", 3);
    }
    {
        ui::ScopedDialogRecorder boxes;
        run(dir.File(L"newer.bvs"), {dir.File(L"newer.xls")});
        EXPECT_EQ(Boxes(boxes), std::vector<std::wstring>{std::wstring(L"警告|") + kBvsHostedTooNew});
        EXPECT_FALSE(FileExists(dir.File(L"newer.xls")));
    }
    // The global would otherwise keep the handle of a window that is destroyed when this test
    // ends, and later export windows would find it.
    HostWnd = nullptr;
}

TEST(BomExport, TemplateLookup) {
    TempDir dir;
    BomTemplateDir = dir.Path();
    std::wstring def = dir.File(L"bom1.xls");
    // Only my.xls and my.XML exist at first. An option ending in .xlsx or having no extension is
    // looked for as .xls, while .XML is kept as it is.
    WriteFileBytes(dir.File(L"my.xls"), "x");
    WriteFileBytes(dir.File(L"my.XML"), "x");
    struct Case {
        std::wstring option, lookup;
        std::optional<std::wstring> found;
    } cases[] = {
        {dir.File(L"my.xlsx"), dir.File(L"my.xls"), dir.File(L"my.xls")},
        {dir.File(L"my.XML"), dir.File(L"my.XML"), dir.File(L"my.XML")},
        {dir.File(L"my"), dir.File(L"my.xls"), dir.File(L"my.xls")},
        {dir.File(L"gone.xls"), dir.File(L"gone.xls"), std::nullopt},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(TemplateLookupPath(k.option), k.lookup);
        // The default file is not there yet, so gone.xls has nothing to fall back on and gives no
        // result. Once the default is written below, the same option resolves to it.
        EXPECT_EQ(ResolveTemplate(k.option, def), k.found);
    }
    WriteFileBytes(def, "x");
    EXPECT_EQ(ResolveTemplate(dir.File(L"gone.xls"), def), def) << "the default file stands in";

    // No template at all: the by-part export stops with its warning, the grouped with its error.
    tools_test::ToolsConfig config;
    // The fallback has to go too, or both exports would quietly use the default file.
    DeleteFileW(def.c_str());
    SetOptionTexts({{L"Bom1Template", dir.File(L"gone.xls")}, {L"Bom2Template", dir.File(L"gone.xls")}});
    ui::ScopedDialogRecorder boxes;
    // The summary file named here does not exist either, and the connection below is not opened.
    // As the template messages are the only ones, the template is looked up before the source is
    // touched.
    EXPECT_FALSE(ExportPartBom(nullptr, {dir.File(L"a.xls"), dir.File(L"none.bvs"), false, L"[]", 1}));
    db::Connection c;
    EXPECT_FALSE(ExportGroupedBom(nullptr, {dir.File(L"b.xls"), &c, {}, 1}));
    EXPECT_EQ(Boxes(boxes), (std::vector<std::wstring>{std::wstring(L"警告|") + kNoTemplate,
                                                        std::wstring(L"错误|") + kNoTemplate}));
    EXPECT_FALSE(FileExists(dir.File(L"a.xls")) || FileExists(dir.File(L"b.xls")));
    BomTemplateDir.clear();
}

// Numbers stay bare so that Excel takes them as numbers: " 7 " is trimmed to 7, and 1e3 counts as
// a number too. Other text gets a leading apostrophe, Excel's mark for text, even when it is empty
// or already starts with one.
TEST(BomExport, ExcelCellText) {
    struct Case {
        std::wstring in, out;
    } cases[] = {
        {L"12.5", L"12.5"}, {L"A-01", L"'A-01"}, {L"", L"'"}, {L"M6\"", L"'M6\""}, {L"say \"hi\"", L"'say \"hi\""},
        {L" 7 ", L"7"},     {L"'quoted", L"''quoted"}, {L"1e3", L"1e3"},
    };
    for (const auto& k : cases) EXPECT_EQ(ExcelCellText(k.in), k.out) << WideToUtf8(k.in);
}

TEST(BomExport, ATemplateWithoutDefinedNamesComesOutUnchanged) {
    tools_test::ToolsConfig config;
    TempDir dir;
    BomTemplateDir = dir.Path();
    SetOptionTexts({{L"Bom1Template", Fixture(L"plain.xls")}});
    // This connection stays open during the export, so the summary file is read while another
    // connection holds it.
    bvs_test::BvsFile f(dir.File(L"s.bvs"), bvs_test::ThreeProps(), 2, L"");
    f.Add({L"Bolt", L"M8", 1, 4, L"C:\\m\\Bolt.sldprt", {L"", L"Bolt"}});
    ui::ScopedDialogRecorder boxes;
    EXPECT_TRUE(ExportPartBom(nullptr, {Out(L"plain.xls"), dir.File(L"s.bvs"), true, L"", 1}));
    BomTemplateDir.clear();
}

TEST(BomOptions, TheDialogKeepsItsChoicesAcrossAReopenAndCancelWritesNothing) {
    tools_test::ToolsConfig config;
    config.SetProps(FourProps());
    TempDir dir;
    BomTemplateDir = dir.Path();
    WriteFileBytes(dir.File(L"mine.xls"), "x");
    // One dialog object is shown three times, so values left in its controls from an earlier
    // showing would come to light: each showing has to load from the database again.
    TFmBomOptionsFrm dlg(nullptr);
    {
        ui::ScopedModalDriver modal;
        modal.QueueForm([&](ui::Form&) {
            TFileManageBomFrame& fr = dlg.FileManageBomFrame1;
            EXPECT_EQ(fr.Bom1Template.Text(), dir.File(L"bom1.xls")) << "the default when nothing is stored";
            // Two fixed entries come before the properties, so the property at position n of the
            // list has index n + 1: 代号, the second, is 3.
            EXPECT_EQ(fr.cbpropList.Items(), (std::vector<std::wstring>{L"表格序号*", L"磁盘文件名*", L"名称", L"代号",
                                                                        L"材料", L"数量"}));
            EXPECT_EQ(fr.cbpropList.ItemIndex(), 0);
            EXPECT_EQ(fr.RGOrderBy.ItemIndex(), 0);
            fr.Bom1Template.SetText(dir.File(L"mine.xls"));
            fr.Bom2Template.SetText(dir.File(L"away.xls")); // a template not there just now
            fr.cbpropList.SetItemIndex(3);
            fr.RGOrderBy.SetItemIndex(1);
            dlg.btnOK.Click();
        });
        EXPECT_EQ(dlg.ShowModal(), ui::mrOk);
    }
    // The path is stored as typed although no such file exists. The next showing displays the
    // default instead, without changing what is stored.
    EXPECT_EQ(ReadOptionString(L"Bom2Template", L""), dir.File(L"away.xls"));
    EXPECT_EQ(ReadOptionString(L"BomOrderByTableName", L""), L"代号");
    // The sort column is kept as a name and an index under one option name. The fallback -9 is not
    // a possible index, so reading 3 proves that it was stored.
    EXPECT_EQ(ReadOptionInt(L"BomOrderByTableName", -9), 3);
    EXPECT_EQ(ReadOptionInt(L"BomOrderByDescAsc", -9), 1);
    // Taken after OK, so the comparison after Cancel covers the whole database file and not just
    // the options named here.
    std::string cfg = ReadFileBytes(ConfigDbPath);
    {
        ui::ScopedModalDriver modal;
        modal.QueueForm([&](ui::Form&) {
            TFileManageBomFrame& fr = dlg.FileManageBomFrame1;
            EXPECT_EQ(fr.Bom1Template.Text(), dir.File(L"mine.xls"));
            EXPECT_EQ(fr.Bom2Template.Text(), dir.File(L"bom2.xls")) << "a missing file shows the default path";
            EXPECT_EQ(fr.cbpropList.ItemIndex(), 3);
            EXPECT_EQ(fr.RGOrderBy.ItemIndex(), 1);
            // Browsing, then Cancel.
            ui::ScopedModalDriver files;
            // The file dialog opens from within the options dialog, so it needs a driver of its
            // own, nested in the outer one.
            files.QueueFiles({dir.File(L"other.xls")});
            fr.Button1.Click();
            EXPECT_EQ(files.Records().front().filter, L"Excel(2000-2003)文件|*.xls");
            EXPECT_EQ(fr.Bom1Template.Text(), dir.File(L"other.xls"));
            dlg.btnCancel.Click();
        });
        EXPECT_EQ(dlg.ShowModal(), ui::mrCancel);
    }
    EXPECT_TRUE(ReadFileBytes(ConfigDbPath) == cfg) << "Cancel wrote nothing";

    // A stored index beyond the list: no selection; saving writes an empty text and -1.
    {
        db::Connection c;
        OpenConfigDb(c);
        // The list has six entries, so index 17 points at nothing, as when properties have been
        // removed since the choice was stored.
        SetOption(c, L"BomOrderByTableName", L"旧属性", 17, false);
    }
    ui::ScopedModalDriver modal;
    modal.QueueForm([&](ui::Form&) {
        EXPECT_EQ(dlg.FileManageBomFrame1.cbpropList.ItemIndex(), -1);
        dlg.btnOK.Click();
    });
    dlg.ShowModal();
    // The fallbacks "x" and 0 differ from the expected values, so the empty text and -1 must
    // really have been written.
    EXPECT_EQ(ReadOptionString(L"BomOrderByTableName", L"x"), L"");
    EXPECT_EQ(ReadOptionInt(L"BomOrderByTableName", 0), -1);
    BomTemplateDir.clear();
}

TEST(BomExport, WindowsFitAt96And144Dpi) {
    tools_test::ToolsConfig config;
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        ui::ScopedScreenDpi scaled(dpi);
        TExportListFrm e;
        // Set after the window is made and before it is shown. With the flag off the window would
        // appear in its hosted form, without the grouped choice, and that control would not be
        // measured.
        FileManagerMode = true;
        e.Show();
        Pump();
        ExpectNothingClipped(e.Handle());
        TFmBomOptionsFrm options(e.Handle());
        options.Show();
        Pump();
        ExpectNothingClipped(options.Handle());
        options.Hide();
        e.Hide();
        // The flag is global: leaving it on would carry the tools program's mode into the tests
        // that follow.
        FileManagerMode = false;
    }
}

TEST(BomExport, AToolDllHandsOutTheExportWindowThroughTheToolInterface) {
    // There is no delete for this object; it owns the form and is given up through Release below.
    IAddinDll* intf = new TAddinDll(std::make_unique<TExportListFrm>());
    VARIANT caption;
    VariantInit(&caption);
    int32_t minHeight = 0, minWidth = 0;
    // 9 is not the expected border, so a call that left it alone would be noticed.
    uint8_t border = 9, icons = 9;
    intf->GetFormInfo(&caption, &minHeight, &minWidth, &border, &icons);
    EXPECT_EQ(std::wstring(caption.bstrVal), L"Brevanto - 导出材料明细表");
    // The sizes are expected in pixels of the current screen, so the design sizes are scaled
    // before they are compared.
    EXPECT_EQ(minWidth, ui::Scale(380));
    EXPECT_EQ(minHeight, ui::Scale(160));
    EXPECT_EQ(border, ui::bsDialog);
    VariantClear(&caption);
    ui::Form host;
    host.Create({.caption = L"host", .clientSize = {390, 167}});
    RECT rc{0, 0, ui::Scale(390), ui::Scale(167)};
    intf->SetParentWnd(nullptr, host.Handle(), rc);
    // Taking a parent also publishes it as the global HostWnd, which the export window uses to
    // close its host. It is cleared at the end because the host dies with this test.
    EXPECT_EQ(HostWnd, host.Handle());
    intf->Release();
    HostWnd = nullptr;
}

TEST(BomOptions, OptionsOpensTheDialogFromEveryExportWindowAlsoAfterTheFirstClosed) {
    Fetched w;
    // The tools program makes an export window for each use and destroys it afterwards; the
    // options dialog that the first one owned goes with it.
    for (int window = 1; window <= 2; ++window) {
        SCOPED_TRACE(window);
        bool shown = false;
        HWND exportWnd = nullptr, ownerWnd = nullptr;
        std::wstring template1;
        w.Export(
            [&](TExportListFrm& e) {
                // The handles and texts are copied out while the windows exist, because both are
                // gone when the checks after Export run.
                exportWnd = e.Handle();
                ui::ScopedModalDriver options;
                // Button1 does not return until the options dialog is closed, so the driver that
                // will cancel it must be queued before the click.
                options.QueueForm([&](ui::Form& form) {
                    auto& dlg = static_cast<TFmBomOptionsFrm&>(form);
                    shown = IsWindow(dlg.Handle()) && IsWindowVisible(dlg.Handle());
                    ownerWnd = GetWindow(dlg.Handle(), GW_OWNER);
                    template1 = dlg.FileManageBomFrame1.Bom1Template.Text();
                    dlg.btnCancel.Click();
                });
                e.Button1.Click();
                // A failed ASSERT leaves only this lambda, so the checks after Export still run
                // and report what they find.
                ASSERT_EQ(options.Records().size(), 1u);
                EXPECT_EQ(options.Records()[0].title, L"选项");
                // The window is closed without OK, so no save dialog comes up and the empty list
                // of files is right.
                e.Close();
            },
            {});
        EXPECT_TRUE(shown) << "选项... shows its dialog";
        EXPECT_EQ(ownerWnd, exportWnd) << "owned by the export window it was opened from";
        EXPECT_EQ(template1, BomTemplateDir + L"\\bom1.xls") << "loaded when shown";
        // Checked in both passes: the second window starts only after the first is destroyed
        // together with the dialog it owned.
        EXPECT_FALSE(IsWindow(exportWnd));
    }
}

TEST(BomOptions, TheTemplateEditShowsWhatTheExportWouldUse) {
    tools_test::ToolsConfig config;
    TempDir dir;
    BomTemplateDir = dir.Path();
    for (const wchar_t* name : {L"bom1.xls", L"bom2.xls", L"x.xls", L"t.XML", L"plain.xls"})
        WriteFileBytes(dir.File(name), "x");
    const std::wstring def1 = dir.File(L"bom1.xls"), def2 = dir.File(L"bom2.xls");
    struct Case {
        std::wstring stored;   // both template options
        std::wstring shown1, shown2;
    } cases[] = {
        {dir.File(L"gone.xls"), def1, def2},            // a missing file: the default path
        {dir.File(L"x.xlsx"), dir.File(L"x.xls"), dir.File(L"x.xls")}, // looked for as .xls
        {dir.File(L"y.xlsx"), def1, def2},              // and y.xls is not there either
        {dir.File(L"t.XML"), dir.File(L"t.XML"), dir.File(L"t.XML")},  // .XML kept
        {dir.File(L"u.xml"), def1, def2},               // kept, but missing
        {dir.File(L"plain"), dir.File(L"plain.xls"), dir.File(L"plain.xls")}, // no extension
        {L"", def1, def2},
    };
    TFmBomOptionsFrm dlg(nullptr);
    for (const auto& k : cases) {
        SCOPED_TRACE(WideToUtf8(k.stored));
        // Both options get the same stored text, so a missing file must lead each edit to its own
        // default, bom1.xls or bom2.xls.
        SetOptionTexts({{L"Bom1Template", k.stored}, {L"Bom2Template", k.stored}});
        // Read after the options are written, so the comparison covers the showing and the Cancel
        // alone.
        std::string before = ReadFileBytes(ConfigDbPath);
        ui::ScopedModalDriver modal;
        modal.QueueForm([&](ui::Form&) {
            EXPECT_EQ(dlg.FileManageBomFrame1.Bom1Template.Text(), k.shown1);
            EXPECT_EQ(dlg.FileManageBomFrame1.Bom2Template.Text(), k.shown2);
            dlg.btnCancel.Click();
        });
        EXPECT_EQ(dlg.ShowModal(), ui::mrCancel);
        EXPECT_TRUE(ReadFileBytes(ConfigDbPath) == before) << "showing rewrites nothing";
    }
    // OK stores what the edits show.
    SetOptionTexts({{L"Bom1Template", dir.File(L"x.xlsx")}, {L"Bom2Template", dir.File(L"gone.xls")}});
    ui::ScopedModalDriver modal;
    modal.QueueForm([&](ui::Form&) { dlg.btnOK.Click(); });
    EXPECT_EQ(dlg.ShowModal(), ui::mrOk);
    // OK writes the path that was shown, not the one stored before: x.xlsx becomes x.xls, and the
    // missing gone.xls becomes the default path.
    EXPECT_EQ(ReadOptionString(L"Bom1Template", L""), dir.File(L"x.xls"));
    EXPECT_EQ(ReadOptionString(L"Bom2Template", L""), def2);
    BomTemplateDir.clear();
}

TEST(BomExport, ANewInstallationsFirstExportByPartFillsTheDefaultTemplate) {
    // Declared before the window so that it is destroyed after it: the template folder exists for
    // as long as the window may use it.
    TempDir installed;
    Fetched w(DeepTop(), [&] {
        // The user's configuration is the seed copy as installed; only a SolidWorks version is
        // chosen, without which nothing can be fetched.
        ASSERT_TRUE(CopyFileW((BinDir() + L"\\brevanto.cfg").c_str(), ConfigDbPath.c_str(), FALSE));
        db::Connection c;
        OpenConfigDb(c);
        SetOptionInt(c, L"sldVersion", 4);
        // The default templates, where the tools program's start puts them.
        BomTemplateDir = installed.Path();
        // Copies into BomTemplateDir, so the folder has to be set on the line before. This
        // overrides the one that Templates had prepared.
        ASSERT_TRUE(InstallBomTemplates(BinDir()));
    });
    // The seed file and its key for Debian's sqlcipher (readback_export.sh).
    EXPECT_TRUE(CopyFileW((BinDir() + L"\\brevanto.cfg").c_str(), Out(L"seed.cfg").c_str(), FALSE));
    // The bytes are written as they lie in memory; wchar_t has two bytes on Windows, hence the
    // size times 2.
    WriteFileBytes(Out(L"key.bin"),
                   std::string(reinterpret_cast<const char*>(ConfigDbPassword.data()), ConfigDbPassword.size() * 2));
    std::vector<std::wstring> captions;
    for (const PropColumn& p : w.f->PropColumns) captions.push_back(p.keyName);
    // The order matters as well as the names: these are the columns a user gets without having set
    // up anything.
    EXPECT_EQ(captions, (std::vector<std::wstring>{L"代号", L"名称", L"材料", L"数量", L"备注"}));
    std::wstring xls = Out(L"newinstall.xls");
    DeleteFileW(xls.c_str());
    ui::ScopedDialogRecorder boxes;
    w.Export([](TExportListFrm& e) { e.btnOk.Click(); }, {xls});
    EXPECT_EQ(Boxes(boxes), std::vector<std::wstring>{std::wstring(L"信息|") + kPartBomSaved});
    EXPECT_TRUE(FileExists(xls)); // its rows are read back by xlrd
}

TEST(BomExport, AnAssemblyNineLevelsDeepIsGroupedAtSevenLevelsAndTheMessageSaysSo) {
    // No property list is set here, so the columns come from the configuration that the test
    // starts with.
    Fetched w(DeepTop(), [] {
        // The seed's property columns; the grouped export switched on.
        db::Connection c;
        OpenConfigDb(c);
        SetOptionBool(c, L"UseBomList", true);
    });
    std::wstring xls = Out(L"deep.xls");
    DeleteFileW(xls.c_str());
    ui::ScopedDialogRecorder boxes;
    w.Export(
        [](TExportListFrm& e) {
            e.RadioButton2.SetChecked(true);
            e.btnOk.Click();
        },
        {xls});
    // The full wording is spelled out here, while the other tests compare with the constants, so a
    // changed constant shows up in this test.
    EXPECT_EQ(Boxes(boxes), std::vector<std::wstring>{L"信息|材料明细表-按部件分组保存成功！  \n\n"
                                                      L"部件层级超过Excel的7级分组，更深的行都归入第7级。"});
    EXPECT_TRUE(FileExists(xls)); // its outline levels are read back by xlrd
}

TEST(BomExport, GroupedOutlineLevelsUpToSevenAreKeptAndDeeperOnesSaySo) {
    tools_test::ToolsConfig config;
    Templates templates;
    SetOptionTexts({{L"Bom2Template", Fixture(L"parent1.xls")}});
    // A chain Top > A1 > ... > An with a part in An: the part's row lies n + 1 groups deep.
    struct Case {
        int chain;
        const wchar_t* file;
        std::wstring message;
    } cases[] = {
        {6, L"chain6.xls", kGroupedSaved},
        {7, L"chain7.xls", std::wstring(kGroupedSaved) + L"\n\n" + kGroupedLevelsCapped},
    };
    // With a chain of 6 the pin lies 7 groups deep, the most that Excel can outline, and the plain
    // message is expected. With 7 it lies 8 deep, is put into level 7, and the message says so.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.chain);
        TempDir dir;
        auto props = bvs_test::ThreeProps();
        bvs_test::BvsFile work(dir.File(L"work.db"), props, 1, L"");
        // The root's row names itself as its parent; the rows of the other files name the assembly
        // that holds them.
        work.Add({L"Top", L"Default", 2, 1, L"C:\\a\\Top.sldasm", {}, L"Top"}, L"BomAsmFiles");
        std::wstring parent = L"Top";
        for (int i = 1; i <= k.chain; ++i) {
            std::wstring name = L"A" + std::to_wstring(i);
            work.Add({name, L"Default", 0, 1, L"C:\\a\\" + name + L".sldasm", {}, parent}, L"BomAsmFiles");
            // Each new assembly becomes the parent of the next row, so after the loop `parent` is
            // the innermost one, which takes the pin.
            parent = name;
        }
        work.Add({L"Pin", L"Default", 1, 2, L"C:\\a\\Pin.sldprt", {}, parent}, L"BomAsmFiles");
        ui::ScopedDialogRecorder boxes;
        EXPECT_TRUE(ExportGroupedBom(nullptr, {Out(k.file), &work.Connection(), props, 1}));
        EXPECT_EQ(Boxes(boxes), std::vector<std::wstring>{L"信息|" + k.message});
    }
}
