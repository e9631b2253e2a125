// Times the BOM export summed by part (10,000 rows of 20 properties from a summary file into a
// template with a defined name per property) and the merge of two such summary files, also into
// a first file without the suite's indexes, which the merge window indexes on its copy first.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "ConstUnit.h"
#include "Database.h"
#include "DbKey.h"
#include "ExportListRun.h"
#include "MessageBox.h"
#include "ReadOptionUnit.h"
#include "WorkDbUnit.h"
#include "commonfunction.h"

namespace {

using Clock = std::chrono::steady_clock;
// The row count of each summary file, and so the number the rates of the export and the first
// merge are worked out from.
constexpr int kRows = 10000;
constexpr int kProps = 20;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Column i gets three related names: i = 3 gives id_3 as the database column, P3 as the key name
// and Prop3 as the custom name.
std::vector<PropColumn> Props() {
    std::vector<PropColumn> props;
    for (int i = 1; i <= kProps; ++i)
        props.push_back({L"id_" + std::to_wstring(i), L"P" + std::to_wstring(i), L"Prop" + std::to_wstring(i)});
    return props;
}

// Builds the JSON by hand, with a comma before each entry but the first: s holds just the bracket
// then, so its size is still 1. Nothing is escaped, which works because the names from Props are
// letters, digits and underscores.
std::wstring TableFormat(const std::vector<PropColumn>& props) {
    std::wstring s = L"[";
    for (const auto& p : props)
        s += std::wstring(s.size() > 1 ? L"," : L"") + L"{\"id\":\"" + p.id + L"\",\"KeyName\":\"" + p.keyName +
             L"\",\"CustomName\":\"" + p.customName + L"\"}";
    return s + L"]";
}

// A summary file of kRows parts; `offset` shifts the names so that two files share half of them.
void MakeSummary(const std::wstring& path, const std::vector<PropColumn>& props, int offset) {
    // A file left from an earlier run would already have the tables and rows, so each summary
    // starts from nothing.
    DeleteFileW(path.c_str());
    db::Connection c;
    c.Open(path, ConfigDbPassword);
    CreateWorkDbSchema(c, props);
    c.Execute(L"INSERT INTO BvsOptions (OptionName, OptionText) VALUES (?, ?)", L"TableFormat", TableFormat(props));
    c.Execute(L"INSERT INTO BvsOptions (OptionName, OptionInt) VALUES (?, ?)", L"CountConfig", 2);
    std::wstring cols = L"filepath, ConfigName, fileType, filecount, FullPath", params = L"?, ?, ?, ?, ?";
    // Each property adds two columns, its text and the same name with _VAL, and two placeholders
    // to match. The order here fixes the parameter numbers used in the row loop.
    for (const auto& p : props) cols += L", " + p.id + L", " + p.id + L"_VAL", params += L", ?, ?";
    // One transaction holds all the rows; otherwise SQLite would commit each insert by itself, and
    // making the file would take far longer.
    db::Transaction t(c);
    db::Statement st = c.Prepare(L"INSERT INTO AsmFiles (" + cols + L") VALUES (" + params + L")");
    for (int r = 0; r < kRows; ++r) {
        std::wstring name = L"Part" + std::to_wstring(r + offset);
        // Fills parameters 1 to 5. The count cycles from 1 to 7, so summing has differing
        // quantities to work on.
        st.BindAll(name, L"Default", 1, 1 + r % 7, L"C:\\models\\" + name + L".sldprt");
        for (int i = 0; i < kProps; ++i) {
            std::wstring v = L"V" + std::to_wstring(i) + L"-" + std::to_wstring(r);
            // Property i takes parameters 6 + 2i and 7 + 2i: 6 and 7 for the first, 44 and 45 for
            // the twentieth, which makes 45 placeholders in all.
            st.Bind(6 + 2 * i, v);
            // Every fourth property, starting with the first, gets numeric text as its value, such
            // as 12.5 in row 12; the others repeat their plain text.
            st.Bind(7 + 2 * i, i % 4 == 0 ? std::to_wstring(r) + L".5" : v);
        }
        st.Step();
        // A stepped statement has to be reset before SQLite accepts new bindings for the next row.
        st.Reset();
    }
    // Putting an empty statement in its place lets go of the insert before the commit and before
    // the connection goes.
    st = db::Statement();
    t.Commit();
}

// An XML spreadsheet template with one defined name per property heading.
void MakeTemplate(const std::wstring& path, const std::vector<PropColumn>& props) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
        "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n <Names>\n";
    // Columns count from one in R1C1 notation, so props[0] refers to BOM!R1C1 and props[19] to
    // BOM!R1C20. The heading row written below puts the same key names in those cells.
    for (size_t i = 0; i < props.size(); ++i)
        xml += "  <NamedRange ss:Name=\"" + WideToUtf8(props[i].keyName) + "\" ss:RefersTo=\"=BOM!R1C" +
               std::to_string(i + 1) + "\"/>\n";
    xml += " </Names>\n <Worksheet ss:Name=\"BOM\">\n  <Table>\n   <Row>\n";
    for (const auto& p : props) xml += "    <Cell><Data ss:Type=\"String\">" + WideToUtf8(p.keyName) + "</Data></Cell>\n";
    xml += "   </Row>\n  </Table>\n </Worksheet>\n</Workbook>\n";
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw BrevError(L"cannot write " + path);
    DWORD written = 0;
    WriteFile(h, xml.data(), static_cast<DWORD>(xml.size()), &written, nullptr);
    CloseHandle(h);
}

} // namespace

int wmain() {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::wstring dir = std::wstring(tmp) + L"brevbombench";
    CreateDirectoryW(dir.c_str(), nullptr);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    ConfigDbPassword = DbKeyText();
    // The run works on its own copy of the configuration, so the options set below don't reach the
    // seed file.
    ConfigDbPath = dir + L"\\brevanto.cfg";
    // The seed configuration beside the programs (the bench runs from the bin folder).
    if (!CopyFileW(L"brevanto.cfg", ConfigDbPath.c_str(), FALSE)) {
        fprintf(stderr, "bombench: run it in the programs' folder (brevanto.cfg)\n");
        return 1;
    }
    // Answers every dialog with OK, so that none waits for a click while the clock runs.
    ui::SetDialogHook([](const ui::DialogRecord&) { return IDOK; });
    try {
        auto props = Props();
        BomTemplateDir = dir;
        MakeTemplate(dir + L"\\bench.xml", props);
        {
            // The block closes this connection before the timed export starts.
            db::Connection c;
            OpenConfigDb(c);
            SetOptionText(c, L"Bom1Template", dir + L"\\bench.xml");
            SetOptionText(c, L"CountPropName", L"Prop2");
        }
        MakeSummary(dir + L"\\a.bvs", props, 0);
        auto start = Clock::now();
        bool ok = ExportPartBom(nullptr, {dir + L"\\bench.xls", dir + L"\\a.bvs", true, L"", 3});
        double s = Seconds(start);
        printf("BOM by part: %d rows x %d properties in %.2f s, %.0f rows/s%s\n", kRows, kProps, s, kRows / s,
               ok ? "" : " (failed)");

        // With an offset of 5,000 this file holds Part5000 to Part14999 against Part0 to Part9999
        // in a.bvs, so the two have 15,000 different names between them.
        MakeSummary(dir + L"\\b.bvs", props, kRows / 2); // half of its parts are also in a.bvs
        start = Clock::now();
        ok = ImportTempTable(nullptr, dir + L"\\b.bvs", dir + L"\\a.bvs", 1);
        s = Seconds(start);
        // Kept because s is used again below, and the last line of output compares the two merges.
        const double merged = s;
        // The rows are counted on a connection opened after the clock was read, so the count costs
        // the merge nothing.
        db::Connection c;
        c.Open(dir + L"\\a.bvs", ConfigDbPassword);
        long long rows = c.QueryInt(L"SELECT COUNT(*) FROM AsmFiles").value_or(0);
        c.Close();
        printf("Summary merge: %d rows into %d (%lld after) in %.2f s, %.0f rows/s%s\n", kRows, kRows, rows, s,
               kRows / s, ok ? "" : " (failed)");

        // Holds the same rows a.bvs began with; a.bvs itself can't serve again, having taken in
        // the rows of b.bvs by now.
        MakeSummary(dir + L"\\plain.bvs", props, 0);
        {
            db::Connection p;
            p.Open(dir + L"\\plain.bvs", ConfigDbPassword);
            for (const TableIndex& i : AsmFilesIndexes()) p.Exec(std::wstring(L"DROP INDEX ") + i.name);
        }
        // The clock runs on from here through both steps, so s includes the indexing and prepared
        // is the part of it spent there.
        start = Clock::now();
        PrepareMergeTarget(dir + L"\\plain.bvs");
        const double prepared = Seconds(start);
        ok = ImportTempTable(nullptr, dir + L"\\b.bvs", dir + L"\\plain.bvs", 1);
        s = Seconds(start);
        printf("Summary merge into a first file without indexes: %.2f s (%.2f s of it indexing it), %.1f times the "
               "indexed file's%s\n", s, prepared, s / merged, ok ? "" : " (failed)");
    } catch (const BrevError& e) {
        fprintf(stderr, "bombench: %s\n", WideToUtf8(e.Text()).c_str());
        return 1;
    }
    for (const wchar_t* f : {L"a.bvs", L"b.bvs", L"plain.bvs", L"bench.xml", L"bench.xls", L"brevanto.cfg"})
        DeleteFileW((dir + L"\\" + f).c_str());
    // RemoveDirectoryW takes only an empty folder, so a new file written by the bench has to join
    // the list above.
    RemoveDirectoryW(dir.c_str());
    return 0;
}
