#pragma once
// The one guard of every module's boundary. Each exported function and each interface method
// a module hands out runs its body through it, so no exception ever leaves a module: the
// 32-bit modules each link their own runtime, whose unwinder cannot pass another module's
// frames, so an escaping exception would end the host process. A failure becomes the one the
// entry point reports:
//   GuardExport(body)                 S_OK, or E_FAIL with the text in the thread's error object
//   GuardExport(fallback, body)       the body's result, or `fallback` with the text in the error
//                                     object (false, the empty text, no interface, a count)
//   GuardExportShown(message, body)   a failure shows the error box "message", CR LF, the text
// All three clear the thread's error object first, so a caller of a Boolean or text entry point
// tells a failure from a plain False by GetErrorInfo. Texts cross the boundary in the system's
// error object: neither side depends on the other's compiler or runtime.
#include <windows.h>
#include <oaidl.h>

#include <string>
#include <type_traits>

void SetExportError(const std::wstring& text) noexcept;
void ClearExportError() noexcept;
// The error box of GuardExportShown; never throws.
void ShowExportError(const wchar_t* message, const std::wstring& text) noexcept;

// The single catch of the boundary: runs `body`; on any exception puts its text in `error`
// and returns false.
template <typename F>
bool RunGuarded(F&& body, std::wstring& error) noexcept;

template <typename F>
HRESULT GuardExport(F&& body) noexcept {
    ClearExportError();
    std::wstring error;
    if (RunGuarded(body, error)) return S_OK;
    SetExportError(error);
    return E_FAIL;
}

template <typename T, typename F>
T GuardExport(T fallback, F&& body) noexcept {
    static_assert(std::is_nothrow_copy_constructible_v<T>, "a boundary result must copy without throwing");
    ClearExportError();
    T result = fallback;
    std::wstring error;
    if (RunGuarded([&] { result = body(); }, error)) return result;
    SetExportError(error);
    return fallback;
}

template <typename F>
void GuardExportShown(const wchar_t* message, F&& body) noexcept {
    ClearExportError();
    std::wstring error;
    if (!RunGuarded(body, error)) ShowExportError(message, error);
}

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

#include <exception>
#include <new>

#include "BrevError.h"

namespace export_guard {
// Copies a failure text; a copy that cannot be made leaves a fixed text.
void Describe(std::wstring& error, const std::wstring& text) noexcept;
void Describe(std::wstring& error, const char* text) noexcept;
} // namespace export_guard

template <typename F>
bool RunGuarded(F&& body, std::wstring& error) noexcept {
    try {
        body();
        return true;
    } catch (const BrevError& e) {
        export_guard::Describe(error, e.Text());
    } catch (const std::bad_alloc&) {
        export_guard::Describe(error, "Out of memory");
    } catch (const std::exception& e) {
        export_guard::Describe(error, e.what());
    } catch (...) {
        export_guard::Describe(error, "Unknown error");
    }
    return false;
}
