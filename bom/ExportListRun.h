#pragma once
// What the BOM export window runs, without the window: summary files (.bvs) saved from the
// working database and merged into one another, and the two Excel layouts of the bill of
// materials written from a template through the workbook module. Messages go through the
// message-box seam over `owner` (may be null); database and workbook errors throw BrevError.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "WorkDbUnit.h"

namespace db {
class Connection;
}

// The messages, trailing blanks included: they are the suite's own texts.
inline constexpr wchar_t kBvsUnknownFormat[] = L"无法识别的文件格式！      ";
inline constexpr wchar_t kBvsTargetTooNew[] = L"文件版本不对，需要使用新版本打开！     ";
inline constexpr wchar_t kBvsSourceTooNew[] = L"文件版本不对，需要使用新版本打开！      ";
inline constexpr wchar_t kBvsColumnsDiffer[] = L"表格列设置不统一，无法合并！      ";
inline constexpr wchar_t kBvsHostedTooNew[] = L"文件版本不对，需要使用新版本打开！";
inline constexpr wchar_t kNoTemplate[] = L"没有找到表格模板，无法导出！";
inline constexpr wchar_t kPartBomSaved[] = L"材料明细表-按零件汇总保存成功！";
inline constexpr wchar_t kGroupedSaved[] = L"材料明细表-按部件分组保存成功！  ";
inline constexpr wchar_t kGroupedFailed[] = L"材料明细表-按部件分组保存失败！  ";
inline constexpr wchar_t kGroupedNoRows[] = L"导出失败，请重新获取数据！      ";
// Added below the saved message when the tree is deeper than Excel's seven outline levels.
inline constexpr wchar_t kGroupedLevelsCapped[] = L"部件层级超过Excel的7级分组，更深的行都归入第7级。";
// Added below the saved message when the table holds typed references that SolidWorks has not
// resolved yet; the cells follow, one a line.
inline constexpr wchar_t kUnresolvedReferences[] =
    L"以下单元格中键入的引用只有SolidWorks能求值，导出的是上次从文件读取的值：";
// That note for these cells ("序号3 Bolt：材料"), at most twenty named; empty without cells.
std::wstring UnresolvedReferencesNote(const std::vector<std::wstring>& cells);

// "文件：" and the path in double quotes, a line break, then what went wrong: every error of a
// merge or of an export from a summary file names the file it came from.
std::wstring FileErrorText(const std::wstring& path, const std::wstring& error);
// What is wrong with a row whose quantity, times the factor or added up, leaves the 64-bit range.
std::wstring QuantityOverflowText(const std::wstring& rowId, const std::wstring& fileName);

// Opens a summary file that must exist (a missing one is an error, never made empty).
void OpenSummaryFile(db::Connection& c, const std::wstring& path);
// Whether AsmFiles, BvsOptions and Version are stored tables. A view computes its rows when
// read, without any bound, so a file made elsewhere could hang or flood whoever reads it.
bool HasSummaryTables(db::Connection& c);

// Makes a copy of a summary file from elsewhere fit for the merge to write: its tables checked
// (BrevError with the unknown-format text otherwise), every trigger dropped, since it would run
// on the merge's own writes, and the indexes of AsmFiles made, without which every looked-up
// row scans the whole table.
void PrepareMergeTarget(const std::wstring& path);

// The options of a summary file that decide whether two files can be merged.
struct BvsFormat {
    int64_t countConfig = 0;
    std::wstring diffCol;     // JSON object of the distinguishing property, or empty
    std::wstring tableFormat; // JSON array of the property list
};
// CountConfig, DiffCol and TableFormat as the file records them (missing rows as their defaults).
BvsFormat ReadBvsFormat(db::Connection& c);

// Merges the AsmFiles rows of FromDB into ToDb, quantities times iBeiLv, in one transaction.
// False after a refusal, which is shown over `owner`; true after the commit. A file whose
// tables are not stored tables is refused as of unknown format; a quantity that leaves the
// 64-bit range is refused naming the file and the row. ToDb is written, FromDB only read:
// triggers of ToDb run, so a file from elsewhere is made safe first (PrepareMergeTarget).
bool ImportTempTable(HWND owner, const std::wstring& fromDb, const std::wstring& toDb, int64_t iBeiLv);

// The open working database of the tools program, which the copy must see closed.
struct WorkDbAccess {
    std::wstring path;
    std::function<void()> close;  // the grid and the connection closed
    std::function<void()> reopen; // both open again
};
// A summary file at BvsPath from the working database: its bytes, then its AsmFiles merged anew.
bool SaveSummaryFile(HWND owner, const WorkDbAccess& work, const std::wstring& bvsPath);

// The text a cell gets: an apostrophe in front of what is not a number, then trimmed.
std::wstring ExcelCellText(const std::wstring& text);

// The folder of the default templates: the all-users documents' "Brevanto\templates".
// Tests set BomTemplateDir to a folder of their own; empty means the system's folder.
extern std::wstring BomTemplateDir;
std::wstring DefaultTemplateDir();
// The template to use for a stored option (".xml" kept, anything else looked up as ".xls"),
// or the default file, or nothing when neither exists.
std::optional<std::wstring> ResolveTemplate(const std::wstring& option, const std::wstring& defaultPath);
// The option's text with the extension rule applied.
std::wstring TemplateLookupPath(const std::wstring& option);
// The template of a layout ("Bom1Template"/"bom1.xls"), from the configuration database.
std::optional<std::wstring> FindBomTemplate(const std::wstring& optionName, const std::wstring& fileName);
// Copies the default templates from the programs' "templates" folder where the lookup expects
// them, when they are not there yet. False when one could not be copied.
bool InstallBomTemplates(const std::wstring& programDir);

struct PartBomArgs {
    std::wstring xlsPath;
    std::wstring sourcePath; // a summary file or working database
    bool hosted = false;     // the property list then comes from the source's TableFormat
    std::wstring propColumnsJson; // the tools program's list (not hosted)
    int64_t factor = 1;
    std::wstring note; // below the saved message
};
// The workbook summed by part. True after the save; false after a shown refusal.
bool ExportPartBom(HWND owner, const PartBomArgs& args);

struct GroupedBomArgs {
    std::wstring xlsPath;
    db::Connection* work = nullptr; // the open working database
    std::vector<PropColumn> props;
    int64_t factor = 1;
    std::wstring note; // below the saved message
};
// The workbook grouped by assembly. Every failure is shown here; true after the save.
bool ExportGroupedBom(HWND owner, const GroupedBomArgs& args);
