#pragma once
// How breveditor's exports hand results and failures to their callers.
#include <windows.h>
#include <oaidl.h>

#include <string>

// A failing project or script export returns E_FAIL and leaves its text in the
// thread's COM error object (SetErrorInfo); callers fetch it with GetErrorInfo.
// Neither side depends on the other's compiler or runtime.
template <typename F>
HRESULT GuardExport(F&& body);

void SetExportError(const std::wstring& text);
void ClearExportError();

// Text from an input variant (a BSTR, or anything that converts to one; empty otherwise).
std::wstring VariantText(const VARIANT* v);
// Clears the caller's variant and sets it to a new BSTR.
void SetVariantText(VARIANT* v, const std::wstring& text);

// The per-thread result buffer of one text-returning export: valid until the same
// export is called again on the same thread.
template <int Ordinal>
const wchar_t* ReturnText(std::wstring text) {
    thread_local std::wstring buffer;
    buffer = std::move(text);
    return buffer.c_str();
}

#include "BrevError.h"

template <typename F>
HRESULT GuardExport(F&& body) {
    try {
        ClearExportError();
        body();
        return S_OK;
    } catch (const BrevError& e) {
        SetExportError(e.Text());
    } catch (const std::bad_alloc&) {
        SetExportError(L"Out of memory");
    } catch (const std::exception& e) {
        SetExportError(std::wstring(e.what(), e.what() + strlen(e.what())));
    } catch (...) {
        SetExportError(L"Unknown error");
    }
    return E_FAIL;
}
