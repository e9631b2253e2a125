#pragma once
// The Excel 97-2003 (BIFF8) workbook stream in memory: records of the workbook globals and
// of each sheet, the shared strings, and the cell table of each worksheet. Records that no
// one changes are kept byte for byte; the shared strings, the cell table, the extended
// formats added for fills and the stream offsets are rebuilt when the stream is written.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace xls {

namespace rt { // record types
inline constexpr uint16_t kFormula = 0x0006, kEof = 0x000A, kName = 0x0018, kExternSheet = 0x0017,
                          kFilePass = 0x002F, kContinue = 0x003C, kColInfo = 0x007D, kGuts = 0x0080,
                          kWsBool = 0x0081, kBoundSheet = 0x0085, kMulRk = 0x00BD, kMulBlank = 0x00BE,
                          kRString = 0x00D6, kDbCell = 0x00D7, kXf = 0x00E0, kMergedCells = 0x00E5,
                          kSst = 0x00FC, kLabelSst = 0x00FD, kExtSst = 0x00FF, kDimensions = 0x0200,
                          kBlank = 0x0201, kNumber = 0x0203, kLabel = 0x0204, kBoolErr = 0x0205,
                          kString = 0x0207, kRow = 0x0208, kIndex = 0x020B, kArray = 0x0221,
                          kDefaultRowHeight = 0x0225, kTable = 0x0236, kWindow2 = 0x023E, kRk = 0x027E,
                          kShrFmla = 0x04BC, kBof = 0x0809, kDefColWidth = 0x0055;
}

inline constexpr size_t kMaxRecordData = 8224;

struct Record {
    uint16_t type = 0;
    std::string data;
};

// Little-endian access to record data.
inline uint16_t U16(std::string_view d, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8);
}
inline uint32_t U32(std::string_view d, size_t at) { return U16(d, at) | static_cast<uint32_t>(U16(d, at + 2)) << 16; }
inline void SetU16(std::string& d, size_t at, uint16_t v) {
    d[at] = static_cast<char>(v & 0xFF);
    d[at + 1] = static_cast<char>(v >> 8);
}
inline void SetU32(std::string& d, size_t at, uint32_t v) {
    SetU16(d, at, static_cast<uint16_t>(v));
    SetU16(d, at + 2, static_cast<uint16_t>(v >> 16));
}
inline void PutU16(std::string& d, uint16_t v) {
    d.push_back(static_cast<char>(v & 0xFF));
    d.push_back(static_cast<char>(v >> 8));
}
inline void PutU32(std::string& d, uint32_t v) {
    PutU16(d, static_cast<uint16_t>(v));
    PutU16(d, static_cast<uint16_t>(v >> 16));
}
// A whole record, header and data.
void PutRecord(std::string& out, uint16_t type, std::string_view data);

// One string of the shared-string table; formatting runs and phonetic data stay as read.
struct SharedString {
    std::u16string text;
    uint8_t extraFlags = 0; // rich-text and phonetic flags of the original
    uint16_t runs = 0;
    uint32_t extSize = 0;
    std::string tail; // the runs and phonetic data
};

// One record (or a FORMULA with the records that belong to it) of a worksheet's cell table.
// A MULRK or MULBLANK spans columns First to Last; written cells are kept as values until
// the stream is written.
struct CellEntry {
    enum Kind : uint8_t { kRaw, kNumber, kText, kBlank };
    uint16_t first = 0, last = 0;
    Kind kind = kRaw;
    uint16_t xf = 15;
    uint32_t sst = 0;
    double number = 0;
    std::string raw; // kRaw: header and data of each record
};

struct RowEntry {
    bool hasRecord = false;
    bool changed = false;
    std::string record; // the 16 data bytes of the ROW record
    std::vector<CellEntry> cells;
};

struct ColumnFormat {
    uint16_t first, last, xf;
};

struct Sheet {
    bool worksheet = false;
    std::vector<Record> records; // not a worksheet: everything; a worksheet: up to DIMENSIONS
    std::vector<Record> tail;    // a worksheet: the records after its cell table
    size_t indexAt = 1;          // where the INDEX record goes among Records
    std::vector<RowEntry> rows;
    std::vector<ColumnFormat> columns;
    uint16_t defaultRowHeight = 255;
    bool cellsChanged = false;
    bool outlineChanged = false;
};

struct Book {
    std::vector<Record> globals; // the SST record stands empty at its place
    size_t sstAt = 0;
    std::vector<SharedString> strings;
    uint32_t stringRefs = 0;
    std::unordered_map<std::u16string, uint32_t> plainStrings; // text -> index, for reuse
    std::vector<size_t> xfRecords; // positions of the XF records in Globals
    std::unordered_map<uint32_t, uint16_t> fills; // (xf << 8 | colour) -> the filled XF
    std::vector<Sheet> sheets; // in stream order
    std::vector<size_t> boundSheets; // positions of the BOUNDSHEET records
    std::vector<size_t> boundSheetTarget; // for each BOUNDSHEET, its sheet in Sheets
    std::string compoundFile; // the template's compound file, whose other streams are kept
    std::wstring fileName;
    wchar_t decimalSeparator = L'.';
};

// Reads a workbook stream; throws BrevError (text without the file name) when it is damaged.
void ReadBiffStream(std::string_view stream, Book& book);
// The workbook stream of Book.
std::string WriteBiffStream(const Book& book);

} // namespace xls
