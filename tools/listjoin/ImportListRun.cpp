#include "ImportListRun.h"

#include "BrevError.h"
#include "ConstUnit.h"
#include "Database.h"
#include "ExportListRun.h"
#include "MessageBox.h"
#include "commonfunction.h"

std::optional<int64_t> MergeFactor(const std::wstring& text) {
    std::wstring t = Trim(text);
    if (t.empty() || t.size() > 10 || t.find_first_not_of(L"0123456789") != std::wstring::npos) return std::nullopt;
    int64_t value = std::stoll(t);
    if (value < 1 || value > 2147483647) return std::nullopt;
    return value;
}

std::wstring SkippedFileText(const std::wstring& path) { return L"文件：\"" + path + L"\"无法合并，将自动跳过！"; }

bool CreateToDB(const std::wstring& toDb, int64_t beilv) {
    db::Connection c;
    c.Open(toDb, ConfigDbPassword);
    c.Execute(L"UPDATE AsmFiles SET filecount = filecount * ?", beilv);
    return true;
}

TempSummaryFile::TempSummaryFile() : path_(GetTempFileNameEx(L"~bvstmp")) {}

TempSummaryFile::~TempSummaryFile() { DeleteFileW(path_.c_str()); }

namespace {

void CopyBytes(const std::wstring& from, const std::wstring& to) {
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) {
        DWORD err = GetLastError();
        throw BrevError(SystemErrorText(err) + L"\n" + from + L" -> " + to);
    }
}

} // namespace

void MergeSummaryFiles(HWND owner, const std::vector<MergeRow>& rows, const TempSummaryFile& target) {
    if (rows.empty()) return;
    // The temporary file is ours alone (made new by the system), so copying over it is safe.
    CopyBytes(rows[0].path, target.Path());
    CreateToDB(target.Path(), rows[0].factor);
    for (size_t i = 1; i < rows.size(); ++i)
        if (!ImportTempTable(owner, rows[i].path, target.Path(), rows[i].factor))
            ui::ShowWarning(owner, SkippedFileText(rows[i].path));
}

void SaveMergedFile(const TempSummaryFile& merged, const std::wstring& path) { CopyBytes(merged.Path(), path); }
