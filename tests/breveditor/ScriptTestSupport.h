#pragma once
// The script templates as breveditor keeps them, for the script tests.
#include <initializer_list>
#include <string>

// The template resource (VBSTemp or VBSCode) of breveditor.dll, decompressed through its
// DecompressStream export. `raw` receives the stored bytes when given.
std::wstring TemplateText(const wchar_t* name, std::string* raw = nullptr);

// The lines joined, each followed by CR LF.
std::wstring Lines(std::initializer_list<const wchar_t*> lines);
// A function F that returns toJSON of nested objects, arrays, Booleans, Null and numbers.
std::wstring NestedValuesScript();
// What F of NestedValuesScript returns.
inline constexpr wchar_t kNestedValuesJson[] =
    L"{\"name\":\"M8 bolt\",\"len\":2.5,\"count\":-3,\"ok\":true,\"no\":false,\"none\":null,"
    L"\"list\":[1,\"x\",{\"deep\":[1,[2,3]]}]}";
