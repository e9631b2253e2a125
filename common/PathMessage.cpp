/*
 * Carries one text between windows by WM_COPYDATA: the sender packs it with its null and waits,
 * the receiver checks the record and copies the text out.
 */
#include "PathMessage.h"

std::optional<LRESULT> SendPathMessage(HWND target, const std::wstring& path, UINT timeoutMs) {
    COPYDATASTRUCT cds{};
    cds.dwData = 0;
    cds.cbData = static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t));
    cds.lpData = const_cast<wchar_t*>(path.c_str());
    DWORD_PTR result = 0;
    // Zero here means no answer; a receiver that answers 0 still yields a value, through result.
    if (!SendMessageTimeoutW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds),
                             SMTO_ABORTIFHUNG | SMTO_ERRORONEXIT, timeoutMs, &result))
        return std::nullopt;
    return static_cast<LRESULT>(result);
}

std::optional<std::wstring> ReadPathMessage(WPARAM, LPARAM lParam) {
    auto cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!cds || cds->dwData != 0 || !cds->lpData) return std::nullopt;
    // Take the text up to its null, never past the byte count the sender gave.
    auto text = static_cast<const wchar_t*>(cds->lpData);
    // Whole characters only: 7 bytes give a max of 3.
    size_t max = cds->cbData / sizeof(wchar_t), n = 0;
    while (n < max && text[n]) ++n;
    return std::wstring(text, n);
}
