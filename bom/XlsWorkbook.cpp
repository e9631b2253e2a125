/*
 * Loads an Excel workbook into a Book held in memory, lets worksheets change cells, fills and row
 * grouping in it, and writes it back as a compound file. Open accepts either a compound file with
 * a Workbook stream or spreadsheet XML converted to the same kind of stream, so both feed one BIFF
 * reader. A TXLSWorksheet points into the open Book and one of its Sheets, and must not be used
 * once Open or Close has dropped that Book. Edits touch the cell entries and row records and set
 * change flags; SaveAs uses these flags to refresh the derived records before the stream is
 * written.
 */
#include "XlsWorkbook.h"

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "BrevError.h"
#include "OleAuto.h"
#include "XlsBiff.h"
#include "XlsSpreadsheetMl.h"
#include "commonfunction.h"

namespace xls {

namespace {

constexpr size_t kMaxXfs = 4050; // what Excel 97-2003 reads
constexpr size_t kMaxTextLength = 32767;

[[noreturn]] void OpenError(const std::wstring& fileName, const std::wstring& why) {
    throw BrevError(L"Cannot open the workbook \"" + fileName + L"\": " + why);
}

// Copies the bytes into global memory and opens a read-only storage over them. An empty pointer
// stands for every failure, and callers turn it into their own message.
ole::ComPtr<IStorage> StorageOnBytes(const std::string& bytes) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!mem) return {};
    std::memcpy(GlobalLock(mem), bytes.data(), bytes.size());
    GlobalUnlock(mem);
    ole::ComPtr<ILockBytes> lock;
    // With TRUE the byte array object owns the memory and frees it on its last release, so
    // GlobalFree is right only where its creation failed.
    if (FAILED(CreateILockBytesOnHGlobal(mem, TRUE, lock.Receive()))) {
        GlobalFree(mem);
        return {};
    }
    ole::ComPtr<IStorage> stg;
    // StgIsStorageILockBytes answers S_FALSE for bytes that are no storage, which SUCCEEDED would
    // accept; hence the comparison with S_OK.
    if (StgIsStorageILockBytes(lock.get()) != S_OK ||
        FAILED(StgOpenStorageOnILockBytes(lock.get(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                          stg.Receive())))
        return {};
    return stg;
}

// The Workbook stream of a compound file; throws with the reason when there is none.
std::string ReadWorkbookStream(const std::wstring& fileName, const std::string& bytes) {
    ole::ComPtr<IStorage> stg = StorageOnBytes(bytes);
    if (!stg) OpenError(fileName, L"the compound file is damaged or cut short");
    ole::ComPtr<IStream> s;
    if (FAILED(stg->OpenStream(L"Workbook", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.Receive()))) {
        // The Book stream is opened only to choose a more helpful message; both branches end in an
        // exception.
        if (SUCCEEDED(stg->OpenStream(L"Book", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.Receive())))
            OpenError(fileName, L"it is an Excel 5.0/95 workbook; save it as an Excel 97-2003 workbook");
        OpenError(fileName, L"it is not an Excel workbook (no Workbook stream)");
    }
    STATSTG st{};
    if (FAILED(s->Stat(&st, STATFLAG_NONAME)) || st.cbSize.QuadPart > 0x7FFFFFFF)
        OpenError(fileName, L"the compound file is damaged or cut short");
    std::string stream(static_cast<size_t>(st.cbSize.QuadPart), '\0');
    ULONG got = 0;
    // IStream::Read can succeed with fewer bytes than asked for, so the count is compared as well
    // as the result. The size check above also keeps the length within the ULONG that Read takes.
    if (!stream.empty() &&
        (FAILED(s->Read(stream.data(), static_cast<ULONG>(stream.size()), &got)) || got != stream.size()))
        OpenError(fileName, L"the compound file is damaged or cut short");
    return stream;
}

std::string ReadWholeFile(const std::wstring& fileName) {
    // Sharing write access lets the open succeed while another program has the file open for
    // writing, as long as that program shares reading.
    HANDLE f = CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) OpenError(fileName, ole::HResultText(HRESULT_FROM_WIN32(GetLastError())));
    LARGE_INTEGER size{};
    std::string bytes;
    bool ok = GetFileSizeEx(f, &size) && size.QuadPart < 0x40000000;
    if (ok) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        ok = bytes.empty() || (ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
                               got == bytes.size());
    }
    // Taken before CloseHandle, which could overwrite the thread's last error.
    DWORD err = GetLastError();
    CloseHandle(f);
    if (!ok) OpenError(fileName, ole::HResultText(HRESULT_FROM_WIN32(err)));
    return bytes;
}

bool IsCompoundFile(const std::string& bytes) {
    static const char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

// Tests only the first character after an optional UTF-8 byte order mark and blanks. Whether the
// content is well-formed and a spreadsheet is left to SpreadsheetMlToBiff.
bool LooksLikeXml(const std::string& bytes) {
    size_t i = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (i < bytes.size() && std::strchr(" \t\r\n", bytes[i])) ++i;
    return i < bytes.size() && bytes[i] == '<';
}

wchar_t UserDecimalSeparatorChar() {
    wchar_t buf[8];
    // The returned length includes the terminating null, so more than 1 means at least one real
    // character. Only the first one is used, and a failed call (0) falls back to a point.
    return GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buf, 8) > 1 ? buf[0] : L'.';
}

// --- cells

std::wstring CellName(uint32_t row, uint16_t col) {
    // Takes zero-based positions, as the Sheet stores them, and shows the one-based numbers that
    // callers of the worksheet methods use.
    return L"row " + std::to_wstring(row + 1) + L", column " + std::to_wstring(col + 1);
}

// Takes the one-based numbers of the public methods. It has to run before they subtract 1 and cast
// to unsigned types, where a row of 0 would become a huge index.
void CheckCell(int row, int column) {
    if (row < 1 || row > kMaxRows)
        throw BrevError(L"Row " + std::to_wstring(row) + L" lies outside the worksheet (rows 1 to 65536)");
    if (column < 1 || column > kMaxColumns)
        throw BrevError(L"Column " + std::to_wstring(column) + L" lies outside the worksheet (columns 1 to 256)");
}

// A row's own format wins over a column's, and it counts only when the row record's 0x80 flag is
// set. Format 15 is the default cell format of a BIFF workbook.
uint16_t DefaultXf(const Sheet& sh, uint32_t row, uint16_t col) {
    if (row < sh.rows.size()) {
        const RowEntry& r = sh.rows[row];
        if (r.hasRecord && (U16(r.record, 12) & 0x80)) return U16(r.record, 14) & 0x0FFF;
    }
    for (const ColumnFormat& c : sh.columns)
        if (c.first <= col && col <= c.last) return c.xf;
    return 15;
}

// Splits a MULRK or MULBLANK into one RK or BLANK record per cell.
void Explode(std::vector<CellEntry>& cells, size_t at) {
    // The record is moved out of the entry first, because the view d must stay valid until the
    // singles are built, and the entry itself is erased at the end.
    std::string raw = std::move(cells[at].raw);
    std::string_view d(raw);
    uint16_t type = U16(d, 0);
    d.remove_prefix(4);
    uint16_t row = U16(d, 0), first = cells[at].first, last = cells[at].last;
    std::vector<CellEntry> singles;
    for (uint16_t c = first; c <= last; ++c) {
        CellEntry e;
        e.first = e.last = c;
        std::string data;
        PutU16(data, row);
        PutU16(data, c);
        if (type == rt::kMulRk) {
            // After the row and first column (4 bytes) a MULRK holds 6 bytes per cell: a format
            // and a 4-byte RK value. The third cell thus starts at 4 + 2 * 6 = 16. A MULBLANK
            // holds only the 2-byte formats, which puts its third cell at 8.
            size_t at6 = 4 + size_t(c - first) * 6;
            e.xf = U16(d, at6);
            PutU16(data, e.xf);
            PutU32(data, U32(d, at6 + 2));
            PutRecord(e.raw, rt::kRk, data);
        } else {
            e.xf = U16(d, 4 + size_t(c - first) * 2);
            PutU16(data, e.xf);
            PutRecord(e.raw, rt::kBlank, data);
        }
        singles.push_back(std::move(e));
    }
    cells.erase(cells.begin() + at);
    cells.insert(cells.begin() + at, std::make_move_iterator(singles.begin()), std::make_move_iterator(singles.end()));
}

// The row must already exist in sh.rows. A row without a record gets a default one of 16 bytes;
// its two column bounds stay 0 here and are filled in by UpdateCellTable, which looks at the
// changed flag set below.
void MarkRowUsed(Sheet& sh, uint32_t row) {
    RowEntry& r = sh.rows[row];
    r.changed = true;
    if (r.hasRecord) return;
    r.hasRecord = true;
    r.record.clear();
    PutU16(r.record, static_cast<uint16_t>(row));
    PutU16(r.record, 0);
    PutU16(r.record, 0);
    PutU16(r.record, sh.defaultRowHeight);
    PutU32(r.record, 0);
    PutU16(r.record, 0x0100);
    PutU16(r.record, 15);
}

// The cell at (Row, Col), zero-based, made when missing: a blank with the format that
// Excel gives a cell typed there.
CellEntry& TouchCell(Sheet& sh, uint32_t row, uint16_t col) {
    if (sh.rows.size() <= row) sh.rows.resize(size_t(row) + 1);
    std::vector<CellEntry>& cells = sh.rows[row].cells;
    MarkRowUsed(sh, row);
    sh.cellsChanged = true;
    // Entries are sorted by column and do not overlap, so the first one whose last column is not
    // before col either covers col or marks the place to insert. The returned reference holds
    // until the row's cells or the sheet's rows are next inserted into or resized.
    auto it = std::lower_bound(cells.begin(), cells.end(), col, [](const CellEntry& e, uint16_t c) { return e.last < c; });
    if (it != cells.end() && it->first <= col) {
        if (it->first != it->last) {
            // The index is worked out before Explode, which invalidates the iterator. For an entry
            // over columns 2 to 5 and col 4, the wanted single cell lies 2 places after the
            // entry's old position.
            size_t at = static_cast<size_t>(it - cells.begin()) + (col - it->first);
            Explode(cells, static_cast<size_t>(it - cells.begin()));
            return cells[at];
        }
        return *it;
    }
    CellEntry e;
    e.first = e.last = col;
    e.kind = CellEntry::kBlank;
    e.xf = DefaultXf(sh, row, col);
    return *cells.insert(it, std::move(e));
}

// A formula that other cells share or an array formula starts here: replacing it would
// leave those cells without their formula.
void CheckReplaceable(const CellEntry& e, uint32_t row) {
    // Only cells still kept as raw records can carry such a formula; numbers, texts and blanks set
    // through this code have none.
    if (e.kind != CellEntry::kRaw) return;
    std::string_view d(e.raw);
    // Raw data may hold several records in a row, each with a 2-byte type, a 2-byte length and its
    // data. The walk starts behind the cell's own record and looks at those that follow it.
    for (size_t pos = 4 + U16(d, 2); pos + 4 <= d.size(); pos += 4 + U16(d, pos + 2)) {
        uint16_t t = U16(d, pos);
        if (t == rt::kShrFmla || t == rt::kArray || t == rt::kTable)
            throw BrevError(L"The cell at " + CellName(row, e.first) +
                            L" holds a formula that other cells share; it cannot be replaced");
    }
}

// A raw cell record carries its format too: 4 bytes of header, then row and column, put it at
// offset 8. Both copies must agree. The entry must cover one cell, as TouchCell ensures.
void SetXf(CellEntry& e, uint16_t xf) {
    e.xf = xf;
    if (e.kind == CellEntry::kRaw) SetU16(e.raw, 8, xf);
}

// Returns the index of the text in the shared string table, adding it when plainStrings does not
// know it yet. The reference count rises on each call, even for a text found again, because it
// counts uses and not distinct strings.
uint32_t AddString(Book& book, std::u16string text) {
    ++book.stringRefs;
    auto found = book.plainStrings.find(text);
    if (found != book.plainStrings.end()) return found->second;
    uint32_t index = static_cast<uint32_t>(book.strings.size());
    // The map takes its copy of the text before the text is moved into the table entry below.
    book.plainStrings.emplace(text, index);
    SharedString s;
    s.text = std::move(text);
    book.strings.push_back(std::move(s));
    return index;
}

// Returns a format equal to xf except for a solid fill in the given palette entry, creating it at
// most once per pair. Cells share format records, so changing the existing one would recolour
// every other cell that uses it.
uint16_t FilledXf(Book& book, uint16_t xf, uint8_t colour) {
    // The colour takes the low 8 bits, so each pair has its own key: format 15 with palette entry
    // 10 gives 15 * 256 + 10 = 3850.
    uint32_t key = uint32_t(xf) << 8 | colour;
    auto found = book.fills.find(key);
    if (found != book.fills.end()) return found->second;
    if (xf >= book.xfRecords.size() || book.globals[book.xfRecords[xf]].data.size() < 20)
        throw BrevError(L"The workbook has no cell format " + std::to_wstring(xf));
    if (book.xfRecords.size() >= kMaxXfs)
        throw BrevError(L"The workbook has too many cell formats (Excel 97-2003 takes " + std::to_wstring(kMaxXfs) + L")");
    Record r = book.globals[book.xfRecords[xf]];
    r.data[9] = static_cast<char>(r.data[9] | 0x40); // the cell's own fill, not its style's
    SetU32(r.data, 14, (U32(r.data, 14) & 0x03FFFFFF) | 1u << 26); // solid pattern
    // The low 7 bits are the pattern colour and the next 7 the background, where 64 is the
    // automatic one. Palette entry 10 gives 0x2000 | 0x0A = 0x200A, with the top two bits kept
    // from the old format.
    SetU16(r.data, 18, static_cast<uint16_t>((U16(r.data, 18) & ~0x3FFF) | colour | 64 << 7));
    // Cells refer to formats by their order in the stream, so the new record goes right behind the
    // last one and no existing index changes. Stored positions of records from there on (string
    // table, sheet entries) move up by one and are corrected below.
    size_t at = book.xfRecords.back() + 1;
    book.globals.insert(book.globals.begin() + at, std::move(r));
    if (book.sstAt >= at) ++book.sstAt;
    for (size_t& b : book.boundSheets)
        if (b >= at) ++b;
    book.xfRecords.push_back(at);
    uint16_t index = static_cast<uint16_t>(book.xfRecords.size() - 1);
    book.fills.emplace(key, index);
    return index;
}

// --- what a save rebuilds

Record* FindRecord(std::vector<Record>& records, uint16_t type) {
    for (Record& r : records)
        if (r.type == type) return &r;
    return nullptr;
}

// Makes the sheet records agree with the outline levels in its rows. The low 3 bits of the word at
// offset 12 of a row record are its level.
void UpdateOutline(Sheet& sh) {
    int levels = 0;
    for (const RowEntry& r : sh.rows)
        if (r.hasRecord) levels = std::max(levels, U16(r.record, 12) & 7);
    // Finds where a missing record belongs: before the first record of the given types, or before
    // the last record when there is none. The search starts at 1 so that nothing lands ahead of
    // the sheet's opening record.
    auto before = [&](std::initializer_list<uint16_t> types) {
        for (size_t i = 1; i < sh.records.size(); ++i)
            if (std::find(types.begin(), types.end(), sh.records[i].type) != types.end()) return i;
        return sh.records.size() - 1;
    };
    Record* guts = FindRecord(sh.records, rt::kGuts);
    if (!guts) {
        size_t at = before({rt::kDefaultRowHeight, rt::kWsBool, rt::kDefColWidth, rt::kColInfo, rt::kDimensions});
        // An insertion at or before the remembered index position pushes that record back by one.
        if (at <= sh.indexAt) ++sh.indexAt;
        sh.records.insert(sh.records.begin() + at, Record{rt::kGuts, std::string(8, '\0')});
        guts = &sh.records[at];
    }
    if (guts->data.size() >= 8) {
        // Room for the outline symbols beside the rows, and the number of level buttons, which is
        // one more than the deepest level. One level gives a width of 5 + 12 * 2 = 29 and a count
        // of 2; no level gives 0 for both.
        SetU16(guts->data, 0, static_cast<uint16_t>(levels ? 5 + 12 * (levels + 1) : 0));
        SetU16(guts->data, 4, static_cast<uint16_t>(levels ? levels + 1 : 0));
    }
    Record* wsBool = FindRecord(sh.records, rt::kWsBool);
    if (!wsBool) {
        size_t at = before({rt::kDefColWidth, rt::kColInfo, rt::kDimensions});
        if (at <= sh.indexAt) ++sh.indexAt;
        sh.records.insert(sh.records.begin() + at, Record{rt::kWsBool, std::string("\xC1\x04", 2)});
        wsBool = &sh.records[at];
    }
    if (wsBool->data.size() >= 2) SetU16(wsBool->data, 0, U16(wsBool->data, 0) | 0x0400); // outline symbols
    // The sheet's window has its own switch for showing outline symbols, kept among the records
    // behind the cells.
    if (Record* window = FindRecord(sh.tail, rt::kWindow2); window && window->data.size() >= 2)
        SetU16(window->data, 0, U16(window->data, 0) | 0x0080);
}

// Recomputes the used area from the cells. Rows and first column are zero-based and the ends are
// one past the last: cells from B3 to D10 give rows 2 and 10, columns 1 and 4. A sheet without
// cells gets zeros.
void UpdateCellTable(Sheet& sh) {
    uint32_t rowFirst = UINT32_MAX, rowLast = 0;
    uint16_t colFirst = UINT16_MAX, colLast = 0;
    for (uint32_t r = 0; r < sh.rows.size(); ++r) {
        RowEntry& row = sh.rows[r];
        if (!row.cells.empty()) {
            rowFirst = std::min(rowFirst, r);
            rowLast = r;
            // Cells are sorted by column, so the front and back entries bound the row; back().last
            // also covers an entry that spans several columns.
            colFirst = std::min(colFirst, row.cells.front().first);
            colLast = std::max(colLast, row.cells.back().last);
        }
        // Only rows touched by an edit get new bounds; the others keep those they were read with.
        if (row.changed && row.hasRecord) {
            SetU16(row.record, 2, row.cells.empty() ? 0 : row.cells.front().first);
            SetU16(row.record, 4, static_cast<uint16_t>(row.cells.empty() ? 0 : row.cells.back().last + 1));
        }
    }
    Record* dim = FindRecord(sh.records, rt::kDimensions);
    if (!dim) return;
    bool empty = rowFirst == UINT32_MAX;
    SetU32(dim->data, 0, empty ? 0 : rowFirst);
    SetU32(dim->data, 4, empty ? 0 : rowLast + 1);
    SetU16(dim->data, 8, empty ? 0 : colFirst);
    SetU16(dim->data, 10, static_cast<uint16_t>(empty ? 0 : colLast + 1));
}

// --- saving

void WriteCompoundFile(const std::wstring& target, const Book& book, const std::string& stream) {
    auto fail = [&](const std::wstring& why) { throw BrevError(L"Cannot save the workbook \"" + target + L"\": " + why); };
    std::wstring dir = ExtractFileDir(target);
    wchar_t tmp[MAX_PATH];
    if (!GetTempFileNameW(dir.empty() ? L"." : dir.c_str(), L"~bx", 0, tmp)) fail(ole::HResultText(HRESULT_FROM_WIN32(GetLastError())));
    try {
        ole::ComPtr<IStorage> dst;
        // GetTempFileNameW has already created an empty file of this name, so STGM_CREATE is
        // needed to replace it.
        HRESULT hr = StgCreateDocfile(tmp, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, dst.Receive());
        if (FAILED(hr)) fail(L"StgCreateDocfile: " + ole::HResultText(hr));
        if (!book.compoundFile.empty()) {
            // The template's other streams (document properties, macros) go along unchanged.
            ole::ComPtr<IStorage> src = StorageOnBytes(book.compoundFile);
            if (!src) fail(L"the template cannot be read again");
            wchar_t workbook[] = L"Workbook";
            // The old Workbook stream is left out because a new one is written below. The list
            // must end in a null pointer.
            wchar_t* exclude[] = {workbook, nullptr};
            hr = src->CopyTo(0, nullptr, exclude, dst.get());
            if (FAILED(hr)) fail(L"IStorage::CopyTo: " + ole::HResultText(hr));
            STATSTG st{};
            if (SUCCEEDED(src->Stat(&st, STATFLAG_NONAME))) dst->SetClass(st.clsid);
        } else {
            // What Excel 97-2003 marks its workbooks with (Excel.Sheet.8).
            static const CLSID kExcelSheet8 = {0x00020820, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
            dst->SetClass(kExcelSheet8);
        }
        ole::ComPtr<IStream> s;
        hr = dst->CreateStream(L"Workbook", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, s.Receive());
        if (FAILED(hr)) fail(L"IStorage::CreateStream: " + ole::HResultText(hr));
        ULARGE_INTEGER size{};
        size.QuadPart = stream.size();
        s->SetSize(size);
        ULONG written = 0;
        hr = s->Write(stream.data(), static_cast<ULONG>(stream.size()), &written);
        if (FAILED(hr) || written != stream.size()) fail(L"IStream::Write: " + ole::HResultText(hr));
        s.Reset();
        hr = dst->Commit(STGC_DEFAULT);
        if (FAILED(hr)) fail(L"IStorage::Commit: " + ole::HResultText(hr));
        // The storage holds the file open exclusively; without this release the move would fail.
        // On an exception the pointers are released on leaving the try block, so the delete in the
        // handler finds the file closed.
        dst.Reset();
        if (!MoveFileExW(tmp, target.c_str(), MOVEFILE_REPLACE_EXISTING)) fail(ole::HResultText(HRESULT_FROM_WIN32(GetLastError())));
    } catch (...) {
        DeleteFileW(tmp);
        throw;
    }
}

// A name and the one-based position of the cell it refers to, or of the top left cell of its area.
struct NameRef {
    std::u16string name;
    CellPos pos;
};

// The workbook-level names that refer to cells, from their NAME records.
std::vector<NameRef> ReadNames(const Book& book) {
    std::vector<NameRef> names;
    for (const Record& r : book.globals) {
        if (r.type != rt::kName) continue;
        std::string_view d(r.data);
        if (d.size() < 15) continue;
        uint16_t flags = U16(d, 0), cce = U16(d, 4), itab = U16(d, 8);
        uint8_t cch = static_cast<uint8_t>(d[3]);
        if ((flags & 0x0020) || itab != 0) continue; // built-in or a sheet's own name
        bool wide = d[14] & 1;
        // The fixed part takes 14 bytes and is followed by a byte whose low bit tells 2-byte from
        // 1-byte characters. The formula begins right behind the characters, so a name of 5 wide
        // characters has it at 15 + 10 = 25.
        size_t at = 15, end = at + size_t(cch) * (wide ? 2 : 1);
        if (end + cce > d.size()) continue;
        NameRef n;
        for (size_t i = at; i < end; i += wide ? 2 : 1)
            n.name.push_back(wide ? static_cast<char16_t>(U16(d, i)) : static_cast<char16_t>(static_cast<uint8_t>(d[i])));
        std::string_view f = d.substr(end, cce);
        if (f.empty()) continue;
        // Dropping the upper bits merges the reference, value and array variants of a token. The
        // size checks below make sure the token is the whole formula, so names for unions,
        // constants or calculations are passed over. The low byte of a column word is the column,
        // the rest being flags: row 4 with column word 0xC002 gives row 5, column 3.
        uint8_t ptg = static_cast<uint8_t>(f[0]) & 0x1F;
        // One reference or area, on a sheet (3-D) or not.
        if (ptg == 0x1A && f.size() == 7) n.pos = {U16(f, 3) + 1, (U16(f, 5) & 0xFF) + 1};
        else if (ptg == 0x1B && f.size() == 11) n.pos = {U16(f, 3) + 1, (U16(f, 7) & 0xFF) + 1};
        else if (ptg == 0x04 && f.size() == 5) n.pos = {U16(f, 1) + 1, (U16(f, 3) & 0xFF) + 1};
        else if (ptg == 0x05 && f.size() == 9) n.pos = {U16(f, 1) + 1, (U16(f, 5) & 0xFF) + 1};
        else continue;
        names.push_back(std::move(n));
    }
    return names;
}

} // namespace

// --- the worksheet

void TXLSWorksheet::SetValue(int row, int column, std::wstring_view text) {
    CheckCell(row, column);
    std::wstring_view t = text;
    bool forceText = !t.empty() && t.front() == L'\'';
    if (forceText) t.remove_prefix(1);
    if (t.size() > kMaxTextLength)
        throw BrevError(L"The text for the cell at " + CellName(row - 1, static_cast<uint16_t>(column - 1)) +
                        L" is longer than 32767 characters");
    uint32_t r = static_cast<uint32_t>(row - 1);
    uint16_t c = static_cast<uint16_t>(column - 1);
    if (!forceText && IsFloatText(t, book_->decimalSeparator)) {
        // IsFloatText allows only digits, signs, the separator, "e" and blanks around them.
        std::string number;
        for (wchar_t ch : t) {
            if (ch == L' ') continue;
            number.push_back(ch == book_->decimalSeparator ? '.' : static_cast<char>(ch));
        }
        double v = 0;
        // std::from_chars takes no leading plus sign, so it is skipped.
        const char* begin = number.c_str() + (number[0] == '+' ? 1 : 0);
        auto [end, ec] = std::from_chars(begin, number.c_str() + number.size(), v);
        // Text that is not consumed to the end or does not fit a double, such as 1e999, falls
        // through and is stored as text.
        if (ec == std::errc() && end == number.c_str() + number.size() && std::isfinite(v)) {
            CellEntry& e = TouchCell(*sheet_, r, c);
            CheckReplaceable(e, r);
            e.kind = CellEntry::kNumber;
            e.number = v;
            e.raw.clear();
            return;
        }
    }
    uint32_t index = AddString(*book_, std::u16string(t.begin(), t.end()));
    CellEntry& e = TouchCell(*sheet_, r, c);
    CheckReplaceable(e, r);
    e.kind = CellEntry::kText;
    e.sst = index;
    e.raw.clear();
}

// Goes straight to a number cell without any text parsing. Values up to 2^53 in size are exact in
// a double; larger ones may be rounded.
void TXLSWorksheet::SetValue(int row, int column, long long value) {
    CheckCell(row, column);
    CellEntry& e = TouchCell(*sheet_, static_cast<uint32_t>(row - 1), static_cast<uint16_t>(column - 1));
    CheckReplaceable(e, static_cast<uint32_t>(row - 1));
    e.kind = CellEntry::kNumber;
    e.number = static_cast<double>(value);
    e.raw.clear();
}

void TXLSWorksheet::SetColorIndex(int row, int column, int colorIndex) {
    CheckCell(row, column);
    if (colorIndex < 1 || colorIndex > 56)
        throw BrevError(L"Colour index " + std::to_wstring(colorIndex) + L" is not one of Excel's palette (1 to 56)");
    // There is no check for shared formulas here, since the cell keeps its content and only its
    // format changes. Colouring a cell again starts from its present format, so the rest of its
    // formatting carries over.
    CellEntry& e = TouchCell(*sheet_, static_cast<uint32_t>(row - 1), static_cast<uint16_t>(column - 1));
    // Excel's colour index n is entry n + 7 of the workbook's palette.
    SetXf(e, FilledXf(*book_, e.xf, static_cast<uint8_t>(colorIndex + 7)));
}

// Raises each row's outline level by one, so repeated calls nest: grouping rows 2 to 5 and then 3
// to 4 gives the levels 1, 2, 2, 1.
void TXLSWorksheet::GroupRows(int firstRow, int lastRow) {
    CheckCell(firstRow, 1);
    CheckCell(lastRow, 1);
    if (firstRow > lastRow)
        throw BrevError(L"Rows " + std::to_wstring(firstRow) + L" to " + std::to_wstring(lastRow) + L" are no range");
    Sheet& sh = *sheet_;
    if (sh.rows.size() < size_t(lastRow)) sh.rows.resize(size_t(lastRow));
    // All rows are checked before the first is changed, so a refused range keeps its levels. The
    // check also keeps the increment below within the 3 bits of the level, without a carry into
    // the flags beside them.
    for (int r = firstRow - 1; r < lastRow; ++r)
        if (sh.rows[r].hasRecord && (U16(sh.rows[r].record, 12) & 7) >= kMaxOutlineLevel)
            throw BrevError(L"Rows " + std::to_wstring(firstRow) + L" to " + std::to_wstring(lastRow) +
                            L" cannot be grouped: row " + std::to_wstring(r + 1) +
                            L" is already at the deepest outline level (7)");
    for (int r = firstRow - 1; r < lastRow; ++r) {
        MarkRowUsed(sh, static_cast<uint32_t>(r));
        std::string& rec = sh.rows[r].record;
        SetU16(rec, 12, static_cast<uint16_t>(U16(rec, 12) + 1));
    }
    sh.outlineChanged = true;
}

// --- the workbook

TXLSWorkbook::TXLSWorkbook() = default;
TXLSWorkbook::~TXLSWorkbook() = default;

Book& TXLSWorkbook::Opened() const {
    if (!book_) throw BrevError(L"No workbook is open");
    return *book_;
}

void TXLSWorkbook::Open(const std::wstring& fileName) {
    // The previous workbook is dropped at once, and the new one is stored only after it has been
    // read in full. A failed Open therefore leaves no workbook open.
    book_.reset();
    auto book = std::make_unique<Book>();
    book->fileName = fileName;
    book->decimalSeparator = UserDecimalSeparatorChar();
    std::string bytes = ReadWholeFile(fileName);
    try {
        if (IsCompoundFile(bytes)) {
            std::string stream = ReadWorkbookStream(fileName, bytes);
            ReadBiffStream(stream, *book);
            // Kept so that saving can copy the other streams. For XML it stays empty, which tells
            // WriteCompoundFile to start a new compound file.
            book->compoundFile = std::move(bytes);
        } else if (LooksLikeXml(bytes)) {
            ReadBiffStream(SpreadsheetMlToBiff(bytes), *book);
        } else {
            throw BrevError(L"it is not an Excel workbook");
        }
    } catch (const BrevError& e) {
        // Errors from ReadWorkbookStream already name the file; those from the readers do not and
        // are wrapped here. Testing the beginning of the text avoids wrapping twice.
        if (e.Text().starts_with(L"Cannot open the workbook")) throw;
        OpenError(fileName, e.Text());
    } catch (const std::bad_alloc&) {
        OpenError(fileName, L"out of memory");
    }
    bool anyWorksheet = std::any_of(book->sheets.begin(), book->sheets.end(), [](const Sheet& s) { return s.worksheet; });
    if (!anyWorksheet) OpenError(fileName, L"it has no worksheet");
    book_ = std::move(book);
}

// Counts through the workbook's sheet list and leaves out sheets that are not worksheets, in step
// with the numbering that Worksheets uses.
int TXLSWorkbook::WorksheetCount() const {
    const Book& b = Opened();
    return static_cast<int>(std::count_if(b.boundSheetTarget.begin(), b.boundSheetTarget.end(),
                                          [&](size_t s) { return b.sheets[s].worksheet; }));
}

// The index is one-based, in the order of the sheet list, and skips sheets of other kinds: with a
// worksheet, another kind of sheet and a worksheet, index 2 is the third entry. Zero or a negative
// index matches nothing and throws.
TXLSWorksheet TXLSWorkbook::Worksheets(int index) {
    Book& b = Opened();
    int n = 0;
    for (size_t s : b.boundSheetTarget)
        if (b.sheets[s].worksheet && ++n == index) return TXLSWorksheet(b, b.sheets[s]);
    throw BrevError(L"The workbook \"" + b.fileName + L"\" has no worksheet " + std::to_wstring(index));
}

// Compares without regard to case and returns the first match. The names are decoded from the
// records on each call, so nothing has to be kept up to date.
std::optional<CellPos> TXLSWorkbook::NameRange(std::wstring_view name) const {
    for (const NameRef& n : ReadNames(Opened())) {
        if (CompareStringOrdinal(reinterpret_cast<const wchar_t*>(n.name.data()), static_cast<int>(n.name.size()),
                                 name.data(), static_cast<int>(name.size()), TRUE) == CSTR_EQUAL)
            return n.pos;
    }
    return std::nullopt;
}

// The workbook stays open and can be edited and saved again. The change flags stay set, so a later
// save simply derives the same records anew.
void TXLSWorkbook::SaveAs(const std::wstring& fileName) {
    Book& b = Opened();
    std::string stream;
    try {
        for (Sheet& sh : b.sheets) {
            // Grouping alone also needs this step, since it can create row records whose column
            // bounds are not filled in yet.
            if (sh.cellsChanged || sh.outlineChanged) UpdateCellTable(sh);
            if (sh.outlineChanged) UpdateOutline(sh);
        }
        stream = WriteBiffStream(b);
    } catch (const std::bad_alloc&) {
        throw BrevError(L"Cannot save the workbook \"" + fileName + L"\": out of memory");
    }
    WriteCompoundFile(fileName, b, stream);
}

void TXLSWorkbook::Close() { book_.reset(); }

} // namespace xls
