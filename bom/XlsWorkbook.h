#pragma once
// The workbook the BOM export fills: an Excel template (Excel 97-2003 .xls, or an XML
// spreadsheet) opened, cells of its worksheets set, saved as an Excel 97-2003 workbook.
// Everything of the template that is not set here is kept as it was.
// Every failure throws BrevError with a text that names the file or the cell.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace xls {

struct Book;
struct Sheet;

// A cell's position, rows and columns counted from 1.
struct CellPos {
    int Row = 0;
    int Column = 0;
};

inline constexpr int kMaxRows = 65536;
inline constexpr int kMaxColumns = 256;
inline constexpr int kMaxOutlineLevel = 7;

// A worksheet of an open workbook; valid until the workbook is closed or opened again.
class TXLSWorksheet {
public:
    // A text that is a number becomes a number cell; a text beginning with an apostrophe
    // becomes a text cell without it, as Excel takes a typed apostrophe.
    void SetValue(int row, int column, std::wstring_view text);
    void SetValue(int row, int column, long long value);
    // Fills the cell with Excel's palette colour ColorIndex (1 to 56), keeping its other format.
    void SetColorIndex(int row, int column, int colorIndex);
    // Raises the outline level of each row from FirstRow to LastRow by one.
    void GroupRows(int firstRow, int lastRow);

private:
    friend class TXLSWorkbook;
    TXLSWorksheet(Book& book, Sheet& sheet) : book_(&book), sheet_(&sheet) {}
    Book* book_;
    Sheet* sheet_;
};

class TXLSWorkbook {
public:
    TXLSWorkbook();
    ~TXLSWorkbook();
    TXLSWorkbook(const TXLSWorkbook&) = delete;
    TXLSWorkbook& operator=(const TXLSWorkbook&) = delete;

    // Reads the whole template into memory; the file is not held open.
    void Open(const std::wstring& fileName);
    int WorksheetCount() const;
    TXLSWorksheet Worksheets(int index); // from 1
    // The top-left cell that a workbook-level defined name refers to, the name compared
    // without regard to case; nothing when there is no such name or it names no cells.
    std::optional<CellPos> NameRange(std::wstring_view name) const;
    // Writes the workbook to FileName; on failure nothing is left there (an existing file stays).
    void SaveAs(const std::wstring& fileName);
    void Close();

private:
    Book& Opened() const;
    std::unique_ptr<Book> book_;
};

} // namespace xls
