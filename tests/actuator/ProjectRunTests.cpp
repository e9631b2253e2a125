// Project runs end to end: a project made through breveditor's exports and plain statements
// runs against the SolidWorks stand-in; the new documents, the output folder and output.log
// are read back.
#include <gtest/gtest.h>

#include <regex>

#include "ActuatorUnit.h"
#include "DLLfunc.h"
#include "Database.h"
#include "DbKey.h"
#include "MessageBox.h"
#include "SwStubSupport.h"
#include "TestSupport.h"
#include "commonfunction.h"

namespace {

using swtest::Json;

constexpr const wchar_t* kPage = LR"({"EdtL":{"varname":"L","varvalue":"250","vartype":"num"}})";

struct RuleSpec {
    int id;
    const wchar_t* type;
    const wchar_t* file;
    const wchar_t* field;     // FieldName (and PrettyName of its parameter)
    const wchar_t* parameter; // tab_PartParams.Parameter of a Dimension rule
    const wchar_t* formula;
};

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
    Json model = Json::parse(ReadFileBytes(swtest::FixtureModels() + L"\\" + name + L".json"));
    change(model);
    std::wstring json = dir + L"\\" + name + L".json";
    WriteFileBytes(json, model.dump());
    ASSERT_EQ(swtest::RunStub({L"make", json, dir + L"\\" + name}), 0) << name;
    DeleteFileW(json.c_str());
}

// The models of the sample: the fixtures, with Block's Fillet1 and Frame's Bolt-1 suppressed
// so that unsuppression shows, and a second drawing of Block named otherwise.
void MakeModels(const std::wstring& dir) {
    CreateDirectoryW(dir.c_str(), nullptr);
    swtest::MakeFixtures(dir);
    MakeModel(dir, L"Block.sldprt", [](Json& m) {
        for (auto& f : m["features"])
            if (f["name"] == "Fillet1") f["suppressed"] = true;
    });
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
    brev::SetAssemblyDrawings(L"Block.sldprt", L"", p + L"Block.slddrw\r\n" + p + L"Block detail.slddrw", bvx);
    brev::SetComponentProperties(L"Block.sldprt", L"", L"材料\r\nLength", bvx);
    brev::SetComponentProperties(L"Frame.sldasm", L"", L"Code", bvx);
    brev::SetComponentUseConfig(p + L"Block.sldprt", bvx, true);
    brev::SetComponentUseConfig(p + L"Frame.sldasm", bvx, true);

    db::Connection c;
    c.Open(bvx, DbKeyText());
    const std::pair<const wchar_t*, const wchar_t*> files[] = {
        {L"Frame.sldasm", L"Default"}, {L"Block.sldprt", L"Default"}, {L"Bolt.sldprt", L"M8"},
        {L"Bracket.sldasm", L"Default"}};
    int id = 0;
    for (const auto& [file, config] : files)
        c.Execute(L"INSERT INTO AssemblyType (id, AssemblyType, AssemblyFileName, inuse, ConfigName) VALUES (?,?,?,1,?)",
                  ++id, file, p + file, config);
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
        if (std::wstring(r.type) == L"Dimension")
            c.Execute(L"INSERT INTO tab_PartParams (ComponentName, Parameter, PrettyName, ParameterType) "
                      L"VALUES (?,?,?,'Dimension')",
                      r.file, r.parameter, r.field);
    }
}

std::vector<std::wstring> LogLines(const std::wstring& outDir) {
    std::wstring text = AnsiToWide(ReadFileBytes(IncludeTrailingBackslash(outDir) + L"output.log"));
    std::vector<std::wstring> lines;
    static const std::wregex dateTime(LR"(\d{4}-\d{2}-\d{2} \d{1,2}:\d{2}:\d{2})");
    size_t start = 0, at;
    while ((at = text.find(L"\r\n", start)) != std::wstring::npos) {
        std::wstring line = text.substr(start, at - start);
        lines.push_back(std::regex_match(line, dateTime) ? L"<date time>" : line);
        start = at + 2;
    }
    if (start != text.size()) lines.push_back(L"<unterminated>" + text.substr(start));
    return lines;
}

struct RunOutcome {
    bool ran = false;
    std::vector<ui::DialogRecord> boxes;
};

RunOutcome RunSample(const std::wstring& bvx, const std::wstring& outDir, RunHost host = {}) {
    db::Connection c;
    c.Open(bvx, DbKeyText());
    brev::ProjectScriptText script = brev::BuildProjectScript(kPage, bvx);
    RunRequest req;
    req.project = &c;
    req.projectFile = bvx;
    req.outDir = outDir;
    req.program = script.script;
    req.mainFile = script.mainFile;
    req.relativePath = script.relativePath;
    ui::ScopedDialogRecorder rec;
    RunOutcome r;
    r.ran = RunProject(req, host);
    r.boxes = rec.Records();
    return r;
}

// The lines of the sample's run, models in m.
std::vector<std::wstring> SampleLog(const std::wstring& m, const std::vector<std::wstring>& outputLines = {}) {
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

const wchar_t* const kOutputs[] = {L"Bracket250.sldasm",   L"Rename Bolt.sldprt",
                                   L"Block250.sldprt",     L"Block250.slddrw",
                                   L"Block250 Block detail.slddrw", L"Frame250.sldasm",
                                   L"Frame250.slddrw"};

const Json* Named(const Json& model, const char* list, const std::string& name) {
    if (!model.contains(list)) return nullptr;
    for (const auto& e : model[list])
        if (e["name"] == name) return &e;
    return nullptr;
}

std::string PropertyOf(const Json& props, const std::string& name) {
    for (const auto& p : props)
        if (p["name"] == name) return p["value"].get<std::string>();
    return "(none)";
}

std::wstring FileOf(const Json& path) { return ExtractFileName(Utf8ToWide(path.get<std::string>())); }

class ProjectRun : public ::testing::Test {
protected:
    TempDir dir;
    std::wstring models = dir.File(L"model");
    std::wstring out = dir.File(L"out");
    std::wstring bvx = dir.File(L"sample.bvx");

    void SetUp() override {
        MakeModels(models);
        CreateDirectoryW(out.c_str(), nullptr);
        CreateSampleProject(bvx, models);
    }
};

TEST_F(ProjectRun, RulesChangeTheNewDocumentsWhichMoveIntoTheOutputFolder) {
    // A typed output folder without its trailing backslash.
    RunOutcome run = RunSample(bvx, out);
    ASSERT_TRUE(run.ran);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, L"已完成新项目输出！");
    EXPECT_EQ(run.boxes[0].caption, L"信息");

    EXPECT_EQ(LogLines(out), SampleLog(models));
    for (const wchar_t* f : kOutputs) {
        EXPECT_TRUE(FileExists(out + L"\\" + f)) << f;
        EXPECT_FALSE(FileExists(models + L"\\" + f)) << f;
    }
    EXPECT_FALSE(FileExists(out + L"\\Frame.sldasm"));

    Json block = swtest::Dump(out + L"\\Block250.sldprt");
    ASSERT_TRUE(block.is_object());
    EXPECT_EQ(block["activeConfiguration"], "Long");
    EXPECT_EQ(PropertyOf(block["properties"], "材料"), "Steel");
    EXPECT_EQ(PropertyOf(block["properties"], "Description"), "Mounting block");
    EXPECT_EQ(PropertyOf((*Named(block, "configurations", "Default"))["properties"], "Length"), "250");
    EXPECT_EQ(PropertyOf((*Named(block, "configurations", "Long"))["properties"], "Length"), "310");
    EXPECT_EQ((*Named(block, "features", "Sketch1"))["dimensions"]["D1"], 250.0);
    EXPECT_EQ((*Named(block, "features", "Sketch1"))["dimensions"]["D2"], 50.0);
    EXPECT_EQ((*Named(block, "features", "Fillet1")).value("suppressed", false), false);
    EXPECT_EQ((*Named(block, "folders", "Holes")).value("suppressed", false), true);

    Json frame = swtest::Dump(out + L"\\Frame250.sldasm");
    ASSERT_TRUE(frame.is_object());
    EXPECT_EQ(frame["activeConfiguration"], "Light");
    EXPECT_EQ(PropertyOf((*Named(frame, "configurations", "Light"))["properties"], "Code"), "FR-250L");
    EXPECT_EQ(PropertyOf((*Named(frame, "configurations", "Default"))["properties"], "Code"), "FR-100");
    EXPECT_EQ((*Named(frame, "features", "Distance1"))["dimensions"]["D1"], 25.0);
    std::wstring comps;
    for (const auto& c : frame["components"])
        comps += Utf8ToWide(c["name"].get<std::string>()) + L" " + FileOf(c["path"]) + L" " +
                 Utf8ToWide(c.value("configuration", "")) + L" " + std::to_wstring(c.value("suppression", 2)) + L"\n";
    // Every reference replaced once into the one copy of the parent, the instance names
    // following their files as in SolidWorks.
    EXPECT_EQ(comps, L"Block250-1 Block250.sldprt Long 2\n"
                     L"Block250-2 Block250.sldprt Long 0\n"
                     L"Rename Bolt-1 Rename Bolt.sldprt M8 2\n"
                     L"Rename Bolt-2 Rename Bolt.sldprt M8 0\n" // suppressed with their pattern
                     L"Rename Bolt-3 Rename Bolt.sldprt M8 0\n"
                     L"Bracket250-1 Bracket250.sldasm Default 2\n");
    EXPECT_EQ((*Named(frame, "patterns", "LocalLPattern1")).value("suppressed", false), true);

    Json bracket = swtest::Dump(out + L"\\Bracket250.sldasm");
    ASSERT_TRUE(bracket.is_object());
    ASSERT_EQ(bracket["components"].size(), 2u);
    EXPECT_EQ(FileOf(bracket["components"][0]["path"]), L"Plate.sldprt") << "no rule of its own: the file stays";
    EXPECT_EQ(FileOf(bracket["components"][1]["path"]), L"Rename Bolt.sldprt");

    const std::pair<const wchar_t*, const wchar_t*> drawings[] = {{L"Frame250.slddrw", L"Frame250.sldasm"},
                                                                 {L"Block250.slddrw", L"Block250.sldprt"},
                                                                 {L"Block250 Block detail.slddrw", L"Block250.sldprt"}};
    for (const auto& [drawing, model] : drawings) {
        Json d = swtest::Dump(out + L"\\" + drawing);
        ASSERT_TRUE(d.is_object()) << drawing;
        ASSERT_EQ(d["references"].size(), 1u) << drawing;
        EXPECT_EQ(FileOf(d["references"][0]), model) << drawing;
    }

    // The sources are untouched.
    Json source = swtest::Dump(models + L"\\Frame.sldasm");
    EXPECT_EQ(source["activeConfiguration"], "Default");
    EXPECT_EQ(FileOf(source["components"][0]["path"]), L"Block.sldprt");
}

TEST_F(ProjectRun, ASecondRunIntoTheSameFolderLeavesItsFilesBesideTheSources) {
    ASSERT_TRUE(RunSample(bvx, out + L"\\").ran);
    ASSERT_TRUE(RunSample(bvx, out + L"\\").ran);
    std::vector<std::wstring> failed;
    for (const wchar_t* f : {L"Bracket250.sldasm", L"Frame250.sldasm", L"Rename Bolt.sldprt", L"Block250.sldprt",
                             L"Block250.slddrw", L"Block250 Block detail.slddrw", L"Frame250.slddrw"}) {
        failed.push_back(L"┝■文件" + models + L"\\" + f + L"复制出错");
        EXPECT_TRUE(FileExists(models + L"\\" + f)) << f;
    }
    EXPECT_EQ(LogLines(out), SampleLog(models, failed));
}

TEST_F(ProjectRun, AMissingSourceIsLoggedAndSkippedAndAPartWithOnlyItsNameRuleIsNeverOpened) {
    ASSERT_TRUE(DeleteFileW((models + L"\\Bolt.sldprt").c_str()));
    ASSERT_TRUE(swtest::WaitForStubs(0));
    std::wstring journal = dir.File(L"journal.txt");
    SetEnvironmentVariableW(L"SWSTUB_JOURNAL", journal.c_str());
    RunOutcome run = RunSample(bvx, out);
    SetEnvironmentVariableW(L"SWSTUB_JOURNAL", nullptr);
    ASSERT_TRUE(run.ran);

    std::vector<std::wstring> expected = SampleLog(models, {L"┝■文件" + models + L"\\Rename Bolt.sldprt复制出错"});
    auto bolt = std::find(expected.begin(), expected.end(), L"┍━当前文件：" + models + L"\\Bolt.sldprt");
    ASSERT_NE(bolt, expected.end());
    expected.insert(bolt, {L"┝■修正文件路径：" + models + L"\\Bolt.sldprt", L"┝■修正为：" + models + L"\\Bolt.sldprt"});
    auto full = std::find(expected.begin(), expected.end(), L"┝━完整新文件名：" + models + L"\\Rename Bolt.sldprt");
    expected.insert(full + 1, L"┝■找不到文件：" + models + L"\\Bolt.sldprt");
    EXPECT_EQ(LogLines(out), expected);
    EXPECT_TRUE(FileExists(out + L"\\Block250.sldprt"));

    // Wait for the stand-in to write its last lines: it ends when the run lets go.
    ASSERT_TRUE(swtest::WaitForStubs(0));
    int opened = 0;
    for (const std::wstring& line : swtest::JournalLines(journal)) {
        if (line.rfind(L"SldWorks.OpenDoc6(", 0) == 0) ++opened;
        EXPECT_EQ(line.find(L"Rename Bolt.sldprt\", 1"), std::wstring::npos) << line;
    }
    EXPECT_EQ(opened, 3) << "Bracket250, Block250 and Frame250";
}

TEST(ProjectRunMoved, AProjectMovedAsAWholeFindsItsFilesThroughItsRelativePath) {
    TempDir dir;
    // Stored under old\, found under new\: the project and its models moved together.
    std::wstring oldModels = dir.File(L"old\\model"), newRoot = dir.File(L"new"), out = dir.File(L"out");
    CreateDirectoryW(dir.File(L"old").c_str(), nullptr);
    CreateDirectoryW(newRoot.c_str(), nullptr);
    CreateDirectoryW(out.c_str(), nullptr);
    std::wstring newModels = newRoot + L"\\model", bvx = newRoot + L"\\sample.bvx";
    MakeModels(newModels);
    CreateSampleProject(bvx, oldModels);
    {
        db::Connection c;
        c.Open(bvx, DbKeyText());
        c.Execute(L"UPDATE ProjInfo SET RelativePath=? WHERE id=1", L"model\\Frame.sldasm");
    }
    ASSERT_TRUE(RunSample(bvx, out).ran);
    EXPECT_EQ(LogLines(out), SampleLog(newModels));
    for (const wchar_t* f : kOutputs) EXPECT_TRUE(FileExists(out + L"\\" + f)) << f;
}

TEST(ProjectRunMainFile, AMissingMainFileIsRelinkedOrTheRunDoesNotStart) {
    TempDir dir;
    std::wstring models = dir.File(L"model"), out = dir.File(L"out"), bvx = dir.File(L"sample.bvx");
    MakeModels(models);
    CreateDirectoryW(out.c_str(), nullptr);
    CreateSampleProject(bvx, dir.File(L"gone"));

    RunHost host;
    std::wstring asked;
    host.chooseMainFile = [&](const std::wstring& name) {
        asked = name;
        return std::wstring();
    };
    RunOutcome refused = RunSample(bvx, out, host);
    EXPECT_FALSE(refused.ran);
    EXPECT_EQ(asked, L"Frame.sldasm");
    ASSERT_EQ(refused.boxes.size(), 2u);
    EXPECT_EQ(refused.boxes[0].text, L"关联的 SolidWorks 文件不存在或者被移动了位置，请查找关联！\r\n"
                                     L"将本文件与SolidWorks图纸放在同一个目录能够解决这个问题。");
    EXPECT_EQ(refused.boxes[0].caption, L"信息");
    EXPECT_EQ(refused.boxes[1].text, L"找不到SolidWorks文件！      ");
    EXPECT_EQ(refused.boxes[1].caption, L"错误");
    EXPECT_FALSE(FileExists(out + L"\\output.log"));

    // Picked by the user: the stored paths are taken relative to the picked file's folder.
    host.chooseMainFile = [&](const std::wstring&) { return models + L"\\Frame.sldasm"; };
    ASSERT_TRUE(RunSample(bvx, out, host).ran);
    EXPECT_EQ(LogLines(out), SampleLog(models));
    for (const wchar_t* f : kOutputs) EXPECT_TRUE(FileExists(out + L"\\" + f)) << f;
}

} // namespace
