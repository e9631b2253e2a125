#include "FormulaRulesUnit.h"

#include <windows.h>

#include "ConstUnit.h"
#include "Database.h"
#include "commonfunction.h"

namespace {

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

} // namespace

RuleQuery FormulaFilterQuery(int typeIndex, int fileIndex, const std::wstring& fileCaption) {
    RuleQuery q;
    std::vector<std::wstring> conditions;
    if (fileIndex >= 1) {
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
    return folder + L"VbsTestHost.exe";
}
