#include "Grid.h"

#include <algorithm>

#include "BrevError.h"

namespace ui {

// ---------------------------------------------------------------- GridEditor

bool GridEditor::PreTranslateMessage(MSG& msg) {
    if (msg.message != WM_KEYDOWN || msg.hwnd != hwnd_) return false;
    switch (msg.wParam) {
    case VK_RETURN:
        grid_.EndEdit(true);
        return true;
    case VK_ESCAPE:
        grid_.EndEdit(false);
        return true;
    case VK_UP:
    case VK_DOWN: {
        int row = grid_.Row() + (msg.wParam == VK_UP ? -1 : 1);
        grid_.EndEdit(true);
        if (row >= 0 && row < grid_.RowCount()) grid_.SetRow(row);
        return true;
    }
    case VK_TAB:
        grid_.EndEdit(true);
        grid_.MoveCol(GetKeyState(VK_SHIFT) < 0 ? -1 : 1);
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

void Grid::Create(Container& parent, const CreateArgs& a) {
    editable_ = a.editing;
    columns_ = ScaledColumns(a.columns);
    DWORD style = WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS;
    CreateChild(parent, WC_LISTVIEWW, L"", style, WS_EX_CLIENTEDGE, a.bounds, a.align, a.anchors);
    DWORD ex = LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | (a.gridLines ? LVS_EX_GRIDLINES : 0);
    ListView_SetExtendedListViewStyle(hwnd_, ex);
    RebuildColumns();
    editor_.onChange = [this] { EditorChanged(); };
    editor_.onExit = [this] {
        if (Editing()) EndEdit(true);
    };
}

void Grid::RebuildColumns() {
    EndEdit(true);
    while (ListView_DeleteColumn(hwnd_, 0)) {
    }
    view_.clear();
    for (int i = 0; i < ColumnCount(); ++i) {
        if (!columns_[i].visible) continue;
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        c.fmt = LVCFMT_LEFT;
        c.cx = columns_[i].width;
        c.pszText = columns_[i].title.data();
        ListView_InsertColumn(hwnd_, static_cast<int>(view_.size()), &c);
        view_.push_back(i);
    }
    if (!view_.empty() && ViewColumn(col_) < 0) col_ = view_.front();
    Refresh();
}

int Grid::ModelColumn(int viewColumn) const {
    return viewColumn >= 0 && viewColumn < int(view_.size()) ? view_[viewColumn] : -1;
}

int Grid::ViewColumn(int modelColumn) const {
    auto it = std::find(view_.begin(), view_.end(), modelColumn);
    return it == view_.end() ? -1 : int(it - view_.begin());
}

void Grid::SetColumns(std::vector<Column> columns) {
    columns_ = ScaledColumns(std::move(columns));
    RebuildColumns();
}

int Grid::ColumnWidth(int col) const {
    int v = ViewColumn(col);
    return v < 0 ? columns_[col].width : ListView_GetColumnWidth(hwnd_, v);
}

void Grid::SetColumnWidth(int col, int width) {
    columns_[col].width = width;
    if (int v = ViewColumn(col); v >= 0) ListView_SetColumnWidth(hwnd_, v, width);
}

void Grid::SetColumnVisible(int col, bool visible) {
    if (columns_[col].visible == visible) return;
    // Keep what the user dragged the visible columns to.
    for (size_t v = 0; v < view_.size(); ++v) columns_[view_[v]].width = ListView_GetColumnWidth(hwnd_, int(v));
    columns_[col].visible = visible;
    RebuildColumns();
}

void Grid::SetColumnTitle(int col, std::wstring title) {
    columns_[col].title = std::move(title);
    if (int v = ViewColumn(col); v >= 0) {
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT;
        c.pszText = columns_[col].title.data();
        ListView_SetColumn(hwnd_, v, &c);
    }
}

void Grid::SetColumnReadOnly(int col, bool readOnly) { columns_[col].readOnly = readOnly; }

void Grid::Refresh() {
    ListView_SetItemCountEx(hwnd_, static_cast<int>(rows_.size()), LVSICF_NOSCROLL);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void Grid::RedrawRow(int row) {
    if (row >= 0 && row < RowCount()) ListView_RedrawItems(hwnd_, row, row);
}

int Grid::AddRow(std::vector<std::wstring> cells) {
    rows_.push_back(std::move(cells));
    Refresh();
    return RowCount() - 1;
}

void Grid::InsertRow(int row, std::vector<std::wstring> cells) {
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

std::wstring Grid::Cell(int row, int col) const {
    if (row < 0 || row >= RowCount() || col < 0 || col >= int(rows_[row].size())) return {};
    return rows_[row][col];
}

void Grid::SetCell(int row, int col, std::wstring_view text) {
    if (row < 0 || row >= RowCount() || col < 0 || col >= ColumnCount()) return;
    if (int(rows_[row].size()) <= col) rows_[row].resize(col + 1);
    rows_[row][col] = text;
    RedrawRow(row);
}

int Grid::Row() const { return ListView_GetNextItem(hwnd_, -1, LVNI_FOCUSED); }

void Grid::SetRow(int row) {
    if (row < 0 || row >= RowCount()) return;
    EndEdit(true);
    int old = Row();
    ListView_SetItemState(hwnd_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(hwnd_, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(hwnd_, row, FALSE);
    RedrawRow(old);
    RedrawRow(row);
}

void Grid::SetCol(int col) {
    if (col < 0 || col >= ColumnCount() || col == col_) return;
    EndEdit(true);
    col_ = col;
    RedrawRow(Row());
    if (onCurrentChange) onCurrentChange();
}

void Grid::MoveCol(int delta) {
    int v = ViewColumn(col_) + delta;
    if (v >= 0 && v < int(view_.size())) SetCol(view_[v]);
}

bool Grid::CanEdit(int col) const { return editable_ && col >= 0 && col < ColumnCount() && !columns_[col].readOnly; }

bool Grid::CellAt(POINT pt, int& row, int& col) const {
    LVHITTESTINFO hit{};
    hit.pt = pt;
    if (ListView_SubItemHitTest(hwnd_, &hit) < 0 || hit.iItem < 0) return false;
    row = hit.iItem;
    col = ModelColumn(hit.iSubItem);
    return col >= 0;
}

void Grid::StartEdit(const std::wstring* initial) {
    int row = Row();
    if (row < 0 || !CanEdit(col_) || ViewColumn(col_) < 0 || !parent_) return;
    EndEdit(true);
    int v = ViewColumn(col_);
    ListView_EnsureVisible(hwnd_, row, FALSE);
    RECT r{};
    ListView_GetSubItemRect(hwnd_, row, v, v == 0 ? LVIR_LABEL : LVIR_BOUNDS, &r);
    if (v == 0) r.right = r.left + ListView_GetColumnWidth(hwnd_, 0);
    MapWindowPoints(hwnd_, parent_->Handle(), reinterpret_cast<POINT*>(&r), 2);
    if (!editor_.Handle()) editor_.Create(*parent_, {.bounds = {r.left, r.top, r.right - r.left, r.bottom - r.top}});
    SetWindowLongW(editor_.Handle(), GWL_EXSTYLE, GetWindowLongW(editor_.Handle(), GWL_EXSTYLE) & ~WS_EX_CLIENTEDGE);
    editOriginal_ = Cell(row, col_);
    editRow_ = row;
    editCol_ = col_;
    editor_.SetText(initial ? *initial : editOriginal_);
    SetWindowPos(editor_.Handle(), HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top + 1,
                 SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    ::SetFocus(editor_.Handle());
    int end = GetWindowTextLengthW(editor_.Handle());
    SendMessageW(editor_.Handle(), EM_SETSEL, initial ? end : 0, end);
    if (initial) EditorChanged();
}

void Grid::EditorChanged() {
    if (!Editing()) return;
    std::wstring text = editor_.Text();
    if (int(rows_[editRow_].size()) <= editCol_) rows_[editRow_].resize(editCol_ + 1);
    rows_[editRow_][editCol_] = text;
    if (onSetEditText) onSetEditText(editRow_, editCol_, text);
}

void Grid::EndEdit(bool accept) {
    if (!Editing()) return;
    int row = editRow_, col = editCol_;
    editRow_ = editCol_ = -1;
    if (!accept && row < RowCount()) {
        if (int(rows_[row].size()) <= col) rows_[row].resize(col + 1);
        rows_[row][col] = editOriginal_;
        if (onSetEditText) onSetEditText(row, col, editOriginal_);
    }
    bool hadFocus = GetFocus() == editor_.Handle();
    ShowWindow(editor_.Handle(), SW_HIDE);
    if (hadFocus) ::SetFocus(hwnd_);
    RedrawRow(row);
}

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
        if (o.partialKey && c.size() > text.size()) c = c.substr(0, text.size());
        if (equal(c, text)) {
            SetRow(r);
            return r;
        }
    }
    return -1;
}

bool Grid::PreTranslateMessage(MSG& msg) {
    if (msg.hwnd != hwnd_) return false;
    // NM_CLICK carries no point of its own.
    if (msg.message == WM_LBUTTONDOWN || msg.message == WM_LBUTTONUP)
        clickPoint_ = {static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
    if (msg.message == WM_KEYUP && onKeyUp) onKeyUp(static_cast<WORD>(msg.wParam));
    if (msg.message == WM_KEYDOWN) {
        switch (msg.wParam) {
        case VK_LEFT: MoveCol(-1); return true;
        case VK_RIGHT: MoveCol(1); return true;
        case VK_F2:
        case VK_RETURN:
            if (!CanEdit(col_) || Row() < 0) return false;
            StartEdit();
            return true;
        default: return false;
        }
    }
    if (msg.message == WM_CHAR && msg.wParam >= 32 && CanEdit(col_) && Row() >= 0) {
        std::wstring typed(1, static_cast<wchar_t>(msg.wParam));
        StartEdit(&typed);
        return true;
    }
    return false;
}

LRESULT Grid::OnNotify(NMHDR* hdr, bool& handled) {
    handled = true;
    switch (hdr->code) {
    case LVN_GETDISPINFOW: {
        auto* di = reinterpret_cast<NMLVDISPINFOW*>(hdr);
        if (di->item.mask & LVIF_TEXT) {
            dispBuffer_ = Cell(di->item.iItem, ModelColumn(di->item.iSubItem));
            if (di->item.pszText && di->item.cchTextMax > 0) {
                size_t n = std::min<size_t>(dispBuffer_.size(), di->item.cchTextMax - 1);
                std::copy_n(dispBuffer_.c_str(), n, di->item.pszText);
                di->item.pszText[n] = 0;
            }
        }
        return 0;
    }
    case LVN_ITEMCHANGED: {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
        if ((nm->uChanged & LVIF_STATE) && (nm->uNewState & LVIS_FOCUSED) && !(nm->uOldState & LVIS_FOCUSED)) {
            EndEdit(true);
            if (onCurrentChange) onCurrentChange();
        }
        return 0;
    }
    case NM_CLICK: {
        int row, col;
        if (!CellAt(clickPoint_, row, col)) return 0;
        bool wasCurrent = row == Row() && col == col_;
        if (row != Row()) SetRow(row);
        SetCol(col);
        if (wasCurrent && CanEdit(col)) StartEdit();
        return 0;
    }
    case NM_DBLCLK:
        if (onDblClick) onDblClick();
        return 0;
    case LVN_COLUMNCLICK:
        if (onTitleClick) onTitleClick(ModelColumn(reinterpret_cast<NMLISTVIEW*>(hdr)->iSubItem));
        return 0;
    case LVN_BEGINSCROLL:
        EndEdit(true);
        return 0;
    case HDN_BEGINTRACKW:
    case HDN_BEGINTRACKA:
        EndEdit(true);
        return FALSE;
    case NM_CUSTOMDRAW: {
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
        switch (cd->nmcd.dwDrawStage) {
        case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT:
            cd->nmcd.uItemState &= ~(CDIS_SELECTED | CDIS_FOCUS);
            return CDRF_NOTIFYSUBITEMDRAW;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
            // The current row is tinted; its current cell is drawn as selected.
            cd->nmcd.uItemState &= ~(CDIS_SELECTED | CDIS_FOCUS);
            int row = static_cast<int>(cd->nmcd.dwItemSpec);
            bool current = row == Row();
            bool cell = current && ModelColumn(cd->iSubItem) == col_;
            cd->clrText = GetSysColor(cell ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
            cd->clrTextBk = cell ? GetSysColor(COLOR_HIGHLIGHT) : current ? RGB(225, 234, 248) : GetSysColor(COLOR_WINDOW);
            return CDRF_NEWFONT;
        }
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
    SetCol(1);
}

int ValueList::FindRow(std::wstring_view key) const {
    for (int r = 0; r < RowCount(); ++r) {
        std::wstring k = Key(r);
        if (CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, k.data(), int(k.size()), key.data(), int(key.size())) ==
            CSTR_EQUAL)
            return r;
    }
    return -1;
}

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
