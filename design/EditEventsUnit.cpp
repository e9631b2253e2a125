/*
 * Edits the scripts of the input page's controls and keeps them in the project's database.
 * LabeEditName says which control the editor's text belongs to, and empty text there means none.
 * Choosing another control stores the old script and loads the new one in a single transaction,
 * while the OK button stores the current script and closes the dialog. Each of these steps opens
 * its own connection to the project's working copy, so none stays open between them.
 */
#include "EditEventsUnit.h"

#include "BrevError.h"
#include "BrevantoMainUnit.h"
#include "Database.h"
#include "DbKey.h"
#include "MessageBox.h"

TEditEventsFrm* EditEventsFrm = nullptr;

namespace {
constexpr wchar_t kOnChanged[] = L"onchanged";
}

// Deleting first leaves exactly one row, however many the control had before. Call it inside a
// transaction, as both callers here do, or a failed insert would lose the old script.
void StoreControlScript(db::Connection& c, const std::wstring& editName, const std::wstring& formula) {
    c.Execute(L"DELETE FROM ServerFormula WHERE EditName = ?", editName);
    c.Execute(L"INSERT INTO ServerFormula (EditName, FuncName, Formula) VALUES (?, ?, ?)", editName, kOnChanged, formula);
}

// Of several rows the one with the lowest id counts. Reading can also write, since a control
// without a row gets one, so the caller has to commit.
std::wstring LoadControlScript(db::Connection& c, const std::wstring& editName) {
    std::optional<std::wstring> formula =
        c.QueryText(L"SELECT Formula FROM ServerFormula WHERE EditName = ? ORDER BY id LIMIT 1", editName);
    if (formula) return *formula;
    c.Execute(L"INSERT INTO ServerFormula (EditName, FuncName, Formula) VALUES (?, ?, ?)", editName, kOnChanged, L"");
    return {};
}

TEditEventsFrm::TEditEventsFrm(HWND owner) {
    Create({.caption = L"界面事件",
            .clientSize = {698, 460},
            .minClientSize = {555, 395},
            .owner = owner,
            .className = L"TEditEventsFrm"});
    Label1.Create(*this, {.bounds = {8, 8, 0, 0}, .text = L"在左边选择界面控件，右边窗口编写事件代码。"});
    Label2.Create(*this, {.bounds = {8, 32, 0, 0}, .text = L"控件列表："});
    Label3.Create(*this, {.bounds = {236, 32, 0, 0}, .text = L"当前编写的事件："});
    LabeEditName.Create(*this, {.bounds = {340, 32, 340, 16}, .anchors = ui::kAnchorLeft | ui::kAnchorTop | ui::kAnchorRight});
    LabeEditName.SetFont({.face = L"Tahoma", .points = 8, .bold = true});
    LabeEditName.SetTextColor(RGB(0, 128, 0));
    EditNameList.Create(*this, {.bounds = {8, 50, 220, 368},
                                .keyTitle = L"界面控件名",
                                .valueTitle = L"类型",
                                .keyWidth = 120,
                                .valueWidth = 94,
                                .anchors = ui::kAnchorLeft | ui::kAnchorTop | ui::kAnchorBottom});
    // A list to choose from, not to edit.
    EditNameList.SetColumnReadOnly(1, true);
    EditNameList.SetCol(0);
    Memo1.Create(*this, {.bounds = {236, 50, 454, 368}, .anchors = ui::kAnchorsAll});
    Button1.Create(*this, {.bounds = {610, 426, 80, 26}, .text = L"确定", .anchors = ui::kAnchorRight | ui::kAnchorBottom});

    // A click may raise both events; the second call finds the control already current and
    // returns.
    EditNameList.onCurrentChange = [this] { EditNameListClick(); };
    EditNameList.onCellClick = [this](int, int) { EditNameListClick(); };
    Button1.onClick = [this] { Button1Click(); };
    Memo1.OnChange = [this] { Memo1Change(); };
    onShow = [this] { FormShow(); };
    onClose = [this](ui::CloseAction& action) {
        FormClose();
        action = ui::CloseAction::Hide; // the dialog lives for the process
    };
    FormCreate();
}

void TEditEventsFrm::FormCreate() {
    Memo1.SetSldSuppressEnable(false);
    Memo1.SetSldUnSuppressEnable(false);
    Memo1.SetSldConfigEnable(false);
}

void TEditEventsFrm::FormShow() {
    // Without a current control there is no name to store a script under, so the editor stays
    // disabled until EditNameListClick enables it.
    if (LabeEditName.Text().empty()) Memo1.SetEnabled(false);
}

// Without a main window the path is empty.
std::wstring TEditEventsFrm::ProjectPath() const {
    return BrevantoMainFrm ? BrevantoMainFrm->EdtbvxFilePath.Text() : std::wstring();
}

void TEditEventsFrm::EditNameListClick() {
    int row = EditNameList.Row();
    // A negative row means that none is selected.
    if (row < 0) return;
    std::wstring chosen = EditNameList.Key(row);
    if (chosen == LabeEditName.Text()) return; // the same control, its script is in the editor
    Memo1.SetEnabled(true);
    try {
        db::Connection c;
        c.OpenExisting(ProjectPath(), DbKeyText());
        db::Transaction t(c);
        std::wstring current = LabeEditName.Text();
        // The editor still holds the former control's script here, so it is stored under the old
        // name before the text and the label change.
        if (!current.empty()) StoreControlScript(c, current, Memo1.Text());
        Memo1.Clear();
        // The label changes before the new script goes into the editor, so the text never stands
        // under the former control's name.
        LabeEditName.SetText(chosen);
        Memo1.SetText(LoadControlScript(c, chosen));
        // One commit covers the old script and the empty row that LoadControlScript may have
        // added.
        t.Commit();
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
}

bool TEditEventsFrm::StoreCurrentScript() {
    std::wstring current = LabeEditName.Text();
    // Nothing to store counts as success, so Button1Click can close the dialog with no control
    // chosen.
    if (current.empty()) return true;
    try {
        db::Connection c;
        c.OpenExisting(ProjectPath(), DbKeyText());
        db::Transaction t(c);
        StoreControlScript(c, current, Memo1.Text());
        t.Commit();
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
        return false;
    }
    return true;
}

void TEditEventsFrm::Button1Click() {
    // After a failed store the dialog stays open and the text remains in the editor.
    if (StoreCurrentScript()) Close();
}

void TEditEventsFrm::FormClose() {
    // The name goes first: Memo1Change tests it, and clearing the editor under a name would mark
    // the project as modified.
    LabeEditName.SetText(L"");
    Memo1.Clear();
}

void TEditEventsFrm::Memo1Change() {
    // Emptying the editor when the dialog closes is no edit of the project.
    if (!LabeEditName.Text().empty()) ProjectModified = true;
}
