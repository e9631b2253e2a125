/*
 * Decides whether a proposed variable name collides with a VBScript word or with a name already
 * taken in the assembled script. Both checks run through one linear list search built on a single
 * comparison that ignores ASCII case, so the tables can be spelled as in source and need no
 * sorting. Rule functions are recognised by pattern, since their ids are open-ended.
 */
#include "ScriptNames.h"

#include <cwctype>
#include <iterator>

namespace {

constexpr const wchar_t* kKeywords[] = {
    L"And", L"As", L"Boolean", L"ByRef", L"Byte", L"ByVal", L"Call", L"Case", L"Class", L"Const", L"Currency",
    L"Debug", L"Default", L"Dim", L"Do", L"Double", L"Each", L"Else", L"ElseIf", L"Empty", L"End", L"EndIf",
    L"Enum", L"Eqv", L"Erase", L"Error", L"Event", L"Execute", L"ExecuteGlobal", L"Exit", L"Explicit", L"False",
    L"For", L"Function", L"Get", L"GoTo", L"If", L"Imp", L"Implements", L"In", L"Integer", L"Is", L"Let",
    L"Like", L"Long", L"Loop", L"LSet", L"Me", L"Mod", L"New", L"Next", L"Not", L"Nothing", L"Null", L"On",
    L"Option", L"Optional", L"Or", L"ParamArray", L"Preserve", L"Private", L"Property", L"Public", L"RaiseEvent",
    L"Randomize", L"ReDim", L"Rem", L"Resume", L"RSet", L"Select", L"Set", L"Shared", L"Single", L"Static",
    L"Stop", L"Sub", L"Then", L"To", L"True", L"Type", L"TypeOf", L"Until", L"Variant", L"Wend", L"While",
    L"With", L"Xor",
};

// Top-level names of the script templates (VBSTemp and VBSCode) and of the routine the input
// page's endpoint adds to them.
constexpr const wchar_t* kTemplateNames[] = {
    L"Suppress", L"Unsuppress", L"JSON_OBJECT", L"JSON_ARRAY", L"conn", L"jsCore", L"JsonText", L"JsonSpecials",
    L"JsonControls", L"JsonPattern", L"JsCharCode", L"IsJsCore", L"jsObject", L"jsArray", L"toJSON", L"toStr",
    L"QueryToJSON", L"ConfigsObject", L"CompConfig", L"HtmlObject", L"Pi", L"Cotan", L"Arcsin", L"Arccos",
    L"GetDatabase",
};

// The range is half-open, with last one past the final entry; an empty name matches nothing
// because no entry is empty.
bool InList(const std::wstring& name, const wchar_t* const* first, const wchar_t* const* last) {
    for (auto it = first; it != last; ++it)
        if (SameScriptName(name, *it)) return true;
    return false;
}

} // namespace

// Only characters below 128 are folded, so "DIM" equals "dim" while accented letters must match
// exactly. Names of different length are rejected first, which also keeps b[i] in range.
bool SameScriptName(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        wchar_t x = a[i], y = b[i];
        if (x < 128) x = static_cast<wchar_t>(std::towlower(x));
        if (y < 128) y = static_cast<wchar_t>(std::towlower(y));
        if (x != y) return false;
    }
    return true;
}

bool IsVbsKeyword(const std::wstring& name) { return InList(name, std::begin(kKeywords), std::end(kKeywords)); }

bool IsScriptTemplateName(const std::wstring& name) {
    if (InList(name, std::begin(kTemplateNames), std::end(kTemplateNames))) return true;
    // Each output rule is the function "Formula_" followed by its id.
    const std::wstring prefix = L"formula_";
    // The length test demands at least one character after the 8 of the prefix, so "Formula_"
    // alone is not taken.
    if (name.size() <= prefix.size() || !SameScriptName(name.substr(0, prefix.size()), prefix)) return false;
    // The rest must be digits throughout: "FORMULA_12" is a rule name, "Formula_1a" is not.
    for (size_t i = prefix.size(); i < name.size(); ++i)
        if (name[i] < L'0' || name[i] > L'9') return false;
    return true;
}
