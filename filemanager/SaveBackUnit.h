#pragma once
// The save-back: writes the edited working table into the SolidWorks documents (units,
// custom properties, the counted quantity, "Powered by") and saves each one under its new
// disk file name, in its folder or in a new one, taking its drawing along. Runs on the
// window's thread; the window supplies the dialog's choices and its callbacks.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "WorkDbUnit.h"

namespace db {
class Connection;
}

// One row of the save-options dialog's property grid.
struct ExtraProp {
    std::wstring name, value;
    bool checked = false; // "yes" in the column "更新"
};

// What the save-options dialog holds while the save runs.
struct SaveChoices {
    bool updateUnitsSystem = false;
    int whereProp = 0; // 0..4, the save location
    bool updateprofile = false; // "不保存属性": no property at all
    std::vector<ExtraProp> extraProps;
    bool updateFileCount = false; // "更新“数量”"
    std::wstring factorText = L"1"; // "数量倍率"
    bool newPlace = false; // "保存到新地址"
    std::wstring savePath;
    bool includeDrw = true;
};

// The options of the configuration database that the save reads.
struct SaveOptions {
    std::wstring customUnits; // JSON: category -> [.., index, ..]
    int unitsSystem = 0;
    std::wstring countPropName;
    bool saveCount = false;
    int countSaveTo = 0;
    bool donotAddPoweredBy = false;
    int unitsDecimals = 2;
    std::wstring poweredBy;
};
SaveOptions ReadSaveOptions();
// "Brevanto(<web address>)" unless the option PoweredByText holds another text.
std::wstring DefaultPoweredByText();

struct SaveHost {
    std::function<void(const std::wstring& text)> status;
    std::function<void(int max)> setProgressMax;
    std::function<void()> stepProgress;
    std::function<void()> pump; // lets the window repaint
    std::function<void(const std::wstring& text, const std::wstring& caption, UINT icon)> message;
    std::function<bool(const std::wstring& text)> askGoOn; // "询问", OK and Cancel
};

struct SaveOutcome {
    bool ran = false; // false: stopped before any document was touched
    int saved = 0;
    std::vector<std::wstring> skipped; // files not saved: missing, not opened, or clashing
    // The rows whose document was saved, and the cells of theirs that went into it: "filepath"
    // and the ids of the property columns written (none with "不保存属性").
    std::vector<int64_t> writtenRows;
    std::vector<std::wstring> writtenFields;
    std::vector<std::wstring> failed; // files whose save (or second save) failed, each with its box
    // A property that rows of one file edited to different values for the file's own properties:
    // "<file> -> <caption>：<values>", and its cells (row id, property id), none of them written.
    std::vector<std::wstring> differingEdits;
    std::vector<std::pair<int64_t, std::wstring>> heldBack;
};

// `fetched`: the editable cells as the fetch read them (ReadEditableCells), which tell the cells
// the user edited from those left as fetched.
SaveOutcome ExecuteSaveAllFile(db::Connection& work, const std::vector<PropColumn>& props, const SaveChoices& choices,
                               const SaveOptions& options, const SaveHost& host, const EditableCells& fetched);

// Each character Windows forbids in file names replaced by a full-width or look-alike one.
std::wstring ReplaceIllegalFileChars(const std::wstring& text);

// The counting pass: each row's quantity with the quantities of its group added, by the
// working table's counting mode. The table itself is left as it is, so every save (and an
// export after it) sees the quantities the fetch counted.
std::map<int64_t, int64_t> CountedQuantities(db::Connection& work);

// The factor of "数量倍率" (1 to 1000), or 0 when the text is not such a number.
int ParseFactor(const std::wstring& text);

// The unit preferences that "更新单位系统" sets, in order: (preference, value).
std::vector<std::pair<long, long>> UnitPreferences(const SaveOptions& options);

inline constexpr wchar_t kSaveError[] = L"保存错误！    ";
inline constexpr wchar_t kReplaceError[] = L"替换错误！    ";
inline constexpr wchar_t kFactorError[] = L"数量倍率必须是1到1000之间的整数！";
inline constexpr wchar_t kPropFilePlaceholder[] = L"请设置属性文件";
// The clash question's list of files whose rows carry different new names, one line each:
// the path, " -> " and the names joined by "、".
inline constexpr wchar_t kNamesDiffer[] = L"以下文件的各行磁盘文件名不同，这些文件不会保存：";

// The closing message's list of properties held back, one line each: the file, " -> ", the
// property's caption, "：" and the edited values joined by "、".
inline constexpr wchar_t kDifferingEdits[] = L"以下文件的几个配置行把同一属性改成了不同的值，这些修改没有保存：";

// The closing message of a save that left files or edits out: the files not saved, those whose
// save failed and the properties held back; empty when none was.
std::wstring SaveClosingMessage(const SaveOutcome& outcome);

// The editable cells as saved after `outcome`: the cells it wrote (its written rows' written
// fields, but for those held back) as they are `now`, every other cell as it was `saved` before.
EditableCells CellsSavedBy(const SaveOutcome& outcome, const std::vector<PropColumn>& props, EditableCells saved,
                           const EditableCells& now);
