// The summary-file merge window: what enters the list (file dialog, drops, path message, host)
// and what it refuses, the factors, and the merge into a new summary file through a temporary
// file of its own that is gone afterwards, whatever the user chose.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <optional>
#include <thread>

#include "AddinDllFrame.h"
#include "BvsFixture.h"
#include "ConstUnit.h"
#include "DbKey.h"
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
