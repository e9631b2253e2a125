#pragma once
// breveditor's system services: file size, e-mail syntax, file version, system folders, processes.
#include <string>

bool IsEmailPartValid(const std::wstring& part);
std::wstring GetSpecialFolderPath(int csidl);
