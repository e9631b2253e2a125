#pragma once
// Actupack's package: its own program file, then a project database, then a 4-byte
// little-endian length N counting the project and the length itself.
#include <string>

// Copies the appended project of `sourceFile` into `destFile`. False when the file has no
// valid trailer (N below 5 or beyond the file) or cannot be read or written; nothing is
// read outside the file and no destination is written then.
bool ExtractAppendedProject(const std::wstring& sourceFile, const std::wstring& destFile);
