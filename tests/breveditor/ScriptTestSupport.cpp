/*
 * Supplies the script tests with the template text that breveditor.dll carries and with ready-made
 * VBScript source. TemplateText unpacks the resource from one memory stream into another and
 * converts the bytes to wide text; a missing resource or a target left off its start yields a
 * bracketed text instead of an exception.
 */
#include "ScriptTestSupport.h"

#include <windows.h>
#include <objidl.h>
#include <shlwapi.h>

#include "DLLfunc.h"
#include "commonfunction.h"

std::wstring TemplateText(const wchar_t* name, std::string* raw) {
    // Finds the DLL only if this process has already loaded it; the handle adds no reference, so
    // nothing is freed.
    HMODULE m = GetModuleHandleW(L"breveditor.dll");
    HRSRC res = FindResourceW(m, name, MAKEINTRESOURCEW(23));
    if (!res) return L"(no resource)";
    auto bytes = static_cast<const BYTE*>(LockResource(LoadResource(m, res)));
    DWORD size = SizeofResource(m, res);
    if (raw) raw->assign(reinterpret_cast<const char*>(bytes), size);
    IStream* source = SHCreateMemStream(bytes, size);
    IStream* target = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &target);
    DecompressStream(source, target);
    LARGE_INTEGER zero{};
    ULARGE_INTEGER pos{};
    // A seek by zero reports where DecompressStream left the target; it has to be 0, because the
    // loop reads from there on.
    target->Seek(zero, STREAM_SEEK_CUR, &pos);
    std::string text;
    char buf[4096];
    ULONG got = 0;
    while (SUCCEEDED(target->Read(buf, sizeof(buf), &got)) && got) text.append(buf, got);
    source->Release();
    target->Release();
    return pos.QuadPart == 0 ? AnsiToWide(text) : L"(target not rewound)";
}

std::wstring Lines(std::initializer_list<const wchar_t*> lines) {
    std::wstring s;
    for (auto l : lines) s += std::wstring(l) + L"\r\n";
    return s;
}

std::wstring NestedValuesScript() {
    return Lines({
    L"Function F()",
    L"    Dim o, a, inner",
    L"    Set o = jsObject()",
    L"    o(\"name\") = \"M8 bolt\"",
    L"    o(\"len\") = 2.5",
    L"    o(\"count\") = -3",
    L"    o(\"ok\") = True",
    L"    o(\"no\") = False",
    L"    o(\"none\") = Null",
    L"    Set a = jsArray()",
    L"    a(Null) = 1",
    L"    a(Null) = \"x\"",
    L"    Set inner = jsObject()",
    L"    inner(\"deep\") = Array(1, Array(2, 3))",
    L"    Set a(Null) = inner",
    L"    Set o(\"list\") = a",
    L"    F = toJSON(o)",
    L"End Function",
});
}
