/*
 * Builds the documents and the project file that the tests run on. MakeModels runs the swstub
 * program over the whole fixture folder, then again for each model that needs another starting
 * state, which MakeModel edits as JSON first. CreateSampleProject is the other half: the brev::
 * functions create and fill the project, then plain SQL on the same file adds the file list, the
 * assembly tree and the rules in kRules. The rows name the models only by paths below `stored`, so
 * names in the tables here must match those of the fixtures.
 */
#include "SampleProject.h"

#include <windows.h>

#include <functional>
#include <tuple>

#include <nlohmann/json.hpp>

#include "BrevError.h"
#include "DLLfunc.h"
#include "Database.h"
#include "DbKey.h"
#include "commonfunction.h"

namespace sample {

namespace {

using Json = nlohmann::ordered_json;

// One row of kRules. The type decides what is read: a File Name rule uses only id, file and
// formula, a Dimension rule also needs field and parameter, and the other types leave parameter
// empty.
struct RuleSpec {
    int id;
    const wchar_t* type;
    const wchar_t* file;
    const wchar_t* field;     // FieldName (and PrettyName of its parameter)
    const wchar_t* parameter; // tab_PartParams.Parameter of a Dimension rule
    const wchar_t* formula;
};

// The formulas work on L, the page's number: with L = 250, rule 15 stands for 25 and rule 9 for
// 250 and 310. Rules 6 and 13 unsuppress exactly what MakeModels suppresses. The ids become
// OutputRuleId and must stay distinct, because the sample tool changes a rule by id and expects
// one row to change.
const RuleSpec kRules[] = {
    {1, L"File Name", L"Frame.sldasm", L"", L"", L"Result = \"Frame\" & L"},
    {2, L"File Name", L"Block.sldprt", L"", L"", L"Result = \"Block\" & L"},
    {3, L"File Name", L"Bolt.sldprt", L"", L"", L"Result = \"\""},
    {4, L"File Name", L"Bracket.sldasm", L"", L"", L"Result = \"Bracket\" & L"},
    {5, L"Dimension", L"Block.sldprt", L"BlockLen", L"D1@Sketch1", L"Result = L"},
    {6, L"Dimension", L"Block.sldprt", L"FilletOn", L"Fillet1", L"Result = Unsuppress"},
    {7, L"Dimension", L"Block.sldprt", L"HolesOff", L"Holes<f>", L"Result = Suppress"},
    {8, L"Custom Property", L"Block.sldprt", L"材料", L"", L"Result = \"Steel\""},
    {9, L"Custom Property", L"Block.sldprt", L"Length", L"",
     L"Configs.add \"Default\", L\r\nConfigs.add \"Long\", L + 60"},
    {10, L"Configuration", L"Block.sldprt", L"Configuration", L"", L"Result = \"Long\""},
    {11, L"Dimension", L"Frame.sldasm", L"Block2Off", L"Block<2>", L"Result = Suppress"},
    {12, L"Dimension", L"Frame.sldasm", L"Block1Cfg", L"Block<1>", L"Result = CompConfig(\"Long\")"},
    {13, L"Dimension", L"Frame.sldasm", L"Bolt1On", L"Bolt<1>", L"Result = Unsuppress"},
    {14, L"Dimension", L"Frame.sldasm", L"PatternOff", L"LocalLPattern1<a>", L"Result = Suppress"},
    {15, L"Dimension", L"Frame.sldasm", L"Gap", L"D1@Distance1", L"Result = L / 10"},
    {16, L"Custom Property", L"Frame.sldasm", L"Code", L"", L"Config = \"Light\"\r\nResult = \"FR-\" & L & \"L\""},
    {17, L"Configuration", L"Frame.sldasm", L"Configuration", L"", L"Result = \"Light\""},
};

// A file that cannot be opened gives the same empty string as an empty file. MakeModel relies on
// that: empty text does not parse to an object and ends in its error.
std::string ReadBytes(const std::wstring& path) {
    std::string bytes;
    if (FILE* f = _wfopen(path.c_str(), L"rb")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
        fclose(f);
    }
    return bytes;
}

// Binary mode keeps the bytes as they are, and an existing file is emptied first.
void WriteBytes(const std::wstring& path, const std::string& bytes) {
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) throw BrevError(L"cannot write " + path);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Each argument is put in quotes so that paths with spaces stay whole; the arguments must hold no
// quotes themselves. `args` must not be empty, since the error text uses its first and last
// entries.
void RunStub(const std::wstring& swstub, const std::vector<std::wstring>& args) {
    std::wstring cmd = L"\"" + swstub + L"\"";
    for (const auto& a : args) cmd += L" \"" + a + L"\"";
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into its command line, so it gets the string's own buffer and not a
    // constant.
    if (!CreateProcessW(swstub.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        throw BrevError(L"cannot start " + swstub);
    WaitForSingleObject(pi.hProcess, 60000);
    // Starting at 1 makes a failed query count as a failure. A process still running after the 60
    // seconds reports STILL_ACTIVE (259), so a timeout throws as well.
    DWORD rc = 1;
    GetExitCodeProcess(pi.hProcess, &rc);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (rc != 0) throw BrevError(L"swstub " + args.front() + L" failed for " + args.back());
}

// The fixture model `name`, changed, made into `dir`.
void MakeModel(const std::wstring& swstub, const std::wstring& fixtures, const std::wstring& dir,
               const std::wstring& name, const std::function<void(Json&)>& change) {
    // With exceptions off, bad JSON gives a discarded value, which is no object. A missing, a
    // malformed and a non-object fixture therefore all end in the same BrevError.
    Json model = Json::parse(ReadBytes(fixtures + L"\\" + name + L".json"), nullptr, false);
    if (!model.is_object()) throw BrevError(L"no fixture model " + name);
    change(model);
    // The changed JSON is only a step on the way: for "Block.sldprt" it is Block.sldprt.json in
    // `dir`, goes to swstub as input and is deleted once the document is made.
    std::wstring json = dir + L"\\" + name + L".json";
    WriteBytes(json, model.dump());
    RunStub(swstub, {L"make", json, dir + L"\\" + name});
    DeleteFileW(json.c_str());
}

} // namespace

// The order matters: the folder has to exist first, the full set is made next, and the changed
// Block and Frame come after it so that the plain versions do not replace them. The drawing is
// copied last because its source comes from the full set.
void MakeModels(const std::wstring& swstub, const std::wstring& fixtures, const std::wstring& dir) {
    CreateDirectoryW(dir.c_str(), nullptr);
    RunStub(swstub, {L"make", fixtures, dir});
    MakeModel(swstub, fixtures, dir, L"Block.sldprt", [](Json& m) {
        for (auto& f : m["features"])
            if (f["name"] == "Fillet1") f["suppressed"] = true;
    });
    MakeModel(swstub, fixtures, dir, L"Frame.sldasm", [](Json& m) {
        for (auto& c : m["components"])
            if (c["name"] == "Bolt-1") c["suppression"] = 0;
    });
    // FALSE lets the copy replace an earlier one, so the models can be made again in the same
    // folder.
    CopyFileW((dir + L"\\Block.slddrw").c_str(), (dir + L"\\Block detail.slddrw").c_str(), FALSE);
}

void CreateSampleProject(const std::wstring& bvx, const std::wstring& stored) {
    // The rows as the design program writes them: AsmFiles as its SolidWorks reader leaves
    // them (each file with the configuration its assembly shows), the parameters and rules of
    // a file under the configuration of its node in the tree (the main file's node has none).
    const std::wstring p = stored + L"\\";
    // Creates the project that all later calls address by its path, so it has to come first.
    brev::CreateProjectDb(bvx, L"演示项目", p + L"Frame.sldasm");
    brev::SetAssemblyDrawings(L"Frame.sldasm", L"", p + L"Frame.slddrw", bvx);
    // Several drawings share one value, separated by line breaks; the property names below are
    // joined the same way.
    brev::SetAssemblyDrawings(L"Block.sldprt", L"Default", p + L"Block.slddrw\r\n" + p + L"Block detail.slddrw", bvx);
    brev::SetComponentProperties(L"Block.sldprt", L"", L"材料\r\nLength", bvx);
    brev::SetComponentProperties(L"Frame.sldasm", L"", L"Code", bvx);
    brev::SetComponentUseConfig(p + L"Block.sldprt", bvx, true);
    brev::SetComponentUseConfig(p + L"Frame.sldasm", bvx, true);
    brev::SetProjectUIHtml(kPageHtml, bvx);
    brev::SetProjectUIVars(kPageVars, bvx);

    db::Connection c;
    c.Open(bvx, DbKeyText());
    const std::pair<const wchar_t*, const wchar_t*> files[] = {
        {L"Frame.sldasm", L"Default"}, {L"Block.sldprt", L"Default"}, {L"Bolt.sldprt", L"M8"},
        {L"Bracket.sldasm", L"Default"}};
    int id = 0;
    // The ids follow the order of the list, from 1 for the frame to 4 for the bracket.
    for (const auto& [file, config] : files)
        c.Execute(L"INSERT INTO AssemblyType (id, AssemblyType, AssemblyFileName, inuse, ConfigName) VALUES (?,?,?,1,?)",
                  ++id, file, p + file, config);
    // parent, file, fileType (2 the main file, 0 a sub-assembly, 1 a part), configuration shown.
    const std::tuple<const wchar_t*, const wchar_t*, int, const wchar_t*> tree[] = {
        {L"Frame.sldasm", L"Frame.sldasm", 2, L"Default"}, {L"Frame.sldasm", L"Block.sldprt", 1, L"Default"},
        {L"Frame.sldasm", L"Bolt.sldprt", 1, L"M8"},        {L"Frame.sldasm", L"Bracket.sldasm", 0, L"Default"},
        {L"Bracket.sldasm", L"Plate.sldprt", 1, L"Default"}, {L"Bracket.sldasm", L"Bolt.sldprt", 1, L"M10"}};
    // The main file is its own parent. Bolt.sldprt appears twice, as M8 under the frame and as M10
    // under the bracket, so a file name alone does not identify a row.
    for (const auto& [parent, file, type, config] : tree)
        c.Execute(L"INSERT INTO AsmFiles (parent, ConfigName, filepath, FullPath, filecount, fileType) "
                  L"VALUES (?,?,?,?,1,?)",
                  parent, config, file, p + file, type);
    for (const RuleSpec& r : kRules) {
        const std::wstring type = r.type, file = r.file;
        if (type == L"File Name") {
            // A File Name rule has no field of its own: the file name fills FieldName too, and
            // ConfigName is left out.
            c.Execute(L"INSERT INTO OutputData (OutputRuleId, FullPath, Formula, Type, Result, AssemblyName, FieldName) "
                      L"VALUES (?,?,?,?,'BvxError.',?,?)",
                      r.id, p + file, r.formula, type, file, file);
            continue;
        }
        const wchar_t* config = file == L"Frame.sldasm" ? L"" : L"Default";
        c.Execute(L"INSERT INTO OutputData (OutputRuleId, FullPath, Formula, Type, Result, AssemblyName, FieldName, "
                  L"ConfigName) VALUES (?,?,?,?,'BvxError.',?,?,?)",
                  r.id, p + file, r.formula, type, file, r.field, config);
        // OutputData has no column for the parameter, so a Dimension rule needs a second row that
        // links its field to it, for example BlockLen to D1@Sketch1. File, field and configuration
        // must be the same in both rows.
        if (type == L"Dimension")
            c.Execute(L"INSERT INTO tab_PartParams (AssemblyFileName, ComponentName, Parameter, PrettyName, "
                      L"ComponentFileName, ParameterType, DescInfo, ConfigName) VALUES ('',?,?,?,'','Dimension','',?)",
                      file, r.parameter, r.field, config);
    }
}

} // namespace sample
