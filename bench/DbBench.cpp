// Times what the suite does most with its databases: short-lived keyed opens with one
// read, and bulk inserts through the database layer against SQLite's C interface.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Database.h"
#include "DbKey.h"
#include "commonfunction.h"
#include "sqlite3.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Returns the path with any file of an earlier run already deleted, so each caller creates its
// database anew. GetTempPathW ends its result with a backslash, which is why the name follows
// directly.
std::wstring TempFile(const wchar_t* name) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    std::wstring path = std::wstring(dir) + name;
    DeleteFileW(path.c_str());
    return path;
}

constexpr int kRows = 100000;

// Returns the seconds for the inserts and their commit. Opening the keyed file and creating the
// table happen before the clock starts, just as in DirectInsert, so that the two figures can be
// compared.
double LayerInsert(const std::vector<std::wstring>& names) {
    std::wstring path = TempFile(L"dbbench_layer.db");
    db::Connection c;
    c.Open(path, DbKeyText());
    c.Exec(L"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, qty INTEGER)");
    auto start = Clock::now();
    db::Transaction tx(c);
    db::Statement st = c.Prepare(L"INSERT INTO t (name, qty) VALUES (?, ?)");
    for (int i = 0; i < kRows; ++i) {
        st.BindAll(names[i], i);
        st.Step();
        st.Reset();
    }
    tx.Commit();
    double s = Seconds(start);
    c.Close();
    DeleteFileW(path.c_str());
    return s;
}

// Goes through the same steps as LayerInsert on an identical table, with the same key and one
// transaction, so that the difference in time is what the layer adds.
double DirectInsert(const std::vector<std::string>& names) {
    std::wstring widePath = TempFile(L"dbbench_direct.db");
    std::string path = WideToUtf8(widePath);
    std::string key = db::KeyBytes(DbKeyText());
    sqlite3* h = nullptr;
    sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The key has to be set straight after opening, before the first statement touches the file.
    sqlite3_key(h, key.data(), static_cast<int>(key.size()));
    sqlite3_exec(h, "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, qty INTEGER)", nullptr, nullptr, nullptr);
    auto start = Clock::now();
    sqlite3_exec(h, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "INSERT INTO t (name, qty) VALUES (?, ?)", -1, &st, nullptr);
    for (int i = 0; i < kRows; ++i) {
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so this loop pays for a
        // copy per row too.
        sqlite3_bind_text(st, 1, names[i].data(), static_cast<int>(names[i].size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, i);
        sqlite3_step(st);
        sqlite3_reset(st);
        // sqlite3_reset leaves the old values bound, so clearing them is a step of its own.
        sqlite3_clear_bindings(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    double s = Seconds(start);
    sqlite3_close_v2(h);
    DeleteFileW(widePath.c_str());
    return s;
}

// The self-opening option reader's path: open the keyed file, read one option, close.
double OpenAndReadMs() {
    std::wstring path = TempFile(L"dbbench_cfg.db");
    {
        // Closed at the end of the block, so that every timed open below starts from a file nobody
        // holds.
        db::Connection c;
        c.Open(path, DbKeyText());
        c.Exec(L"CREATE TABLE BrevOptions (OptionName TEXT, OptionBool BOOL, OptionInt INTEGER, OptionText TEXT)");
        c.Execute(L"INSERT INTO BrevOptions (OptionName, OptionText) VALUES (?, ?)", std::wstring(L"BVT_Language"),
                  std::wstring(L"chinese-simplified"));
    }
    const int n = 50;
    auto start = Clock::now();
    // Each pass makes a new connection and destroys it, so the average covers opening, keying,
    // reading and closing. A total of 0.1 s over the 50 passes gives 2 ms.
    for (int i = 0; i < n; ++i) {
        db::Connection c;
        c.Open(path, DbKeyText());
        c.QueryText(L"SELECT OptionText FROM BrevOptions WHERE OptionName = ?", std::wstring(L"BVT_Language"));
    }
    double ms = Seconds(start) * 1000 / n;
    DeleteFileW(path.c_str());
    return ms;
}

} // namespace

int main() {
    std::printf("open keyed database + read one option: %.2f ms\n", OpenAndReadMs());

    // Both forms of the names are made before any timing. The direct calls get finished UTF-8,
    // while the layer gets wide strings and bears the cost of handling them.
    std::vector<std::wstring> wide(kRows);
    std::vector<std::string> utf8(kRows);
    for (int i = 0; i < kRows; ++i) {
        wide[i] = L"零件-" + std::to_wstring(i) + L".SLDPRT";
        utf8[i] = WideToUtf8(wide[i]);
    }
    // Alternate the two so that neither gains from a warm cache alone; keep the best of three.
    double layer = 1e9, direct = 1e9;
    for (int round = 0; round < 3; ++round) {
        direct = std::min(direct, DirectInsert(utf8));
        layer = std::min(layer, LayerInsert(wide));
    }
    std::printf("insert %d rows in one transaction: layer %.0f rows/s, direct %.0f rows/s\n", kRows,
                kRows / layer, kRows / direct);
    // A layer time of 1.1 s against 1.0 s direct prints as 10.0 %.
    std::printf("layer cost over direct calls: %.1f %%\n", (layer / direct - 1) * 100);
    return 0;
}
