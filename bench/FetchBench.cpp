// Times the file manager's fetch of a large assembly from the SolidWorks stand-in against a bare
// loop that makes the same SolidWorks calls without the suite's logic (no database, no rows),
// and prints their ratio. The assembly: 5,000 instances over 500 files (ten sub-assemblies of
// 49 parts each, every part three times in one configuration and seven times in another).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "BigAssembly.h"
#include "ConstUnit.h"
#include "Database.h"
#include "DbKey.h"
#include "GetDataUnit.h"
#include "OleConstUnit.h"
#include "ReadOptionUnit.h"
#include "commonfunction.h"

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

int kSubs = 10; // a smaller assembly for a quick look: fetchbench <sub-assemblies> <rounds>

// The reader's SolidWorks calls, in its order, with only what decides which calls come next.
struct BareLoop {
    std::vector<PropColumn> props;
    std::set<std::wstring> seen;
    long calls = 0;
    long instances = 0;

    // Asks the configuration for each property first and the document itself when the resolved
    // text is blank. With three properties of which two come back blank, that is 2 + 3 + 1 + 2 = 8
    // calls.
    void Properties(const ole::Dispatch& doc, const std::wstring& cfg) {
        if (props.empty()) return;
        ole::Dispatch extension = doc.Get(L"Extension").Object();
        ole::Dispatch manager = extension.Get(L"CustomPropertyManager", cfg).Object();
        ole::Dispatch own;
        calls += 2;
        for (const auto& p : props) {
            std::wstring value, resolved;
            manager.Call(L"Get2", p.customName, ole::Ref(value), ole::Ref(resolved));
            ++calls;
            if (Trim(resolved).empty()) {
                // The document's own manager, asked for with an empty configuration name, is
                // fetched at the first blank value and kept for the rest, so it costs one call at
                // most.
                if (!own) own = extension.Get(L"CustomPropertyManager", L"").Object(), ++calls;
                own.Call(L"Get2", p.customName, ole::Ref(value), ole::Ref(resolved));
                ++calls;
            }
        }
    }

    // Visits the tree depth first. Every loaded, unsuppressed instance is counted, but properties
    // are read only once per file and configuration. parentName is the parent's file name without
    // extension.
    void Walk(const std::wstring& parentName, const ole::Dispatch& component) {
        ole::Dispatch doc = component.Call(L"GetModelDoc2").Object();
        ++calls;
        // The comma counts the IsSuppressed call only when there is a document to go on with;
        // without one, the call isn't made.
        if (!doc || (++calls, component.Call(L"IsSuppressed").Bool())) return;
        ++instances;
        std::wstring path = doc.Call(L"GetPathName").Text();
        std::wstring active = doc.Call(L"GetActiveConfiguration").Object().Get(L"Name").Text();
        std::wstring cfg = component.Get(L"ReferencedConfiguration").Text();
        // Stands for the path, the active configuration, its name and the referenced
        // configuration.
        calls += 4;
        // Switches only to a named configuration other than the active one. The variable active
        // keeps the name from before the switch.
        if (cfg != active && !Trim(cfg).empty()) doc.Call(L"ShowConfiguration2", cfg), ++calls;
        std::wstring name = GetFileNameNoExt(path);
        bool part = LowerCase(ExtractFileExt(path)) == L".sldprt";
        // The answer isn't used; the call is made for its time alone.
        component.Get(L"ExcludeFromBOM").Bool();
        ++calls;
        // Run passes the root its own file name as the parent's, so this holds for the root, which
        // is then read under its active configuration.
        if (!part && name == parentName) cfg = active;
        // Ten instances of a part in two configurations lead to two property reads, not ten.
        if (seen.insert(cfg + L"|" + path).second) Properties(doc, cfg);
        if (part) return;
        std::vector<ole::Variant> children = component.Call(L"GetChildren").Elements();
        ++calls;
        for (const ole::Variant& v : children) {
            ole::Dispatch child = v.Object();
            // Counts the GetSuppression call that follows; taking the element out of the array
            // isn't counted.
            ++calls;
            // The state has to change before Walk, which asks the child for its document first
            // thing.
            if (child.Call(L"GetSuppression").Int() == 1) child.Call(L"SetSuppression2", 2), ++calls;
            Walk(name, child);
        }
    }

    // Clears what the last run left, so calls and instances describe one run however many rounds
    // there are. The calls counted are those of the walk, without the few made here to reach the
    // root.
    double Run(const std::vector<PropColumn>& columns) {
        props = columns;
        seen.clear();
        calls = instances = 0;
        auto start = Clock::now();
        ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
        sw.Put(L"Visible", true);
        ole::Dispatch doc = sw.Get(L"ActiveDoc").Object();
        std::wstring path = doc.Call(L"GetPathName").Text();
        ole::Dispatch root = doc.Call(L"GetActiveConfiguration").Object().Call(L"GetRootComponent").Object();
        doc.Call(L"GetComponentCount", false);
        Walk(GetFileNameNoExt(path), root);
        return Seconds(start);
    }
};

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc > 1) kSubs = _wtoi(argv[1]);
    int rounds = argc > 2 ? _wtoi(argv[2]) : 3;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    try {
        wchar_t tmp[MAX_PATH];
        // The argument call fills tmp before the string is built from it, and its return value is
        // the length to take.
        std::wstring folder = std::wstring(tmp, GetTempPathW(MAX_PATH, tmp)) + L"fetchbench";
        std::wstring top = MakeBigAssembly(folder, kSubs);

        ConfigDbPath = folder + L"\\brevanto.cfg";
        ConfigDbPassword = DbKeyText();
        CopyFileW(L"brevanto.cfg", ConfigDbPath.c_str(), FALSE);
        {
            db::Connection cfg;
            OpenConfigDb(cfg);
            // Replaces the seed's properties with three that the models carry, so both sides read
            // a known set.
            cfg.Exec(L"DELETE FROM CustomPropNames");
            cfg.Exec(L"INSERT INTO CustomPropNames (id, KeyName, CustomName, OrderID, Diffed) VALUES "
                     L"(1, '名称', 'Description', 1, 0), (2, '代号', 'Code', 2, 1), (3, '材料', 'Material', 3, 0)");
            SetOptionBool(cfg, L"UseBomList", true);
            SetOptionInt(cfg, L"sldVersion", 2012);
            SetOptionInt(cfg, L"CountConfig", 1);
        }
        std::wstring json = GetCustomPropNamesJson();
        // The fetch and the bare loop get the same columns, without which their times couldn't be
        // compared.
        std::vector<PropColumn> props = ParsePropColumns(json);

        ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
        // Both measurements start from the active document, so older ones are closed to leave the
        // big assembly as that one.
        sw.Call(L"CloseAllDocuments", true);
        long errors = 0, warnings = 0;
        if (!sw.Call(L"OpenDoc6", top, 2L, 0L, L"", ole::Ref(errors), ole::Ref(warnings)).Object())
            throw BrevError(L"the stand-in did not open " + top);

        BareLoop bare;
        double bestFetch = 1e9, bestBare = 1e9;
        long rows = 0, bomRows = 0;
        // Rounds alternate which goes first, so that a busy machine weighs on both alike.
        for (int round = 0; round < rounds; ++round) {
            // Three rounds run as bare, fetch; fetch, bare; bare, fetch.
            if (round % 2 == 0) bestBare = std::min(bestBare, bare.Run(props));

            db::Connection work;
            // Each round fetches into a new database, made before the clock starts and deleted
            // afterwards, so that no round finds rows of the one before.
            std::wstring path = CreateWorkDB(work, props, ConfigDbPassword);
            // Stands in for the window: it agrees to a refetch, sends messages to stderr and has
            // no grid to refresh, so nothing waits for a user.
            FetchHost host;
            host.askRefetch = [] { return true; };
            host.message = [](const std::wstring& text, const std::wstring&, UINT) {
                fwprintf(stderr, L"%ls\n", text.c_str());
            };
            host.refreshGrid = [] {};
            auto start = Clock::now();
            FetchOutcome o = GetSldData({&work, json, props, false}, host);
            bestFetch = std::min(bestFetch, Seconds(start));
            if (!o.fetched) throw BrevError(L"the fetch failed");
            rows = static_cast<long>(work.QueryInt(L"SELECT COUNT(*) FROM AsmFiles").value_or(0));
            bomRows = static_cast<long>(work.QueryInt(L"SELECT COUNT(*) FROM BomAsmFiles").value_or(0));
            work.Close();
            DeleteFileW(path.c_str());
            if (round % 2 == 1) bestBare = std::min(bestBare, bare.Run(props));
        }
        // The walk counts the root as an instance too, so one is taken off: 5,001 visited are
        // 5,000 components.
        printf("fetch of %ld component instances (%ld SolidWorks calls): AsmFiles %ld rows, BomAsmFiles %ld rows\n",
               bare.instances - 1, bare.calls, rows, bomRows);
        printf("best of %d rounds each\n", rounds);
        printf("fetch      %8.3f s\n", bestFetch);
        printf("bare calls %8.3f s\n", bestBare);
        // A fetch of 1.2 s against 1.0 s of bare calls prints a ratio of 1.200 and 20.0 % added.
        printf("ratio      %8.3f (the suite adds %.1f %%)\n", bestFetch / bestBare, (bestFetch / bestBare - 1) * 100);
        sw.Call(L"CloseAllDocuments", true);
    } catch (const BrevError& e) {
        fwprintf(stderr, L"fetchbench: %ls\n", e.Text().c_str());
        return 1;
    }
    // The SolidWorks objects belong to the try block and are released by now, as they must be
    // before COM is shut down.
    CoUninitialize();
    return 0;
}
