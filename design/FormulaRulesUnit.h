#pragma once
// What the formula page does with the project's output rules, without a window: the rule
// query of the two filters, the script of a formula test and its shown result, and storing a
// formula with the outcome of its last test.
#include <cstdint>
#include <string>
#include <vector>

namespace db {
class Connection;
}

// Columns of an OutputData row as the rule query reads them (OutputData.*).
enum RuleField {
    kRuleId = 0,
    kRuleFullPath = 1,
    kRuleFormula = 2,
    kRuleType = 3,
    kRuleResult = 4,
    kRuleAssemblyName = 6,
    kRuleFieldName = 7,
    kRuleComment = 9,
    kRuleConfigName = 12,
};

// The result of a rule whose formula has not passed a test.
inline constexpr wchar_t kRuleNotTested[] = L"BvxError.";

struct RuleQuery {
    std::wstring sql;
    std::vector<std::wstring> params;
};
// The rules of the chosen files, filtered by the type combo's index (0 all, 1 not yet tested,
// 2 file names, 3 dimensions, 4 custom properties, 5 configurations) and the file combo's
// (below 1: every chosen file; otherwise the file of that caption).
RuleQuery FormulaFilterQuery(int typeIndex, int fileIndex, const std::wstring& fileCaption);

// The script of a formula test: the prelude (the project's program without the rule), the
// opening of the test function, the formula and its end. `lineOffset` gets the number of
// lines before the formula, so that an error's line counts from the formula's first line.
std::wstring FormulaTestScript(const std::wstring& prelude, const std::wstring& formula, int& lineOffset);
inline constexpr wchar_t kTestFunction[] = L"TestFormulaFunction";

// The tags of Suppress, Unsuppress and CompConfig values removed: every shortest text from
// "<" to the next ">" within one line.
std::wstring StripResultTags(const std::wstring& result);

// Stores the rule's formula (each line followed by CR LF) and whether its last test failed;
// false when the project has no such rule.
bool SaveRuleFormula(db::Connection& c, int64_t ruleId, const std::vector<std::wstring>& lines, bool testFailed);

// The formula test program beside the running program (AppPath, or the module's own folder).
std::wstring FormulaTestHostPath();
