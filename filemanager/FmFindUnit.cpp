/*
 * Searches a grid from a topmost dialog that is kept and reused between searches.
 * FileManageFindHook passes the grid and a preset text to Execute, which fills the scope list; the
 * find button then runs either the repeat check or FindNext, which moves through the grid by
 * LocateOnce. Scope and the items of cbFindIn share one order, so the combo's index is also the
 * index into Scope, and BuildScope has to refill both together. IsFirstTry and HasFound carry the
 * search state from click to click, and a new text or scope resets them.
 */
#include "FmFindUnit.h"

#include <memory>

#include "BrevError.h"
#include "FileManagerUnit.h"
#include "MessageBox.h"
#include "commonfunction.h"

namespace {

// Titles, parted by bars, that are not offered as a search scope even while their columns are
// visible.
constexpr wchar_t kHiddenColumns[] = L"序号|统计数量|文件路径|配置";

std::unique_ptr<TFileManageFindDlg> findDlg;

// GetKeyState sets the high bit while the key is down, which makes the SHORT negative.
bool CtrlDown() { return GetKeyState(VK_CONTROL) < 0; }

// What the main window keeps disabled while a find or replace dialog shows.
void EnableMainActions(bool enabled) {
    if (!FileManagerFrm) return;
    // A running fetch gives its action back itself when it ends.
    FileManagerFrm->btngetdata.SetEnabled(enabled && !FileManagerFrm->Fetching());
    for (ui::Action* a : {&FileManagerFrm->RBtnDisplay1, &FileManagerFrm->RBtnDisplay2}) a->SetEnabled(enabled);
}

void MainStatus(const std::wstring& text) {
    if (FileManagerFrm) FileManagerFrm->StatusBar1.SetPanelText(0, text);
}

} // namespace

// Each entry keeps its grid column number because skipped columns shift the list: if column 0 is
// hidden, entry 0 may hold column 1. The all-columns entry is added last, so the result has at
// least one entry and Execute can use the last one as its default.
std::vector<FindScopeEntry> FindScopeEntries(const ui::Grid& grid) {
    std::vector<FindScopeEntry> entries;
    const std::wstring hidden = kHiddenColumns;
    for (int c = 0; c < grid.ColumnCount(); ++c) {
        const auto& col = grid.GetColumn(c);
        std::wstring caption = Trim(col.title);
        if (!col.visible || caption.empty() || hidden.find(caption) != std::wstring::npos) continue;
        entries.push_back({caption, c});
    }
    entries.push_back({kAllColumnsCaption, kAllColumns});
    return entries;
}

// Gives the current cell's text only in a column whose field is named "id_" plus at least one more
// character: "id_7" qualifies, a bare "id_" does not. Other columns, or no current cell, give an
// empty text.
std::wstring FindPresetText(const ui::DbGrid& grid) {
    int col = grid.Col(), row = grid.Row();
    if (row < 0 || col < 0 || col >= static_cast<int>(grid.Fields().size())) return {};
    const std::wstring& name = grid.Fields()[col].name;
    bool property = name.size() > 3 && name.compare(0, 3, L"id_") == 0;
    return property ? grid.Cell(row, col) : std::wstring();
}

void TFmSearchDlg::CreateCommon(const wchar_t* caption, SIZE client, const wchar_t* className, int scopeTop) {
    Create({.caption = caption,
            .clientSize = client,
            .borderStyle = ui::bsDialog,
            .borderIcons = ui::biSystemMenu,
            .owner = FileManagerFrm ? FileManagerFrm->Handle() : nullptr,
            .className = className,
            .keyPreview = true,
            .font = {.face = L"宋体", .points = 9}});
    Label1.Create(*this, {.bounds = {8, 14, 70, 14}, .text = L"查找内容(&N)："});
    cbText.Create(*this, {.bounds = {80, 10, 250, 20}, .style = ui::ComboBox::kDropDown});
    Label2.Create(*this, {.bounds = {8, scopeTop + 4, 70, 14}, .text = L"查找范围(&L)："});
    cbFindIn.Create(*this, {.bounds = {80, scopeTop, 250, 20}, .dropDownCount = 16});
    // The bottom controls are placed from the client height, so dialogs of different heights can
    // share this layout: a height of 110 puts this box at 84 and the cancel button at 77.
    cbCharCase.Create(*this, {.bounds = {8, client.cy - 26, 120, 18}, .text = L"区分大小写(&C)"});
    bFind.Create(*this, {.bounds = {348, 8, 110, 25}, .text = L"查找下一个(&F)", .isDefault = true});
    bCancel.Create(*this, {.bounds = {348, client.cy - 33, 110, 25}, .text = L"取消", .isCancel = true});
    SetDefaultButton(&bFind);
    SetCancelButton(&bCancel);
    SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    bFind.onClick = [this] { bFindClick(); };
    bCancel.onClick = [this] { Close(); };
    cbText.onChange = [this] { cbTextChange(); };
    cbFindIn.onChange = [this] { cbFindInChange(); };
    cbCharCase.onClick = [this] { cbCharCaseClick(); };
    onKeyDown = [this](WORD key, bool& handled) { FormKeyDown(key, handled); };
    onShow = [this] { FormShow(); };
    onClose = [this](ui::CloseAction& action) { FormClose(action); };
}

void TFmSearchDlg::Execute(ui::DbGrid* AGrid, const std::wstring& Text, bool Modal) {
    cbText.SetText(Text);
    FGrid = AGrid;
    BuildScope();
    // Starts on the last entry, all columns, and moves to the grid's current column if that column
    // is in the list.
    int pick = static_cast<int>(Scope.size()) - 1;
    const std::wstring current = Trim(AGrid->GetColumn(AGrid->Col()).title);
    for (size_t i = 0; i < Scope.size(); ++i)
        if (Scope[i].column != kAllColumns && Scope[i].caption == current) pick = static_cast<int>(i);
    cbFindIn.SetItemIndex(pick);
    IsFirstTry = true;
    HasFound = false;
    if (Modal) {
        ShowModal();
        return;
    }
    Show();
    SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    cbText.SetFocus();
}

void TFmSearchDlg::BuildScope() {
    Scope = FindScopeEntries(*FGrid);
    std::vector<std::wstring> items;
    for (const auto& e : Scope) items.push_back(e.caption);
    cbFindIn.SetItems(items);
}

// An empty result stands for no grid, no selection or all columns alike; ScopeIsAllColumns tells
// the last case apart.
std::wstring TFmSearchDlg::ScopeField() const {
    int i = cbFindIn.ItemIndex();
    if (!FGrid || i < 0 || i >= static_cast<int>(Scope.size()) || Scope[i].column == kAllColumns) return {};
    return FGrid->Fields()[Scope[i].column].name;
}

bool TFmSearchDlg::ScopeIsAllColumns() const {
    int i = cbFindIn.ItemIndex();
    return i >= 0 && i < static_cast<int>(Scope.size()) && Scope[i].column == kAllColumns;
}

std::vector<std::pair<std::wstring, std::wstring>> TFmSearchDlg::ScopeFields() const {
    std::vector<std::pair<std::wstring, std::wstring>> fields;
    int i = cbFindIn.ItemIndex();
    if (!FGrid || i < 0 || i >= static_cast<int>(Scope.size())) return fields;
    // Comparing addresses picks exactly the selected entry, even if two columns have the same
    // caption. With all columns selected, every real column is taken and the kAllColumns entry
    // itself is left out, as it has no field.
    for (const auto& e : Scope)
        if (e.column != kAllColumns && (ScopeIsAllColumns() || &e == &Scope[i]))
            fields.emplace_back(FGrid->Fields()[e.column].name, e.caption);
    return fields;
}

bool TFmSearchDlg::LocateOnce(bool up) {
    int i = cbFindIn.ItemIndex();
    if (!FGrid || i < 0 || i >= static_cast<int>(Scope.size())) return false;
    ui::Grid::LocateTextOptions o;
    o.caseInsensitive = !cbCharCase.Checked();
    o.anyPart = true;
    o.allFields = ScopeIsAllColumns();
    // Ctrl takes precedence even on a first try. Without it the first try covers the whole grid
    // and later ones go down from the current place.
    o.direction = up ? o.Up : IsFirstTry ? o.All : o.Down;
    return FGrid->LocateText(Scope[i].column, cbText.Text(), o);
}

// A failed first try clears IsFirstTry and searches once more, now with Down in place of All
// unless Ctrl is held. If that fails too, the loop ends. The not-found status appears only if
// nothing was found since the last reset, so running past the last match stays silent.
bool TFmSearchDlg::FindNext() {
    for (;;) {
        bool up = CtrlDown();
        std::wstring text = cbText.Text();
        // A text enters the drop-down history only once.
        if (!text.empty() && cbText.IndexOf(text) < 0) {
            cbText.AddItem(text);
            cbText.SetText(text);
        }
        if (LocateOnce(up)) {
            IsFirstTry = false;
            HasFound = true;
            MainStatus(L"");
            return true;
        }
        if (IsFirstTry) {
            IsFirstTry = false;
            continue;
        }
        if (!HasFound) MainStatus(L"没有找到");
        return false;
    }
}

void TFmSearchDlg::bFindClick() {
    if (CheckRepeatsInstead()) return;
    FindNext();
}

void TFmSearchDlg::cbTextChange() {
    IsFirstTry = true;
    HasFound = false;
}

void TFmSearchDlg::cbFindInChange() {
    // The index is read before BuildScope replaces the combo's items and is set again afterwards.
    int i = cbFindIn.ItemIndex();
    if (FGrid) BuildScope();
    cbFindIn.SetItemIndex(i);
    IsFirstTry = true;
    HasFound = false;
}

// IsFirstTry is left alone, so the search goes on from the current place; only the not-found
// status becomes possible again.
void TFmSearchDlg::cbCharCaseClick() { HasFound = false; }

void TFmSearchDlg::FormKeyDown(WORD key, bool& handled) {
    // Esc closes through the cancel button; Enter is the default button's.
    (void)key;
    (void)handled;
}

void TFmSearchDlg::FormShow() { EnableMainActions(false); }

void TFmSearchDlg::FormClose(ui::CloseAction& action) {
    // Hiding keeps the window and its search history for the next call, and the main window's
    // actions come back here because FormShow switched them off.
    action = ui::CloseAction::Hide;
    EnableMainActions(true);
    MainStatus(L"");
    HasFound = false;
}

TFileManageFindDlg::TFileManageFindDlg() {
    CreateCommon(L"查找字符", {466, 110}, L"TFileManageFindDlg", 40);
    cbRepeat.Create(*this, {.bounds = {140, 84, 140, 18}, .text = L"检查重复内容(&R)"});
    // Tab order as the controls stand: the two check boxes, then the buttons.
    SetWindowPos(cbRepeat.Handle(), cbCharCase.Handle(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    cbRepeat.onClick = [this] { cbRepeatClick(); };
}

// Returns true whenever the box is checked, even with no fields or after an error was shown, so
// that bFindClick does not go on to a text search.
bool TFileManageFindDlg::CheckRepeatsInstead() {
    if (!cbRepeat.Checked()) return false;
    auto fields = ScopeFields();
    if (FileManagerFrm && !fields.empty()) {
        try {
            FileManagerFrm->ChkNorepeat(fields, Handle());
        } catch (const BrevError& e) {
            ui::ShowError(Handle(), e.Text());
        }
    }
    return true;
}

void TFileManageFindDlg::cbRepeatClick() {
    if (cbRepeat.Checked()) cbText.SetText(L"");
    cbText.SetEnabled(!cbRepeat.Checked());
}

// Null until FileManageFindHook has run for the first time.
TFileManageFindDlg* FileManageFindDlg() { return findDlg.get(); }

void FileManageFindHook(ui::DbGrid* AGrid, const std::wstring& Text, bool Modal) {
    // Kept for the run; made again when its owner, the main window, went.
    if (!findDlg || !IsWindow(findDlg->Handle())) findDlg = std::make_unique<TFileManageFindDlg>();
    // Undoes a repeat check left on from the last use, which would leave the text box disabled;
    // Execute then fills in the new text.
    findDlg->cbRepeat.SetChecked(false);
    findDlg->cbText.SetEnabled(true);
    findDlg->Execute(AGrid, Text, Modal);
}
