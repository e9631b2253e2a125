/*
 * Builds the input of the run tests and states what a run has to give back. MakeModels puts the
 * model files into a folder, CreateSampleProject writes a project database whose rules name those
 * models by path, and LogLines turns the log a run leaves behind into lines that can be compared
 * with SampleLog. The rule table, the changes to the models, the expected log and kOutputs
 * describe the same run with L = 250, so a change to one of them usually needs a matching change
 * in the others.
 */
#include "SampleProject.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "DLLfunc.h"
#include "Database.h"
#include "DbKey.h"
#include "TestSupport.h"
#include "commonfunction.h"

namespace sample {

namespace {

using swtest::Json;

struct RuleSpec {
    int id;
    const wchar_t* type;
    // Bare file name: CreateSampleProject puts the stored folder before it for FullPath and keeps
    // it bare for AssemblyName.
    const wchar_t* file;
    const wchar_t* field;     // FieldName (and PrettyName of its parameter)
    const wchar_t* parameter; // tab_PartParams.Parameter of a Dimension rule
    const wchar_t* formula;
};

// With L = 250, rule 2 gives Block250, rule 9 gives 250 for Default and 250 + 60 = 310 for Long,
// rule 15 gives 250 / 10 = 25 and rule 16 gives FR-250L; SampleLog spells these results out. Rule
// 3 gives an empty name, which leads to the corrected name in the log.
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

// The fixture model `name`, changed, made into `dir`.
void MakeModel(const std::wstring& dir, const std::wstring& name, const std::function<void(Json&)>& change) {
    // The name keeps its extension, so Block.sldprt is read from Block.sldprt.json.
    Json model = Json::parse(ReadFileBytes(swtest::FixtureModels() + L"\\" + name + L".json"));
    change(model);
    std::wstring json = dir + L"\\" + name + L".json";
    WriteFileBytes(json, model.dump());
    // A failed ASSERT_EQ leaves this function but not its caller, and the JSON file then stays in
    // the folder. The macro returns without a value, so the function has to return void.
    ASSERT_EQ(swtest::RunStub({L"make", json, dir + L"\\" + name}), 0) << name;
    DeleteFileW(json.c_str());
}

} // namespace

// The models of the sample: the fixtures, with Block's Fillet1 and Frame's Bolt-1 suppressed
// so that unsuppression shows, and a second drawing of Block named otherwise.
void MakeModels(const std::wstring& dir) {
    CreateDirectoryW(dir.c_str(), nullptr);
    // The plain fixtures come first: the two changed models then replace their plain versions, and
    // the copy below needs Block.slddrw in place.
    swtest::MakeFixtures(dir);
    MakeModel(dir, L"Block.sldprt", [](Json& m) {
        for (auto& f : m["features"])
            if (f["name"] == "Fillet1") f["suppressed"] = true;
    });
    // The model calls the instance Bolt-1, while rule 13 addresses it as Bolt<1>.
    MakeModel(dir, L"Frame.sldasm", [](Json& m) {
        for (auto& c : m["components"])
            if (c["name"] == "Bolt-1") c["suppression"] = 0;
    });
    CopyFileW((dir + L"\\Block.slddrw").c_str(), (dir + L"\\Block detail.slddrw").c_str(), FALSE);
}

// The sample project over models stored in `stored` (the folder the project remembers).
void CreateSampleProject(const std::wstring& bvx, const std::wstring& stored) {
    const std::wstring p = stored + L"\\";
    brev::CreateProjectDb(bvx, L"演示项目", p + L"Frame.sldasm");
    brev::SetAssemblyDrawings(L"Frame.sldasm", L"", p + L"Frame.slddrw", bvx);
    // The drawings form one string with a line break between them, in the order in which the log
    // handles them.
    brev::SetAssemblyDrawings(L"Block.sldprt", L"", p + L"Block.slddrw\r\n" + p + L"Block detail.slddrw", bvx);
    // The property names match the FieldName of rules 8 and 9.
    brev::SetComponentProperties(L"Block.sldprt", L"", L"材料\r\nLength", bvx);
    brev::SetComponentProperties(L"Frame.sldasm", L"", L"Code", bvx);
    // Here the component goes in with its full path, unlike the bare names above.
    brev::SetComponentUseConfig(p + L"Block.sldprt", bvx, true);
    brev::SetComponentUseConfig(p + L"Frame.sldasm", bvx, true);

    db::Connection c;
    // The inserts below need the project file and its tables, so this has to follow
    // CreateProjectDb.
    c.Open(bvx, DbKeyText());
    const std::pair<const wchar_t*, const wchar_t*> files[] = {
        {L"Frame.sldasm", L"Default"}, {L"Block.sldprt", L"Default"}, {L"Bolt.sldprt", L"M8"},
        {L"Bracket.sldasm", L"Default"}};
    // Raised before each insert, so the ids run from 1 for Frame to 4 for Bracket.
    int id = 0;
    for (const auto& [file, config] : files)
        c.Execute(L"INSERT INTO AssemblyType (id, AssemblyType, AssemblyFileName, inuse, ConfigName) VALUES (?,?,?,1,?)",
                  ++id, file, p + file, config);
    // Parent, file and fileType: 2 for the root, whose parent is empty, 0 for the sub-assembly and
    // 1 for parts. Bolt stands under two parents and so has two rows.
    const std::tuple<const wchar_t*, const wchar_t*, int> tree[] = {
        {L"", L"Frame.sldasm", 2},          {L"Frame.sldasm", L"Block.sldprt", 1},
        {L"Frame.sldasm", L"Bolt.sldprt", 1}, {L"Frame.sldasm", L"Bracket.sldasm", 0},
        {L"Bracket.sldasm", L"Plate.sldprt", 1}, {L"Bracket.sldasm", L"Bolt.sldprt", 1}};
    for (const auto& [parent, file, type] : tree)
        c.Execute(L"INSERT INTO AsmFiles (parent, filepath, fileType, FullPath) VALUES (?,?,?,?)", parent, file, type,
                  p + file);
    for (const RuleSpec& r : kRules) {
        c.Execute(L"INSERT INTO OutputData (OutputRuleId, FullPath, Formula, Type, Result, AssemblyName, FieldName) "
                  L"VALUES (?,?,?,?,'BvxError.',?,?)",
                  r.id, p + r.file, r.formula, r.type, r.file, r.field);
        // Compared as a string, since == on two pointers would compare addresses. PrettyName
        // repeats the rule's FieldName and so ties the rule to its parameter: BlockLen in rule 5
        // leads to D1@Sketch1.
        if (std::wstring(r.type) == L"Dimension")
            c.Execute(L"INSERT INTO tab_PartParams (ComponentName, Parameter, PrettyName, ParameterType) "
                      L"VALUES (?,?,?,'Dimension')",
                      r.file, r.parameter, r.field);
    }
}

// Splits at CR LF, so a log that ends with a line break gives no empty last line.
std::vector<std::wstring> LogLines(const std::wstring& outDir) {
    std::wstring text = AnsiToWide(ReadFileBytes(IncludeTrailingBackslash(outDir) + L"output.log"));
    std::vector<std::wstring> lines;
    static const std::wregex dateTime(LR"(\d{4}-\d{2}-\d{2} \d{1,2}:\d{2}:\d{2})");
    size_t start = 0, at;
    while ((at = text.find(L"\r\n", start)) != std::wstring::npos) {
        std::wstring line = text.substr(start, at - start);
        // The whole line has to match; a date inside a longer line stays as it is.
        lines.push_back(std::regex_match(line, dateTime) ? L"<date time>" : line);
        start = at + 2;
    }
    // A tail without a line break is marked, so that a log cut short cannot equal the expected
    // one: "a\r\nb" gives "a" and "<unterminated>b".
    if (start != text.size()) lines.push_back(L"<unterminated>" + text.substr(start));
    return lines;
}

// The lines of the sample's run, models in m.
std::vector<std::wstring> SampleLog(const std::wstring& m, const std::vector<std::wstring>& outputLines) {
    // Components come before the assembly that holds them: Bracket, Bolt, Block, then Frame. Bolt
    // has no lines for opening or saving, and Plate, which has no rule, does not appear. The
    // suppression rules and Block1Cfg log just their parameter, while dimensions also log the full
    // name and the new value.
    std::vector<std::wstring> lines = {
        L"━━━ Brevanto 执行开始━━━",
        L"<date time>",
        L"当前目录：" + m,
        L"项目文件：" + m + L"\\Frame.sldasm",
        std::wstring(29, L'━'),
        L"┍━当前文件：" + m + L"\\Bracket.sldasm",
        L"┝━新文件名：Bracket250",
        L"┝━完整新文件名：" + m + L"\\Bracket250.sldasm",
        L"┝━处理工程图",
        L"┝━工程图处理完毕！",
        L"┝━打开文件：" + m + L"\\Bracket250.sldasm",
        L"┝━保存文件",
        L"┝━关闭文件",
        L"┕━下一文件",
        L"┍━当前文件：" + m + L"\\Bolt.sldprt",
        L"┝━新文件名：",
        L"┝■更正新文件名为：Rename Bolt",
        L"┝━完整新文件名：" + m + L"\\Rename Bolt.sldprt",
        L"┝━处理工程图",
        L"┝━工程图处理完毕！",
        L"┕━下一文件",
        L"┍━当前文件：" + m + L"\\Block.sldprt",
        L"┝━新文件名：Block250",
        L"┝━完整新文件名：" + m + L"\\Block250.sldprt",
        L"┝━处理工程图",
        L"┝━当前工程图：" + m + L"\\Block.slddrw",
        L"┝━默认名新工程图：" + m + L"\\Block250.slddrw",
        L"┝━当前工程图：" + m + L"\\Block detail.slddrw",
        L"┝━不同名新工程图：" + m + L"\\Block250 Block detail.slddrw",
        L"┝━工程图处理完毕！",
        L"┝━打开文件：" + m + L"\\Block250.sldprt",
        L"┝━切换配置为：Long",
        L"┝━改变属性：材料",
        L"┝━改变为：{\"config\":\"\",\"configs\":{},\"delconfig\":\"\",\"FieldValue\":\"Steel\"}",
        L"┝━改变属性：Length",
        L"┝━改变为：{\"config\":\"\",\"configs\":{\"Default\":250,\"Long\":310},\"delconfig\":\"\",\"FieldValue\":\"\"}",
        L"┝━D1@Sketch1",
        L"┝━改变尺寸：D1@Sketch1@Block250.sldprt",
        L"┝━改变为：250",
        L"┝━Fillet1",
        L"┝━Holes<f>",
        L"┝━保存文件",
        L"┝━关闭文件",
        L"┕━下一文件",
        L"┍━当前文件：" + m + L"\\Frame.sldasm",
        L"┝━新文件名：Frame250",
        L"┝━完整新文件名：" + m + L"\\Frame250.sldasm",
        L"┝━处理工程图",
        L"┝━当前工程图：" + m + L"\\Frame.slddrw",
        L"┝━默认名新工程图：" + m + L"\\Frame250.slddrw",
        L"┝━工程图处理完毕！",
        L"┝━打开文件：" + m + L"\\Frame250.sldasm",
        L"┝━切换配置为：Light",
        L"┝━改变属性：Code",
        L"┝━改变为：{\"config\":\"Light\",\"configs\":{},\"delconfig\":\"\",\"FieldValue\":\"FR-250L\"}",
        L"┝━Block<2>",
        L"┝━Block<1>",
        L"┝━Bolt<1>",
        L"┝━LocalLPattern1<a>",
        L"┝━D1@Distance1",
        L"┝━改变尺寸：D1@Distance1@Frame250.sldasm",
        L"┝━改变为：25",
        L"┝━保存文件",
        L"┝━关闭文件",
        L"┕━下一文件",
        L"┍━输出文件",
    };
    lines.insert(lines.end(), outputLines.begin(), outputLines.end());
    lines.insert(lines.end(), {L"┕━输出文件完毕", L"<date time>", L"━━━执行结束━━━"});
    return lines;
}

// In the order of the log, each model followed by its drawings. Bracket and Bolt have no drawing
// in the project. The extern declaration in the header gives this const external linkage.
const std::vector<std::wstring> kOutputs = {L"Bracket250.sldasm",   L"Rename Bolt.sldprt",
                                   L"Block250.sldprt",     L"Block250.slddrw",
                                   L"Block250 Block detail.slddrw", L"Frame250.sldasm",
                                   L"Frame250.slddrw"};


} // namespace sample
