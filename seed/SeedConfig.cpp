// Writes the seed brevanto.cfg that the installation places beside the programs:
// brevcfgseed <output path> <driver path>. Runs under Wine at build time, so Unix paths
// are accepted and read through drive Z:.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "ConfigDbSchema.h"
#include "Database.h"
#include "DbKey.h"

namespace {

std::wstring WindowsPath(std::wstring p) {
    if (p.empty() || p[0] != L'/') return p;
    for (auto& c : p)
        if (c == L'/') c = L'\\';
    return L"Z:" + p;
}

} // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 3) {
        fprintf(stderr, "usage: brevcfgseed <output> <brevlib.dll>\n");
        return 2;
    }
    std::wstring out = WindowsPath(argv[1]), driver = WindowsPath(argv[2]);
    LocalFree(argv);
    std::wstring tmp = out + L".tmp";
    DeleteFileW(tmp.c_str());
    try {
        db::Connection conn;
        conn.Open(tmp, DbKeyText(), driver);
        db::Transaction tx(conn);
        for (const auto& sql : ConfigDbSchema()) conn.Exec(sql);
        WriteSeedRows(conn);
        tx.Commit();
        conn.Close();
    } catch (const BrevError& e) {
        fwprintf(stderr, L"brevcfgseed: %ls\n", e.Text().c_str());
        DeleteFileW(tmp.c_str());
        return 1;
    }
    if (!MoveFileExW(tmp.c_str(), out.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        fprintf(stderr, "brevcfgseed: cannot write the output (%lu)\n", GetLastError());
        return 1;
    }
    return 0;
}
