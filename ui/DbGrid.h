#pragma once
// A grid bound to one table of a database, as the VCL's data grid over a table dataset: the
// fields are the grid's columns, opening reads the rows with one SELECT in the set order, an
// edited cell is written back to its row (by the key field) through the field's set-text
// handler or a plain UPDATE, and Ctrl+Del deletes the row after asking.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Grid.h"

namespace db {
class Connection;
}

namespace ui {

class DbGrid : public Grid {
public:
    struct Field {
        std::wstring name; // the table's column
        Column column;
        // Stores an entered text for the row with that key; empty: UPDATE of the column.
        std::function<void(int64_t key, const std::wstring& text)> onSetText;
    };

    void Create(Container& parent, const CreateArgs& args);
    // The table and its key column (a field of the grid or not); the connection outlives the grid.
    void Bind(db::Connection* connection, std::wstring table, std::wstring keyField);
    // New fields (and with them the grid's columns); the grid closes.
    void SetFields(std::vector<Field> fields);
    const std::vector<Field>& Fields() const { return fields_; }
    int FieldIndex(const std::wstring& name) const; // -1 when there is none

    // The order of the rows: a field's name (or the key's), descending or not; anything else is
    // refused with BrevError, as it becomes part of the statement.
    void SetOrder(const std::wstring& field, bool descending = false);
    std::wstring Order() const;

    bool Active() const { return active_; }
    void Open();  // reads the rows; errors reach the caller
    void Close(); // no rows
    // Reads the rows again, keeping the current row (by key) and column.
    void Refresh();
    int64_t Key(int row) const;
    int RowOfKey(int64_t key) const;

    // Errors of writing a cell or deleting a row, shown at the window's boundary; the rows are
    // read again after it. Default: an error box owned by the grid's form.
    std::function<void(const std::wstring& text)> onError;

private:
    void Write(int row, int col, const std::wstring& text);
    void DeleteRowAsked(int row);
    void Fail(const std::wstring& text);

    db::Connection* db_ = nullptr;
    std::wstring table_, key_;
    std::vector<Field> fields_;
    std::vector<int64_t> keys_;
    std::wstring orderField_;
    bool descending_ = false;
    bool active_ = false;
};

} // namespace ui
