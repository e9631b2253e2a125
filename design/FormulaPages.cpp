// The wizard's formula pages of the main window: 公式变量 (the input page's variables, the
// interface events and the project's own code) and 编辑公式 (the output rules with their
// filters, and the editor panel that tests a formula while it is typed).
#include "BrevantoMainUnit.h"

#include <algorithm>

#include "BrevError.h"
#include "ConstUnit.h"
#include "ContainerEnabling.h"
#include "DLLfunc.h"
#include "DbConnUnit.h"
#include "EditEventsUnit.h"
#include "FormulaRulesUnit.h"
#include "FormulaTestUnit.h"
#include "InputPageEndpoint.h"
#include "MessageBox.h"
#include "commonfunction.h"

// Carries a rule's formula from the filter to the grid, into the editor panel and back to the
// project. The filter fills the query's rows, the grid shows them, and its formula button opens
// one row in the panel, where edits start a test; saving stores the text with its outcome and
// reloads the grid. The open rule is known by the integer id in the label of lbformulafile, which
// closing empties. TestVbsMemo holds the script that goes before the formula, so it has to be
// built before a test runs. The pages unlock in turn: a show handler returns early unless the page
// before it is marked kPageDone.
void TBrevantoMainFrm::CreateFormulaVariablesPage() {
    PanelDimBottom.Create(TabDim, {.bounds = {0, 0, 100, 41}, .bevelOuter = ui::Panel::kBevelNone, .align = ui::Align::Bottom});
    LabelDimGlobal.Create(TabDim, {.bounds = {8, 8, 0, 0}, .text = L"这里定义的变量全局有效。"});
    Label13.Create(TabDim, {.bounds = {176, 8, 0, 0}, .text = L"(帮助?)"});
    Label13.SetCursor(LoadCursorW(nullptr, IDC_HAND));
    Label13.SetTextColor(RGB(0, 0, 0xCC));
    Label13.onClick = [this] { ShowHelp(L"/3.使用%20Brevanto/3.编辑公式/1.公式变量.htm"); };
    LabelDimVars.Create(TabDim, {.bounds = {8, 30, 0, 0}, .text = L"已定义的变量："});
    VaEdtVal.Create(TabDim, {.bounds = {8, 48, 250, 300},
                             .keyTitle = L"变量名",
                             .valueTitle = L"默认值",
                             .keyWidth = 120,
                             .valueWidth = 124,
                             .anchors = ui::kAnchorLeft | ui::kAnchorTop | ui::kAnchorBottom});
    Button2.Create(TabDim, {.bounds = {8, 356, 120, 25}, .text = L"编写界面事件", .anchors = ui::kAnchorLeft | ui::kAnchorBottom});
    Button2.onClick = [this] { Button2Click(); };
    LabelDimCode.Create(TabDim, {.bounds = {266, 30, 0, 0}, .text = L"自定义公式代码段："});
    MemoFormulaEdit2.Create(TabDim, {.bounds = {266, 48, 452, 333}, .anchors = ui::kAnchorsAll});
    TabDim.onShow = [this] { TabDimShow(); };
    TabDim.onHide = [this] { TabDimHide(); };
}

// The project's code is read anew at each show. If the read fails on the first one, the page stays
// unmarked, and TabDimHide then returns early instead of writing an unread memo over the project's
// code.
void TBrevantoMainFrm::TabDimShow() {
    if (TabHtmlUI.ImageIndex() != kPageDone || TreeReaderBusy) return;
    try {
        MemoFormulaEdit2.SetText(brev::GetProjectProgram(EdtbvxFilePath.Text()));
        // Read back from the memo, not kept from the project's string, so that a change the
        // control itself makes to the text on loading does not pass for an edit.
        programShown_ = MemoFormulaEdit2.Text();
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
        return;
    }
    ui::SetTabSheetEnabled(TabDim, true);
    TabDim.SetImageIndex(kPageDone);
}

void TBrevantoMainFrm::TabDimHide() {
    if (TabDim.ImageIndex() != kPageDone || TreeReaderBusy) return;
    try {
        // The code as it was shown is no change: leaving the page then marks nothing.
        if (MemoFormulaEdit2.Text() != programShown_) {
            // Each line gets its own line end, the last one too: the lines "a" and "b" are stored
            // as "a\r\nb\r\n".
            std::wstring program;
            for (const std::wstring& line : MemoFormulaEdit2.Lines()) program += line + L"\r\n";
            brev::SetProjectProgram(program, EdtbvxFilePath.Text());
            // Moved on only after the write has succeeded. If it throws, the old text stays the
            // reference and the next hide tries again.
            programShown_ = MemoFormulaEdit2.Text();
            ProjectModified = true;
        }
        // An open rule's prelude follows the project's code.
        std::wstring rule = lbformulafile.EditLabel().Text();
        // The label holds an integer only while a rule is open. Building comes after the write
        // above, so the open rule's next test runs with the new code.
        if (IsIntegerText(rule)) TestVbsMemo = brev::BuildFormulaTestScript(std::stoi(rule), EdtbvxFilePath.Text());
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
}

void TBrevantoMainFrm::Button2Click() {
    if (EditEventsFrm) EditEventsFrm->Show();
}

// ---------------------------------------------------------------- 编辑公式

namespace {

// Position of 公式 counted from 0: 序号 0, 文件 1, 配置 2, 类型 3, 变量名 4, 公式 5. It has to follow any change
// to the order of DBGrid1's columns.
constexpr int kFormulaColumn = 5;
// More than a colour: StoreOpenFormula reads it back from LabResult to learn whether the last test
// failed, so the label must not be painted with it for another reason.
constexpr COLORREF kFailedColour = RGB(255, 0, 0);

std::wstring RuleIdCaption(ui::LabeledEdit& e) { return e.EditLabel().Text(); }

// The message of a test that failed in its prelude, which holds the project's own code and the
// other rules: that place in the terms of the pages; nothing for a failure in the formula.
std::optional<std::wstring> PreludeErrorMessage(const std::wstring& prelude, const ScriptError& error,
                                                const std::wstring& project, db::Connection& rules) {
    try {
        // The template and the project's code are read afresh here, while the prelude is the one
        // the test ran with. _wtoi turns a line text that is no number into 0 and does not throw.
        std::optional<PreludePlace> place =
            PlaceInPrelude(prelude, LoadHtmlTemplate(AppPath + L"breveditor.dll", L"VBSTemp"),
                           brev::GetProjectProgram(project), _wtoi(error.line.c_str()));
        if (!place) return std::nullopt;
        std::wstring rule;
        // Only a place inside another rule needs the database. For other places, or when that
        // rule's row is gone, the name stays empty and the message is built without it.
        if (place->kind == PreludePlace::kRule) {
            db::Statement st = rules.Prepare(L"SELECT AssemblyName, Type, FieldName FROM OutputData WHERE OutputRuleId = ?");
            st.Bind(1, place->ruleId);
            if (st.Step())
                rule = L"文件 " + st.Text(0) + L"，" + FunASQLite3QueryTypeGetText(st.Text(1)) + L"，变量名 " + st.Text(2);
        }
        return PreludeErrorText(error, *place, rule);
    } catch (const BrevError&) {
        return std::nullopt; // the message as the engine gave it
    }
}

} // namespace

void TBrevantoMainFrm::CreateFormulaPage() {
    PanelFormulaBottom.Create(TabFormula, {.bounds = {0, 0, 100, 41}, .bevelOuter = ui::Panel::kBevelNone,
                                           .align = ui::Align::Bottom});
    BtnRun.Create(PanelFormulaBottom, {.bounds = {8, 8, 120, 25}, .text = L"调试运行( &R)    "});
    BtnRun.onClick = [this] { RunMeu.Execute(); };

    PanelRules.Create(TabFormula, {.bevelOuter = ui::Panel::kBevelNone, .align = ui::Align::Client});
    PanelFilter.Create(PanelRules, {.bounds = {0, 0, 100, 32}, .bevelOuter = ui::Panel::kBevelNone, .align = ui::Align::Top});
    LabelFilterFile.Create(PanelFilter, {.bounds = {8, 9, 0, 0}, .text = L"文件："});
    // Entry 0 stands for no file filter, so ApplyFormulaFilter passes an entry's text on only from
    // index 1 upwards.
    CBFilterFile.Create(PanelFilter, {.bounds = {44, 5, 220, 22},
                                      .items = {L"所有文件"},
                                      .itemIndex = 0,
                                      .images = dbconnfrm ? dbconnfrm->ImageList1.Handle() : nullptr,
                                      .dropDownCount = 20});
    LabelFilterType.Create(PanelFilter, {.bounds = {280, 9, 0, 0}, .text = L"公式："});
    // The position of an entry, not its text, goes to FormulaFilterQuery. Inserting or reordering
    // entries changes what the later ones select unless that function follows.
    CBFilterType.Create(PanelFilter, {.bounds = {316, 5, 160, 22},
                                      .items = {L"全部公式", L"未完成的公式", L"文件重命名", L"尺寸和特征", L"自定义属性", L"配置"},
                                      .itemIndex = 0});
    CBFilterFile.onChange = [this] { CBFilterFileChange(); };
    CBFilterType.onChange = [this] { CBFilterTypeChange(); };

    const COLORREF shaded = GetSysColor(COLOR_BTNFACE);
    // LoadRuleGrid fills the cells by position, so the order here and there must agree. The last
    // two columns are hidden and carry the full path and the rule's id.
    DBGrid1.Create(PanelRules, {.columns = {{.title = L"序号", .width = 40, .readOnly = true, .color = shaded},
                                            {.title = L"文件", .width = 111, .readOnly = true, .color = shaded},
                                            {.title = L"配置", .readOnly = true, .color = shaded},
                                            {.title = L"类型", .width = 104, .readOnly = true, .color = shaded},
                                            {.title = L"变量名", .width = 235, .readOnly = true, .color = shaded},
                                            {.title = L"公式", .width = 97, .readOnly = true,
                                             .buttons = {{.onClick = [this] { DBGrid1EditButtonClick(); }}}},
                                            {.title = L"备注", .readOnly = true, .color = shaded},
                                            {.title = L"文件路径", .visible = false, .readOnly = true},
                                            {.title = L"OutputRuleId", .visible = false, .readOnly = true}},
                                .indicator = true,
                                .align = ui::Align::Client});
    // DBGrid1EditButtonClick opens the editor only when the current column is this one, so the
    // grid starts on it.
    DBGrid1.SetCol(kFormulaColumn);
    DBGrid1.onCellColor = [this](int row, int col) { return DBGrid1DrawColumnCell(row, col); };

    // The editor panel lies over the filter bar and the grid while a rule is open.
    PanelVBS.Create(TabFormula, {.bounds = {0, 0, 700, 350}, .bevelOuter = ui::Panel::kBevelNone, .anchors = ui::kAnchorsAll});
    MemoFormulaEdit.Create(PanelVBS, {.bounds = {0, 0, 700, 310}, .anchors = ui::kAnchorsAll});
    const unsigned bottomLeft = ui::kAnchorLeft | ui::kAnchorBottom, bottomRight = ui::kAnchorRight | ui::kAnchorBottom;
    LabResult.Create(PanelVBS, {.bounds = {6, 322, 0, 0}, .text = L"Result=", .anchors = bottomLeft});
    EdtTestResult.Create(PanelVBS, {.bounds = {56, 320, 354, 20}, .readOnly = true,
                                    .anchors = ui::kAnchorLeft | ui::kAnchorRight | ui::kAnchorBottom});
    SetWindowLongW(EdtTestResult.Handle(), GWL_EXSTYLE, GetWindowLongW(EdtTestResult.Handle(), GWL_EXSTYLE) & ~WS_EX_CLIENTEDGE);
    // Windows keeps a window's frame as it was after a style change until SWP_FRAMECHANGED makes
    // it recalculate; the other flags leave position, size and stacking alone.
    SetWindowPos(EdtTestResult.Handle(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    BtnTestVBS.Create(PanelVBS, {.bounds = {418, 317, 86, 26}, .text = L"错误信息", .anchors = bottomRight});
    btnSaveFormula.Create(PanelVBS, {.bounds = {512, 317, 86, 26}, .text = L"完成", .isDefault = true, .anchors = bottomRight});
    BtnCancleFormula.Create(PanelVBS, {.bounds = {606, 317, 86, 26}, .text = L"取消", .isCancel = true, .anchors = bottomRight});
    // Never shown; it is the store for the open rule, its text the file and its label the rule's
    // id. The first label is no integer, so no rule counts as open at the start.
    lbformulafile.Create(PanelVBS, {.bounds = {0, 0, 10, 10}, .label = L"lbformulafile"});
    lbformulafile.SetVisible(false);
    PanelVBS.SetVisible(false);
    BtnTestVBS.SetEnabled(false);
    MemoFormulaEdit.OnChange = [this] { MemoFormulaEditChange(); };
    BtnTestVBS.onClick = [this] { BtnTestVBSClick(); };
    btnSaveFormula.onClick = [this] { btnSaveFormulaClick(); };
    BtnCancleFormula.onClick = [this] { BtnCancleFormulaClick(); };
    TabFormula.onShow = [this] { TabFormulaShow(); };
}

void TBrevantoMainFrm::TabFormulaShow() {
    if (TabDim.ImageIndex() != kPageDone || TreeReaderBusy) return;
    ui::SetTabSheetEnabled(TabFormula, true);
    if (!PanelVBS.Visible()) ui::SetPanelEnabled(PanelVBS, true);
    TabFormula.SetImageIndex(kPageDone);
    // Runs at each show, so rules changed on other pages appear without touching a filter.
    ApplyFormulaFilter();
}

void TBrevantoMainFrm::ApplyFormulaFilter() {
    if (!dbconnfrm) return;
    RuleQuery q = FormulaFilterQuery(CBFilterType.ItemIndex(), CBFilterFile.ItemIndex(),
                                     CBFilterFile.ItemIndex() >= 1 ? CBFilterFile.Item(CBFilterFile.ItemIndex()) : L"");
    ProjectQuery& fun = dbconnfrm->FunASQLite3Query;
    fun.active = false;
    // Emptied before the query runs, so that a failure does not leave the former filter's rows
    // standing under the new choice.
    fun.rows.clear();
    fun.sql = q.sql;
    fun.params = q.params;
    try {
        dbconnfrm->Open();
        fun.active = true;
        fun.Refresh(dbconnfrm->DimASQLite3DB);
    } catch (const BrevError& e) {
        fun.active = false;
        ui::ShowError(Handle(), e.Text());
    }
    // Done after a failure as well, so that the grid follows the query's rows in that case too.
    LoadRuleGrid();
}

// Copies the query's rows into the grid and puts the cursor back where it was. It uses dbconnfrm
// unchecked: both callers have tested it before.
void TBrevantoMainFrm::LoadRuleGrid() {
    const ProjectQuery& fun = dbconnfrm->FunASQLite3Query;
    int keepRow = DBGrid1.Row(), keepCol = DBGrid1.Col();
    std::vector<std::vector<std::wstring>> rows;
    for (size_t i = 0; i < fun.rows.size(); ++i) {
        const std::vector<std::wstring>& r = fun.rows[i];
        // One length test covers all the fields read below, which holds as long as kRuleConfigName
        // is the highest index among them.
        if (r.size() <= kRuleConfigName) continue;
        rows.push_back({FunASQLite3QueryidGetText(static_cast<int>(i)), r[kRuleAssemblyName], r[kRuleConfigName],
                        FunASQLite3QueryTypeGetText(r[kRuleType]), r[kRuleFieldName], r[kRuleFormula], r[kRuleComment],
                        r[kRuleFullPath], r[kRuleId]});
    }
    DBGrid1.SetRows(std::move(rows));
    // With the cursor on row 7 and 3 rows left, clamp(7, 0, 2) gives 2; a cursor of -1 goes to row
    // 0. An empty grid is left out because the upper bound would be -1, below the lower one, which
    // std::clamp does not allow.
    if (DBGrid1.RowCount() > 0) DBGrid1.SetRow(std::clamp(keepRow, 0, DBGrid1.RowCount() - 1));
    DBGrid1.SetCol(keepCol);
}

COLORREF TBrevantoMainFrm::DBGrid1DrawColumnCell(int row, int col) {
    return col == kFormulaColumn && DBGrid1.Cell(row, col) == L"1" ? kFailedColour : CLR_NONE;
}

void TBrevantoMainFrm::DBGrid1EditButtonClick() {
    int row = DBGrid1.Row();
    if (row < 0 || !dbconnfrm || row >= static_cast<int>(dbconnfrm->FunASQLite3Query.rows.size())) return;
    // Other columns open no editor; their cell's text is shown in a message box instead.
    if (DBGrid1.Col() != kFormulaColumn) {
        ui::ShowMessage(Handle(), DBGrid1.Cell(row, DBGrid1.Col()));
        return;
    }
    // A copy, so the rule stays whole if the query's rows are reloaded while this method still
    // works with it. The grid's row number is used as the index into the query's rows.
    const std::vector<std::wstring> rule = dbconnfrm->FunASQLite3Query.rows[row];
    // Setting the text can call the change handler. The flag stops it from testing this text while
    // the id and TestVbsMemo may still be those of a rule opened before.
    loadingFormula_ = true;
    MemoFormulaEdit.SetText(rule[kRuleFormula]);
    loadingFormula_ = false;
    lbformulafile.SetText(rule[kRuleAssemblyName]);
    // From here on the rule counts as open for MemoFormulaEditChange, TabDimHide, FormulaPending
    // and StoreOpenFormula.
    lbformulafile.EditLabel().SetText(rule[kRuleId]);
    if (!IsIntegerText(rule[kRuleId])) return;

    StatusBar1.SetPanelText(0, L"当前序号：" + std::to_wstring(row + 1));
    StatusBar1.SetPanelText(1, rule[kRuleAssemblyName]);
    StatusBar1.SetPanelText(2, FunASQLite3QueryTypeGetText(rule[kRuleType]));
    // A formula of nothing but blanks starts with the assignment already typed.
    if (Trim(MemoFormulaEdit.Text()).empty()) {
        loadingFormula_ = true;
        MemoFormulaEdit.SetLines({L"Result = "});
        loadingFormula_ = false;
    }

    ui::Bounds rules = PanelRules.GetBounds(), grid = DBGrid1.GetBounds();
    // The grid's bounds are relative to PanelRules while PanelVBS lies on TabFormula, hence the
    // sum: a panel at 4 with its grid at 2 gives 6. The top is that of PanelRules, so that the
    // filter bar is covered too.
    PanelVBS.SetBounds({rules.left + grid.left, rules.top, grid.width, rules.height - ui::Scale(6)});
    SetWindowPos(PanelVBS.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ui::SetPanelEnabled(PanelVBS, true);
    PanelVBS.SetVisible(true);
    // The page's buttons are remembered only if the panel's own is not the default yet. Opening a
    // second rule without closing the first would otherwise remember btnSaveFormula, and closing
    // would hand the default to a hidden button.
    if (DefaultButton() != &btnSaveFormula) {
        pageDefault_ = DefaultButton();
        pageCancel_ = CancelButton();
    }
    SetDefaultButton(&btnSaveFormula);
    SetCancelButton(&BtnCancleFormula);
    UpdateDefaultButton();

    // The suppress commands are for dimension rules only, and the configuration command also needs
    // an assembly. The extension is compared in lower case, so "A.SLDASM" counts as well.
    const bool dimension = rule[kRuleType] == L"Dimension";
    MemoFormulaEdit.SetSldSuppressEnable(dimension);
    MemoFormulaEdit.SetSldUnSuppressEnable(dimension);
    MemoFormulaEdit.SetSldConfigEnable(dimension && LowerCase(ExtractFileExt(rule[kRuleAssemblyName])) == L".sldasm");

    try {
        TestVbsMemo = brev::BuildFormulaTestScript(std::stoi(rule[kRuleId]), EdtbvxFilePath.Text());
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
    // Taken after the prefill above, so an untouched "Result = " is no pending change.
    formulaShown_ = MemoFormulaEdit.Text();
    EdtTestResult.SetText(L"");
    MemoFormulaEdit.Memo().SetFocusToEditor();
    // Tested at once, so that LabResult's colour and testedFormula_ come to describe this rule
    // even if it is saved without an edit.
    TestFormula(false);
}

void TBrevantoMainFrm::MemoFormulaEditChange() {
    // A rule's text is tested once it is open, not while it is being loaded or put away.
    if (loadingFormula_ || !IsIntegerText(RuleIdCaption(lbformulafile))) return;
    TestFormula(false);
}

// Runs the test again instead of showing the reason already known; the message box comes from
// FormulaTestDone, and only if this run fails too.
void TBrevantoMainFrm::BtnTestVBSClick() { TestFormula(true); }

void TBrevantoMainFrm::TestFormula(bool showError) {
    // Created at the first test and kept for later ones, so the other methods must allow for a
    // null runner.
    if (!formulaTester_) formulaTester_ = std::make_unique<FormulaTestRunner>(FormulaTestHostPath());
    EdtTestResult.SetText(L"");
    int lineOffset = 0;
    std::wstring formula = MemoFormulaEdit.Text();
    std::wstring script = FormulaTestScript(TestVbsMemo, formula, lineOffset);
    // The outcome arrives by callback, when the editor may hold other text already. Formula and
    // prelude are therefore captured by value, so the outcome is matched with what was really run.
    formulaTester_->Run(script, L"VbScript", kTestFunction, lineOffset,
                        [this, showError, formula, prelude = TestVbsMemo](const FormulaTestOutcome& o) {
                            // StoreOpenFormula compares this with the editor's text to see whether
                            // the outcome belongs to it.
                            testedFormula_ = formula;
                            FormulaTestOutcome shown = o;
                            // Without an error line the failure cannot be placed. If it lies in
                            // the formula itself, PreludeErrorMessage gives nothing and the
                            // message stays as it came.
                            if (o.result == kRunError && !o.error.line.empty() && dbconnfrm) {
                                dbconnfrm->Open();
                                if (auto text = PreludeErrorMessage(prelude, o.error, EdtbvxFilePath.Text(),
                                                                    dbconnfrm->DimASQLite3DB))
                                    shown.errorText = *text;
                            }
                            FormulaTestDone(shown, showError);
                        });
}

void TBrevantoMainFrm::FormulaTestDone(const FormulaTestOutcome& outcome, bool showError) {
    std::wstring shown = StripResultTags(outcome.result);
    bool failed = outcome.result == kRunError;
    if (failed) shown = L"Error.";
    COLORREF colour = failed ? kFailedColour : GetSysColor(COLOR_WINDOWTEXT);
    LabResult.SetTextColor(colour);
    EdtTestResult.SetTextColor(colour);
    EdtTestResult.SetText(shown);
    // The reason of a failure, for a look without asking for the message.
    EdtTestResult.SetHint(failed ? outcome.errorText : L"");
    InvalidateRect(LabResult.Handle(), nullptr, TRUE);
    BtnTestVBS.SetEnabled(failed);
    if (failed && showError) ui::ShowError(Handle(), outcome.errorText);
}

// True when no runner exists yet, as there is nothing to wait for.
bool TBrevantoMainFrm::WaitFormulaTest(DWORD ms) { return !formulaTester_ || formulaTester_->WaitIdle(ms); }

bool TBrevantoMainFrm::FormulaTestRunning() const { return formulaTester_ && formulaTester_->Busy(); }

// Compares texts and keeps no flag for edits, so typing a letter and deleting it again leaves
// nothing pending. Once workingCopyLost_ is set, no edit counts as pending.
bool TBrevantoMainFrm::FormulaPending() {
    return !workingCopyLost_ && IsIntegerText(RuleIdCaption(lbformulafile)) &&
           MemoFormulaEdit.Text() != formulaShown_;
}

// True only if the text reached the project. On false the panel stays open and the edit stays
// pending, so nothing typed is lost.
bool TBrevantoMainFrm::StoreOpenFormula() {
    std::wstring caption = RuleIdCaption(lbformulafile);
    if (!IsIntegerText(caption) || !dbconnfrm) return false;
    // The stored outcome must be that of the text stored: a test still running is waited for.
    if (FormulaTestRunning()) {
        // Closed to input during the wait, so that the text under test stays the text to be
        // stored.
        ui::SetPanelEnabled(PanelVBS, false);
        // Waits one second longer than the runner's limit: a limit of 5000 ms gives 6000. The
        // result is not looked at, because the comparison with testedFormula_ below decides.
        WaitFormulaTest(formulaTester_->LimitMs() + 1000);
        ui::SetPanelEnabled(PanelVBS, true);
    }
    const std::wstring text = MemoFormulaEdit.Text();
    // A formula counts as good only if the last outcome was for exactly this text and was no
    // failure. If "Result = 1" was tested and the editor now holds "Result = 12" with no outcome
    // yet, it is stored as failed.
    bool failed = LabResult.TextColor() == kFailedColour || testedFormula_ != text;
    try {
        dbconnfrm->Open();
        if (!SaveRuleFormula(dbconnfrm->DimASQLite3DB, std::stoll(caption), MemoFormulaEdit.Lines(), failed)) {
            // Its file was taken out of the project while the formula was open.
            ui::ShowError(Handle(), L"公式无法保存：这条规则已不在项目中。");
            return false;
        }
        // Must come before LoadRuleGrid, which copies these rows and does not query the database
        // itself.
        dbconnfrm->FunASQLite3Query.Refresh(dbconnfrm->DimASQLite3DB);
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
        return false;
    }
    // Set only after the store has succeeded; the early returns above leave FormulaPending true.
    formulaShown_ = text;
    ProjectModified = true;
    LoadRuleGrid();
    return true;
}

void TBrevantoMainFrm::btnSaveFormulaClick() {
    if (StoreOpenFormula()) CloseFormulaPanel();
}

// Drops the edits without asking.
void TBrevantoMainFrm::BtnCancleFormulaClick() { CloseFormulaPanel(); }

// Shared end of saving and cancelling; it stores nothing, so StoreOpenFormula has to come first
// where the text is to be kept.
void TBrevantoMainFrm::CloseFormulaPanel() {
    if (formulaTester_) formulaTester_->Cancel();
    lbformulafile.SetText(L"");
    // Emptying the id is what closes the rule: FormulaPending turns false and TabDimHide builds no
    // more prelude for it.
    lbformulafile.EditLabel().SetText(L"");
    for (int i = 0; i < 3; ++i) StatusBar1.SetPanelText(i, L"");
    loadingFormula_ = true;
    MemoFormulaEdit.Clear();
    loadingFormula_ = false;
    formulaShown_.clear();
    PanelVBS.SetVisible(false);
    // Gives back the buttons that DBGrid1EditButtonClick remembered; the pointers are then
    // cleared, ready for the next opening.
    SetDefaultButton(pageDefault_);
    SetCancelButton(pageCancel_);
    pageDefault_ = pageCancel_ = nullptr;
    UpdateDefaultButton();
    // Comes after the panel is hidden, so that the keyboard goes on in the grid and not in a
    // control no longer seen.
    DBGrid1.SetFocus();
}
