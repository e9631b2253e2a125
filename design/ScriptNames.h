#pragma once
// The names a formula variable may take. Every variable becomes a top-level "Dim" of the
// assembled VBScript program, where case does not count and the templates' own routines and
// constants already stand.
#include <string>

// A letter or underscore followed by at least one letter, digit or underscore.
inline constexpr wchar_t kVariableNamePattern[] = L"^[_a-zA-Z]{1,}[_a-zA-Z0-9]{1,}$";

// VBScript's reserved words ("Dim", "end", ...), any case.
bool IsVbsKeyword(const std::wstring& name);
// A name the assembled program defines itself: the templates' functions, classes, constants
// and globals, and the rule functions "Formula_<id>"; any case.
bool IsScriptTemplateName(const std::wstring& name);
// Equal as VBScript compares names (ASCII letters without case).
bool SameScriptName(const std::wstring& a, const std::wstring& b);
