#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ConstUnit.h"
#include "DLLfunc.h"
#include "Database.h"
#include "DbKey.h"
#include "DesignTestSupport.h"
#include "FormulaRulesUnit.h"
#include "FormulaTestUnit.h"
#include "InputPageEndpoint.h"
#include "JoinAnswering.h"
#include "MessageBox.h"
#include "SampleProject.h"
#include "TestVBSUnit.h"
#include "commonfunction.h"

using namespace designtest;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);

// The formula test program lives beside the programs, not beside the tests.
struct ScopedAppPath {
    std::wstring saved = AppPath;
    ScopedAppPath() { AppPath = BinDir() + L"\\"; }
    ~ScopedAppPath() { AppPath = saved; }
};

// A project whose chosen files are the assembly and a part, with rules of every type and one
// rule of a file that is not chosen.
struct RulesProject {
    ScopedAppPath appPath;
    Workspace w;
    Project p;
    TBrevantoMainFrm& m;
    RulesProject() : m(*w.main) {
        {
            db::Connection c;
            c.Open(p.path, DbKeyText());
            c.Execute(L"INSERT INTO AssemblyType (AssemblyType, AssemblyFileName) VALUES (?, ?)", L"top.SLDASM", p.model);
            c.Execute(L"INSERT INTO AssemblyType (AssemblyType, AssemblyFileName) VALUES (?, ?)", L"Plate.sldprt",
                      p.dir.File(L"model\\Plate.sldprt"));
            struct Rule {
                int id;
                const wchar_t *type, *file, *field, *formula, *result;
            } rules[] = {
                {1, L"File Name", L"top.SLDASM", L"top.SLDASM", L"", L"BvxError."},
                {2, L"Dimension", L"Plate.sldprt", L"Width", L"Result = 1\r\n", L""},
                {3, L"Custom Property", L"Plate.sldprt", L"Material", L"Result = \"Steel\"\r\n", L""},
                {4, L"Dimension", L"top.SLDASM", L"Height", L"Result = 2\r\n", L""},
                {5, L"Configuration", L"top.SLDASM", L"Configuration", L"", L"BvxError."},
                {6, L"Dimension", L"Other.sldprt", L"Depth", L"Result = 3\r\n", L""},
            };
            for (const Rule& r : rules)
                c.Execute(L"INSERT INTO OutputData (OutputRuleId, Type, AssemblyName, FieldName, Formula, Result, "
                          L"ConfigName, Comment, FullPath) VALUES (?, ?, ?, ?, ?, ?, '', '', '')",
                          r.id, r.type, r.file, r.field, r.formula, r.result);
        }
        m.OpenBvxFile(p.path);
        m.TabHtmlUI.SetImageIndex(kPageDone);
        m.TabDim.SetImageIndex(kPageDone);
        m.TabFormulaShow();
    }
    ~RulesProject() { m.WaitFormulaTest(kPatienceMs); }

    std::vector<std::wstring> ShownRuleIds() {
        std::vector<std::wstring> ids;
        for (int r = 0; r < m.DBGrid1.RowCount(); ++r) ids.push_back(m.DBGrid1.Cell(r, 8));
        return ids;
    }
    int RowOf(int ruleId) {
        for (int r = 0; r < m.DBGrid1.RowCount(); ++r)
            if (m.DBGrid1.Cell(r, 8) == std::to_wstring(ruleId)) return r;
        return -1;
    }
    // The ellipsis of the rule's formula cell.
    void OpenRule(int ruleId) {
        int row = RowOf(ruleId);
        ASSERT_GE(row, 0) << ruleId;
        m.DBGrid1.SetRow(row);
        m.DBGrid1.SetCol(5);
        m.DBGrid1EditButtonClick();
    }
    std::wstring Tested() {
        EXPECT_TRUE(m.WaitFormulaTest(kPatienceMs));
        return m.EdtTestResult.Text();
    }
    std::wstring Column(int ruleId, const wchar_t* column) {
        db::Connection c;
        c.Open(p.Copy(), DbKeyText());
        return c.QueryText(std::wstring(L"SELECT ") + column + L" FROM OutputData WHERE OutputRuleId = ?", ruleId)
            .value_or(L"(no row)");
    }
};

} // namespace

TEST(FormulaRules, TestScriptCountsTheLinesBeforeTheFormula) {
    int offset = 0;
    std::wstring script = FormulaTestScript(L"Option Explicit\r\nDim a\r\n", L"Result = a\r\n", offset);
    EXPECT_EQ(offset, 7);
    EXPECT_EQ(script, L"Option Explicit\r\nDim a\r\nFunction TestFormulaFunction\r\n Dim Result,Config,Configs,DelConfig\r\n"
                      L" Config = \"\"\r\n Set Configs = new ConfigsObject\r\n DelConfig = \"\"\r\nResult = a\r\n\r\n"
                      L" TestFormulaFunction = Result\r\nSet Configs = nothing\r\nEnd Function\r\n");
}

TEST(FormulaRules, ResultTagsAreRemovedWithinOneLine) {
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"<Suppress>True</Suppress>", L"True"},
        {L"<CompConfig>蓝色</CompConfig>", L"蓝色"},
        {L"a < b", L"a < b"},
        {L"a <\r\n> b", L"a <\r\n> b"},
        {L"x<1<2>y", L"xy"},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(StripResultTags(c.in), c.out) << c.in;
}

TEST(FormulaPage, EmptyFormulaOpensAsResultAndFailsInRed) {
    RulesProject x;
    auto& m = x.m;
    EXPECT_FALSE(m.PanelVBS.Visible());
    x.OpenRule(1);
    EXPECT_TRUE(m.PanelVBS.Visible());
    EXPECT_EQ(m.MemoFormulaEdit.Text(), L"Result = \r\n");
    EXPECT_EQ(m.lbformulafile.Text(), L"top.SLDASM");
    EXPECT_EQ(m.lbformulafile.EditLabel().Text(), L"1");
    EXPECT_EQ(m.StatusBar1.PanelText(0), L"当前序号：1");
    EXPECT_EQ(m.StatusBar1.PanelText(1), L"top.SLDASM");
    EXPECT_EQ(m.StatusBar1.PanelText(2), L"文件重命名");
    EXPECT_EQ(x.Tested(), L"Error.");
    EXPECT_EQ(m.EdtTestResult.TextColor(), kRed);
    EXPECT_EQ(m.LabResult.TextColor(), kRed);
    EXPECT_TRUE(m.BtnTestVBS.Enabled());
    // The panel's buttons are the form's Enter and Esc while it is open.
    EXPECT_EQ(m.DefaultButton(), &m.btnSaveFormula);
    EXPECT_EQ(m.CancelButton(), &m.BtnCancleFormula);
}

TEST(FormulaPage, ResultsAreShownAsTheFormulaIsTyped) {
    RulesProject x;
    auto& m = x.m;
    x.OpenRule(4);
    EXPECT_EQ(x.Tested(), L"2");
    struct Case {
        const wchar_t* formula;
        const wchar_t* shown;
        bool failed;
    } cases[] = {
        {L"Result = Suppress", L"True", false},
        {L"Result = Unsuppress", L"False", false},
        {L"Result = CompConfig(\"蓝色\")", L"蓝色", false},
        {L"Dim x\r\nx = 1", L"", false}, // never sets Result: passes with an empty result
        {L"Result = Height(", L"Error.", true},
        {L"Result = Fix(Cotan(Pi / 4) * 10)", L"10", false},
    };
    for (const Case& c : cases) {
        m.MemoFormulaEdit.SetText(c.formula);
        EXPECT_EQ(x.Tested(), c.shown) << c.formula;
        EXPECT_EQ(m.EdtTestResult.TextColor() == kRed, c.failed) << c.formula;
        EXPECT_EQ(m.BtnTestVBS.Enabled(), c.failed) << c.formula;
    }
}

TEST(FormulaPage, ErrorMessageCountsLinesFromTheFormula) {
    RulesProject x;
    auto& m = x.m;
    x.OpenRule(4);
    m.MemoFormulaEdit.SetText(L"Result = 1\r\nResult = Nope(1)\r\n");
    EXPECT_EQ(x.Tested(), L"Error.");
    ui::ScopedDialogRecorder boxes;
    m.BtnTestVBSClick();
    EXPECT_TRUE(m.WaitFormulaTest(kPatienceMs));
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].caption, L"错误");
    EXPECT_EQ(boxes.Records()[0].owner, m.Handle());
    EXPECT_NE(boxes.Records()[0].text.find(L"错误:"), std::wstring::npos) << boxes.Records()[0].text;
    EXPECT_NE(boxes.Records()[0].text.find(L"行:2,"), std::wstring::npos) << boxes.Records()[0].text;
}

TEST(FormulaPage, SavingStoresTheFormulaAndWhetherItsLastTestFailed) {
    RulesProject x;
    auto& m = x.m;
    m.CBFilterType.SetItemIndex(1);
    m.ApplyFormulaFilter();
    EXPECT_EQ(x.ShownRuleIds(), (std::vector<std::wstring>{L"1", L"5"}));

    // A formula that passes clears the mark of an unfinished rule.
    x.OpenRule(1);
    m.MemoFormulaEdit.SetText(L"Result = \"new.SLDASM\"");
    ProjectModified = false;
    m.btnSaveFormula.Click();
    EXPECT_TRUE(ProjectModified);
    EXPECT_FALSE(m.PanelVBS.Visible());
    EXPECT_EQ(x.Column(1, L"Result"), L"");
    EXPECT_EQ(x.Column(1, L"Formula"), L"Result = \"new.SLDASM\"\r\n");
    EXPECT_EQ(x.ShownRuleIds(), (std::vector<std::wstring>{L"5"}));
    EXPECT_EQ(m.StatusBar1.PanelText(0), L"");
    EXPECT_EQ(m.lbformulafile.EditLabel().Text(), L"");

    // Saved right after a failed test, the rule is unfinished again.
    m.CBFilterType.SetItemIndex(0);
    m.ApplyFormulaFilter();
    x.OpenRule(3);
    EXPECT_EQ(x.Tested(), L"Steel");
    m.MemoFormulaEdit.SetText(L"Result = (");
    EXPECT_EQ(x.Tested(), L"Error.");
    m.btnSaveFormula.Click();
    EXPECT_EQ(x.Column(3, L"Formula"), L"Result = (\r\n");
    EXPECT_EQ(x.Column(3, L"Result"), L"BvxError.");
    m.CBFilterType.SetItemIndex(1);
    m.ApplyFormulaFilter();
    EXPECT_EQ(x.ShownRuleIds(), (std::vector<std::wstring>{L"3", L"5"}));
}

TEST(FormulaPage, CancelStoresNothing) {
    RulesProject x;
    auto& m = x.m;
    x.OpenRule(4);
    m.MemoFormulaEdit.SetText(L"Result = 99");
    ProjectModified = false;
    m.BtnCancleFormula.Click();
    EXPECT_FALSE(m.PanelVBS.Visible());
    EXPECT_FALSE(ProjectModified);
    EXPECT_EQ(x.Column(4, L"Formula"), L"Result = 2\r\n");
    EXPECT_EQ(m.MemoFormulaEdit.Text(), L"");
    EXPECT_EQ(m.DefaultButton(), nullptr);
}

TEST(FormulaPage, FiltersListOnlyRulesOfChosenFiles) {
    RulesProject x;
    auto& m = x.m;
    // All files, all formulas: every rule of the chosen files, never the other file's.
    EXPECT_EQ(x.ShownRuleIds(), (std::vector<std::wstring>{L"1", L"2", L"3", L"4", L"5"}));
    EXPECT_EQ(m.DBGrid1.Cell(1, 3), L"尺寸和特征");
    EXPECT_EQ(m.DBGrid1.Cell(0, 0), L"1");

    // The file filter as the file-structure page fills it.
    m.CBFilterFile.Clear();
    for (const wchar_t* item : {L"全部文件", L"top.SLDASM", L"Plate.sldprt"}) m.CBFilterFile.AddItem(item);
    m.CBFilterFile.SetItemIndex(2);
    m.CBFilterFileChange();
    EXPECT_EQ(x.ShownRuleIds(), (std::vector<std::wstring>{L"2", L"3"}));
    m.CBFilterFile.SetItemIndex(0);
    m.CBFilterType.SetItemIndex(3);
    m.CBFilterTypeChange();
    EXPECT_EQ(x.ShownRuleIds(), (std::vector<std::wstring>{L"2", L"4"}));
    struct Case {
        int type;
        std::vector<std::wstring> ids;
    } cases[] = {{2, {L"1"}}, {4, {L"3"}}, {5, {L"5"}}, {0, {L"1", L"2", L"3", L"4", L"5"}}};
    for (const Case& c : cases) {
        m.CBFilterType.SetItemIndex(c.type);
        m.ApplyFormulaFilter();
        EXPECT_EQ(x.ShownRuleIds(), c.ids) << c.type;
    }
}

TEST(FormulaPage, FormulaCellHoldingOneIsRed) {
    RulesProject x;
    auto& m = x.m;
    {
        db::Connection c;
        c.Open(x.p.Copy(), DbKeyText());
        c.Execute(L"UPDATE OutputData SET Formula = '1' WHERE OutputRuleId = 2");
    }
    m.ApplyFormulaFilter();
    int one = x.RowOf(2), other = x.RowOf(4);
    EXPECT_EQ(m.DBGrid1.Cell(one, 5), L"1");
    m.DBGrid1.SetRow(other);
    EXPECT_EQ(m.DBGrid1.CellBackground(one, 5), kRed);
    EXPECT_NE(m.DBGrid1.CellBackground(other, 5), kRed);
    EXPECT_NE(m.DBGrid1.CellBackground(one, 4), kRed);
    // Red also on the current row and cell.
    m.DBGrid1.SetRow(one);
    m.DBGrid1.SetCol(5);
    EXPECT_EQ(m.DBGrid1.CellBackground(one, 5), kRed);
    // The read-only columns are shaded; the formula column is not.
    EXPECT_EQ(m.DBGrid1.GetColumn(4).color, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(m.DBGrid1.GetColumn(5).color, CLR_NONE);
    EXPECT_EQ(m.DBGrid1.GetColumn(5).buttons.size(), 1u);
}

TEST(FormulaPage, SolidWorksInsertsFollowTheRuleType) {
    RulesProject x;
    auto& m = x.m;
    struct Case {
        int rule;
        bool suppress, unsuppress, config;
    } cases[] = {
        {2, true, true, false}, // a part's dimension
        {4, true, true, true},  // an assembly's dimension
        {3, false, false, false},
        {1, false, false, false},
    };
    for (const Case& c : cases) {
        x.OpenRule(c.rule);
        EXPECT_EQ(m.MemoFormulaEdit.SldSuppressEnable(), c.suppress) << c.rule;
        EXPECT_EQ(m.MemoFormulaEdit.SldUnSuppressEnable(), c.unsuppress) << c.rule;
        EXPECT_EQ(m.MemoFormulaEdit.SldConfigEnable(), c.config) << c.rule;
        m.BtnCancleFormula.Click();
    }
}

TEST(FormulaPage, EndlessLoopEndsAsAnErrorWithinTheLimitWhileTheWindowAnswers) {
    RulesProject x;
    auto& m = x.m;
    x.OpenRule(4);
    EXPECT_EQ(x.Tested(), L"2");

    // Another thread keeps asking the window while the test runs.
    std::atomic<bool> stop{false};
    std::atomic<DWORD> slowest{0};
    std::atomic<int> answered{0}, unanswered{0};
    HWND window = m.Handle();
    std::thread asker([&] {
        while (!stop) {
            DWORD t0 = GetTickCount();
            DWORD_PTR r = 0;
            if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kPatienceMs, &r)) ++answered;
            else ++unanswered;
            slowest = std::max<DWORD>(slowest, GetTickCount() - t0);
            Sleep(20);
        }
    });
    const ULONGLONG started = GetTickCount64();
    m.MemoFormulaEdit.ForVBSDoLoop.Execute(); // "Do \r\n\r\nLoop": never ends
    EXPECT_TRUE(m.FormulaTestRunning());
    // The editor takes typing meanwhile.
    PostMessageW(m.MemoFormulaEdit.Memo().EditHandle(), WM_CHAR, L' ', 1);
    EXPECT_TRUE(m.WaitFormulaTest(kPatienceMs));
    const ULONGLONG took = GetTickCount64() - started;
    stop = true;
    // Its last message may be on the way: answered, not left to its time-out.
    JoinAnswering(asker);

    EXPECT_EQ(m.EdtTestResult.Text(), L"Error.");
    EXPECT_EQ(m.EdtTestResult.TextColor(), kRed);
    EXPECT_TRUE(m.BtnTestVBS.Enabled());
    EXPECT_GE(took, 1900u);
    EXPECT_LT(took, FormulaTestRunner::kDefaultLimitMs + kSlackMs);
    EXPECT_GT(answered.load(), 5);
    EXPECT_EQ(unanswered.load(), 0);
    // A window held by the script would answer only when it ends, about 2 s later.
    EXPECT_LT(slowest.load(), 1000u);

    // "错误信息" tells why.
    ui::ScopedDialogRecorder boxes;
    m.BtnTestVBSClick();
    EXPECT_TRUE(m.WaitFormulaTest(kPatienceMs));
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_NE(boxes.Records()[0].text.find(L"2 秒"), std::wstring::npos) << boxes.Records()[0].text;

    // The next formula is tested again as usual.
    m.MemoFormulaEdit.SetText(L"Result = 5");
    EXPECT_EQ(x.Tested(), L"5");
    // Saved at once after the stopped test: the stored outcome is that of the saved text.
    m.MemoFormulaEdit.SetText(L"Do\r\nLoop\r\nResult = 6");
    m.btnSaveFormula.Click();
    EXPECT_EQ(x.Column(4, L"Result"), L"BvxError.");
}

TEST(FormulaPage, TestWindowOffersTheEditorWithoutSolidWorksInserts) {
    Workspace w;
    auto& m = *w.main;
    EXPECT_EQ(TestVBSFrm, nullptr);
    m.TestFormulaMeuExecute();
    ASSERT_NE(TestVBSFrm, nullptr);
    TTestVBSFrm* first = TestVBSFrm;
    EXPECT_EQ(first->Text(), L"VBS语言测试");
    EXPECT_TRUE(first->Visible());
    EXPECT_FALSE(first->VbsEditor1.SldSuppressEnable());
    EXPECT_FALSE(first->VbsEditor1.SldConfigEnable());
    EXPECT_EQ(first->LabeledEdit1.EditLabel().Text(), L"评估的结果 Result = ");
    m.TestFormulaMeuExecute(); // shown again, not a second one
    EXPECT_EQ(TestVBSFrm, first);
    first->Close();
    EXPECT_EQ(TestVBSFrm, nullptr);
    m.TestFormulaMeuExecute();
    EXPECT_NE(TestVBSFrm, nullptr);
    TestVBSFrm->Close();
}

TEST(FormulaTestRunner, RunsScriptsOneAfterAnotherAndStopsThoseThatDoNotEnd) {
    FormulaTestRunner runner(BinDir() + L"\\VbsTestHost.exe", 1000);
    std::vector<FormulaTestOutcome> got;
    auto keep = [&got](const FormulaTestOutcome& o) { got.push_back(o); };
    runner.Run(L"Function F\r\nF = 6 * 7\r\nEnd Function\r\n", L"VbScript", L"F", 0, keep);
    ASSERT_TRUE(runner.WaitIdle(kPatienceMs));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].result, L"42") << got[0].errorText;

    runner.Run(L"Function F\r\nDo\r\nLoop\r\nEnd Function\r\n", L"VbScript", L"F", 0, keep);
    ASSERT_TRUE(runner.WaitIdle(kPatienceMs));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].result, L"BvxRunError");
    EXPECT_TRUE(got[1].timedOut);

    // A syntax error on the formula's second line, after two lines in front of it.
    runner.Run(L"Function F\r\nDim a\r\nF = 1\r\nF = (\r\nEnd Function\r\n", L"VbScript", L"F", 2, keep);
    ASSERT_TRUE(runner.WaitIdle(kPatienceMs));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].result, L"BvxRunError");
    EXPECT_FALSE(got[2].timedOut);
    EXPECT_NE(got[2].errorText.find(L"行:2,"), std::wstring::npos) << got[2].errorText;

    // Only the newest of several waiting tests runs; the one they made stale is dropped.
    got.clear();
    for (int i = 1; i <= 3; ++i)
        runner.Run(L"Function F\r\nF = " + std::to_wstring(i) + L"\r\nEnd Function\r\n", L"VbScript", L"F", 0, keep);
    ASSERT_TRUE(runner.WaitIdle(kPatienceMs));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().result, L"3");
    EXPECT_LE(got.size(), 2u);
}

// Where the test program cannot have its job, tests run all the same, one that does not end is
// stopped at the limit, and the program goes with the runner.
TEST(FormulaTestRunner, WorksWithoutAJobForItsProgram) {
    ScopedEnvironmentVariable noJob(L"BREV_HELPER_JOB_FAILS", L"1");
    {
        FormulaTestRunner runner(BinDir() + L"\\VbsTestHost.exe", 1000);
        std::vector<FormulaTestOutcome> got;
        auto keep = [&got](const FormulaTestOutcome& o) { got.push_back(o); };
        runner.Run(L"Function F\r\nF = 6 * 7\r\nEnd Function\r\n", L"VbScript", L"F", 0, keep);
        ASSERT_TRUE(runner.WaitIdle(5000));
        runner.Run(L"Function F\r\nDo\r\nLoop\r\nEnd Function\r\n", L"VbScript", L"F", 0, keep);
        ASSERT_TRUE(runner.WaitIdle(5000));
        runner.Run(L"Function F\r\nF = 1 + 1\r\nEnd Function\r\n", L"VbScript", L"F", 0, keep);
        ASSERT_TRUE(runner.WaitIdle(5000));
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0].result, L"42") << got[0].errorText;
        EXPECT_TRUE(got[1].timedOut);
        EXPECT_EQ(got[2].result, L"2") << got[2].errorText;
        EXPECT_EQ(ProcessesStartedBy(GetCurrentProcessId(), L"VbsTestHost.exe").size(), 1u);
    }
    EXPECT_TRUE(ProcessesStartedBy(GetCurrentProcessId(), L"VbsTestHost.exe").empty());
}

// ---------------------------------------------------------------- a failure before the formula

namespace {

std::vector<std::wstring> CrLfLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    for (size_t start = 0, end; start < text.size(); start = end + 2) {
        end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

} // namespace

TEST(FormulaRules, PreludeLinesArePlacedInThePartsTheyCameFrom) {
    Project p;
    {
        db::Connection c;
        c.Open(p.path, DbKeyText());
        c.Execute(L"INSERT INTO AssemblyType (AssemblyType) VALUES ('top.SLDASM'), ('Plate.sldprt')");
        struct Rule {
            int id;
            const wchar_t *type, *file, *field, *formula;
        } rules[] = {
            {1, L"File Name", L"top.SLDASM", L"top.SLDASM", L"Result = \"Top\" & k\r\n"},
            {2, L"Dimension", L"Plate.sldprt", L"Width", L"Result = 1\r\nResult = k + 1\r\n"},
            {3, L"Custom Property", L"Plate.sldprt", L"Material", L"Result = \"Steel\"\r\n"},
            {4, L"Dimension", L"top.SLDASM", L"Height", L"Result = 2\r\n"},
        };
        for (const Rule& r : rules)
            c.Execute(L"INSERT INTO OutputData (OutputRuleId, Type, AssemblyName, FieldName, Formula) VALUES (?, ?, ?, ?, ?)",
                      r.id, r.type, r.file, r.field, r.formula);
    }
    const std::wstring program = L"Dim k\r\nk = L * 2\r\n' the end\r\n";
    brev::SetProjectProgram(program, p.path);
    brev::SetProjectUIVars(LR"({"L":{"varname":"L","vartype":"num","varvalue":"250","edttype":"text"},)"
                           LR"("S":{"varname":"S","vartype":"text","varvalue":"a","edttype":"text"}})",
                           p.path);
    const std::wstring prelude = brev::BuildFormulaTestScript(4, p.path);
    const std::wstring templ = LoadHtmlTemplate(BinDir() + L"\\breveditor.dll", L"VBSTemp");
    const std::vector<std::wstring> lines = CrLfLines(prelude);

    using K = PreludePlace;
    struct Case {
        const wchar_t* line; // found once in the prelude
        K::Kind kind;
        int line2;     // the line there
        int ruleId;
        const wchar_t* text;
    } cases[] = {
        {L"Option Explicit", K::kScript, 0, 0, L"Option Explicit"},
        {L"Dim L", K::kPageVariable, 0, 0, L"L"},
        {L"L=250", K::kPageVariable, 0, 0, L"L"},
        {L"S=\"a\"", K::kPageVariable, 0, 0, L"S"},
        {L"Dim k", K::kProgram, 1, 0, L""},
        {L"' the end", K::kProgram, 3, 0, L""},
        {L"Dim Width", K::kScript, 0, 0, L"Dim Width"},
        {L"Dim Height", K::kScript, 0, 0, L"Dim Height"},
        {L"Result = \"Top\" & k", K::kRule, 1, 1, L""},
        {L"Result = k + 1", K::kRule, 2, 2, L""},
        {L"Width= Formula_2", K::kRule, 0, 2, L""},
        {L"Result = \"Steel\"", K::kRule, 1, 3, L""},
        {L"Function Formula_3()", K::kRule, 0, 3, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(std::count(lines.begin(), lines.end(), c.line), 1) << prelude;
        int line = static_cast<int>(std::find(lines.begin(), lines.end(), c.line) - lines.begin()) + 1;
        std::optional<PreludePlace> place = PlaceInPrelude(prelude, templ, program, line);
        ASSERT_TRUE(place);
        EXPECT_EQ(place->kind, c.kind);
        EXPECT_EQ(place->line, c.line2);
        EXPECT_EQ(place->ruleId, c.ruleId);
        EXPECT_EQ(place->text, c.text);
    }
    EXPECT_FALSE(PlaceInPrelude(prelude, templ, program, 0));
    EXPECT_FALSE(PlaceInPrelude(prelude, templ, program, static_cast<int>(lines.size()) + 1));
}

// Another rule's formula or the project's own code runs before the tested one: a failure there
// is told with its place and its line there, not as the tested formula's.
TEST(FormulaPage, AFailureBeforeTheFormulaNamesTheRuleOrTheCodeAndTheLineThere) {
    const std::wstring rule2 = L"位置:另一条规则的公式（文件 Plate.sldprt，尺寸和特征，变量名 Width），测试的公式没有运行\r\n";
    const std::wstring code = L"位置:自定义公式代码段，测试的公式没有运行\r\n";
    struct Case {
        const wchar_t* name;
        const wchar_t* width; // rule 2's formula
        const wchar_t* program;
        std::wstring place;
        const wchar_t* line;
    } cases[] = {
        {L"run-time error in a rule", L"Result = 1\r\nResult = Nope(1)\r\n", L"", rule2, L"行:2,"},
        {L"syntax error in a rule", L"Result = (1\r\n", L"", rule2, L"行:1,"},
        {L"run-time error in the code", L"Result = 1\r\n", L"Dim k\r\nk = 1\r\nk = Nope(2)\r\n", code, L"行:3,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RulesProject x;
        auto& m = x.m;
        {
            db::Connection db;
            db.Open(x.p.Copy(), DbKeyText());
            db.Execute(L"UPDATE OutputData SET Formula = ? WHERE OutputRuleId = 2", c.width);
        }
        brev::SetProjectProgram(c.program, x.p.Copy());
        x.OpenRule(3);
        EXPECT_EQ(x.Tested(), L"Error.");
        ui::ScopedDialogRecorder boxes;
        m.BtnTestVBSClick();
        EXPECT_TRUE(m.WaitFormulaTest(kPatienceMs));
        ASSERT_EQ(boxes.Records().size(), 1u);
        const std::wstring text = boxes.Records()[0].text;
        // The error's own line, then where it lies and the line there.
        ASSERT_EQ(text.rfind(L"错误:", 0), 0u) << text;
        const std::wstring rest = text.substr(text.find(L"\r\n") + 2);
        EXPECT_EQ(rest.rfind(c.place + c.line, 0), 0u) << text;
    }
}

// The README's sample in the design program: every rule's formula tests to the value its run
// gives with the page's initial values, none to "Error.".
TEST(FormulaPage, EveryRuleOfTheSampleTestsToItsValue) {
    ScopedAppPath appPath;
    Workspace w;
    TempDir dir;
    CreateDirectoryW(dir.File(L"models").c_str(), nullptr);
    WriteFileBytes(dir.File(L"models\\Frame.sldasm"), "model");
    sample::CreateSampleProject(dir.File(L"sample.bvx"), dir.File(L"models"));
    TBrevantoMainFrm& m = *w.main;
    m.OpenBvxFile(dir.File(L"sample.bvx"));
    ASSERT_TRUE(m.ProjectOpen());
    m.TabHtmlUI.SetImageIndex(kPageDone);
    m.TabDim.SetImageIndex(kPageDone);
    m.TabFormulaShow();
    const wchar_t* const values[] = {L"Frame250", L"Block250", L"",      L"Bracket250", L"250",     L"False",
                                     L"True",     L"Steel",    L"",      L"Long",       L"True",    L"Long",
                                     L"False",    L"True",     L"25",    L"FR-250L",    L"Light"};
    ASSERT_EQ(m.DBGrid1.RowCount(), 17);
    for (int id = 1; id <= 17; ++id) {
        SCOPED_TRACE(id);
        int row = -1;
        for (int r = 0; r < m.DBGrid1.RowCount(); ++r)
            if (m.DBGrid1.Cell(r, 8) == std::to_wstring(id)) row = r;
        ASSERT_GE(row, 0);
        m.DBGrid1.SetRow(row);
        m.DBGrid1.SetCol(5);
        m.DBGrid1EditButtonClick();
        ASSERT_TRUE(m.WaitFormulaTest(kPatienceMs));
        EXPECT_EQ(m.EdtTestResult.Text(), values[id - 1]);
        EXPECT_NE(m.EdtTestResult.TextColor(), kRed);
        m.BtnCancleFormulaClick();
    }
}
