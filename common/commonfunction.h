#pragma once
// String, path, file and script helpers shared by the suite's programs.
#include <string>
#include <string_view>

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);
std::string WideToAnsi(std::wstring_view wide); // the system's ANSI code page
std::wstring AnsiToWide(std::string_view ansi);
