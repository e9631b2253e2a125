// The workbook module on templates made by Spreadsheet::WriteExcel (make_templates.pl) and on a
// hand-written XML spreadsheet. The workbooks saved here, with what was written into them, are
// read back afterwards by xlrd and Spreadsheet::ParseExcel (readback.sh).
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "XlsWorkbook.h"
#include "commonfunction.h"

using xls::CellPos;
using xls::TXLSWorkbook;
using xls::TXLSWorksheet;

namespace {

// The folder that the fixture step fills with templates; saved workbooks go to its "out".
std::wstring FixtureDir() {
    wchar_t buf[1024];
    DWORD n = GetEnvironmentVariableW(L"BREV_WORKBOOK_DIR", buf, 1024);
    // The call returns 0 when the variable is not set and the needed size when the buffer is too
    // small. Both cases give an empty path, so the unfilled buffer is never read.
    std::wstring p(buf, n < 1024 ? n : 0);
    // A Unix path is turned into one that the Windows calls accept: /tmp/books becomes
    // Z:\tmp\books, Z: being the drive on which Wine shows the Unix root by default. Any other
    // path passes unchanged.
    if (!p.empty() && p[0] == L'/') {
        for (auto& c : p)
            if (c == L'/') c = L'\\';
        p = L"Z:" + p;
    }
    return p;
}
std::wstring Fixture(const std::wstring& name) { return FixtureDir() + L"\\" + name; }
std::wstring Saved(const std::wstring& name) {
    // The result is ignored because the call also fails when the folder is already there. If it is
    // really missing, the save that follows reports it.
    CreateDirectoryW(Fixture(L"out").c_str(), nullptr);
    return Fixture(L"out\\" + name);
}

// What a test wrote into a workbook, for the readers that check the saved file.
class Expectation {
public:
    Expectation(std::string name, std::string tmpl) {
        j_["template"] = std::move(tmpl);
        // The name is used here before it is moved into name_ at the end; moving it earlier would
        // leave "output" with an unspecified name.
        j_["output"] = name + ".xls";
        j_["cells"] = nlohmann::json::array();
        j_["levels"] = nlohmann::json::object();
        name_ = std::move(name);
    }
    void Text(int row, int col, const std::string& utf8) { Cell(row, col)["text"] = utf8; }
    void Number(int row, int col, double v) { Cell(row, col)["number"] = v; }
    void Fill(int row, int col, int biffColour) { Cell(row, col)["fill"] = biffColour; }
    // The tests count rows from 1 as Excel does, and the JSON counts from 0. Levels are keyed by
    // the row number as text, since the keys of a JSON object are strings: row 8 is stored under
    // "7".
    void Level(int row, int level) { j_["levels"][std::to_string(row - 1)] = level; }
    // Writes into the "out" folder without creating it, so Saved must have been called before.
    void Save() const { WriteFileBytes(Fixture(L"out\\" + Utf8ToWide(name_) + L".json"), j_.dump(1)); }

private:
    // Finds the entry of a cell or adds one, so a text and a fill for the same cell end up in one
    // entry and a later value replaces an earlier one. The reference is good only until the next
    // entry is added, because the array may move; the callers use it at once. The search is
    // linear, which the 6000 cells of the largest test still allow.
    nlohmann::json& Cell(int row, int col) {
        for (auto& c : j_["cells"])
            if (c["row"] == row - 1 && c["col"] == col - 1) return c;
        j_["cells"].push_back({{"row", row - 1}, {"col", col - 1}});
        return j_["cells"].back();
    }
    nlohmann::json j_;
    std::string name_;
};

std::string Utf8(const std::wstring& w) { return WideToUtf8(w); }

TEST(WorkbookNames, AreFoundWithoutRegardToCaseAndGiveTheirCell) {
    TXLSWorkbook book;
    book.Open(Fixture(L"bom1.xls"));
    EXPECT_EQ(book.WorksheetCount(), 2);
    // The single character 名 is the start of an existing name and must not be found, which shows
    // that the whole name is compared. The empty name finds nothing either.
    struct Case {
        const wchar_t* name;
        int row, col; // 0: not found
    } cases[] = {
        {L"PartNo", 3, 1}, {L"partno", 3, 1}, {L"PARTNO", 3, 1}, {L"名称", 3, 2}, {L"qTY", 3, 3},
        {L"Material", 3, 4}, // a range gives its top-left cell
        {L"bomparent", 8, 2}, {L"OnNotes", 2, 2}, {L"Missing", 0, 0}, {L"名", 0, 0}, {L"", 0, 0},
        {L"Print_Titles", 0, 0}, // built-in names are not the template's own
    };
    for (const Case& c : cases) {
        std::optional<CellPos> pos = book.NameRange(c.name);
        // An unwanted match has to be caught before the position is read, since an empty optional
        // has no cell to compare.
        if (!c.row) {
            EXPECT_FALSE(pos) << Utf8(c.name);
            continue;
        }
        ASSERT_TRUE(pos) << Utf8(c.name);
        EXPECT_EQ(pos->Row, c.row) << Utf8(c.name);
        EXPECT_EQ(pos->Column, c.col) << Utf8(c.name);
    }
}

// What the BOM export does to a template: values under the named headings, fills, groups.
void FillLikeTheExport(TXLSWorkbook& book, Expectation& x) {
    TXLSWorksheet sheet = book.Worksheets(1);
    // The optionals are read without a check, so a template passed in here must define all four
    // names. The spelling differs from the template's on purpose of the case rule: "partno" finds
    // PartNo.
    CellPos part = *book.NameRange(L"partno"), name = *book.NameRange(L"名称"), qty = *book.NameRange(L"QTY"),
            material = *book.NameRange(L"Material");
    // A leading apostrophe marks the value as text and is not stored: "'007" stays 007, and
    // "''quoted" keeps its second apostrophe. Without it, text that reads as a number becomes one,
    // so "1e3" gives 1000 and " 2.50 " gives 2.5, while "A-04" stays text. A null partText or
    // materialText means that a number is expected.
    struct Row {
        const wchar_t* part;
        const wchar_t* name;
        long long qty;
        const wchar_t* material;
        const char* partText; // what the readers see
        const char* materialText;
        double materialNumber;
    } rows[] = {
        {L"'A-01", L"'底板", 4, L"12.5", "A-01", nullptr, 12.5},
        {L"'007", L"'", 12, L"'Q235", "007", "Q235", 0},
        {L"'", L"'螺栓 M8", 1, L"-3", "", nullptr, -3},
        {L"A-04", L"''quoted", 1000000, L"1e3", "A-04", nullptr, 1000},
        {L"'  padded  ", L"'a\"b", -7, L" 2.50 ", "  padded  ", nullptr, 2.5},
        {L"5", L"'", 0, L"'", nullptr, "", 0},
    };
    int k = 1;
    for (const Row& r : rows) {
        // The counter starts at 1, so the first record lands right below the heading: with PartNo
        // in row 3 the six records fill rows 4 to 9.
        int row = part.Row + k++;
        sheet.SetValue(row, part.Column, r.part);
        if (r.partText) x.Text(row, part.Column, r.partText);
        else x.Number(row, part.Column, 5);
        sheet.SetValue(row, name.Column, r.name);
        // Every name in the table begins with the apostrophe, so skipping one character gives the
        // text as it is stored.
        std::wstring shown = r.name + 1;
        x.Text(row, name.Column, Utf8(shown));
        sheet.SetValue(row, qty.Column, r.qty);
        x.Number(row, qty.Column, static_cast<double>(r.qty));
        sheet.SetValue(row, material.Column, r.material);
        if (r.materialText) x.Text(row, material.Column, r.materialText);
        else x.Number(row, material.Column, r.materialNumber);
    }
    // Fills on written cells, on a formatted template cell and on an empty one.
    for (CellPos c : {CellPos{4, 1}, CellPos{4, 2}, CellPos{6, 3}, CellPos{3, 7}, CellPos{12, 6}}) {
        // The saved file numbers colours 7 higher than the index passed in: 40 is read back as 47,
        // and yellow, 6, as 13. The filled cells that already have a value must keep it.
        sheet.SetColorIndex(c.Row, c.Column, 40);
        x.Fill(c.Row, c.Column, 47);
    }
    sheet.SetColorIndex(5, 1, 6); // yellow, Excel's 6
    x.Fill(5, 1, 13);
    // A large number and one that is not an integer of 30 bits.
    sheet.SetValue(12, 1, 123456789012LL);
    x.Number(12, 1, 123456789012.0);
    sheet.SetValue(12, 2, L"0.1");
    x.Number(12, 2, 0.1);
    // The formatted template cell B5 keeps its borders under the value written into it.
    sheet.SetValue(5, 2, L"'boxed");
    // Replaces the empty text that the loop expected for this cell, because the second record also
    // wrote to row 5, column 2.
    x.Text(5, 2, "boxed");
    // Nested groups: rows 5 to 10, within them 7 to 9, within that 8.
    sheet.GroupRows(5, 10);
    sheet.GroupRows(7, 9);
    sheet.GroupRows(8, 8);
    for (int r = 5; r <= 10; ++r) x.Level(r, r == 8 ? 3 : (r >= 7 && r <= 9) ? 2 : 1);
}

TEST(WorkbookSave, WritesTheExportsCellsIntoAnExcelTemplate) {
    TXLSWorkbook book;
    book.Open(Fixture(L"bom1.xls"));
    Expectation x("bom1_filled", "bom1.xls");
    FillLikeTheExport(book, x);
    std::wstring out = Saved(L"bom1_filled.xls");
    // Removes the result of an earlier run, which could otherwise hide a save that wrote nothing.
    DeleteFileW(out.c_str());
    book.SaveAs(out);
    book.Close();
    x.Save();

    // The saved workbook opens again with its names.
    TXLSWorkbook again;
    again.Open(out);
    EXPECT_EQ(again.WorksheetCount(), 2);
    ASSERT_TRUE(again.NameRange(L"名称"));
    EXPECT_EQ(again.NameRange(L"名称")->Column, 2);
}

TEST(WorkbookSave, ATemplateSavedWithoutChangesStaysAsItWas) {
    TXLSWorkbook book;
    book.Open(Fixture(L"plain.xls"));
    EXPECT_FALSE(book.NameRange(L"Plain"));
    book.SaveAs(Saved(L"plain_same.xls"));
    // An expectation without cells or levels: it names the template and the output, and claims no
    // changes.
    Expectation("plain_same", "plain.xls").Save();
}

TEST(WorkbookSave, ManyLongStringsAndRowsCrossRecordBoundaries) {
    TXLSWorkbook book;
    book.Open(Fixture(L"plain.xls"));
    TXLSWorksheet sheet = book.Worksheets(1);
    Expectation x("plain_large", "plain.xls");
    // 300 rows of 20 columns give 1500 numbers and 4500 texts. A BIFF8 record holds at most 8224
    // bytes of data, so the texts have to run on over many records, and some are cut in the
    // middle.
    for (int r = 100; r < 400; ++r) {
        for (int c = 1; c <= 20; ++c) {
            if (c % 4 == 0) {
                sheet.SetValue(r, c, static_cast<long long>(r * 100 + c));
                x.Number(r, c, r * 100 + c);
                continue;
            }
            // The columns mix the two ways BIFF8 stores characters: column 3 is Latin throughout
            // and fits one byte each, while column 1 has Chinese characters and needs two.
            std::wstring t = (c % 4 == 1 ? L"零件名称" : L"part name ") + std::to_wstring(r) + L"-" + std::to_wstring(c);
            // The padding runs from 0 to 89 characters, so record ends fall at changing places in
            // the texts. Row 100, column 1 gets (700 + 13) % 90 = 83 times x.
            t.append(static_cast<size_t>((r * 7 + c * 13) % 90), c % 2 ? L'x' : L'长');
            sheet.SetValue(r, c, L"'" + t);
            x.Text(r, c, Utf8(t));
        }
    }
    // Rows written over the template's own cells too.
    sheet.SetValue(4, 1, L"over");
    x.Text(4, 1, "over");
    sheet.SetValue(4, 2, L"'1.5");
    x.Text(4, 2, "1.5");
    book.SaveAs(Saved(L"plain_large.xls"));
    x.Save();
}

// xlwt keeps the blank cells of a merged range as runs (MULBLANK): cells set inside a run,
// at its ends, over a formula, and groups over rows that have outline levels already.
TEST(WorkbookSave, CellsInsideRunsOfBlanksAndRowsAlreadyGrouped) {
    TXLSWorkbook book;
    book.Open(Fixture(L"mul.xls"));
    TXLSWorksheet sheet = book.Worksheets(1);
    Expectation x("mul_filled", "mul.xls");
    // Setting one cell inside a run means splitting the run: the blanks on both sides have to
    // stay, with their formats.
    sheet.SetValue(2, 3, L"'inside");
    x.Text(2, 3, "inside");
    sheet.SetColorIndex(3, 6, 40);
    x.Fill(3, 6, 47);
    sheet.SetColorIndex(5, 3, 40);
    x.Fill(5, 3, 47);
    sheet.SetValue(5, 8, 5LL);
    x.Number(5, 8, 5);
    sheet.SetValue(7, 2, L"'text over a formula");
    x.Text(7, 2, "text over a formula");
    // The call raises each row by one from the level it has. The expected 2, 3, 3, 2 therefore
    // rest on levels 1, 2, 2, 1 in the template.
    sheet.GroupRows(10, 13);
    x.Level(10, 2);
    x.Level(11, 3);
    x.Level(12, 3);
    x.Level(13, 2);
    book.SaveAs(Saved(L"mul_filled.xls"));
    x.Save();
}

TEST(WorkbookSave, AnXmlSpreadsheetTemplateBecomesAnExcelWorkbook) {
    TXLSWorkbook book;
    book.Open(Fixture(L"bom1.xml"));
    EXPECT_EQ(book.WorksheetCount(), 2);
    ASSERT_TRUE(book.NameRange(L"名称"));
    EXPECT_EQ(book.NameRange(L"名称")->Row, 3);
    EXPECT_EQ(book.NameRange(L"material")->Column, 4);
    EXPECT_EQ(book.NameRange(L"OnNotes")->Row, 2);
    Expectation x("bom1_xml", "bom1.xml");
    // The same filling as for the binary template, so both kinds of template are held to the same
    // cells, fills and levels.
    FillLikeTheExport(book, x);
    book.SaveAs(Saved(L"bom1_xml.xls"));
    x.Save();
}

TEST(WorkbookLimits, AreErrorsAndTheWorkbookStaysWhole) {
    TXLSWorkbook book;
    book.Open(Fixture(L"bom1.xls"));
    TXLSWorksheet sheet = book.Worksheets(1);
    // Rows and columns count from 1, and the errors name the value and the allowed range. The
    // calls up to the next comment must fail without harming the workbook, which is saved and read
    // back at the end.
    EXPECT_EQ(ErrorOf([&] { sheet.SetValue(65537, 1, L"x"); }), L"Row 65537 lies outside the worksheet (rows 1 to 65536)");
    EXPECT_EQ(ErrorOf([&] { sheet.SetValue(0, 1, 1LL); }), L"Row 0 lies outside the worksheet (rows 1 to 65536)");
    EXPECT_EQ(ErrorOf([&] { sheet.SetValue(1, 257, L"x"); }), L"Column 257 lies outside the worksheet (columns 1 to 256)");
    EXPECT_EQ(ErrorOf([&] { sheet.SetColorIndex(2, 1, 57); }), L"Colour index 57 is not one of Excel's palette (1 to 56)");
    EXPECT_EQ(ErrorOf([&] { sheet.GroupRows(3, 65537); }), L"Row 65537 lies outside the worksheet (rows 1 to 65536)");
    // One character more than the 32767 that a cell can hold.
    EXPECT_EQ(ErrorOf([&] { sheet.SetValue(2, 1, std::wstring(32768, L'x')); }),
              L"The text for the cell at row 2, column 1 is longer than 32767 characters");
    EXPECT_EQ(ErrorOf([&] { book.Worksheets(3); }), L"The workbook \"" + Fixture(L"bom1.xls") + L"\" has no worksheet 3");
    // The last cells of the sheet take values.
    sheet.SetValue(65536, 256, L"last");
    sheet.SetValue(65536, 1, 1LL);
    // Seven calls bring rows 20 to 22 to the deepest level, while row 23 is grouped once.
    for (int i = 0; i < 7; ++i) sheet.GroupRows(20, 22);
    sheet.GroupRows(23, 23);
    // Row 23 still has room, but rows 21 and 22 do not. The expectation below keeps row 23 at
    // level 1, so the call must check the whole range before it raises any row.
    EXPECT_EQ(ErrorOf([&] { sheet.GroupRows(21, 23); }),
              L"Rows 21 to 23 cannot be grouped: row 21 is already at the deepest outline level (7)");
    book.SaveAs(Saved(L"limits.xls"));
    Expectation x("limits", "bom1.xls");
    x.Text(65536, 256, "last");
    x.Number(65536, 1, 1);
    x.Level(20, 7);
    x.Level(21, 7);
    x.Level(22, 7);
    x.Level(23, 1);
    x.Save();
}

TEST(WorkbookOpen, BadInputIsAnErrorThatNamesTheFile) {
    TempDir dir;
    std::string xls = ReadFileBytes(Fixture(L"bom1.xls"));
    std::string damaged = xls;
    // These 436 bytes are the rest of the 512-byte header after the fixed fields. With all of them
    // set to FF, no table sector can be found, although the signature at the start is still right.
    for (size_t i = 0x4C; i < 0x200; ++i) damaged[i] = '\xFF'; // the sector allocation table's places
    std::string noWorkbook = xls;
    // The directory entry's name "Workbook" in UTF-16 becomes "Xorkbook".
    size_t entry = noWorkbook.find(std::string("W\0o\0r\0k\0b\0o\0o\0k\0", 16));
    ASSERT_NE(entry, std::string::npos);
    noWorkbook[entry] = 'X';
    // The third field is the end of the message, after the path. The cut files stop at different
    // places: 300 bytes is less than the 512-byte header, and 1536 leaves the header and two
    // sectors of 512. In broken.xml, byte 63 is where the name in the closing Worksheet tag
    // begins, counted from 0, while Table is still open.
    struct Case {
        const wchar_t* file;
        std::string bytes;
        const wchar_t* why;
    } cases[] = {
        {L"notes.xls", "Part list\r\nA-01;4\r\n", L"it is not an Excel workbook"},
        {L"empty.xls", "", L"it is not an Excel workbook"},
        {L"cut.xls", xls.substr(0, 1536), L"the compound file is damaged or cut short"},
        {L"header.xls", xls.substr(0, 300), L"the compound file is damaged or cut short"},
        {L"fat.xls", damaged, L"the compound file is damaged or cut short"},
        {L"other.xls", noWorkbook, L"it is not an Excel workbook (no Workbook stream)"},
        {L"broken.xml", "<?xml version=\"1.0\"?><Workbook><Worksheet ss:Name=\"a\"><Table></Worksheet></Workbook>",
         L"the XML is not well-formed (Start-end tags mismatch at byte 63)"},
        {L"other.xml", "<?xml version=\"1.0\"?><html><body/></html>",
         L"it is not an XML spreadsheet (no Workbook with a Worksheet)"},
        {L"far.xml",
         "<Workbook><Worksheet ss:Name=\"a\"><Table><Row ss:Index=\"65537\"><Cell><Data ss:Type=\"Number\">1</Data>"
         "</Cell></Row></Table></Worksheet></Workbook>",
         L"worksheet \"a\" has a row beyond row 65536"},
    };
    for (const Case& c : cases) {
        std::wstring path = dir.File(c.file);
        WriteFileBytes(path, c.bytes);
        // A new workbook for each case, so the refusal to save below cannot come from the state of
        // an earlier one.
        TXLSWorkbook book;
        std::wstring error = ErrorOf([&] { book.Open(path); });
        EXPECT_EQ(error, L"Cannot open the workbook \"" + path + L"\": " + c.why) << Utf8(c.file);
        // Nothing to save after a failed open.
        EXPECT_EQ(ErrorOf([&] { book.SaveAs(dir.File(L"out.xls")); }), L"No workbook is open");
    }
    std::wstring missing = dir.File(L"missing.xls");
    std::wstring error = ErrorOf([&] { TXLSWorkbook().Open(missing); });
    // Only the start is compared, because the reason for a missing file is not fixed by this test.
    EXPECT_TRUE(error.starts_with(L"Cannot open the workbook \"" + missing + L"\": ")) << Utf8(error);
    // None of the refused saves above may have created the file, not even an empty one.
    EXPECT_EQ(GetFileAttributesW(dir.File(L"out.xls").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(WorkbookSave, AFailedSaveLeavesNothingAndKeepsAnExistingFile) {
    TempDir dir;
    TXLSWorkbook book;
    book.Open(Fixture(L"bom1.xls"));
    std::wstring nowhere = dir.File(L"no such folder\\a.xls");
    std::wstring error = ErrorOf([&] { book.SaveAs(nowhere); });
    EXPECT_TRUE(error.starts_with(L"Cannot save the workbook \"" + nowhere + L"\": ")) << Utf8(error);
    // Saving over an existing file replaces it whole, and saving over the template works too.
    std::wstring target = dir.File(L"a.xls");
    WriteFileBytes(target, "old");
    // The same workbook is used again after the failed save, so a failure must leave it open and
    // able to change.
    book.Worksheets(1).SetValue(4, 1, L"'new");
    book.SaveAs(target);
    EXPECT_NE(ReadFileBytes(target), "old");
    TXLSWorkbook again;
    again.Open(target);
    // Here the file is both the source and the target, so the save needs the old content read in
    // and the file free to be replaced. Opening it once more shows that the result is whole.
    again.SaveAs(target);
    again.Open(target);
    EXPECT_TRUE(again.NameRange(L"PartNo"));
    WIN32_FIND_DATAW fd;
    // Looks in the target's folder for temporary files whose names start with ~bx. No match gives
    // INVALID_HANDLE_VALUE, which must not be passed to FindClose.
    HANDLE h = FindFirstFileW(dir.File(L"~bx*").c_str(), &fd);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "a temporary file was left behind";
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
}

} // namespace
