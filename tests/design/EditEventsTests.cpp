/*
 * Tests how the events dialog and the formula variables page move script text between their
 * editors and the project's working copy. Choosing a control in the dialog stores the previous
 * control's script and loads the new one, and OK stores the current one. The variables page loads
 * the project code when shown and stores it when hidden. Results are read back from the database,
 * and ProjectModified is reset before a step whose effect on it is checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Database.h"
#include "DLLfunc.h"
#include "DbKey.h"
#include "DesignTestSupport.h"
#include "EditEventsUnit.h"
#include "MessageBox.h"

using namespace designtest;

namespace {

// EditName, FuncName and Formula of every ServerFormula row of the working copy, in row order.
std::vector<std::vector<std::wstring>> Scripts(const std::wstring& dbPath) {
    // A connection of its own, so the rows come from the database and not from what the dialog
    // holds in memory.
    db::Connection c;
    c.Open(dbPath, DbKeyText());
    db::Statement st = c.Prepare(L"SELECT EditName, FuncName, Formula FROM ServerFormula ORDER BY id");
    std::vector<std::vector<std::wstring>> rows;
    while (st.Step()) rows.push_back({st.Text(0), st.Text(1), st.Text(2)});
    return rows;
}

// An open project with two controls, A in row 0 and B in row 1, and the dialog shown. The
// reference f is declared after w because it binds to a window that w owns.
struct EventsFixture {
    Workspace w;
    Project p;
    TEditEventsFrm& f;
    EventsFixture() : f(*w.events) {
        w.main->OpenBvxFile(p.path);
        f.EditNameList.InsertRow(L"A", L"INPUT");
        f.EditNameList.InsertRow(L"B", L"SELECT");
        f.Show();
        ui::ProcessMessages();
    }
    // Runs before the members are destroyed, so the dialog closes while the main window and the
    // project still exist.
    ~EventsFixture() {
        if (f.Visible()) f.Close();
    }
    // Pumps the queue after moving the row, so that messages the change posted are handled before
    // the test looks.
    void Choose(int row) {
        f.EditNameList.SetRow(row);
        ui::ProcessMessages();
    }
};

} // namespace

TEST(EditEventsDialog, SwitchedOffInsertsAndDisabledEditorUntilAControlIsChosen) {
    EventsFixture x;
    EXPECT_FALSE(x.f.Memo1.SldSuppressEnable());
    EXPECT_FALSE(x.f.Memo1.SldUnSuppressEnable());
    EXPECT_FALSE(x.f.Memo1.SldConfigEnable());
    EXPECT_EQ(x.f.Text(), L"界面事件");
    EXPECT_FALSE(IsWindowEnabled(x.f.Memo1.Handle()));
    EXPECT_EQ(x.f.EditNameList.GetColumn(0).title, L"界面控件名");
    EXPECT_EQ(x.f.EditNameList.GetColumn(1).title, L"类型");
    x.Choose(0);
    EXPECT_TRUE(IsWindowEnabled(x.f.Memo1.Handle()));
    EXPECT_EQ(x.f.LabeEditName.Text(), L"A");
}

TEST(EditEventsDialog, ChoosingAnotherControlStoresTheFirstScriptThenLoadsTheSecond) {
    EventsFixture x;
    const std::wstring copy = x.p.Copy();
    x.Choose(0);
    // A control without a script gets an empty "onchanged" row at once.
    EXPECT_EQ(Scripts(copy), (std::vector<std::vector<std::wstring>>{{L"A", L"onchanged", L""}}));
    EXPECT_EQ(x.f.Memo1.Text(), L"");

    // Choosing A has already written a row, so the flag is cleared to show that editing the text
    // alone sets it.
    ProjectModified = false;
    x.f.Memo1.SetText(L"A.value = 1\r\n");
    EXPECT_TRUE(ProjectModified);
    // Leaving A writes its edited text to A's row; B, having no script, then gets an empty row and
    // an empty editor.
    x.Choose(1);
    EXPECT_EQ(x.f.LabeEditName.Text(), L"B");
    EXPECT_EQ(x.f.Memo1.Text(), L"");
    EXPECT_EQ(Scripts(copy), (std::vector<std::vector<std::wstring>>{{L"A", L"onchanged", L"A.value = 1\r\n"},
                                                                     {L"B", L"onchanged", L""}}));
    // Back on A, its script comes back; B's (unchanged) is stored as it was.
    x.Choose(0);
    EXPECT_EQ(x.f.Memo1.Text(), L"A.value = 1\r\n");
    EXPECT_EQ(Scripts(copy).size(), 2u);
}

TEST(EditEventsDialog, OnlyOkStoresTheCurrentScriptNotTheCloseButton) {
    EventsFixture x;
    const std::wstring copy = x.p.Copy();
    x.Choose(0);
    x.f.Memo1.SetText(L"lost = 1\r\n");
    x.f.Close(); // the title bar's close button
    EXPECT_FALSE(x.f.Visible());
    // The empty script is the row made when A was chosen; the typed text never reached it.
    EXPECT_EQ(Scripts(copy), (std::vector<std::vector<std::wstring>>{{L"A", L"onchanged", L""}}));
    EXPECT_EQ(x.f.LabeEditName.Text(), L"");
    EXPECT_EQ(x.f.Memo1.Text(), L"");

    // Shown again, the same row chosen by a click: no current control until then.
    x.f.Show();
    ui::ProcessMessages();
    EXPECT_FALSE(IsWindowEnabled(x.f.Memo1.Handle()));
    // Row 0 was already chosen before the close, so the click handler is called directly instead
    // of moving the row.
    x.f.EditNameList.onCellClick(0, 0);
    EXPECT_EQ(x.f.LabeEditName.Text(), L"A");
    x.f.Memo1.SetText(L"kept = 2\r\n");
    // OK stores the script by itself, without a move to another control.
    x.f.Button1.Click();
    EXPECT_FALSE(x.f.Visible());
    EXPECT_EQ(Scripts(copy), (std::vector<std::vector<std::wstring>>{{L"A", L"onchanged", L"kept = 2\r\n"}}));
}

TEST(EditEventsDialog, ScriptsAreStoredAsTypedWhateverTheyHold) {
    Workspace w;
    Project p;
    w.main->OpenBvxFile(p.path);
    db::Connection c;
    c.Open(p.Copy(), DbKeyText());
    const std::wstring odd = L"s = \"it's 100%\" ' 注释\r\nDROP TABLE ServerFormula; --\r\n";
    // The name would end a quoted SQL string and comment out the rest if it were pasted into the
    // statement. Reading back the same script shows that name and text are handled as plain data.
    StoreControlScript(c, L"名称'); --", odd);
    EXPECT_EQ(LoadControlScript(c, L"名称'); --"), odd);
    // Storing under the same name replaces the script: the whole table still holds one row.
    StoreControlScript(c, L"名称'); --", L"x");
    EXPECT_EQ(c.QueryInt(L"SELECT COUNT(*) FROM ServerFormula"), 1);
}

TEST(FormulaVariablesPage, ShowsAndStoresTheProjectCodeOnceTheInputPageIsDone) {
    Workspace w;
    Project p;
    auto& m = *w.main;
    m.OpenBvxFile(p.path);
    EXPECT_EQ(m.VaEdtVal.GetColumn(0).title, L"变量名");
    EXPECT_EQ(m.VaEdtVal.GetColumn(1).title, L"默认值");
    EXPECT_FALSE(m.MemoFormulaEdit2.SldConfigEnable());
    // Written straight to the working copy, so the text the page shows later can only have come
    // from the database.
    brev::SetProjectProgram(L"Dim Total\r\nTotal = 2\r\n", p.Copy());

    // The input page is not done yet: nothing happens.
    m.TabDimShow();
    EXPECT_EQ(m.MemoFormulaEdit2.Text(), L"");
    EXPECT_EQ(m.TabDim.ImageIndex(), kPageNotDone);

    // Sets by hand the mark that TabDimShow waits for; the same call that did nothing above now
    // loads the code and marks its own page done.
    m.TabHtmlUI.SetImageIndex(kPageDone);
    m.TabDimShow();
    EXPECT_EQ(m.MemoFormulaEdit2.Text(), L"Dim Total\r\nTotal = 2\r\n");
    EXPECT_EQ(m.TabDim.ImageIndex(), kPageDone);
    EXPECT_TRUE(m.TabDim.Enabled());

    // The last line has no line break here, but the stored code ends with one: "Total = 3" comes
    // back as "Total = 3\r\n".
    m.MemoFormulaEdit2.SetText(L"Dim Total\r\nTotal = 3");
    ProjectModified = false;
    m.TabDimHide();
    EXPECT_EQ(brev::GetProjectProgram(p.Copy()), L"Dim Total\r\nTotal = 3\r\n");
    EXPECT_TRUE(ProjectModified);

    // "编写界面事件" shows the events dialog without waiting for it.
    m.Button2.Click();
    EXPECT_TRUE(w.events->Visible());
    EXPECT_FALSE(w.events->IsModal());
    w.events->Close();
}
