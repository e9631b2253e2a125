/*
 * Prepares what the design windows share: coloured marks drawn in code for the image lists, the
 * statements of the two grids, the tree's popup item and one project connection. Refresh copies a
 * dataset's whole result into memory, so a grid can use the rows after the statement is gone.
 * DatabaseName has to be set before Open, and a switch to another project file goes through
 * CloseConnection first. The last functions turn stored field values into the texts the grids
 * display.
 */
#include "DbConnUnit.h"

#include "DbKey.h"
#include "commonfunction.h"

// The inner join leaves out rules whose AssemblyName has no row in AssemblyType, so the rules of
// files that are not chosen do not appear.
const wchar_t* const kFunQueryAllRules =
    L"SELECT OutputData.* FROM OutputData INNER JOIN AssemblyType ON OutputData.AssemblyName = AssemblyType.AssemblyType "
    L"ORDER BY OutputData.OutputRuleId, OutputData.AssemblyName";

namespace {

// The tab and tree pictures: plain coloured marks drawn at start, one per index.
HBITMAP MakeStrip(int size, const std::vector<COLORREF>& colours) {
    // The bitmap is made from the screen's context because a new memory context holds a monochrome
    // bitmap, and one compatible with it would lose the colours.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, size * static_cast<int>(colours.size()), size);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, size * static_cast<int>(colours.size()), size};
    // No mark or grey uses this magenta, so the background stays distinct from the circles.
    HBRUSH mask = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &all, mask);
    DeleteObject(mask);
    for (size_t i = 0; i < colours.size(); ++i) {
        HBRUSH b = CreateSolidBrush(colours[i]);
        HGDIOBJ oldBrush = SelectObject(dc, b);
        // With size 16 the margin is 3: mark 0 spans x 3 to 13 and mark 2 spans 35 to 45.
        int x = static_cast<int>(i) * size, m = size / 5;
        Ellipse(dc, x + m, m, x + size - m, size - m);
        // A brush has to leave the context before it is deleted.
        SelectObject(dc, oldBrush);
        DeleteObject(b);
    }
    // The bitmap is released from the context before it is handed over; the caller owns it and
    // deletes it.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return bmp;
}

void Fill(ui::ImageList& list, int size, const std::vector<COLORREF>& colours) {
    list.Create(size, size);
    HBITMAP strip = MakeStrip(size, colours);
    list.AddBitmap(strip);
    DeleteObject(strip);
}

} // namespace

void ProjectQuery::Refresh(db::Connection& db) {
    if (!active) return;
    // An inactive dataset keeps its old rows; an active one is emptied first, so a failing
    // statement leaves no stale rows.
    rows.clear();
    db::Statement st = db.Prepare(sql);
    // Statement parameters count from 1, so params[0] goes to position 1.
    for (size_t i = 0; i < params.size(); ++i) st.Bind(static_cast<int>(i) + 1, params[i]);
    while (st.Step()) {
        std::vector<std::wstring> row;
        for (int c = 0; c < st.ColumnCount(); ++c) row.push_back(st.Text(c));
        rows.push_back(std::move(row));
    }
}

Tdbconnfrm::Tdbconnfrm() {
    // Index 4 marks a page not done (grey), 5 done (green); 0 a part and 1 an assembly in the
    // tree and the file filter, 10 and 11 the same when selected; the others are the pages' own.
    const std::vector<COLORREF> marks = {RGB(0, 102, 204),  RGB(0, 153, 153), RGB(204, 102, 0), RGB(153, 51, 153),
                                         RGB(170, 170, 170), RGB(0, 170, 0),   RGB(204, 0, 0),   RGB(230, 180, 0),
                                         RGB(120, 120, 120), RGB(90, 90, 90),  RGB(0, 60, 150),  RGB(0, 100, 100)};
    std::vector<COLORREF> greys;
    for (COLORREF c : marks) {
        // The weights add up to 100, which keeps the grey within 0 to 255; RGB(0, 102, 204) gives
        // 8262 / 100 = 82.
        int y = (GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11) / 100;
        greys.push_back(RGB(y, y, y));
    }
    Fill(Image32, 32, marks);
    Fill(Image32_d, 32, greys);
    Fill(Image16, 16, marks);
    Fill(Image16_d, 16, greys);
    Fill(ImageList1, 16, marks);
    MeuOpenAtSolidWorks = &PopupMenu1.Add(L"在SolidWorks中打开", [this] { MeuOpenAtSolidWorksClick(); });
    DimASQLite3Query.sql = L"SELECT * FROM tab_PartParams WHERE AssemblyFileName <> '' AND ParameterType = 'Custom'";
    FunASQLite3Query.sql = kFunQueryAllRules;
    FormCreate();
}

void Tdbconnfrm::FormCreate() {
    DimASQLite3DB.Close();
    DatabaseName.clear();
}

void Tdbconnfrm::Open() {
    // An open connection stays on its file even if DatabaseName has changed since.
    if (!DimASQLite3DB.IsOpen()) DimASQLite3DB.OpenExisting(DatabaseName, DbKeyText());
}

bool Tdbconnfrm::CloseConnection(int tries) {
    for (int i = 0; i < tries && DimASQLite3DB.IsOpen(); ++i) DimASQLite3DB.Close();
    return !DimASQLite3DB.IsOpen();
}

void Tdbconnfrm::MeuOpenAtSolidWorksClick() {
    if (onOpenAtSolidWorks) onOpenAtSolidWorks();
}

std::wstring DimASQLite3QueryPrettyNameGetText(const std::string& utf8) { return Utf8ToWide(utf8); }

std::wstring FunASQLite3QueryidGetText(int recordIndex) { return std::to_wstring(recordIndex + 1); }

// Only the display is translated: the stored English names are what the statements compare with.
// The match is exact, and an unknown type shows as empty text.
std::wstring FunASQLite3QueryTypeGetText(const std::wstring& storedType) {
    if (storedType == L"File Name") return L"文件重命名";
    if (storedType == L"Dimension") return L"尺寸和特征";
    if (storedType == L"Configuration") return L"配置";
    if (storedType == L"Custom Property") return L"自定义属性";
    return L"";
}
