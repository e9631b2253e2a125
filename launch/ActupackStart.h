#pragma once
// Actupack's own start-up: the driver library comes out of its resources, the project out
// of its own file.
#include <windows.h>

#include <string>

// Writes the zlib-compressed resource FILE/`resourceName` of `module` as "brevlib.dll" in
// `tempDir` (with a trailing backslash) unless that file exists: first under the ".txt"
// name, then renamed, so a half-written file never carries the driver's name. Any
// failure shows "发生未知错误！" and returns false; the start goes on.
bool UnpackBrevlib(HMODULE module, const std::wstring& tempDir, const wchar_t* resourceName = L"BREVLIB");
