/*
 * Turns a BIFF8 workbook stream into a Book and back. Reading takes the globals first and then the
 * sheets, and matches the two at the end, because BOUNDSHEET records refer to sheets by stream
 * offset. It drops data that depends on positions (INDEX, DBCELL, EXTSST), and writing computes it
 * anew from the rows and strings. Writing runs front to back and returns to patch lengths and
 * offsets once the sizes are known. Damage that is detected is thrown as BrevError.
 */
#include "XlsBiff.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "BrevError.h"

namespace xls {

namespace {

[[noreturn]] void Damaged(const wchar_t* what) { throw BrevError(std::wstring(L"the workbook stream is damaged (") + what + L")"); }

// Walks the stream record by record: a 4-byte header with type and length, then the data. It holds
// only a view, so the stream must outlive it; the records it returns own their data.
class RecordReader {
public:
    explicit RecordReader(std::string_view s) : s_(s) {}
    bool AtEnd() const { return pos_ >= s_.size(); }
    size_t Pos() const { return pos_; }
    // The type of the next record without reading it; 0 when fewer than 4 bytes are left.
    uint16_t PeekType() const { return pos_ + 4 <= s_.size() ? U16(s_, pos_) : 0; }
    Record Next() {
        if (pos_ + 4 > s_.size()) Damaged(L"a record runs past the end");
        uint16_t type = U16(s_, pos_), len = U16(s_, pos_ + 2);
        if (pos_ + 4 + len > s_.size()) Damaged(L"a record runs past the end");
        Record r{type, std::string(s_.substr(pos_ + 4, len))};
        pos_ += 4 + len;
        return r;
    }

private:
    std::string_view s_;
    size_t pos_ = 0;
};

// Reads the strings of an SST record and its CONTINUE records. A string's characters may
// go on in the next record, which then starts with a byte telling their width again.
class SstReader {
public:
    explicit SstReader(std::vector<std::string_view> chunks) : chunks_(std::move(chunks)) {}

    // Skips used-up chunks first, so standing at the end of the last chunk counts as finished.
    bool AtEnd() {
        SkipEmpty();
        return ci_ >= chunks_.size();
    }
    uint8_t Byte() {
        SkipEmpty();
        if (ci_ >= chunks_.size()) Damaged(L"a shared string is cut short");
        return static_cast<uint8_t>(chunks_[ci_][pos_++]);
    }
    uint16_t Word() {
        // The low byte is read in its own statement because C++ does not fix the order in which
        // the operands of | are evaluated.
        uint16_t lo = Byte();
        return static_cast<uint16_t>(lo | Byte() << 8);
    }
    uint32_t DWord() {
        uint32_t lo = Word();
        return lo | static_cast<uint32_t>(Word()) << 16;
    }
    // Runs straight over a chunk boundary, unlike Chars: formatting and phonetic data have no
    // width byte at the start of a CONTINUE record.
    std::string Bytes(size_t n) {
        std::string b;
        b.reserve(n);
        while (b.size() < n) {
            SkipEmpty();
            if (ci_ >= chunks_.size()) Damaged(L"a shared string is cut short");
            size_t take = std::min(n - b.size(), chunks_[ci_].size() - pos_);
            b.append(chunks_[ci_].substr(pos_, take));
            pos_ += take;
        }
        return b;
    }
    // Counts characters, not bytes. With 10 wide characters to read and 6 bytes left in the chunk,
    // 3 are taken; if the next chunk starts with 0, the other 7 are read as one byte each.
    std::u16string Chars(size_t count, bool wide) {
        std::u16string t;
        t.reserve(count);
        while (t.size() < count) {
            if (ci_ >= chunks_.size()) Damaged(L"a shared string is cut short");
            // The boundary is crossed by hand so that the width byte is consumed; SkipEmpty alone
            // would leave it to be read as text.
            if (pos_ >= chunks_[ci_].size()) {
                ++ci_;
                pos_ = 0;
                wide = Byte() & 1;
                continue;
            }
            std::string_view c = chunks_[ci_];
            size_t width = wide ? 2 : 1;
            size_t fit = std::min(count - t.size(), (c.size() - pos_) / width);
            if (fit == 0) Damaged(L"a shared string character is split");
            for (size_t i = 0; i < fit; ++i, pos_ += width)
                t.push_back(wide ? static_cast<char16_t>(U16(c, pos_)) : static_cast<char16_t>(static_cast<uint8_t>(c[pos_])));
        }
        return t;
    }

private:
    void SkipEmpty() {
        while (ci_ < chunks_.size() && pos_ >= chunks_[ci_].size()) {
            ++ci_;
            pos_ = 0;
        }
    }
    std::vector<std::string_view> chunks_;
    size_t ci_ = 0, pos_ = 0;
};

// The first chunk is the SST data, the others its CONTINUE data. The count in the header is an
// upper limit: reading also stops when the data ends between two strings.
void ReadSst(std::vector<std::string_view> chunks, Book& book) {
    if (chunks.empty() || chunks[0].size() < 8) Damaged(L"shared strings");
    book.stringRefs = U32(chunks[0], 0);
    uint32_t unique = U32(chunks[0], 4);
    chunks[0].remove_prefix(8);
    SstReader r(std::move(chunks));
    for (uint32_t i = 0; i < unique && !r.AtEnd(); ++i) {
        SharedString s;
        uint16_t cch = r.Word();
        uint8_t flags = r.Byte();
        // The width bit is not kept, since WriteSst chooses the width again from the text.
        s.extraFlags = flags & 0x0C;
        if (flags & 0x08) s.runs = r.Word();
        if (flags & 0x04) s.extSize = r.DWord();
        s.text = r.Chars(cch, flags & 1);
        // A formatting run takes 4 bytes, so 2 runs and 10 phonetic bytes give a tail of 18.
        s.tail = r.Bytes(size_t(s.runs) * 4 + s.extSize);
        // Only strings without runs or phonetic data are offered for reuse. When a text occurs
        // twice, emplace keeps the first index, but the duplicate still gets its own slot so that
        // the indexes held by the cells stay right.
        if (!s.extraFlags) book.plainStrings.emplace(s.text, static_cast<uint32_t>(book.strings.size()));
        book.strings.push_back(std::move(s));
    }
}

bool IsCellRecord(uint16_t t) {
    switch (t) {
    case rt::kFormula: case rt::kBlank: case rt::kMulBlank: case rt::kNumber: case rt::kRk: case rt::kMulRk:
    case rt::kLabelSst: case rt::kLabel: case rt::kRString: case rt::kBoolErr:
        return true;
    default:
        return false;
    }
}

// Records that belong to the cell record before them.
bool IsCellAppendix(uint16_t t) {
    return t == rt::kString || t == rt::kShrFmla || t == rt::kArray || t == rt::kTable || t == rt::kContinue;
}

// Keeps the record as raw bytes and takes out only the row, the columns and the format. A row past
// the end of the table enlarges it, with empty rows between.
void AddCell(Sheet& sh, const Record& r) {
    const std::string& d = r.data;
    if (d.size() < 6) Damaged(L"a cell record is too short");
    CellEntry e;
    uint16_t row = U16(d, 0);
    e.first = e.last = U16(d, 2);
    if (r.type == rt::kMulRk || r.type == rt::kMulBlank) {
        e.last = U16(d, d.size() - 2);
        size_t per = r.type == rt::kMulRk ? 6 : 2;
        // Row, first and last column take 6 bytes. Over columns 2 to 4 a MULRK must have 6 + 3 * 6
        // = 24 bytes and a MULBLANK 6 + 3 * 2 = 12.
        if (e.last < e.first || d.size() != 6 + size_t(e.last - e.first + 1) * per) Damaged(L"a multiple-cell record");
    }
    if (e.last >= 256) Damaged(L"a cell lies beyond column 256");
    e.xf = U16(d, 4);
    PutRecord(e.raw, r.type, d);
    if (sh.rows.size() <= row) sh.rows.resize(size_t(row) + 1);
    sh.rows[row].cells.push_back(std::move(e));
}

// Splits a worksheet into the records up to DIMENSIONS, the cell table by row, and the tail with
// the EOF. Another kind of sheet stays whole in records, because phase never leaves kHead for it.
// The reader ends just after the sheet's own EOF, where the next BOF may follow.
Sheet ReadSheet(RecordReader& rd) {
    Sheet sh;
    Record bof = rd.Next();
    if (bof.data.size() < 4) Damaged(L"a sheet's BOF record");
    sh.worksheet = U16(bof.data, 2) == 0x0010;
    sh.records.push_back(std::move(bof));
    int depth = 1;
    enum { kHead, kCells } phase = kHead;
    // A CONTINUE can also follow records outside the cell table; this flag keeps those from being
    // attached to a cell.
    bool afterCell = false;
    while (depth > 0) {
        if (rd.AtEnd()) Damaged(L"a sheet has no end");
        Record r = rd.Next();
        // A sheet can hold whole substreams, such as an embedded chart, so only the EOF that
        // brings depth back to 0 ends it.
        if (r.type == rt::kBof) ++depth;
        if (r.type == rt::kEof) --depth;
        // Records of a nested substream are carried along untouched, even when their types are
        // those of cells or rows. The sheet's own EOF also passes here, with depth at 0.
        if (!sh.worksheet || depth != 1 || r.type == rt::kEof || r.type == rt::kBof) {
            (phase == kHead ? sh.records : sh.tail).push_back(std::move(r));
            afterCell = false;
            continue;
        }
        if (phase == kHead) {
            switch (r.type) {
            case rt::kIndex:
                sh.indexAt = sh.records.size();
                continue;
            case rt::kDimensions:
                if (r.data.size() < 14) Damaged(L"the DIMENSIONS record");
                phase = kCells;
                break;
            case rt::kColInfo:
                if (r.data.size() >= 10) sh.columns.push_back({U16(r.data, 0), U16(r.data, 2), U16(r.data, 6)});
                break;
            case rt::kDefaultRowHeight:
                if (r.data.size() >= 4) sh.defaultRowHeight = U16(r.data, 2);
                break;
            default:
                if (IsCellRecord(r.type) || r.type == rt::kRow) Damaged(L"cells before the DIMENSIONS record");
            }
            sh.records.push_back(std::move(r));
            continue;
        }
        if (r.type == rt::kRow) {
            if (r.data.size() != 16) Damaged(L"a ROW record");
            uint16_t row = U16(r.data, 0);
            if (sh.rows.size() <= row) sh.rows.resize(size_t(row) + 1);
            sh.rows[row].hasRecord = true;
            sh.rows[row].record = std::move(r.data);
            afterCell = false;
        } else if (r.type == rt::kDbCell) {
            afterCell = false;
        } else if (IsCellRecord(r.type)) {
            AddCell(sh, r);
            afterCell = true;
        } else if (afterCell && IsCellAppendix(r.type)) {
            // The last cell added is the one this record belongs to.
            for (auto it = sh.rows.rbegin(); it != sh.rows.rend(); ++it) {
                if (it->cells.empty()) continue;
                PutRecord(it->cells.back().raw, r.type, r.data);
                break;
            }
        } else {
            sh.tail.push_back(std::move(r));
            afterCell = false;
        }
    }
    if (sh.worksheet) {
        if (phase != kCells) Damaged(L"a worksheet without DIMENSIONS record");
        // Column order matters when writing: a generated ROW record takes its extent from the
        // first and last cell.
        for (auto& row : sh.rows)
            std::stable_sort(row.cells.begin(), row.cells.end(),
                             [](const CellEntry& a, const CellEntry& b) { return a.first < b.first; });
    }
    return sh;
}

// --- writing

void PatchLength(std::string& out, size_t recordStart) {
    // Headers are first written with length 0; the 4 header bytes are not part of the length.
    SetU16(out, recordStart + 2, static_cast<uint16_t>(out.size() - recordStart - 4));
}

// Writes the strings as an SST record and as many CONTINUE records as they need, then the EXTSST
// index. recordStart marks the header of the record being filled, and room, startContinue and the
// last PatchLength all rely on it. streamBase is the stream position of the start of out.
void WriteSst(const Book& book, std::string& out, size_t streamBase) {
    size_t recordStart = out.size();
    PutU16(out, rt::kSst);
    PutU16(out, 0);
    PutU32(out, book.stringRefs);
    PutU32(out, static_cast<uint32_t>(book.strings.size()));
    auto room = [&] { return kMaxRecordData - (out.size() - recordStart - 4); };
    auto startContinue = [&] {
        PatchLength(out, recordStart);
        recordStart = out.size();
        PutU16(out, rt::kContinue);
        PutU16(out, 0);
    };
    size_t n = book.strings.size();
    // Gives at least 8 strings per bucket and at most 128 buckets: 2000 strings make 2000 / 128 +
    // 1 = 16 per bucket, so 125 buckets. The index data thus stays within 2 + 128 * 8 = 1026 bytes
    // and fits one record.
    size_t perBucket = std::max<size_t>(8, n / 128 + 1);
    std::string ext;
    PutU16(ext, static_cast<uint16_t>(perBucket));
    for (size_t i = 0; i < n; ++i) {
        const SharedString& s = book.strings[i];
        bool wide = std::any_of(s.text.begin(), s.text.end(), [](char16_t c) { return c > 0xFF; });
        size_t width = wide ? 2 : 1;
        std::string head;
        PutU16(head, static_cast<uint16_t>(s.text.size()));
        head.push_back(static_cast<char>(s.extraFlags | (wide ? 1 : 0)));
        if (s.extraFlags & 0x08) PutU16(head, s.runs);
        if (s.extraFlags & 0x04) PutU32(head, s.extSize);
        // Keeps the head whole and together with its first character. This must come before the
        // bucket entry, which records where the head really lands.
        if (room() < head.size() + (s.text.empty() ? 0 : width)) startContinue();
        if (i % perBucket == 0) {
            PutU32(ext, static_cast<uint32_t>(streamBase + out.size()));
            PutU16(ext, static_cast<uint16_t>(out.size() - recordStart));
            PutU16(ext, 0);
        }
        out += head;
        size_t done = 0;
        while (done < s.text.size()) {
            size_t fit = room() / width;
            // Also the case when one byte is left for a two-byte character; the record then ends
            // one byte short of the limit.
            if (fit == 0) {
                startContinue();
                // A record that goes on with characters starts with their width; one that goes on
                // with the tail below does not.
                out.push_back(wide ? 1 : 0);
                continue;
            }
            size_t end = std::min(s.text.size(), done + fit);
            for (; done < end; ++done) {
                if (wide) PutU16(out, s.text[done]);
                else out.push_back(static_cast<char>(s.text[done]));
            }
        }
        for (size_t t = 0; t < s.tail.size();) {
            if (room() == 0) startContinue();
            size_t take = std::min(room(), s.tail.size() - t);
            out.append(s.tail, t, take);
            t += take;
        }
    }
    PatchLength(out, recordStart);
    PutRecord(out, rt::kExtSst, ext);
}

// A built cell gets its row from the caller. A raw cell is copied with the row and columns in its
// own bytes, so storing it under another row or changing first does not move it.
void PutCell(std::string& out, uint32_t row, const CellEntry& c) {
    char buf[18];
    auto put16 = [&](size_t at, uint16_t v) {
        buf[at] = static_cast<char>(v & 0xFF);
        buf[at + 1] = static_cast<char>(v >> 8);
    };
    put16(4, static_cast<uint16_t>(row));
    put16(6, c.first);
    put16(8, c.xf);
    switch (c.kind) {
    case CellEntry::kRaw:
        out += c.raw;
        return;
    case CellEntry::kBlank:
        put16(0, rt::kBlank);
        put16(2, 6);
        out.append(buf, 10);
        return;
    case CellEntry::kText:
        put16(0, rt::kLabelSst);
        put16(2, 10);
        put16(10, static_cast<uint16_t>(c.sst));
        put16(12, static_cast<uint16_t>(c.sst >> 16));
        out.append(buf, 14);
        return;
    case CellEntry::kNumber: {
        double v = c.number;
        // Whole numbers that fit 30 signed bits use the shorter RK record: shifted left by 2, with
        // bit 1 marking an integer, so 5 becomes 22. Negative zero stays a NUMBER, since the
        // integer form would lose its sign.
        if (v == static_cast<double>(static_cast<int32_t>(v)) && v >= -(1 << 29) && v < (1 << 29) &&
            !(v == 0 && std::signbit(v))) {
            uint32_t rk = static_cast<uint32_t>(static_cast<int32_t>(v)) << 2 | 2;
            put16(0, rt::kRk);
            put16(2, 10);
            put16(10, static_cast<uint16_t>(rk));
            put16(12, static_cast<uint16_t>(rk >> 16));
            out.append(buf, 14);
        } else {
            put16(0, rt::kNumber);
            put16(2, 14);
            std::memcpy(buf + 10, &v, 8);
            out.append(buf, 18);
        }
        return;
    }
    }
}

// DBCELL offsets are relative, so they survive the late insertion of the INDEX data; the absolute
// positions in INDEX are corrected at the end.
void WriteWorksheet(const Sheet& sh, std::string& out) {
    size_t defColWidthAt = 0, indexStart = 0;
    for (size_t i = 0; i < sh.records.size(); ++i) {
        if (i == sh.indexAt) {
            indexStart = out.size();
            PutU16(out, rt::kIndex);
            PutU16(out, 0);
        }
        if (sh.records[i].type == rt::kDefColWidth) defColWidthAt = out.size();
        PutRecord(out, sh.records[i].type, sh.records[i].data);
    }
    // The cell table in blocks of 32 rows (rows 0 to 31, 32 to 63, ...), each ended by a DBCELL record.
    std::vector<uint32_t> used;
    for (uint32_t r = 0; r < sh.rows.size(); ++r)
        if (sh.rows[r].hasRecord || !sh.rows[r].cells.empty()) used.push_back(r);
    std::vector<uint32_t> dbCells;
    // used is ascending, so a block is a run with equal row / 32: rows 3, 31 and 40 give the
    // blocks {3, 31} and {40}. A block without used rows gets no DBCELL.
    for (size_t b = 0, end = 0; b < used.size(); b = end) {
        end = b;
        while (end < used.size() && used[end] / 32 == used[b] / 32) ++end;
        size_t firstRowRecord = SIZE_MAX;
        for (size_t i = b; i < end; ++i) {
            const RowEntry& row = sh.rows[used[i]];
            if (firstRowRecord == SIZE_MAX) firstRowRecord = out.size();
            if (row.hasRecord) {
                PutRecord(out, rt::kRow, row.record);
                continue;
            }
            // Some writers leave out the ROW record of a row with cells; Excel always has one.
            std::string rec;
            PutU16(rec, static_cast<uint16_t>(used[i]));
            PutU16(rec, row.cells.front().first);
            PutU16(rec, static_cast<uint16_t>(row.cells.back().last + 1));
            PutU16(rec, sh.defaultRowHeight);
            PutU32(rec, 0);
            PutU16(rec, 0x0100);
            PutU16(rec, 15);
            PutRecord(out, rt::kRow, rec);
        }
        std::vector<uint16_t> offsets;
        // A ROW record takes 20 bytes with its header. The first offset counts from the end of the
        // block's first ROW record, each later one from the start of the previous row's cells: two
        // rows with 14 bytes of cells each give 40 - 20 = 20, then 14.
        size_t prev = firstRowRecord + 20;
        for (size_t i = b; i < end; ++i) {
            offsets.push_back(static_cast<uint16_t>(out.size() - prev));
            prev = out.size();
            for (const CellEntry& c : sh.rows[used[i]].cells) PutCell(out, used[i], c);
        }
        std::string db;
        PutU32(db, static_cast<uint32_t>(out.size() - firstRowRecord));
        for (uint16_t o : offsets) PutU16(db, o);
        dbCells.push_back(static_cast<uint32_t>(out.size()));
        PutRecord(out, rt::kDbCell, db);
    }
    for (const Record& r : sh.tail) PutRecord(out, r.type, r.data);
    // 0 means that no INDEX was placed; a real position cannot be 0, because the globals come
    // first in out.
    if (indexStart) {
        std::string idx;
        PutU32(idx, 0);
        PutU32(idx, used.empty() ? 0 : used.front());
        PutU32(idx, used.empty() ? 0 : used.back() + 1);
        PutU32(idx, static_cast<uint32_t>(defColWidthAt));
        // Row numbers have 16 bits, so there are at most 65536 / 32 = 2048 blocks and the data
        // stays within 16 + 8192 = 8208 bytes, below kMaxRecordData.
        for (uint32_t p : dbCells) PutU32(idx, p);
        // The INDEX record was written empty; its size is now known, so the sheet is moved up.
        std::string rest = out.substr(indexStart + 4);
        out.resize(indexStart);
        PutRecord(out, rt::kIndex, idx);
        size_t shift = idx.size();
        out += rest;
        // Every stored position after the INDEX record moves by its size.
        size_t at = indexStart + 4 + 12;
        // This field follows 12 bytes of INDEX data and the DBCELL positions follow 16. A 0 stands
        // for no DEFCOLWIDTH record and must stay 0.
        if (defColWidthAt) SetU32(out, at, static_cast<uint32_t>(defColWidthAt + shift));
        for (size_t i = 0; i < dbCells.size(); ++i) SetU32(out, at + 4 + i * 4, static_cast<uint32_t>(dbCells[i] + shift));
    }
}

} // namespace

// The length field has 16 bits, so the caller must split longer data into CONTINUE records first.
void PutRecord(std::string& out, uint16_t type, std::string_view data) {
    PutU16(out, type);
    PutU16(out, static_cast<uint16_t>(data.size()));
    out.append(data);
}

// Appends to book and stores positions within it, so it expects a fresh one.
void ReadBiffStream(std::string_view stream, Book& book) {
    RecordReader rd(stream);
    if (rd.AtEnd()) throw BrevError(L"the workbook stream is empty");
    Record bof = rd.Next();
    if (bof.type != rt::kBof || bof.data.size() < 4 || U16(bof.data, 0) != 0x0600)
        throw BrevError(L"it is not an Excel 97-2003 workbook (only the BIFF8 format is read)");
    if (U16(bof.data, 2) != 0x0005) Damaged(L"no workbook globals");
    book.globals.push_back(std::move(bof));
    bool haveSst = false;
    for (;;) {
        if (rd.AtEnd()) Damaged(L"the workbook globals have no end");
        Record r = rd.Next();
        if (r.type == rt::kFilePass) throw BrevError(L"the workbook is protected by a password");
        // Its positions refer to the SST as read; WriteSst makes a new one.
        if (r.type == rt::kExtSst) continue;
        if (r.type == rt::kSst) {
            std::vector<std::string> parts{std::move(r.data)};
            while (rd.PeekType() == rt::kContinue) parts.push_back(rd.Next().data);
            // The views are taken after the last push_back, because growing parts can move the
            // bytes they point to.
            std::vector<std::string_view> chunks(parts.begin(), parts.end());
            ReadSst(std::move(chunks), book);
            book.sstAt = book.globals.size();
            book.globals.push_back({rt::kSst, {}});
            haveSst = true;
            continue;
        }
        if (r.type == rt::kXf) book.xfRecords.push_back(book.globals.size());
        if (r.type == rt::kBoundSheet) {
            if (r.data.size() < 8) Damaged(L"a BOUNDSHEET record");
            book.boundSheets.push_back(book.globals.size());
        }
        bool end = r.type == rt::kEof;
        book.globals.push_back(std::move(r));
        if (end) break;
    }
    if (!haveSst) {
        // The last record is the EOF. Inserting just before it leaves the positions in xfRecords
        // and boundSheets valid, as they are all smaller.
        book.sstAt = book.globals.size() - 1;
        book.globals.insert(book.globals.begin() + book.sstAt, Record{rt::kSst, {}});
    }
    std::vector<size_t> starts;
    // Sheets follow one another; what comes after the last is padding.
    while (rd.PeekType() == rt::kBof) {
        starts.push_back(rd.Pos());
        book.sheets.push_back(ReadSheet(rd));
    }
    // A BOUNDSHEET begins with the stream offset of its sheet's BOF, and the sheets may lie in
    // another order. With starts {3000, 5000}, an offset of 5000 gives target 1.
    for (size_t b : book.boundSheets) {
        auto it = std::find(starts.begin(), starts.end(), U32(book.globals[b].data, 0));
        if (it == starts.end()) Damaged(L"a sheet is missing");
        book.boundSheetTarget.push_back(static_cast<size_t>(it - starts.begin()));
    }
}

std::string WriteBiffStream(const Book& book) {
    std::string out;
    out.reserve(1 << 16);
    std::vector<size_t> boundSheetData;
    for (size_t i = 0; i < book.globals.size(); ++i) {
        const Record& r = book.globals[i];
        if (i == book.sstAt) {
            WriteSst(book, out, 0);
            continue;
        }
        // Points past the 4-byte header at the offset field, which is overwritten once the sheets
        // have their places.
        if (r.type == rt::kBoundSheet) boundSheetData.push_back(out.size() + 4);
        PutRecord(out, r.type, r.data);
    }
    std::vector<size_t> sheetStarts;
    for (const Sheet& sh : book.sheets) {
        sheetStarts.push_back(out.size());
        if (sh.worksheet) {
            WriteWorksheet(sh, out);
        } else {
            // The tail needs no writing here, as ReadSheet puts everything of such a sheet into
            // records.
            for (const Record& r : sh.records) PutRecord(out, r.type, r.data);
        }
    }
    // boundSheetData and boundSheetTarget both follow the order of the BOUNDSHEET records, so i
    // means the same one in each. Adding or removing such a record requires the target list to
    // change with it.
    for (size_t i = 0; i < boundSheetData.size(); ++i)
        SetU32(out, boundSheetData[i], static_cast<uint32_t>(sheetStarts[book.boundSheetTarget[i]]));
    // Excel keeps the workbook stream out of the compound file's small-stream area.
    if (out.size() < 4096) out.resize(4096, '\0');
    return out;
}

} // namespace xls
