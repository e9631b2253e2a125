#pragma once
// A grid over a virtual list view: column captions (centred when asked), hidden and read-only
// columns, a current cell (row and column) drawn apart, in-cell editing through an edit or a
// drop-down of choices laid over the cell, pictures by value, cell buttons, per-column colours,
// sort markers on clickable titles, a record-number indicator, and locating a text in a
// column. The value list is a two-column grid of unique keys and values.
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ListControls.h"
#include "StdControls.h"

namespace ui {

class Grid;

// The in-place editor: Enter and the arrow keys end the edit, Esc undoes it.
class GridEditor : public Edit {
public:
    explicit GridEditor(Grid& grid) : grid_(grid) {}
    bool PreTranslateMessage(MSG& msg) override;

private:
    Grid& grid_;
};

// The in-place editor of a column with choices: typed text or a chosen item; the keys work
// as in GridEditor while the list is closed.
class GridPickEditor : public ComboBox {
public:
    explicit GridPickEditor(Grid& grid) : grid_(grid) {}
    bool PreTranslateMessage(MSG& msg) override;
    void OnCommand(WORD code) override;

private:
    Grid& grid_;
};

class Grid : public Control {
public:
    enum class SortMarker { None, Ascending, Descending };
    // A small button at the right of the current row's cell.
    struct CellButton {
        enum Glyph { Ellipsis, Minus } glyph = Ellipsis;
        std::function<void()> onClick;
    };
    struct Column {
        std::wstring title;
        int width = 80; // 96-DPI pixels when given; kept and read back in pixels
        bool visible = true;
        bool readOnly = false;
        HIMAGELIST images = nullptr;        // the cell's number picks the picture; no text is shown
        std::vector<std::wstring> pickList; // choices the cell editor drops down
        std::vector<CellButton> buttons;
        COLORREF color = CLR_NONE; // background of the cells; CLR_NONE: the window's colour
        bool titleButton = false;  // a click on the title turns its sort marker and sorts
        SortMarker sortMarker = SortMarker::None;
    };
    struct CreateArgs {
        Bounds bounds;
        std::vector<Column> columns;
        bool editing = true; // editable cells: click on the current cell, F2, Enter or typing
        bool gridLines = true;
        bool indicator = false;     // a first column with the record numbers
        bool centredTitles = false;
        Align align = Align::None;
        unsigned anchors = kAnchorsDefault;
    };
    struct LocateOptions {
        bool partialKey = false;     // the cell starts with the text
        bool caseInsensitive = false;
    };

    Grid() : editor_(*this), pickEditor_(*this) {}
    void Create(Container& parent, const CreateArgs& args);

    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    const Column& GetColumn(int col) const { return columns_[col]; }
    // New columns; each row keeps its cells by position.
    void SetColumns(std::vector<Column> columns);
    int ColumnWidth(int col) const;
    void SetColumnWidth(int col, int width);
    void SetColumnVisible(int col, bool visible);
    void SetColumnTitle(int col, std::wstring title);
    void SetColumnReadOnly(int col, bool readOnly);
    void SetSortMarker(int col, SortMarker marker); // the other columns lose theirs
    // The cell's rectangle in the grid's client area (empty for a hidden column).
    RECT CellRect(int row, int col) const;
    // Where the cell's buttons are, from the right; empty when the cell shows none.
    std::vector<RECT> CellButtonRects(int row, int col) const;

    int RowCount() const { return static_cast<int>(rows_.size()); }
    int AddRow(std::vector<std::wstring> cells);
    // Every row at once (an edit in progress is dropped).
    void SetRows(std::vector<std::vector<std::wstring>> rows);
    void InsertRow(int row, std::vector<std::wstring> cells);
    void DeleteRow(int row);
    void Clear();
    std::wstring Cell(int row, int col) const;
    void SetCell(int row, int col, std::wstring_view text);

    // The current cell; columns are counted among all columns, hidden ones included.
    int Row() const;
    void SetRow(int row);
    int Col() const { return col_; }
    void SetCol(int col);

    bool Editing() const { return editRow_ >= 0; }
    // Opens the editor on the current cell (nothing on a read-only column); `initial`
    // replaces the cell's text, as a typed character does.
    void StartEdit(const std::wstring* initial = nullptr);
    void EndEdit(bool accept);
    // The editor of the cell being edited (an edit, or the drop-down of a column with choices).
    Control& InplaceEditor();
    Edit& TextEditor() { return editor_; }
    ComboBox& PickEditor() { return pickEditor_; }

    // The first row from the top whose cell in `col` holds the text; it becomes the current row.
    int Locate(int col, std::wstring_view text, LocateOptions options);
    int Locate(int col, std::wstring_view text) { return Locate(col, text, LocateOptions{}); }
    // Finding a text in the shown cells, as a find dialog does.
    struct LocateTextOptions {
        enum Direction { All, Down, Up } direction = All;
        bool caseInsensitive = false; // letters of every script, not ASCII only
        bool anyPart = true;          // anywhere in the cell; false: the whole cell
        bool allFields = false;       // every visible text column, row by row; false: only `col`
    };
    // Down: the cells after the current one; Up: the cells before it, upward; All: from the
    // current cell itself round the whole grid. The cell found becomes the current cell.
    bool LocateText(int col, std::wstring_view text, const LocateTextOptions& options);
    // The cell under a client point of the list, or false.
    bool CellAt(POINT clientPoint, int& row, int& col) const;

    std::function<void(int row, int col, const std::wstring& text)> onSetEditText; // each change while editing
    std::function<void()> onCurrentChange; // another row or column became current
    // A click on a title button, after the column's sort marker turned.
    std::function<void(int col)> onTitleClick;
    // An edit ended with a changed text (Enter, another cell, leaving the grid).
    std::function<void(int row, int col, const std::wstring& text)> onEditDone;
    // Ctrl+Del on a row; the grid shows no question of its own.
    std::function<void(int row)> onDeleteRow;
    std::function<void()> onDblClick;
    // A click on a cell (not on one of its buttons), after it became current.
    std::function<void(int row, int col)> onCellClick;
    std::function<void(WORD key)> onKeyUp;
    // The background of one cell, before it is drawn; CLR_NONE: the column's. It wins over the
    // shading of the current row and cell, as a colour set in a data grid's drawing event does.
    std::function<COLORREF(int row, int col)> onCellColor;
    // The background the cell is drawn with now.
    COLORREF CellBackground(int row, int col) const;

    LRESULT OnNotify(NMHDR* hdr, bool& handled) override;
    bool PreTranslateMessage(MSG& msg) override;

private:
    friend class GridEditor;
    friend class GridPickEditor;
    static constexpr int kIndicator = -1;
    void RebuildColumns();
    void UpdateHeader();
    bool DrawCell(NMLVCUSTOMDRAW* cd);
    int ModelColumn(int viewColumn) const;
    int ViewColumn(int modelColumn) const;
    void Refresh();
    void RedrawRow(int row);
    void MoveCol(int delta);
    bool CanEdit(int col) const;
    void EditorChanged(const std::wstring& text);
    bool EditorKey(MSG& msg); // Enter, Esc, arrows and Tab of either editor

    std::vector<Column> columns_;
    std::vector<int> view_; // visible columns in order
    std::vector<std::vector<std::wstring>> rows_;
    int col_ = 0;
    bool editable_ = true;
    bool indicator_ = false;
    bool centredTitles_ = false;
    GridEditor editor_;
    GridPickEditor pickEditor_;
    Control* activeEditor_ = nullptr;
    int editRow_ = -1;
    int editCol_ = -1;
    std::wstring editOriginal_;
    std::wstring dispBuffer_;
    POINT clickPoint_{};
    int rowAtButtonDown_ = -1;
};

class ValueList : public Grid {
public:
    struct CreateArgs {
        Bounds bounds;
        std::wstring keyTitle = L"Key";
        std::wstring valueTitle = L"Value";
        int keyWidth = 150;
        int valueWidth = 150;
        Align align = Align::None;
        unsigned anchors = kAnchorsDefault;
    };
    void Create(Container& parent, const CreateArgs& args);
    // Adds a row (at the end, or before the current row); a key that is present already,
    // compared without regard to case, throws BrevError with the platform's text
    // 'A key with the name of "<key>" already exists'.
    int InsertRow(const std::wstring& key, const std::wstring& value, bool append = true);
    int FindRow(std::wstring_view key) const;
    std::wstring Key(int row) const { return Cell(row, 0); }
    std::wstring Value(int row) const { return Cell(row, 1); }
    void SetValue(int row, std::wstring_view value) { SetCell(row, 1, value); }
    std::vector<std::wstring> Keys() const;
};

} // namespace ui
