// Times the grid tools on a working table of 10,000 rows: replace all in one column (every
// row's value compared without case; every row changes), and the check for repeated values.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "Database.h"
#include "DbKey.h"
#include "GridEditUnit.h"
#include "WorkDbUnit.h"

namespace {

using Clock = std::chrono::steady_clock;
// Uses the steady clock, which a change of the system time does not move.
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

} // namespace

int main() {
    const int rows = 10000;
    const std::vector<PropColumn> props = {
        {L"id_1", L"零件号", L"Code"}, {L"id_2", L"零件名", L"Description"}, {L"id_3", L"材料", L"Material"}};
    db::Connection c;
    std::wstring path = CreateWorkDB(c, props, DbKeyText());
    // One transaction holds all the inserts; otherwise SQLite would commit 10,000 times, once per
    // row.
    c.Begin();
    db::Statement ins = c.Prepare(L"INSERT INTO AsmFiles (filepath, id_1, id_2, id_3, FullPath) VALUES (?, ?, ?, ?, ?)");
    for (int i = 1; i <= rows; ++i) {
        std::wstring n = std::to_wstring(i);
        // Row 7 becomes Part-7, BV-7-Ab, 底座 Деталь 7 and Q235.
        ins.Bind(1, L"Part-" + n).Bind(2, L"BV-" + n + L"-Ab").Bind(3, L"底座 Деталь " + n).Bind(4, L"Q235");
        ins.Bind(5, L"C:\\models\\Part-" + n + L".sldprt");
        while (ins.Step()) {
        }
        // A stepped statement must be reset before SQLite accepts new values for it.
        ins.Reset();
    }
    c.Commit();

    auto t = Clock::now();
    // The rows hold a capital Д and the search text a small one, so they match just because case
    // is ignored.
    int changed = ReplaceAllInColumn(c, L"id_2", L"деталь", L"Part", false);
    std::printf("replace all over %d rows (%d changed, without case): %.3f s\n", rows, changed, Seconds(t));
    t = Clock::now();
    // No id_1 value contains zz, so this times the search without any change.
    changed = ReplaceAllInColumn(c, L"id_1", L"zz", L"y", false);
    std::printf("replace all over %d rows (%d changed): %.3f s\n", rows, changed, Seconds(t));
    t = Clock::now();
    // Every id_3 holds Q235, so all 10,000 rows share one repeated value.
    size_t repeats = FindRepeats(c, L"id_3").size();
    std::printf("repeat check over %d rows (%zu repeats): %.3f s\n", rows, repeats, Seconds(t));
    c.Close();
    DeleteFileW(path.c_str());
    return 0;
}
