#pragma once
// What the formula page does with the project's output rules, without a window: the rule
// query of the two filters, the script of a formula test and its shown result, and storing a
// formula with the outcome of its last test.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commonfunction.h"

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

// Where a line of a formula test's prelude comes from. The prelude runs before the formula: a
// failure there is none of the formula's.
struct PreludePlace {
    enum Kind { kScript, kPageVariable, kProgram, kRule };
    Kind kind = kScript;
    int line = 0;      // kProgram, kRule: the line there, from 1; 0 for a rule's own generated lines
    int ruleId = 0;    // kRule
    std::wstring text; // kPageVariable: the variable's name; kScript: the line itself
};
// The place of line `line` (from 1) of `prelude`: the template `templ`, then the page's
// variables, the project's own code `program`, the fields' declarations and the other rules'
// functions. Nothing when the line lies beyond the prelude.
std::optional<PreludePlace> PlaceInPrelude(const std::wstring& prelude, const std::wstring& templ,
                                           const std::wstring& program, int line);
// The message of a test that failed in its prelude: the error, where it lies (`rule` names a
// kRule place by its file, type and field) and the line there.
std::wstring PreludeErrorText(const ScriptError& error, const PreludePlace& place, const std::wstring& rule);

// The tags of Suppress, Unsuppress and CompConfig values removed: every shortest text from
// "<" to the next ">" within one line.
std::wstring StripResultTags(const std::wstring& result);

// Stores the rule's formula (each line followed by CR LF) and whether its last test failed;
// false when the project has no such rule.
bool SaveRuleFormula(db::Connection& c, int64_t ruleId, const std::vector<std::wstring>& lines, bool testFailed);

// The formula test program beside the running program (AppPath, or the module's own folder).
std::wstring FormulaTestHostPath();
