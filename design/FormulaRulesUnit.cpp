/*
 * Prepares the script of a formula test and explains failures that come before the formula.
 * FormulaTestScript wraps the formula in a test function behind the prelude; for an error on a
 * line of that prelude, PlaceInPrelude finds the piece the line came from and PreludeErrorText
 * turns it into the shown message. The search knows generated lines by their exact wording, so a
 * change in how the prelude is written must be followed here. SaveRuleFormula stores the
 * kRuleNotTested mark that FormulaFilterQuery filters by.
 */
#include "FormulaRulesUnit.h"

#include <windows.h>

#include <algorithm>

#include "ConstUnit.h"
#include "Database.h"
#include "commonfunction.h"

namespace {

// Splits at CR LF only, and a closing CR LF adds no empty line: "a", CR LF, "b", CR LF gives two
// lines, an empty text none.
std::vector<std::wstring> SplitLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Lines as the script engine counts them: CR LF, CR and LF each end one; a last line break
// starts no further line.
std::vector<std::wstring> ScriptLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    std::wstring cur;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'\r' && text[i] != L'\n') {
            cur += text[i];
            continue;
        }
        lines.push_back(cur);
        cur.clear();
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

bool StartsWith(const std::wstring& s, const std::wstring& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The size test must come first: for a text shorter than the suffix the subtraction would wrap
// round and compare would throw.
bool EndsWith(const std::wstring& s, const std::wstring& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A page variable's two lines at `at`: "Dim <name>" and "<name>=<value>"; its name, or nothing.
std::optional<std::wstring> PageVariableAt(const std::vector<std::wstring>& lines, size_t at) {
    if (at + 1 >= lines.size() || !StartsWith(lines[at], L"Dim ")) return std::nullopt;
    std::wstring name = lines[at].substr(4);
    if (name.empty() || !StartsWith(lines[at + 1], name + L"=")) return std::nullopt;
    return name;
}

// The id of a rule's function whose first line is at `at`, or nothing.
std::optional<std::wstring> RuleFunctionAt(const std::vector<std::wstring>& lines, size_t at) {
    const std::wstring& l = lines[at];
    if (at + 1 >= lines.size() || !StartsWith(l, L"Function Formula_") || !EndsWith(l, L"()") ||
        !StartsWith(lines[at + 1], L"Dim Result,Config,Configs"))
        return std::nullopt;
    // 17 is the length of "Function Formula_" and 19 adds the closing "()": "Function
    // Formula_12()" has 21 characters, so two are taken from position 17, giving "12".
    std::wstring id = l.substr(17, l.size() - 19);
    if (id.empty() || id.find_first_not_of(L"0123456789") != std::wstring::npos) return std::nullopt;
    return id;
}

} // namespace

std::optional<PreludePlace> PlaceInPrelude(const std::wstring& prelude, const std::wstring& templ,
                                           const std::wstring& program, int line) {
    const std::vector<std::wstring> lines = ScriptLines(prelude);
    if (line < 1 || line > static_cast<int>(lines.size())) return std::nullopt;
    const size_t at = static_cast<size_t>(line) - 1;
    PreludePlace place{PreludePlace::kScript, 0, 0, lines[at]};

    // After the template come the page's variables, two lines each, and then the project's code
    // as one piece, followed by a line break of its own.
    const std::vector<std::wstring> head = ScriptLines(templ), code = ScriptLines(program + L"\r\n");
    // The line break added to the program gives `code` at least one line even when the program is
    // empty, so codeEnd is above 0 exactly when the program was found.
    size_t codeBegin = 0, codeEnd = 0;
    if (lines.size() >= head.size() && std::equal(head.begin(), head.end(), lines.begin())) {
        // The program is compared before a variable is looked for, so a program that itself opens
        // with such a pair is still found at its first line. With 10 template lines and two
        // variables, p takes 10, 12 and 14. At the end of the lines PageVariableAt gives nothing,
        // which ends the loop.
        for (size_t p = head.size();; p += 2) {
            if (p + code.size() <= lines.size() && std::equal(code.begin(), code.end(), lines.begin() + p)) {
                codeBegin = p;
                codeEnd = p + code.size();
                break;
            }
            if (!PageVariableAt(lines, p)) break;
        }
    }
    // Steps back from a value line to its "Dim" line: with 10 template lines, index 13 becomes 12
    // and 12 stays. The name is there, since the loop passed only over pairs that PageVariableAt
    // accepted.
    if (codeEnd > 0 && at >= head.size() && at < codeBegin)
        return PreludePlace{PreludePlace::kPageVariable, 0, 0, *PageVariableAt(lines, at - (at - head.size()) % 2)};
    if (codeEnd > 0 && at >= codeBegin && at < codeEnd)
        return PreludePlace{PreludePlace::kProgram, static_cast<int>(at - codeBegin) + 1, 0, L""};

    // Each rule's function: its first line, the declarations (and for a custom property the
    // three lines that set up its configurations), the formula, the lines that give back its
    // value, "End Function", and for a dimension the assignment of its field.
    for (size_t i = std::max(codeEnd, head.size()); i < lines.size(); ++i) {
        std::optional<std::wstring> id = RuleFunctionAt(lines, i);
        if (!id) continue;
        const bool property = lines[i + 1] == L"Dim Result,Config,Configs,DelConfig";
        size_t end = i + 2;
        while (end < lines.size() && lines[end] != L"End Function") ++end;
        const size_t formula = i + (property ? 5 : 2), formulaEnd = end - (property ? 2 : 1);
        size_t last = end;
        if (last + 1 < lines.size() && EndsWith(lines[last + 1], L"= Formula_" + *id)) ++last;
        if (at >= i && at <= last) {
            int within = at >= formula && at < formulaEnd ? static_cast<int>(at - formula) + 1 : 0;
            return PreludePlace{PreludePlace::kRule, within, std::stoi(*id), L""};
        }
        // Goes on behind the whole rule, so that no line within its formula is taken for the start
        // of another function.
        i = last;
    }
    return place;
}

std::wstring PreludeErrorText(const ScriptError& error, const PreludePlace& place, const std::wstring& rule) {
    std::wstring where;
    switch (place.kind) {
    case PreludePlace::kRule: where = place.line ? L"另一条规则的公式（" + rule + L"）" : L"另一条规则（" + rule + L"）"; break;
    case PreludePlace::kProgram: where = L"自定义公式代码段"; break;
    case PreludePlace::kPageVariable: where = L"输入界面的变量 " + place.text; break;
    case PreludePlace::kScript: where = L"公式之前的脚本：" + place.text; break;
    }
    std::wstring text = L"错误:" + error.description + L"\r\n位置:" + where + L"，测试的公式没有运行\r\n";
    if (place.line > 0)
        text += L"行:" + std::to_wstring(place.line) + L",    列:" + error.column + L"\r\n";
    return text + L"代码:" + error.text + L"\r\n";
}

RuleQuery FormulaFilterQuery(int typeIndex, int fileIndex, const std::wstring& fileCaption) {
    RuleQuery q;
    std::vector<std::wstring> conditions;
    if (fileIndex >= 1) {
        // Each condition adds its parameter in the same step, which keeps the question marks and
        // `params` in one order. File index 1 with type index 3 asks for the caption first and
        // then "Dimension".
        conditions.push_back(L"OutputData.AssemblyName = ?");
        q.params.push_back(fileCaption);
    }
    static const wchar_t* const kTypes[] = {L"File Name", L"Dimension", L"Custom Property", L"Configuration"};
    if (typeIndex == 1) {
        conditions.push_back(L"OutputData.Result = ?");
        q.params.push_back(kRuleNotTested);
    } else if (typeIndex >= 2 && typeIndex <= 5) {
        conditions.push_back(L"OutputData.Type = ?");
        q.params.push_back(kTypes[typeIndex - 2]);
    }
    // The inner join leaves out rules whose file has no row in AssemblyType.
    q.sql = L"SELECT OutputData.* FROM OutputData INNER JOIN AssemblyType ON OutputData.AssemblyName = AssemblyType.AssemblyType";
    for (size_t i = 0; i < conditions.size(); ++i) q.sql += (i ? L" AND " : L" WHERE ") + conditions[i];
    q.sql += L" ORDER BY OutputData.OutputRuleId, OutputData.AssemblyName";
    return q;
}

std::wstring FormulaTestScript(const std::wstring& prelude, const std::wstring& formula, int& lineOffset) {
    std::vector<std::wstring> lines = SplitLines(prelude);
    for (const wchar_t* l : {L"Function TestFormulaFunction", L" Dim Result,Config,Configs,DelConfig", L" Config = \"\"",
                             L" Set Configs = new ConfigsObject", L" DelConfig = \"\""})
        lines.push_back(l);
    lineOffset = static_cast<int>(lines.size());
    lines.push_back(formula);
    for (const wchar_t* l : {L" TestFormulaFunction = Result", L"Set Configs = nothing", L"End Function"}) lines.push_back(l);
    std::wstring script;
    for (const std::wstring& l : lines) script += l + L"\r\n";
    return script;
}

std::wstring StripResultTags(const std::wstring& result) {
    std::wstring out;
    size_t i = 0;
    while (i < result.size()) {
        if (result[i] == L'<') {
            // A line break met before ">" means that this "<" opens no tag and stays in the text,
            // as does one with no ">" after it: "<a>b<c" becomes "b<c".
            size_t close = result.find_first_of(L">\r\n", i + 1);
            if (close != std::wstring::npos && result[close] == L'>') {
                i = close + 1;
                continue;
            }
        }
        out += result[i++];
    }
    return out;
}

bool SaveRuleFormula(db::Connection& c, int64_t ruleId, const std::vector<std::wstring>& lines, bool testFailed) {
    std::wstring formula;
    for (const std::wstring& l : lines) formula += l + L"\r\n";
    // A passed test stores an empty Result, which takes the rule out of the "not yet tested"
    // filter.
    c.Execute(L"UPDATE OutputData SET Formula = ?, Result = ? WHERE OutputRuleId = ?", formula,
              testFailed ? std::wstring(kRuleNotTested) : std::wstring(), ruleId);
    return c.Changes() > 0;
}

std::wstring FormulaTestHostPath() {
    std::wstring folder = AppPath;
    if (folder.empty()) {
        wchar_t self[MAX_PATH * 2];
        DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
        folder = IncludeTrailingBackslash(ExtractFileDir(std::wstring(self, n)));
    }
    // The name is appended without a separator, so AppPath has to end with a backslash, as the
    // fallback folder does.
    return folder + L"VbsTestHost.exe";
}
