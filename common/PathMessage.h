#pragma once
// The path message: how a path or a list of paths crosses between the suite's processes.
// WM_COPYDATA, wParam 0, a record with identifier 0 whose data is the UTF-16 text with
// its terminating null, the byte count covering both.
#include <windows.h>

#include <optional>
#include <string>

// How long a sender waits for the receiver to answer.
constexpr UINT kPathMessageTimeoutMs = 5000;

// Sends and waits at most `timeoutMs`, and not at all for a receiver that hangs: the result
// is what the receiver returned, or nothing when it did not answer in time or is gone.
std::optional<LRESULT> SendPathMessage(HWND target, const std::wstring& path, UINT timeoutMs = kPathMessageTimeoutMs);
// The text of a received path message, or nothing when the record is not one. The data
// belongs to the sender only while the message is handled: receivers keep this copy and
// act on it after they have answered.
std::optional<std::wstring> ReadPathMessage(WPARAM wParam, LPARAM lParam);
