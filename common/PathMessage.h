#pragma once
// The path message: how a path or a list of paths crosses between the suite's processes.
// WM_COPYDATA, wParam 0, a record with identifier 0 whose data is the UTF-16 text with
// its terminating null, the byte count covering both.
#include <windows.h>

#include <optional>
#include <string>

// Sends synchronously; the result is what the receiver returned.
LRESULT SendPathMessage(HWND target, const std::wstring& path);
// The text of a received path message, or nothing when the record is not one.
std::optional<std::wstring> ReadPathMessage(WPARAM wParam, LPARAM lParam);
