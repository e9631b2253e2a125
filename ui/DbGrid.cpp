/*
 * Keeps a list of row keys parallel to the grid's rows, so that a row number from a grid event can
 * be turned into a WHERE on the key field. A connection must be bound before Open, which throws
 * without one; Bind and SetFields both close the grid again. The edit and delete events wired in
 * Create go to Write and DeleteRowAsked, which change the table, call Refresh and hand a BrevError
 * to Fail instead of letting it out.
 */
#include "DbGrid.h"

#include "BrevError.h"
#include "Database.h"
#include "Form.h"
#include "MessageBox.h"

namespace ui {
namespace {

bool SameName(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

} // namespace

void DbGrid::Create(Container& parent, const CreateArgs& args) {
    Grid::Create(parent, args);
    onEditDone = [this](int row, int col, const std::wstring& text) { Write(row, col, text); };
    onDeleteRow = [this](int row) { DeleteRowAsked(row); };
}

void DbGrid::Bind(db::Connection* connection, std::wstring table, std::wstring keyField) {
    Close();
    db_ = connection;
    table_ = std::move(table);
    key_ = std::move(keyField);
}

void DbGrid::SetFields(std::vector<Field> fields) {
    Close();
    fields_ = std::move(fields);
    std::vector<Column> columns;
    for (const auto& f : fields_) columns.push_back(f.column);
    SetColumns(std::move(columns));
}

int DbGrid::FieldIndex(const std::wstring& name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (SameName(fields_[i].name, name)) return static_cast<int>(i);
    return -1;
}

void DbGrid::SetOrder(const std::wstring& field, bool descending) {
    // An empty name clears the order. Names are checked against the current fields, so SetFields
    // comes first.
    if (!field.empty() && FieldIndex(field) < 0 && !SameName(field, key_))
        throw BrevError(L"无效的排序字段：" + field);
    orderField_ = field;
    descending_ = descending;
}

std::wstring DbGrid::Order() const {
    if (orderField_.empty()) return {};
    return descending_ ? orderField_ + L" DESC" : orderField_;
}

void DbGrid::Open() {
    if (!db_) throw BrevError(L"表格没有数据连接");
    // The key is result column 0, so field i is read from column i + 1 below.
    std::wstring sql = L"SELECT " + key_;
    for (const auto& f : fields_) sql += L", " + f.name;
    sql += L" FROM " + table_;
    if (!orderField_.empty()) sql += L" ORDER BY " + Order();
    db::Statement st = db_->Prepare(sql);
    std::vector<int64_t> keys;
    std::vector<std::vector<std::wstring>> rows;
    while (st.Step()) {
        keys.push_back(st.Int(0));
        std::vector<std::wstring> cells;
        cells.reserve(fields_.size());
        for (size_t i = 0; i < fields_.size(); ++i) cells.push_back(st.Text(static_cast<int>(i) + 1));
        rows.push_back(std::move(cells));
    }
    // Keys and rows are replaced only after the whole read, so an exception while reading leaves
    // the old ones in step.
    keys_ = std::move(keys);
    SetRows(std::move(rows));
    active_ = true;
    if (RowCount() > 0 && Row() < 0) SetRow(0);
}

void DbGrid::Close() {
    active_ = false;
    keys_.clear();
    // Bind and SetFields may run before the window exists.
    if (Handle()) Grid::Clear();
}

void DbGrid::Refresh() {
    if (!active_) return;
    int row = Row();
    int64_t key = row >= 0 && row < static_cast<int>(keys_.size()) ? keys_[row] : 0;
    Open();
    // Row numbers can shift: with keys 5, 7, 9 and row 1 current, losing key 5 moves key 7 to row
    // 0, and that row is selected. A key that is gone selects nothing here.
    int again = row >= 0 ? RowOfKey(key) : -1;
    if (again >= 0) SetRow(again);
}

int64_t DbGrid::Key(int row) const { return row >= 0 && row < static_cast<int>(keys_.size()) ? keys_[row] : 0; }

int DbGrid::RowOfKey(int64_t key) const {
    for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key) return static_cast<int>(i);
    return -1;
}

void DbGrid::Fail(const std::wstring& text) {
    if (onError) {
        onError(text);
        return;
    }
    Form* form = OwnerForm();
    ShowError(form ? form->Handle() : Handle(), text);
}

void DbGrid::Write(int row, int col, const std::wstring& text) {
    if (!db_ || col < 0 || col >= static_cast<int>(fields_.size()) || row < 0 || row >= static_cast<int>(keys_.size()))
        return;
    const Field& f = fields_[col];
    try {
        // The handler replaces the UPDATE altogether; in the UPDATE, text and key are bound as
        // parameters.
        if (f.onSetText)
            f.onSetText(keys_[row], text);
        else
            db_->Execute(L"UPDATE " + table_ + L" SET " + f.name + L" = ? WHERE " + key_ + L" = ?", text, keys_[row]);
    } catch (const BrevError& e) {
        Fail(e.Text());
    }
    // The stored value may differ from the typed one, and other rows may have changed with it.
    try {
        // A separate try, so that a failed write also reads the rows again and the cell shows what
        // is stored.
        Refresh();
    } catch (const BrevError& e) {
        Fail(e.Text());
    }
}

void DbGrid::DeleteRowAsked(int row) {
    if (!db_ || row < 0 || row >= static_cast<int>(keys_.size())) return;
    Form* form = OwnerForm();
    if (ShowMessageBox(form ? form->Handle() : Handle(), L"删除当前记录？", L"询问", MB_OKCANCEL | MB_ICONQUESTION) !=
        IDOK)
        return;
    try {
        db_->Execute(L"DELETE FROM " + table_ + L" WHERE " + key_ + L" = ?", keys_[row]);
        Refresh();
    } catch (const BrevError& e) {
        Fail(e.Text());
    }
}

} // namespace ui
