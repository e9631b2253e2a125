/*
 * Works out the folder of the add-in's own module, growing the buffer until the whole path fits.
 */
#include "BrevAddinCommonUnit.h"

#include <vector>

HMODULE AddinModule = nullptr;
std::wstring AddinDir;

void ComputeAddinDir() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(AddinModule, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) {
            AddinDir.clear();
            return;
        }
        if (n < buf.size()) {
            std::wstring path(buf.data(), n);
            // Keeps the separator: "C:\App\x.dll" gives "C:\App\". Without one, `npos` + 1 wraps
            // to 0 and the result is empty.
            AddinDir = path.substr(0, path.find_last_of(L"\\/") + 1);
            return;
        }
        buf.resize(buf.size() * 2); // a long path: the name was cut
    }
}
