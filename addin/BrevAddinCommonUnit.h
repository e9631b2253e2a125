#pragma once
// The add-in's own folder: the programs it starts and the unseal DLL lie there.
#include <windows.h>

#include <string>

extern HMODULE AddinModule; // the add-in's own module, set when it loads
extern std::wstring AddinDir; // with its trailing "\"

// AddinDir from the file of AddinModule; recomputed at every connection.
void ComputeAddinDir();
