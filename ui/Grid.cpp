/*
 * Shows a table of strings in a virtual list view: the control stores only a row count, while the
 * texts live in rows_ and each cell is painted through custom draw. Two numberings of columns meet
 * here: model columns index columns_ and the cells of a row, view columns index what the list view
 * shows, and view_ maps the second to the first. The current row is the list view's focused item,
 * the current column is col_. Editing places a text box or combo box over the current cell, writes
 * each change straight into rows_, and finishes in EndEdit, which whatever moves rows, columns or
 * the scroll position must call first. The value list at the end is a two-column grid of keys and
 * values that refuses duplicate keys on insertion.
 */
#include "Grid.h"

#include <algorithm>

#include "BrevError.h"
#include "Form.h"

namespace ui {
namespace {

constexpr int kIndicatorWidth = 36;
constexpr int kPadding = 4;

// Accepts plain decimal digits only. The limit of nine keeps std::stoi from overflowing: 999999999
// still fits an int, ten digits might not. For text such as "-1", "" or "1a" it returns false and
// leaves value untouched.
bool IsNumber(const std::wstring& s, int& value) {
    if (s.empty() || s.size() > 9 || s.find_first_not_of(L"0123456789") != std::wstring::npos) return false;
    value = std::stoi(s);
    return true;
}

// Fills by drawing an empty text with an opaque background, so no brush has to be created or
// freed. The DC keeps the new background colour afterwards.
void FillRect(HDC dc, const RECT& r, COLORREF color) {
    SetBkColor(dc, color);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

} // namespace

// ---------------------------------------------------------------- editors

bool GridEditor::PreTranslateMessage(MSG& msg) {
    // Only key presses meant for the text box itself are looked at; what EditorKey declines goes
    // on to the box as normal typing.
    if (msg.message != WM_KEYDOWN || msg.hwnd != hwnd_) return false;
    return grid_.EditorKey(msg);
}

bool GridPickEditor::PreTranslateMessage(MSG& msg) {
    // In a combo box with an edit field the focus sits in a child window, so messages for the
    // children count as the editor's own.
    if (msg.message != WM_KEYDOWN || (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd))) return false;
    // An open list takes its own keys: Enter chooses, Esc closes, the arrows move.
    if (SendMessageW(hwnd_, CB_GETDROPPEDSTATE, 0, 0)) return false;
    return grid_.EditorKey(msg);
}

// Turns the combo box's notifications into edits of the cell. Losing the focus accepts the edit,
// but only when the focus went outside the combo box; a move between the box and its own children
// must not end it.
void GridPickEditor::OnCommand(WORD code) {
    // While the choice is being made the box still shows the old text.
    if (code == CBN_SELCHANGE && ItemIndex() >= 0) grid_.EditorChanged(Item(ItemIndex()));
    else if (code == CBN_EDITCHANGE) grid_.EditorChanged(Control::Text());
    else if (code == CBN_KILLFOCUS && grid_.Editing() && GetFocus() != hwnd_ && !IsChild(hwnd_, GetFocus()))
        grid_.EndEdit(true);
}

// The keys that end an edit: Enter accepts, Esc restores the old text, Up and Down accept and
// change the row, Tab and Shift+Tab accept and change the column. True means the key is used up
// and must not reach the editor.
bool Grid::EditorKey(MSG& msg) {
    switch (msg.wParam) {
    case VK_RETURN:
        EndEdit(true);
        return true;
    case VK_ESCAPE:
        EndEdit(false);
        return true;
    case VK_UP:
    case VK_DOWN: {
        // The target row is worked out before EndEdit, whose onEditDone handler may move the
        // current row. At the edge, such as Up in row 0 giving -1, the edit still ends but the row
        // stays.
        int row = Row() + (msg.wParam == VK_UP ? -1 : 1);
        EndEdit(true);
        if (row >= 0 && row < RowCount()) SetRow(row);
        return true;
    }
    case VK_TAB:
        EndEdit(true);
        MoveCol(GetKeyState(VK_SHIFT) < 0 ? -1 : 1);
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- Grid

namespace {

// Widths come in 96-DPI pixels and are kept in pixels, as the list view and the user's drags give them.
std::vector<Grid::Column> ScaledColumns(std::vector<Grid::Column> columns) {
    for (auto& c : columns) c.width = Scale(c.width);
    return columns;
}

} // namespace

// Sets the column data before the window exists, because RebuildColumns reads it right after.
// LVS_OWNERDATA makes the list view ask for texts instead of storing them.
void Grid::Create(Container& parent, const CreateArgs& a) {
    editable_ = a.editing;
    indicator_ = a.indicator;
    centredTitles_ = a.centredTitles;
    columns_ = ScaledColumns(a.columns);
    DWORD style = WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS;
    CreateChild(parent, WC_LISTVIEWW, L"", style, WS_EX_CLIENTEDGE, a.bounds, a.align, a.anchors);
    DWORD ex = LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | (a.gridLines ? LVS_EX_GRIDLINES : 0);
    ListView_SetExtendedListViewStyle(hwnd_, ex);
    RebuildColumns();
    // The callbacks capture this, so the grid must stay at its address for as long as its text
    // editor can call back.
    editor_.onChange = [this] { EditorChanged(editor_.Text()); };
    editor_.onExit = [this] {
        if (Editing()) EndEdit(true);
    };
}

// Recreates the list view's columns from columns_ and rebuilds view_ along with them. With an
// indicator and three columns of which the middle one is hidden, view_ becomes {kIndicator, 0, 2}.
// An open edit is accepted first, since its editor is placed over a column that is about to go.
void Grid::RebuildColumns() {
    EndEdit(true);
    while (ListView_DeleteColumn(hwnd_, 0)) {
    }
    view_.clear();
    // Uses the size of view_ as the insertion index, so each call must be followed by its
    // push_back before the next one.
    auto insert = [this](const std::wstring& title, int width) {
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        c.fmt = LVCFMT_LEFT;
        c.cx = width;
        c.pszText = const_cast<wchar_t*>(title.c_str());
        ListView_InsertColumn(hwnd_, static_cast<int>(view_.size()), &c);
    };
    if (indicator_) {
        insert(L"", Scale(kIndicatorWidth));
        view_.push_back(kIndicator);
    }
    for (int i = 0; i < ColumnCount(); ++i) {
        if (!columns_[i].visible) continue;
        insert(columns_[i].title, columns_[i].width);
        view_.push_back(i);
    }
    // If the current column is no longer shown, the first shown one takes its place; with none
    // shown, col_ stays as it was.
    if (ViewColumn(col_) < 0)
        for (int m : view_)
            if (m >= 0) {
                col_ = m;
                break;
            }
    UpdateHeader();
    Refresh();
}

// Title alignment and sort markers live in the header control's own item formats.
void Grid::UpdateHeader() {
    HWND header = ListView_GetHeader(hwnd_);
    for (size_t v = 0; v < view_.size(); ++v) {
        // The format is read first and only the alignment and sort bits are replaced, so that the
        // other flags of the header item survive.
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        Header_GetItem(header, static_cast<int>(v), &item);
        item.fmt &= ~(HDF_JUSTIFYMASK | HDF_SORTUP | HDF_SORTDOWN);
        item.fmt |= HDF_STRING | (centredTitles_ ? HDF_CENTER : HDF_LEFT);
        if (view_[v] >= 0) {
            SortMarker m = columns_[view_[v]].sortMarker;
            if (m == SortMarker::Ascending) item.fmt |= HDF_SORTUP;
            if (m == SortMarker::Descending) item.fmt |= HDF_SORTDOWN;
        }
        Header_SetItem(header, static_cast<int>(v), &item);
    }
}

// Gives a negative number both for the indicator and for an index outside the view, so callers
// need a single test for "not a data column".
int Grid::ModelColumn(int viewColumn) const {
    return viewColumn >= 0 && viewColumn < int(view_.size()) ? view_[viewColumn] : -1;
}

// The reverse of ModelColumn: -1 for a hidden column. Negative input is turned away first, or a
// search for kIndicator would find the indicator.
int Grid::ViewColumn(int modelColumn) const {
    if (modelColumn < 0) return -1;
    auto it = std::find(view_.begin(), view_.end(), modelColumn);
    return it == view_.end() ? -1 : int(it - view_.begin());
}

void Grid::SetColumns(std::vector<Column> columns) {
    columns_ = ScaledColumns(std::move(columns));
    RebuildColumns();
}

// For a shown column the list view is asked, because the user's drags are not written back to
// columns_ at once. A hidden column answers with its stored width. The index is not checked and
// must be valid.
int Grid::ColumnWidth(int col) const {
    int v = ViewColumn(col);
    return v < 0 ? columns_[col].width : ListView_GetColumnWidth(hwnd_, v);
}

// The width is in real pixels and is not scaled again, unlike the widths given to Create and
// SetColumns.
void Grid::SetColumnWidth(int col, int width) {
    columns_[col].width = width;
    if (int v = ViewColumn(col); v >= 0) ListView_SetColumnWidth(hwnd_, v, width);
}

void Grid::SetColumnVisible(int col, bool visible) {
    if (columns_[col].visible == visible) return;
    // Keep what the user dragged the visible columns to.
    for (size_t v = 0; v < view_.size(); ++v)
        if (view_[v] >= 0) columns_[view_[v]].width = ListView_GetColumnWidth(hwnd_, int(v));
    columns_[col].visible = visible;
    RebuildColumns();
}

void Grid::SetColumnTitle(int col, std::wstring title) {
    columns_[col].title = std::move(title);
    // Only the text is replaced, so the width and sort marker stay. A hidden column has no header
    // item and gets the title when RebuildColumns next shows it.
    if (int v = ViewColumn(col); v >= 0) {
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT;
        c.pszText = columns_[col].title.data();
        ListView_SetColumn(hwnd_, v, &c);
    }
}

void Grid::SetColumnReadOnly(int col, bool readOnly) { columns_[col].readOnly = readOnly; }

// At most one column carries a marker: all others are cleared, and a col outside the range, such
// as -1, clears every one. The rows are not reordered here.
void Grid::SetSortMarker(int col, SortMarker marker) {
    for (int i = 0; i < ColumnCount(); ++i) columns_[i].sortMarker = i == col ? marker : SortMarker::None;
    UpdateHeader();
}

// Must follow every change in the number of rows, as the list view only knows the count it was
// last told. LVSICF_NOSCROLL keeps the scroll position.
void Grid::Refresh() {
    ListView_SetItemCountEx(hwnd_, static_cast<int>(rows_.size()), LVSICF_NOSCROLL);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

// Ignores rows out of range, so callers may pass the result of Row() even when it is -1.
void Grid::RedrawRow(int row) {
    if (row >= 0 && row < RowCount()) ListView_RedrawItems(hwnd_, row, row);
}

// Needs no EndEdit: a row added at the end shifts no other row, so the row number of an open edit
// stays right.
int Grid::AddRow(std::vector<std::wstring> cells) {
    rows_.push_back(std::move(cells));
    Refresh();
    return RowCount() - 1;
}

void Grid::SetRows(std::vector<std::vector<std::wstring>> rows) {
    // The edit is dropped while the old rows still exist, because EndEdit puts the original text
    // back into its row.
    EndEdit(false);
    rows_ = std::move(rows);
    Refresh();
}

void Grid::InsertRow(int row, std::vector<std::wstring> cells) {
    // The edited row is remembered by number, so the edit has to end before the rows below shift.
    // Clamping comes after it, as an onEditDone handler may change the row count. With three rows,
    // 10 becomes 3 (append) and -2 becomes 0.
    EndEdit(true);
    row = std::clamp(row, 0, RowCount());
    rows_.insert(rows_.begin() + row, std::move(cells));
    Refresh();
}

void Grid::DeleteRow(int row) {
    if (row < 0 || row >= RowCount()) return;
    EndEdit(true);
    rows_.erase(rows_.begin() + row);
    Refresh();
}

void Grid::Clear() {
    EndEdit(false);
    rows_.clear();
    Refresh();
}

// Rows may hold fewer cells than there are columns; a missing cell, like a row or column out of
// range, reads as empty text.
std::wstring Grid::Cell(int row, int col) const {
    if (row < 0 || row >= RowCount() || col < 0 || col >= int(rows_[row].size())) return {};
    return rows_[row][col];
}

// Extends a short row with empty cells up to col. This is the program's way in, so onSetEditText
// and onEditDone are not called.
void Grid::SetCell(int row, int col, std::wstring_view text) {
    if (row < 0 || row >= RowCount() || col < 0 || col >= ColumnCount()) return;
    if (int(rows_[row].size()) <= col) rows_[row].resize(col + 1);
    rows_[row][col] = text;
    RedrawRow(row);
}

// The list view's focus is the one record of the current row; the result is -1 when no row has it.
int Grid::Row() const { return ListView_GetNextItem(hwnd_, -1, LVNI_FOCUSED); }

void Grid::SetRow(int row) {
    if (row < 0 || row >= RowCount()) return;
    EndEdit(true);
    int old = Row();
    // An index of -1 addresses all items, so every old selection and focus is cleared before the
    // new row gets both. The new focus comes back as LVN_ITEMCHANGED, and onCurrentChange runs
    // from there.
    ListView_SetItemState(hwnd_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(hwnd_, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(hwnd_, row, FALSE);
    // Both rows are redrawn because row colour, buttons and the indicator's triangle all depend on
    // which row is current.
    RedrawRow(old);
    RedrawRow(row);
}

// The list view knows nothing of a current column, so onCurrentChange is called here directly, and
// only on a real change.
void Grid::SetCol(int col) {
    if (col < 0 || col >= ColumnCount() || col == col_) return;
    EndEdit(true);
    col_ = col;
    RedrawRow(Row());
    if (onCurrentChange) onCurrentChange();
}

// Steps in view order, which skips hidden columns. With view_ = {kIndicator, 0, 2} and column 0
// current, +1 leads to column 2, while -1 meets the indicator and does nothing.
void Grid::MoveCol(int delta) {
    int v = ViewColumn(col_) + delta;
    if (v >= 0 && v < int(view_.size()) && view_[v] >= 0) SetCol(view_[v]);
}

// Columns with pictures are excluded because their text is an image index, not something to type
// over.
bool Grid::CanEdit(int col) const {
    return editable_ && col >= 0 && col < ColumnCount() && !columns_[col].readOnly && !columns_[col].images;
}

// Takes a point in the list view's client coordinates. On the indicator it returns false although
// row is already set, so the outputs count only when it returns true.
bool Grid::CellAt(POINT pt, int& row, int& col) const {
    LVHITTESTINFO hit{};
    hit.pt = pt;
    if (ListView_SubItemHitTest(hwnd_, &hit) < 0 || hit.iItem < 0) return false;
    row = hit.iItem;
    col = ModelColumn(hit.iSubItem);
    return col >= 0;
}

// In client coordinates of the list view; an empty rectangle for a hidden column or a row out of
// range.
RECT Grid::CellRect(int row, int col) const {
    RECT r{};
    int v = ViewColumn(col);
    if (v < 0 || row < 0 || row >= RowCount()) return r;
    ListView_GetSubItemRect(hwnd_, row, v, LVIR_BOUNDS, &r);
    // The first column's bounds are the whole row's.
    if (v == 0) r.right = r.left + ListView_GetColumnWidth(hwnd_, 0);
    return r;
}

// Only cells of the current row have buttons. They are squares laid from the right edge leftwards,
// so button 0 is the rightmost and the last entry the leftmost. A cell with top 40, bottom 61 and
// right 200 gives size 20: the first spans 179 to 199, the second 159 to 179. DrawCell and the
// click handling share this, which keeps picture and hit area together.
std::vector<RECT> Grid::CellButtonRects(int row, int col) const {
    std::vector<RECT> rects;
    if (col < 0 || col >= ColumnCount() || row != Row()) return rects;
    RECT cell = CellRect(row, col);
    int size = cell.bottom - cell.top - 1;
    int right = cell.right - 1;
    for (size_t i = 0; i < columns_[col].buttons.size(); ++i) {
        rects.push_back({right - size, cell.top, right, cell.top + size});
        right -= size;
    }
    return rects;
}

// While nothing is being edited this is the editor the current column would use; its window may
// not exist yet, since StartEdit creates it on first need.
Control& Grid::InplaceEditor() {
    if (activeEditor_) return *activeEditor_;
    int col = col_;
    return col >= 0 && col < ColumnCount() && !columns_[col].pickList.empty() ? static_cast<Control&>(pickEditor_)
                                                                               : static_cast<Control&>(editor_);
}

// Opens the editor over the current cell. Without initial it shows the whole text selected; with
// initial, the typed character replaces the text and the caret stands behind it.
void Grid::StartEdit(const std::wstring* initial) {
    int row = Row();
    if (row < 0 || !CanEdit(col_) || ViewColumn(col_) < 0 || !parent_) return;
    EndEdit(true);
    // Scrolling into view has to come before CellRect is read, and before the edit is recorded,
    // because LVN_BEGINSCROLL ends an open edit.
    ListView_EnsureVisible(hwnd_, row, FALSE);
    RECT r = CellRect(row, col_);
    // The editors are children of the grid's parent, not of the list view, so both corners are
    // converted to the parent's coordinates.
    MapWindowPoints(hwnd_, parent_->Handle(), reinterpret_cast<POINT*>(&r), 2);
    // Kept for two uses in EndEdit: restoring the cell on cancel, and telling whether an accepted
    // edit changed anything.
    editOriginal_ = Cell(row, col_);
    editRow_ = row;
    editCol_ = col_;
    const Column& c = columns_[col_];
    int height = r.bottom - r.top + 1;
    if (!c.pickList.empty()) {
        if (!pickEditor_.Handle())
            pickEditor_.Create(*parent_, {.bounds = {r.left, r.top, r.right - r.left, height}, .style = ComboBox::kDropDown});
        activeEditor_ = &pickEditor_;
        pickEditor_.SetItems(c.pickList);
        SetWindowTextW(pickEditor_.Handle(), (initial ? *initial : editOriginal_).c_str());
        // The window's height holds the open list.
        SetWindowPos(pickEditor_.Handle(), HWND_TOP, r.left, r.top, r.right - r.left, height + 8 * 16 + 4,
                     SWP_SHOWWINDOW);
        ::SetFocus(pickEditor_.Handle());
        // The caret after a typed character; -1 as the start would only drop the selection and
        // leave the caret where the new text put it, at the front.
        int end = GetWindowTextLengthW(pickEditor_.Handle());
        SendMessageW(pickEditor_.Handle(), CB_SETEDITSEL, 0, initial ? MAKELPARAM(end, end) : MAKELPARAM(0, -1));
    } else {
        if (!editor_.Handle()) editor_.Create(*parent_, {.bounds = {r.left, r.top, r.right - r.left, height}});
        // The box loses its sunken edge to fit inside the cell. Windows applies a changed frame
        // style only with SWP_FRAMECHANGED, which the SetWindowPos below passes.
        SetWindowLongW(editor_.Handle(), GWL_EXSTYLE, GetWindowLongW(editor_.Handle(), GWL_EXSTYLE) & ~WS_EX_CLIENTEDGE);
        activeEditor_ = &editor_;
        editor_.SetText(initial ? *initial : editOriginal_);
        SetWindowPos(editor_.Handle(), HWND_TOP, r.left, r.top, r.right - r.left, height,
                     SWP_SHOWWINDOW | SWP_FRAMECHANGED);
        ::SetFocus(editor_.Handle());
        int end = GetWindowTextLengthW(editor_.Handle());
        SendMessageW(editor_.Handle(), EM_SETSEL, initial ? end : 0, end);
    }
    // Puts the typed character into rows_ and reports it through onSetEditText, so the cell agrees
    // with the editor from the start.
    if (initial) EditorChanged(*initial);
}

// Writes every change into the cell at once, so rows_ already holds the new text while the editor
// is open. Nothing is redrawn, as the editor covers the cell.
void Grid::EditorChanged(const std::wstring& text) {
    if (!Editing()) return;
    if (int(rows_[editRow_].size()) <= editCol_) rows_[editRow_].resize(editCol_ + 1);
    rows_[editRow_][editCol_] = text;
    if (onSetEditText) onSetEditText(editRow_, editCol_, text);
}

// Ends an open edit and does nothing without one, so it can be called freely. Accepting keeps the
// text that EditorChanged has already stored; cancelling writes the original back and reports it
// through onSetEditText. onEditDone runs only for an accepted edit whose text differs from the
// original.
void Grid::EndEdit(bool accept) {
    if (!Editing()) return;
    int row = editRow_, col = editCol_;
    // The state is cleared before the editor is hidden: hiding and moving the focus make the
    // editor report its exit, and that nested EndEdit must find no edit.
    editRow_ = editCol_ = -1;
    Control* editor = activeEditor_;
    activeEditor_ = nullptr;
    if (int(rows_[row].size()) <= col) rows_[row].resize(col + 1);
    if (!accept && row < RowCount()) {
        rows_[row][col] = editOriginal_;
        if (onSetEditText) onSetEditText(row, col, editOriginal_);
    }
    HWND focus = GetFocus();
    // The focus returns to the grid only if the editor had it; when the user has already gone to
    // another control, it is left there.
    bool hadFocus = editor && (focus == editor->Handle() || IsChild(editor->Handle(), focus));
    if (editor) ShowWindow(editor->Handle(), SW_HIDE);
    if (hadFocus) ::SetFocus(hwnd_);
    RedrawRow(row);
    if (accept && row < RowCount() && rows_[row][col] != editOriginal_ && onEditDone) {
        // Passed as a copy, so that a handler that changes the rows does not pull the text away
        // from under itself. The call comes last, when the grid is ready for a new edit.
        std::wstring text = rows_[row][col];
        onEditDone(row, col, text);
    }
}

// Searches one column from the top, wherever the current row is, and makes the first match
// current. Returns its row, or -1 with the current row unchanged.
int Grid::Locate(int col, std::wstring_view text, LocateOptions o) {
    auto equal = [&](std::wstring_view a, std::wstring_view b) {
        if (a.size() != b.size()) return false;
        if (!o.caseInsensitive) return a == b;
        return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), int(a.size()), b.data(), int(b.size())) ==
               CSTR_EQUAL;
    };
    for (int r = 0; r < RowCount(); ++r) {
        std::wstring cell = Cell(r, col);
        std::wstring_view c = cell;
        // A partial key matches the start of the cell: for "ab" the cell "abc" is cut to "ab" and
        // found, while "a" is too short and fails the length test.
        if (o.partialKey && c.size() > text.size()) c = c.substr(0, text.size());
        if (equal(c, text)) {
            SetRow(r);
            return r;
        }
    }
    return -1;
}

// Searches cell by cell, either in one column or, with allFields, in all shown columns without
// pictures, in which case col is ignored. A match becomes the current cell. Empty search text
// finds nothing.
bool Grid::LocateText(int col, std::wstring_view text, const LocateTextOptions& o) {
    if (text.empty() || RowCount() == 0) return false;
    auto fold = [&](std::wstring s) {
        // Upper-casing may be done in place, as this mapping keeps the length and Windows allows
        // the same buffer for source and target.
        if (o.caseInsensitive && !s.empty())
            LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, s.data(), int(s.size()), s.data(), int(s.size()),
                          nullptr, nullptr, 0);
        return s;
    };
    std::vector<int> cols;
    if (o.allFields) {
        for (int c : view_)
            if (c >= 0 && columns_[c].visible && !columns_[c].images) cols.push_back(c);
    } else if (col >= 0 && col < ColumnCount()) {
        cols.push_back(col);
    }
    if (cols.empty()) return false;
    const std::wstring needle = fold(std::wstring(text));
    const int n = int(cols.size());
    // The cells are numbered row by row through the searched columns: with three columns, row 2
    // and the second column give 2 * 3 + 1 = 7. Dividing by n gives the row back, the remainder
    // the column.
    const int total = RowCount() * n;
    int at = -1;
    if (Row() >= 0) {
        auto k = std::find(cols.begin(), cols.end(), col_);
        // Without a current row, at stays -1, so Down starts at the first cell and Up at the last.
        // If the current column is not searched, the first searched one stands in for it.
        at = Row() * n + (k == cols.end() ? 0 : int(k - cols.begin()));
    }
    auto matches = [&](int cell) {
        std::wstring shown = fold(Cell(cell / n, cols[cell % n]));
        return o.anyPart ? shown.find(needle) != std::wstring::npos : shown == needle;
    };
    auto take = [&](int cell) {
        SetRow(cell / n);
        SetCol(cols[cell % n]);
        return true;
    };
    switch (o.direction) {
    case LocateTextOptions::Down:
        for (int i = at + 1; i < total; ++i)
            if (matches(i)) return take(i);
        return false;
    case LocateTextOptions::Up:
        for (int i = (at < 0 ? total : at) - 1; i >= 0; --i)
            if (matches(i)) return take(i);
        return false;
    case LocateTextOptions::All:
        // Starts at the current cell itself, unlike Down and Up, and wraps round: with 12 cells
        // and a start at 7 the order is 7 to 11, then 0 to 6.
        for (int j = 0, start = std::max(at, 0); j < total; ++j)
            if (matches((start + j) % total)) return take((start + j) % total);
        return false;
    }
    return false;
}

bool Grid::PreTranslateMessage(MSG& msg) {
    if (msg.hwnd != hwnd_) return false;
    // Keys that were on their way to the grid when a typed character opened the editor belong
    // to the editor, in the order they came.
    if (Editing() && activeEditor_ && (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR)) {
        HWND target = activeEditor_->Handle();
        if (activeEditor_ == &pickEditor_) {
            COMBOBOXINFO info{sizeof(info)};
            // The combo box's typing happens in its inner edit window, so the key goes there and
            // not to the combo box itself.
            if (GetComboBoxInfo(target, &info) && info.hwndItem) target = info.hwndItem;
        }
        MSG redirected = msg;
        redirected.hwnd = target;
        // With the editor as its window the message passes through the whole layer again, so an
        // Enter typed quickly after the first character still ends the edit.
        DispatchOne(redirected);
        return true;
    }
    // NM_CLICK carries no point of its own.
    if (msg.message == WM_LBUTTONDOWN || msg.message == WM_LBUTTONUP) {
        // The coordinates are signed: a release outside the window during a drag can give negative
        // values, which LOWORD alone would turn into large ones.
        clickPoint_ = {static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
        // The list view moves its focus before NM_CLICK arrives, so the row that was current
        // before the press has to be noted now.
        if (msg.message == WM_LBUTTONDOWN) rowAtButtonDown_ = Row();
    }
    if (msg.message == WM_KEYUP && onKeyUp) onKeyUp(static_cast<WORD>(msg.wParam));
    if (msg.message == WM_KEYDOWN) {
        switch (msg.wParam) {
        case VK_LEFT: MoveCol(-1); return true;
        case VK_RIGHT: MoveCol(1); return true;
        case VK_DELETE:
            // Only Ctrl+Delete asks for deletion, and the grid leaves the removal to the handler;
            // GetKeyState is negative while the key is down.
            if (GetKeyState(VK_CONTROL) >= 0 || !onDeleteRow || Row() < 0) return false;
            onDeleteRow(Row());
            return true;
        case VK_RETURN:
            // Ctrl+Enter presses the current cell's (first) button, as the VCL's grids do.
            if (GetKeyState(VK_CONTROL) < 0 && Row() >= 0 && col_ >= 0 && col_ < ColumnCount() &&
                !columns_[col_].buttons.empty()) {
                // The callback is copied before the call, so a handler that replaces the columns
                // does not destroy the function it is running in.
                if (auto click = columns_[col_].buttons[0].onClick) click();
                return true;
            }
            [[fallthrough]];
        case VK_F2:
            if (!CanEdit(col_) || Row() < 0) return false;
            StartEdit();
            return true;
        default: return false;
        }
    }
    // Codes below 32 are control characters such as Backspace or Esc and must not start an edit.
    if (msg.message == WM_CHAR && msg.wParam >= 32 && CanEdit(col_) && Row() >= 0) {
        std::wstring typed(1, static_cast<wchar_t>(msg.wParam));
        StartEdit(&typed);
        return true;
    }
    return false;
}

// The order of precedence: the onCellColor handler unless it answers CLR_NONE, the current cell,
// the current row, the column's own colour, the window colour.
COLORREF Grid::CellBackground(int row, int col) const {
    if (onCellColor) {
        COLORREF own = onCellColor(row, col);
        if (own != CLR_NONE) return own;
    }
    const Column& c = columns_[col];
    if (row == Row() && col == col_) return GetSysColor(COLOR_HIGHLIGHT);
    if (row == Row()) return RGB(225, 234, 248);
    return c.color != CLR_NONE ? c.color : GetSysColor(COLOR_WINDOW);
}

// Every cell is drawn here: the list view's own drawing knows neither pictures by value, nor
// buttons, nor colours by column.
bool Grid::DrawCell(NMLVCUSTOMDRAW* cd) {
    int row = static_cast<int>(cd->nmcd.dwItemSpec);
    int col = ModelColumn(cd->iSubItem);
    HDC dc = cd->nmcd.hdc;
    RECT r{};
    ListView_GetSubItemRect(hwnd_, row, cd->iSubItem, LVIR_BOUNDS, &r);
    // For view column 0 the list view reports the bounds of the whole row; without the cut, the
    // fill would paint over all other cells.
    if (cd->iSubItem == 0) r.right = r.left + ListView_GetColumnWidth(hwnd_, 0);
    bool current = row == Row();
    SetBkMode(dc, OPAQUE);
    if (col < 0) { // the indicator
        FillRect(dc, r, GetSysColor(COLOR_BTNFACE));
        ::SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        std::wstring n = std::to_wstring(row + 1);
        RECT t = r;
        t.right -= kPadding;
        SetBkMode(dc, TRANSPARENT);
        DrawTextW(dc, n.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
        if (current) {
            POINT tri[3] = {{r.left + 4, (r.top + r.bottom) / 2 - 4}, {r.left + 4, (r.top + r.bottom) / 2 + 4},
                            {r.left + 8, (r.top + r.bottom) / 2}};
            HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_BRUSH));
            Polygon(dc, tri, 3);
            SelectObject(dc, old);
        }
        return true;
    }
    const Column& c = columns_[col];
    bool cell = current && col == col_;
    COLORREF back = CellBackground(row, col);
    FillRect(dc, r, back);
    std::wstring text = Cell(row, col);
    // One line per cell: the line breaks of a text of several lines show as blanks.
    for (wchar_t& ch : text)
        if (ch == L'\r' || ch == L'\n') ch = L' ';
    SetBkMode(dc, TRANSPARENT);
    if (c.images) {
        int index = 0, cx = 0, cy = 0;
        ImageList_GetIconSize(c.images, &cx, &cy);
        // The cell's text is the index of the picture. Text that is no number, or an index past
        // the end of the list, leaves just the background.
        if (IsNumber(text, index) && index < ImageList_GetImageCount(c.images))
            ImageList_Draw(c.images, index, dc, (r.left + r.right - cx) / 2, (r.top + r.bottom - cy) / 2,
                           ILD_TRANSPARENT);
    } else {
        RECT t = r;
        t.left += kPadding;
        t.right -= kPadding;
        std::vector<RECT> buttons = CellButtonRects(row, col);
        // The text stops one pixel before the leftmost button, which is the last in the list.
        if (!buttons.empty()) t.right = buttons.back().left - 1;
        ::SetTextColor(dc, GetSysColor(cell ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t,
                  DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        for (size_t i = 0; i < buttons.size(); ++i) {
            RECT b = buttons[i];
            DrawFrameControl(dc, &b, DFC_BUTTON, DFCS_BUTTONPUSH);
            ::SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            int midY = (b.top + b.bottom) / 2, midX = (b.left + b.right) / 2;
            if (c.buttons[i].glyph == CellButton::Minus) {
                RECT bar{midX - 3, midY - 1, midX + 3, midY + 1};
                FillRect(dc, bar, GetSysColor(COLOR_BTNTEXT));
            } else {
                // Three dots of two by two pixels around the middle: with midX at 50 they begin at
                // 45, 49 and 53.
                for (int d = -4; d <= 4; d += 4) {
                    RECT dot{midX + d - 1, midY + 2, midX + d + 1, midY + 4};
                    FillRect(dc, dot, GetSysColor(COLOR_BTNTEXT));
                }
            }
        }
    }
    return true;
}

// Answers the list view's notifications. handled is set up front and taken back only in the
// default branch, so each case decides the return value alone.
LRESULT Grid::OnNotify(NMHDR* hdr, bool& handled) {
    handled = true;
    switch (hdr->code) {
    case LVN_GETDISPINFOW: {
        auto* di = reinterpret_cast<NMLVDISPINFOW*>(hdr);
        if (di->item.mask & LVIF_TEXT) {
            int col = ModelColumn(di->item.iSubItem);
            dispBuffer_ = col < 0 ? std::to_wstring(di->item.iItem + 1) : Cell(di->item.iItem, col);
            if (di->item.pszText && di->item.cchTextMax > 0) {
                // Leaves room for the terminating zero: a buffer of 260 characters takes 259 of
                // the text. DrawCell reads the cells directly, so this cut does not affect the
                // painting.
                size_t n = std::min<size_t>(dispBuffer_.size(), di->item.cchTextMax - 1);
                std::copy_n(dispBuffer_.c_str(), n, di->item.pszText);
                di->item.pszText[n] = 0;
            }
        }
        return 0;
    }
    case LVN_ITEMCHANGED: {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
        // Only an item gaining the focus counts. The old row losing it and plain selection changes
        // are passed over, so one move gives one onCurrentChange.
        if ((nm->uChanged & LVIF_STATE) && (nm->uNewState & LVIS_FOCUSED) && !(nm->uOldState & LVIS_FOCUSED)) {
            EndEdit(true);
            if (onCurrentChange) onCurrentChange();
        }
        return 0;
    }
    case NM_CLICK: {
        int row, col;
        if (!CellAt(clickPoint_, row, col)) return 0;
        // A button of the current row's cell runs; the cell itself stays as it is.
        if (row == rowAtButtonDown_) {
            std::vector<RECT> buttons = CellButtonRects(row, col);
            for (size_t i = 0; i < buttons.size(); ++i)
                if (PtInRect(&buttons[i], clickPoint_)) {
                    SetCol(col);
                    if (auto click = columns_[col].buttons[i].onClick) click();
                    return 0;
                }
        }
        // Has to be taken before SetCol changes col_. The first click on a cell only makes it
        // current, a second one opens the editor: with (2, 1) current, a click on (3, 1) just
        // moves there.
        bool wasCurrent = row == rowAtButtonDown_ && col == col_;
        if (row != Row()) SetRow(row);
        SetCol(col);
        if (wasCurrent && CanEdit(col)) StartEdit();
        if (onCellClick) onCellClick(row, col);
        return 0;
    }
    case NM_DBLCLK:
        if (onDblClick) onDblClick();
        return 0;
    case LVN_COLUMNCLICK: {
        int col = ModelColumn(reinterpret_cast<NMLISTVIEW*>(hdr)->iSubItem);
        if (col < 0 || !columns_[col].titleButton) return 0;
        // As EhLib's automatic sort marking: unsorted or descending becomes ascending, and back.
        SortMarker now = columns_[col].sortMarker;
        // The marker is set before onTitleClick, so the handler can read the new direction and
        // sort the rows by it.
        SetSortMarker(col, now == SortMarker::Ascending ? SortMarker::Descending : SortMarker::Ascending);
        if (onTitleClick) onTitleClick(col);
        return 0;
    }
    case LVN_BEGINSCROLL:
        // The editor is a separate window over the list and would not move along with the scrolled
        // cells.
        EndEdit(true);
        return 0;
    case HDN_BEGINTRACKW:
    case HDN_BEGINTRACKA:
        EndEdit(true);
        // FALSE lets the user go on dragging the column's edge; the edit ends first because the
        // cell under the editor is about to change its size.
        return FALSE;
    case NM_CUSTOMDRAW: {
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
        switch (cd->nmcd.dwDrawStage) {
        // Custom draw goes down in steps: each return value asks for the next finer stage, from
        // the whole list to rows to single cells, where DrawCell does the work.
        case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT:
            // Without these flags the list view does not add its own selection colour or focus
            // frame to what DrawCell paints.
            cd->nmcd.uItemState &= ~(CDIS_SELECTED | CDIS_FOCUS);
            return CDRF_NOTIFYSUBITEMDRAW;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
            return DrawCell(cd) ? CDRF_SKIPDEFAULT : CDRF_DODEFAULT;
        default: return CDRF_DODEFAULT;
        }
    }
    default:
        handled = false;
        return 0;
    }
}

// ---------------------------------------------------------------- ValueList

void ValueList::Create(Container& parent, const CreateArgs& a) {
    Grid::Create(parent, {.bounds = a.bounds,
                          .columns = {{a.keyTitle, a.keyWidth, true, true}, {a.valueTitle, a.valueWidth, true, false}},
                          .align = a.align,
                          .anchors = a.anchors});
    // The value column becomes current at once, so editing starts there and not at the keys.
    SetCol(1);
}

// Compares without regard to case by the user's locale, so "Name" finds "name". Returns the first
// match or -1.
int ValueList::FindRow(std::wstring_view key) const {
    for (int r = 0; r < RowCount(); ++r) {
        std::wstring k = Key(r);
        if (CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, k.data(), int(k.size()), key.data(), int(key.size())) ==
            CSTR_EQUAL)
            return r;
    }
    return -1;
}

// Adds the pair at the end, or before the current row when append is false and there is one, and
// returns its row. A key that already exists in any casing throws before anything is changed.
int ValueList::InsertRow(const std::wstring& key, const std::wstring& value, bool append) {
    if (FindRow(key) >= 0) throw BrevError(L"A key with the name of \"" + key + L"\" already exists");
    if (append || Row() < 0) return AddRow({key, value});
    int at = Row();
    Grid::InsertRow(at, {key, value});
    return at;
}

std::vector<std::wstring> ValueList::Keys() const {
    std::vector<std::wstring> keys;
    for (int r = 0; r < RowCount(); ++r) keys.push_back(Key(r));
    return keys;
}

} // namespace ui
