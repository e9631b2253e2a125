// Times the file manager's save-back of a large assembly into the SolidWorks stand-in against a
// bare loop that makes the same SolidWorks calls without the suite's logic (no database, no
// planning, no counting), and prints their ratio. The assembly: 500 files (ten sub-assemblies of
// 49 parts each and the top), every part used in two configurations: 991 rows, saved in place.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "BigAssembly.h"
#include "ConstUnit.h"
#include "Database.h"
#include "DbKey.h"
#include "GetDataUnit.h"
#include "OleConstUnit.h"
#include "ReadOptionUnit.h"
#include "SaveBackUnit.h"
#include "commonfunction.h"

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

int kSubs = 10; // a smaller assembly for a quick look: savebench <sub-assemblies> <rounds>

// One row of the working table with its values already read. A kind of 1 is a part, anything else
// is treated as an assembly; name carries no extension, and values runs parallel to the property
// columns, so values[i] belongs to props[i].
struct Row {
    std::wstring path, config, name;
    int kind;
    std::vector<std::wstring> values;
    long long quantity;
};

// The save-back's SolidWorks calls for every row, in its order, with the values already known.
double BareSave(ole::Dispatch& sw, const std::vector<Row>& rows, const std::vector<PropColumn>& props, long& calls) {
    auto start = Clock::now();
    // Restarts at zero, so the caller gets one round's count. With the three property columns set
    // up below, a row counts 1 open, 2 for the manager, 3 times 4 for the properties, 6 for the
    // two extra ones and 1 save: 22.
    calls = 0;
    for (const Row& r : rows) {
        long e = 0, w = 0;
        ole::Dispatch doc = sw.Call(L"OpenDoc6", r.path, r.kind == 1 ? 1 : 2, 0, L"", ole::Ref(e), ole::Ref(w)).Object();
        ++calls;
        auto write = [&](const std::wstring& cfg, const std::wstring& name, const std::wstring& value) {
            doc.Call(L"DeleteCustomInfo2", cfg, name);
            doc.Call(L"AddCustomInfo3", cfg, name, 30, value);
            doc.Put(L"CustomInfo2", cfg, name, value);
            calls += 3;
        };
        ole::Dispatch manager = doc.Get(L"Extension").Object().Get(L"CustomPropertyManager", r.config).Object();
        calls += 2;
        for (size_t i = 0; i < props.size(); ++i) {
            // A property the configuration already holds is written there, otherwise at file
            // level, which the empty configuration name stands for.
            bool inConfig = ReadPropertyText(manager, props[i].customName).Held();
            ++calls;
            write(inConfig ? r.config : L"", props[i].customName, r.values[i]);
        }
        // These two must match countPropName and poweredBy in the options below, or the two sides
        // would write different properties and the ratio would mean little.
        write(L"", L"Qty", std::to_wstring(r.quantity));
        write(L"", L"Powered by", L"Brevanto(bench)");
        // The folder of FullPath, the name and the extension for the kind give the row's own path
        // again, so the file is saved over itself.
        std::wstring ext = r.kind == 1 ? L".sldprt" : L".sldasm";
        doc.Call(L"SaveAs4", IncludeTrailingBackslash(ExtractFileDir(r.path)) + r.name + ext, 0, 0, ole::Ref(e), ole::Ref(w));
        ++calls;
    }
    return Seconds(start);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc > 1) kSubs = _wtoi(argv[1]);
    int rounds = argc > 2 ? _wtoi(argv[2]) : 3;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    try {
        wchar_t tmp[MAX_PATH];
        std::wstring folder = std::wstring(tmp, GetTempPathW(MAX_PATH, tmp)) + L"savebench";
        std::wstring top = MakeBigAssembly(folder, kSubs);

        ConfigDbPath = folder + L"\\brevanto.cfg";
        ConfigDbPassword = DbKeyText();
        // The run works on a copy of the configuration, overwritten each time, so replacing the
        // property list and options below leaves the one in the current folder as it was.
        CopyFileW(L"brevanto.cfg", ConfigDbPath.c_str(), FALSE);
        {
            db::Connection cfg;
            OpenConfigDb(cfg);
            cfg.Exec(L"DELETE FROM CustomPropNames");
            // These become id_1 to id_3, which the row query below names outright; another number
            // of columns needs that query changed as well.
            cfg.Exec(L"INSERT INTO CustomPropNames (id, KeyName, CustomName, OrderID, Diffed) VALUES "
                     L"(1, '名称', 'Description', 1, 0), (2, '代号', 'Code', 2, 0), (3, '材料', 'Material', 3, 0)");
            SetOptionInt(cfg, L"sldVersion", 2012);
            SetOptionInt(cfg, L"CountConfig", 2);
        }
        std::wstring json = GetCustomPropNamesJson();
        std::vector<PropColumn> props = ParsePropColumns(json);

        ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
        sw.Call(L"CloseAllDocuments", true);
        long errors = 0, warnings = 0;
        if (!sw.Call(L"OpenDoc6", top, 2L, 0L, L"", ole::Ref(errors), ole::Ref(warnings)).Object())
            throw BrevError(L"the stand-in did not open " + top);

        db::Connection work;
        std::wstring workPath = CreateWorkDB(work, props, ConfigDbPassword);
        FetchHost fetchHost;
        // The answers a user would give are fixed here and messages go to stderr, so nothing waits
        // for a click.
        fetchHost.askRefetch = [] { return true; };
        fetchHost.message = [](const std::wstring& text, const std::wstring&, UINT) { fwprintf(stderr, L"%ls\n", text.c_str()); };
        fetchHost.refreshGrid = [] {};
        if (!GetSldData({&work, json, props, false}, fetchHost).fetched) throw BrevError(L"the fetch failed");
        const EditableCells fetched = ReadEditableCells(work, props);

        // The bare loop's rows: what the save-back works out, taken once, outside the timing.
        std::map<int64_t, int64_t> quantities = CountedQuantities(work);
        std::vector<Row> rows;
        {
            // Column 0, the id, is looked up in the counted quantities, where an id without an
            // entry gives 0. The descending id follows the save-back's order.
            db::Statement st = work.Prepare(L"SELECT id, FullPath, ConfigName, filepath, fileType, id_1, id_2, id_3 "
                                            L"FROM AsmFiles ORDER BY id DESC");
            while (st.Step())
                rows.push_back({st.Text(1), st.Text(2), st.Text(3), static_cast<int>(st.Int(4)),
                                {st.Text(5), st.Text(6), st.Text(7)}, quantities[st.Int(0)]});
        }

        SaveChoices choices;
        choices.updateFileCount = true;
        SaveOptions options;
        options.saveCount = true;
        options.countPropName = L"Qty";
        options.poweredBy = L"Brevanto(bench)";
        SaveHost host;
        host.status = [](const std::wstring&) {};
        host.setProgressMax = [](int) {};
        host.stepProgress = [] {};
        host.pump = [] {};
        host.message = [](const std::wstring& text, const std::wstring&, UINT) { fwprintf(stderr, L"%ls\n", text.c_str()); };
        host.askGoOn = [](const std::wstring& text) {
            fwprintf(stderr, L"%ls\n", text.c_str());
            return false;
        };

        // Other load on the machine can only lengthen a round, so the fastest one is closest to
        // the true cost; 1e9 gives way in the first round.
        double bestSave = 1e9, bestBare = 1e9;
        long calls = 0;
        int saved = 0;
        // Rounds alternate which goes first, so that a busy machine weighs on both alike.
        for (int round = 0; round < rounds; ++round) {
            double bare = 0;
            if (round % 2 == 0) bare = BareSave(sw, rows, props, calls);
            auto start = Clock::now();
            SaveOutcome o = ExecuteSaveAllFile(work, props, choices, options, host, fetched);
            double save = Seconds(start);
            // A save that skipped files would do less work than the bare loop and look too fast,
            // so it ends the bench.
            if (!o.ran || !o.skipped.empty()) throw BrevError(L"the save-back left files out");
            saved = o.saved;
            if (round % 2 == 1) bare = BareSave(sw, rows, props, calls);
            printf("round %d: save-back %.3f s, bare calls %.3f s\n", round + 1, save, bare);
            fflush(stdout);
            bestSave = std::min(bestSave, save);
            bestBare = std::min(bestBare, bare);
        }
        work.Close();
        DeleteFileW(workPath.c_str());
        printf("save-back of %zu rows (%d saves, %ld SolidWorks calls)\n", rows.size(), saved, calls);
        printf("best of %d rounds each\n", rounds);
        printf("save-back  %8.3f s\n", bestSave);
        printf("bare calls %8.3f s\n", bestBare);
        // With 1.2 s against 1.0 s the ratio is 1.200 and the suite adds 20.0 %.
        printf("ratio      %8.3f (the suite adds %.1f %%)\n", bestSave / bestBare, (bestSave / bestBare - 1) * 100);
        sw.Call(L"CloseAllDocuments", true);
    } catch (const BrevError& e) {
        fwprintf(stderr, L"savebench: %ls\n", e.Text().c_str());
        return 1;
    }
    // sw lived in the try block, so it is released before COM shuts down.
    CoUninitialize();
    return 0;
}
