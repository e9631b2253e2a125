#pragma once
// What the grid's editing tools do to the working table AsmFiles, without a window: replace in
// one column of every row, the check of one column for repeated values and the rename rule.
#include <cstdint>
#include <string>
#include <vector>

#include "WorkDbUnit.h"

namespace db {
class Connection;
}

// Every occurrence of `find` in `text` replaced by `replacement`; without `matchCase` letters of
// every script compare without case (Ä/ä, Я/я, Ａ/ａ), not ASCII only.
std::wstring ReplaceText(const std::wstring& text, const std::wstring& find, const std::wstring& replacement,
                         bool matchCase);

// A column the user may edit in the grid (the disk file name, a property expression); the
// others are read-only there and no tool writes them.
bool IsEditableColumn(const std::wstring& field);

// Replace in the column `field` of every row of AsmFiles that the replacement changes, each
// through the column's set-text rule (SetFileNameText, SetPropertyText). Each row is compared
// here, not by SQL's LIKE, which ignores the case of ASCII letters only. Returns the number of
// rows changed. Refuses a column that is not editable (BrevError).
int ReplaceAllInColumn(db::Connection& c, const std::wstring& field, const std::wstring& find,
                       const std::wstring& replacement, bool matchCase);

// One repeat of a value in a column: the row and the next later row (by id) with exactly the
// same value.
struct RepeatedValue {
    int64_t firstId;
    int64_t nextId;
    std::wstring value;
};
// For each row, in id order, whose value is not blank and occurs again in a later row: that
// row's id and the id of the first later row with the same value (compared with case).
std::vector<RepeatedValue> FindRepeats(db::Connection& c, const std::wstring& field);
// "发现"<caption>"重复，序号…和序号…内容都是：…"
std::wstring RepeatMessage(const RepeatedValue& r, const std::wstring& caption);
inline constexpr wchar_t kNoRepeatMessage[] = L"没有发现重复。      ";

// The disk file name of every row (highest id first) made from `rule`: each "%KeyName%" of a
// property, compared without case, becomes the row's expression of that property. With
// `onlyWithDrawing`, rows without a drawing keep their names. Returns the rows renamed.
int ApplyRenameRule(db::Connection& c, const std::vector<PropColumn>& props, const std::wstring& rule,
                    bool onlyWithDrawing);
