/*
 * Carries failure texts to callers through the thread's COM error object, and moves text into and
 * out of VARIANTs.
 */
#include "ExportGuard.h"

#include <oleauto.h>

void SetExportError(const std::wstring& text) {
    ICreateErrorInfo* create = nullptr;
    if (FAILED(CreateErrorInfo(&create))) return;
    create->SetDescription(const_cast<LPOLESTR>(text.c_str()));
    create->SetSource(const_cast<LPOLESTR>(L"breveditor"));
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
        SetErrorInfo(0, info);
        // SetErrorInfo holds its own reference, so the local ones are released.
        info->Release();
    }
    create->Release();
}

void ClearExportError() { SetErrorInfo(0, nullptr); }

std::wstring VariantText(const VARIANT* v) {
    if (!v) return {};
    // The length comes from the BSTR itself, so embedded null characters survive.
    if (v->vt == VT_BSTR) return v->bstrVal ? std::wstring(v->bstrVal, SysStringLen(v->bstrVal)) : std::wstring();
    if (v->vt == (VT_BSTR | VT_BYREF) && v->pbstrVal && *v->pbstrVal)
        return std::wstring(*v->pbstrVal, SysStringLen(*v->pbstrVal));
    VARIANT tmp;
    VariantInit(&tmp);
    std::wstring out;
    if (SUCCEEDED(VariantChangeType(&tmp, const_cast<VARIANT*>(v), 0, VT_BSTR)) && tmp.bstrVal)
        out.assign(tmp.bstrVal, SysStringLen(tmp.bstrVal));
    VariantClear(&tmp);
    return out;
}

void SetVariantText(VARIANT* v, const std::wstring& text) {
    if (!v) return;
    // Frees the earlier content, so the variant must have been initialised, at least to VT_EMPTY.
    VariantClear(v);
    v->vt = VT_BSTR;
    v->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}
