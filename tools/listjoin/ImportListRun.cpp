/*
 * Merges summary files by way of a temporary file, so the source files are only read from and the
 * chosen output is written last. MergeSummaryFiles copies the first file into the temporary one,
 * prepares and multiplies it, then imports the others with their factors. SaveMergedFile
 * afterwards copies the result to its final name.
 */
#include "ImportListRun.h"

#include "BrevError.h"
#include "ConstUnit.h"
#include "Database.h"
#include "ExportListRun.h"
#include "MessageBox.h"
#include "commonfunction.h"

std::optional<int64_t> MergeFactor(const std::wstring& text) {
    std::wstring t = Trim(text);
    // Ten digits at most keep std::stoll within range; the check below then cuts off values such
    // as 9999999999. " 3 " gives 3, while "0", "-1" and "1.5" give nothing.
    if (t.empty() || t.size() > 10 || t.find_first_not_of(L"0123456789") != std::wstring::npos) return std::nullopt;
    int64_t value = std::stoll(t);
    if (value < 1 || value > 2147483647) return std::nullopt;
    return value;
}

std::wstring SkippedFileText(const std::wstring& path) { return L"文件：\"" + path + L"\"无法合并，将自动跳过！"; }

bool CreateToDB(const std::wstring& toDb, int64_t beilv) {
    db::Connection c;
    OpenSummaryFile(c, toDb);
    if (beilv != 1) {
        // SQLite would store an overflowing product as a floating-point number without a word.
        db::Statement st = c.Prepare(L"SELECT filecount, id, filepath FROM AsmFiles WHERE typeof(filecount) = 'integer' "
                                     L"ORDER BY id");
        // The whole table is checked before the UPDATE, so an overflow throws while all quantities
        // are still unchanged. A factor of 1 cannot overflow and skips this check.
        for (int64_t product; st.Step();)
            if (__builtin_mul_overflow(st.Int(0), beilv, &product))
                throw BrevError(QuantityOverflowText(st.Text(1), st.Text(2)));
    }
    c.Execute(L"UPDATE AsmFiles SET filecount = filecount * ?", beilv);
    return true;
}

TempSummaryFile::TempSummaryFile() : path_(GetTempFileNameEx(L"~bvstmp")) {}

TempSummaryFile::~TempSummaryFile() { DeleteFileW(path_.c_str()); }

namespace {

void CopyBytes(const std::wstring& from, const std::wstring& to) {
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) {
        // Read at once, since building the message makes further calls that could change the last
        // error.
        DWORD err = GetLastError();
        throw BrevError(SystemErrorText(err) + L"\n" + from + L" -> " + to);
    }
}

} // namespace

void MergeSummaryFiles(HWND owner, const std::vector<MergeRow>& rows, const TempSummaryFile& target) {
    if (rows.empty()) return;
    // Whatever fails is reported with the file it came from.
    auto naming = [](const std::wstring& path, const auto& step) {
        try {
            return step();
        } catch (const BrevError& e) {
            throw BrevError(FileErrorText(path, e.Text()));
        }
    };
    naming(rows[0].path, [&] {
        // The temporary file is ours alone (made new by the system), so copying over it is safe.
        if (!CopyFileW(rows[0].path.c_str(), target.Path().c_str(), FALSE)) throw BrevError(SystemErrorText(GetLastError()));
        PrepareMergeTarget(target.Path());
        return CreateToDB(target.Path(), rows[0].factor);
    });
    for (size_t i = 1; i < rows.size(); ++i) {
        // Two outcomes are kept apart: false skips this file and the loop goes on, while an
        // exception ends the whole merge.
        bool merged = naming(rows[i].path, [&] { return ImportTempTable(owner, rows[i].path, target.Path(), rows[i].factor); });
        if (!merged) ui::ShowWarning(owner, SkippedFileText(rows[i].path));
    }
}

void SaveMergedFile(const TempSummaryFile& merged, const std::wstring& path) { CopyBytes(merged.Path(), path); }
