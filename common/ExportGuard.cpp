/*
 * Carries failure texts and variant strings across a module's boundary. A guard clears the
 * thread's error object, runs its body and, on failure, hands the text that Describe filled in to
 * SetExportError or ShowExportError. These reporting functions swallow their own exceptions, so a
 * failed report loses its text and nothing escapes. VariantText can throw and belongs inside a
 * guarded body.
 */
#include "ExportGuard.h"

#include <oleauto.h>

#include "MessageBox.h"

namespace {

// The module this copy of the guard is linked into: the error object's source.
std::wstring ModuleName() {
    HMODULE module = nullptr;
    // The function's own address finds the module it is linked into, and the unchanged count means
    // no FreeLibrary is owed.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ModuleName), &module))
        return {};
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    if (!n || n >= MAX_PATH) return {};
    std::wstring name(path, n);
    // Without a separator npos + 1 wraps to 0 and the whole name stays; C:\Tools\part.dll ends as
    // part.
    name = name.substr(name.find_last_of(L"\\/") + 1);
    return name.substr(0, name.rfind(L'.'));
}

} // namespace

namespace export_guard {

void Describe(std::wstring& error, const std::wstring& text) noexcept {
    try {
        error = text;
    } catch (...) {
        error.clear();
    }
}

void Describe(std::wstring& error, const char* text) noexcept {
    try {
        error.clear();
        // Going through unsigned char keeps byte 0xE9 as U+00E9; a signed char would widen to
        // 0xFFE9.
        for (const char* p = text; p && *p; ++p) error += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    } catch (...) {
        error.clear();
    }
}

} // namespace export_guard

void SetExportError(const std::wstring& text) noexcept {
    try {
        ICreateErrorInfo* create = nullptr;
        if (FAILED(CreateErrorInfo(&create))) return;
        std::wstring source = ModuleName();
        create->SetDescription(const_cast<LPOLESTR>(text.c_str()));
        create->SetSource(const_cast<LPOLESTR>(source.c_str()));
        IErrorInfo* info = nullptr;
        if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
            // SetErrorInfo takes its own reference, so both local ones are released.
            SetErrorInfo(0, info);
            info->Release();
        }
        create->Release();
    } catch (...) {
    }
}

void ClearExportError() noexcept { SetErrorInfo(0, nullptr); }

void ShowExportError(const wchar_t* message, const std::wstring& text) noexcept {
    try {
        ui::ShowError(nullptr, std::wstring(message) + L"\r\n" + text);
    } catch (...) {
    }
}

std::wstring VariantText(const VARIANT* v) {
    if (!v) return {};
    if (v->vt == VT_BSTR) return v->bstrVal ? std::wstring(v->bstrVal, SysStringLen(v->bstrVal)) : std::wstring();
    if (v->vt == (VT_BSTR | VT_BYREF) && v->pbstrVal && *v->pbstrVal)
        return std::wstring(*v->pbstrVal, SysStringLen(*v->pbstrVal));
    VARIANT tmp;
    VariantInit(&tmp);
    std::wstring out;
    // A value that does not convert leaves the text empty instead of failing.
    if (SUCCEEDED(VariantChangeType(&tmp, const_cast<VARIANT*>(v), 0, VT_BSTR)) && tmp.bstrVal)
        out.assign(tmp.bstrVal, SysStringLen(tmp.bstrVal));
    VariantClear(&tmp);
    return out;
}

void SetVariantText(VARIANT* v, const std::wstring& text) {
    if (!v) return;
    // Frees the old value; a by-reference variant is merely detached, and the string it pointed to
    // stays unchanged.
    VariantClear(v);
    v->vt = VT_BSTR;
    v->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}
