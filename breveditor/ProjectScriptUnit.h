#pragma once
// Assembly of a project's whole VBScript program from the template VBSTemp, the input
// page's variables, the project's own code and one function per output rule.
#include <string>
#include <vector>

// The lines of a zlib-compressed ANSI text resource of type HTML in breveditor.
std::vector<std::wstring> TemplateLines(const wchar_t* name);

// The VBScript literal of a page value: "num" values as they are ("0" when empty), any
// other type as a string literal with its double quotes doubled.
std::wstring FormatScriptValue(const std::wstring& value, const std::wstring& varType);

// "Dim <name>" and "<name>=<literal>" for every usable member of a variable list. Members
// that lack one of varname, varvalue and vartype, carry something other than text or a
// number there, or whose varname is not a VBScript identifier are skipped; a list that is
// empty or not a JSON object adds nothing.
void AddScriptVariables(std::vector<std::wstring>& lines, const std::wstring& varsJson);

struct ProjectScript {
    std::wstring script;
    bool hasProjInfo = false;
    std::wstring mainFile;
    std::wstring relativePath;
};

// The whole program for a run with the page's values (varsJson).
ProjectScript AssembleProjectScript(const std::wstring& varsJson, const std::wstring& dbPath);
// The program of all rules but one, with the variables stored in the project.
std::wstring AssembleFormulaTestScript(int excludedRuleId, const std::wstring& dbPath);
