/*
 * Edits the rows of CustomPropNames in a grid and hands both the loaded and the edited rows to
 * SavePropNames, which writes the differences. Row ids and IsDefault are not shown in the grid, so
 * ids_ and isDefault_ run parallel to it and must keep its length and order. SettingInt has to run
 * before a save, because it fills loaded_, the state the edited rows are compared with.
 */
#include "FileManagerListUnit.h"

#include <algorithm>
#include <string>

#include "Database.h"
#include "ReadOptionUnit.h"

namespace {

// The table's text fields hold up to 255 characters.
std::wstring Field(const std::wstring& text) { return text.substr(0, 255); }

// The grid's columns at 96 DPI; the grid scales the widths each time they are set.
std::vector<ui::Grid::Column> PropColumns(std::vector<std::wstring> pickList) {
    // The order must follow the Col enum, whose values serve as cell indexes and also order the
    // cells in SetRows and InsertRow.
    return {{.title = L"排序", .width = 60},
            {.title = L"序号", .width = 40, .visible = false, .readOnly = true},
            {.title = L"列名称", .width = 170},
            {.title = L"属性名称", .width = 170, .pickList = std::move(pickList)}};
}

} // namespace

void TFileManagerListFrame::Create(ui::Container& parent) {
    ui::Panel::Create(parent, {.bevelOuter = kBevelNone, .align = ui::Align::Client});
    GroupBox1.Create(*this, {.caption = L"列名称", .align = ui::Align::Client});
    const unsigned stretch = ui::kAnchorsAll;
    Label1.Create(GroupBox1, {.bounds = {12, 22, 0, 0}, .text = L"在这里设定文件管理器表格的属性列："});
    DBGridEh1.Create(GroupBox1, {.bounds = {12, 42, 456, 266},
                                 .columns = PropColumns({}),
                                 .indicator = true,
                                 .anchors = stretch});
    const unsigned bottomLeft = ui::kAnchorLeft | ui::kAnchorBottom;
    BtnInsert.Create(GroupBox1, {.bounds = {12, 314, 30, 23}, .text = L"+", .anchors = bottomLeft});
    BtnInsert.SetHint(L"插入");
    BtnDelete.Create(GroupBox1, {.bounds = {44, 314, 30, 23}, .text = L"-", .anchors = bottomLeft});
    BtnDelete.SetHint(L"删除");
    Label2.Create(GroupBox1, {.bounds = {86, 318, 0, 0}, .text = L"* 新设置需“重启软件”后生效", .anchors = bottomLeft});
    BtnInsert.onClick = [this] { InsertClick(); };
    BtnDelete.onClick = [this] { DeleteClick(); };
}

void TFileManagerListFrame::SettingInt() {
    std::vector<std::wstring> names;
    std::wstring propertyFile = ReadOptionString(L"PropertyFile", L"");
    if (!propertyFile.empty())
        if (auto file = LoadTextLines(propertyFile)) names = file->lines;
    DBGridEh1.SetColumns(PropColumns(names));

    db::Connection c;
    OpenConfigDb(c);
    loaded_ = ReadPropNames(c);
    c.Close();
    ids_.clear();
    isDefault_.clear();
    std::vector<std::vector<std::wstring>> rows;
    for (const PropNameRow& r : loaded_) {
        rows.push_back({r.orderId, L"", r.keyName, r.customName});
        ids_.push_back(r.id);
        isDefault_.push_back(r.isDefault);
    }
    DBGridEh1.SetRows(rows);
    Renumber();
}

void TFileManagerListFrame::Renumber() {
    // The hidden column gets the row's position counted from 1. The database id is a different
    // number and stays in ids_.
    for (int r = 0; r < DBGridEh1.RowCount(); ++r) DBGridEh1.SetCell(r, kId, std::to_wstring(r + 1));
}

std::vector<PropNameRow> TFileManagerListFrame::Rows() const {
    std::vector<PropNameRow> rows;
    for (int r = 0; r < DBGridEh1.RowCount(); ++r)
        rows.push_back({ids_[r], DBGridEh1.Cell(r, kOrderID), Field(DBGridEh1.Cell(r, kKeyName)),
                        Field(DBGridEh1.Cell(r, kCustomName)), isDefault_[r]});
    return rows;
}

void TFileManagerListFrame::InsertClick() {
    DBGridEh1.EndEdit(true);
    // Without a current row Row() can be negative, and the new row then goes to position 0. With
    // row 2 current, the new row becomes 2 and the old one moves to 3, in both vectors as well.
    int at = std::max(DBGridEh1.Row(), 0);
    DBGridEh1.InsertRow(at, {L"", L"", L"", L""});
    // An id of 0 marks the row as not yet in the table; SavePropNames gives it a real id.
    ids_.insert(ids_.begin() + at, 0);
    isDefault_.insert(isDefault_.begin() + at, 0);
    Renumber();
    DBGridEh1.SetRow(at);
    DBGridEh1.SetCol(kKeyName);
    DBGridEh1.SetFocus();
}

void TFileManagerListFrame::DeleteClick() {
    DBGridEh1.EndEdit(false);
    int at = DBGridEh1.Row();
    if (at < 0 || at >= DBGridEh1.RowCount()) return;
    DBGridEh1.DeleteRow(at);
    // The table itself is untouched until the save, which deletes the ids that are in loaded_ but
    // no longer among the rows.
    ids_.erase(ids_.begin() + at);
    isDefault_.erase(isDefault_.begin() + at);
    Renumber();
}

void TFileManagerListFrame::SettingSave(db::Connection& db) {
    // The open cell edit has to end before Rows() reads the cells.
    DBGridEh1.EndEdit(true);
    SavePropNames(db, loaded_, Rows());
}
