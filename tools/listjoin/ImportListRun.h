#pragma once
// What the merge window runs, without the window: several summary files (.bvs) merged into a
// new one, each file's quantities times a whole-number factor of its own. The summary-file
// merge itself is ImportTempTable (ExportListRun.h).
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr wchar_t kFactorInvalid[] = L"倍率必须是大于0的整数！";
inline constexpr wchar_t kTooFewSummaryFiles[] = L"选择至少两个汇总文件(*.bvs)进行合并!";

// The factor a cell's text stands for: a whole number from 1 to 2147483647 (blanks around it
// allowed); nothing for anything else.
std::optional<int64_t> MergeFactor(const std::wstring& text);

// The text of the skip message for a file that ImportTempTable refused.
std::wstring SkippedFileText(const std::wstring& path);

// Multiplies every quantity of the summary file ToDb by Beilv. Database errors, and a product
// beyond the 64-bit range (naming its row), throw BrevError; nothing is changed then.
bool CreateToDB(const std::wstring& toDb, int64_t beilv);

// The merge's temporary summary file: a new file of our own, removed when this goes.
class TempSummaryFile {
public:
    TempSummaryFile();
    ~TempSummaryFile();
    TempSummaryFile(const TempSummaryFile&) = delete;
    TempSummaryFile& operator=(const TempSummaryFile&) = delete;
    const std::wstring& Path() const { return path_; }

private:
    std::wstring path_;
};

struct MergeRow {
    std::wstring path;
    int64_t factor = 1;
};

// Builds the merged file in `target`: the first row's file copied, made fit to be written
// (PrepareMergeTarget) and multiplied, then each further file merged in; a file that
// ImportTempTable refuses is skipped with a warning over `owner`. Errors (the first file
// unreadable or no summary file, a database error) throw BrevError naming the file and leave
// nothing but the temporary file.
void MergeSummaryFiles(HWND owner, const std::vector<MergeRow>& rows, const TempSummaryFile& target);

// Copies the merged file to the chosen name (replacing a file of that name); BrevError with
// the system's text when it cannot.
void SaveMergedFile(const TempSummaryFile& merged, const std::wstring& path);
