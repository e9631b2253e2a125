// Project runs end to end: a project made through breveditor's exports and plain statements
// runs against the SolidWorks stand-in; the new documents, the output folder and output.log
// are read back.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <map>

#include "ActuatorUnit.h"
#include "DLLfunc.h"
#include "Database.h"
#include "DbKey.h"
#include "MessageBox.h"
#include "OleConstUnit.h"
#include "SampleRun.h"
#include "SwStubSupport.h"
#include "TestSupport.h"
#include "commonfunction.h"

namespace {

using swtest::Json;
using namespace sample;

struct RunOutcome {
    bool ran = false;
    std::vector<ui::DialogRecord> boxes;
};

// Boxes are answered with `answers` in turn, then with OK.
RunOutcome RunSample(const std::wstring& bvx, const std::wstring& outDir, RunHost host = {},
                     DWORD busyRetryMs = 60000, DWORD scriptLimitMs = 30000, const std::vector<int>& answers = {}) {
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
    req.busyRetryMs = busyRetryMs;
    req.scriptHost = BinDir() + L"\\Actuator.exe";
    req.scriptLimitMs = scriptLimitMs;
    ui::ScopedDialogRecorder rec;
    for (int a : answers) rec.QueueAnswer(a);
    RunOutcome r;
    r.ran = RunProject(req, host);
    r.boxes = rec.Records();
    return r;
}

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
        MakeTestModels(models);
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
    for (const std::wstring& f : kOutputs) {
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

// A new file whose copy in the output folder was made but which cannot be deleted where it was
// made (read-only, as its source is) stays beside the sources: the log names it and the
// closing box counts it.
TEST_F(ProjectRun, ANewFileThatCannotBeDeletedAfterItsMoveIsLoggedAndCounted) {
    const std::wstring bolt = models + L"\\Bolt.sldprt", made = models + L"\\Rename Bolt.sldprt",
                       moved = out + L"\\Rename Bolt.sldprt";
    ASSERT_TRUE(SetFileAttributesW(bolt.c_str(), FILE_ATTRIBUTE_READONLY));
    RunOutcome run = RunSample(bvx, out);
    const bool stayed = FileExists(made);
    for (const std::wstring& f : {bolt, made, moved}) SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(run.ran);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, L"已完成新项目输出！\r\n1个文件处理失败，详见output.log。");
    EXPECT_EQ(run.boxes[0].caption, L"警告");
    std::vector<std::wstring> expected = SampleLog(models, {L"┝■文件" + made + L"删除出错"});
    auto done = std::find(expected.begin(), expected.end(), L"┕━输出文件完毕");
    expected.insert(done + 1, L"■处理失败的文件数：1");
    EXPECT_EQ(LogLines(out), expected);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(FileExists(moved));
}

TEST(ProjectRunMoved, AProjectMovedAsAWholeFindsItsFilesThroughItsRelativePath) {
    TempDir dir;
    // Stored under old\, found under new\: the project and its models moved together.
    std::wstring oldModels = dir.File(L"old\\model"), newRoot = dir.File(L"new"), out = dir.File(L"out");
    CreateDirectoryW(dir.File(L"old").c_str(), nullptr);
    CreateDirectoryW(newRoot.c_str(), nullptr);
    CreateDirectoryW(out.c_str(), nullptr);
    std::wstring newModels = newRoot + L"\\model", bvx = newRoot + L"\\sample.bvx";
    MakeTestModels(newModels);
    CreateSampleProject(bvx, oldModels);
    {
        db::Connection c;
        c.Open(bvx, DbKeyText());
        c.Execute(L"UPDATE ProjInfo SET RelativePath=? WHERE id=1", L"model\\Frame.sldasm");
    }
    ASSERT_TRUE(RunSample(bvx, out).ran);
    EXPECT_EQ(LogLines(out), SampleLog(newModels));
    for (const std::wstring& f : kOutputs) EXPECT_TRUE(FileExists(out + L"\\" + f)) << f;
}

TEST(ProjectRunMainFile, AMissingMainFileIsRelinkedOrTheRunDoesNotStart) {
    TempDir dir;
    std::wstring models = dir.File(L"model"), out = dir.File(L"out"), bvx = dir.File(L"sample.bvx");
    MakeTestModels(models);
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
    for (const std::wstring& f : kOutputs) EXPECT_TRUE(FileExists(out + L"\\" + f)) << f;
}


TEST_F(ProjectRun, ThePartsDependenciesAreCopiedUnderTheirNewNames) {
    // Block derived from Plate: Plate has no File Name rule, so its copy gets the fallback name.
    Json block = swtest::Dump(models + L"\\Block.sldprt");
    block["references"] = Json::array({"Plate.sldprt"});
    std::wstring json = dir.File(L"Block.json");
    WriteFileBytes(json, block.dump());
    ASSERT_EQ(swtest::RunStub({L"make", json, models + L"\\Block.sldprt"}), 0);

    ASSERT_TRUE(RunSample(bvx, out).ran);
    EXPECT_EQ(LogLines(out), SampleLog(models));
    EXPECT_TRUE(FileExists(out + L"\\Rename Plate.sldprt"));
    EXPECT_TRUE(FileExists(models + L"\\Plate.sldprt"));
    Json copy = swtest::Dump(out + L"\\Block250.sldprt");
    ASSERT_EQ(copy["references"].size(), 1u);
    EXPECT_EQ(FileOf(copy["references"][0]), L"Rename Plate.sldprt");
}

TEST_F(ProjectRun, TheModelsFolderAsOutputFolderMovesNothing) {
    ASSERT_TRUE(RunSample(bvx, models).ran);
    EXPECT_EQ(LogLines(models), SampleLog(models));
    for (const std::wstring& f : kOutputs) EXPECT_TRUE(FileExists(models + L"\\" + f)) << f;
}


std::vector<std::wstring> Section(const std::vector<std::wstring>& log, const std::wstring& first) {
    auto begin = std::find(log.begin(), log.end(), first);
    auto end = std::find(begin, log.end(), L"┕━下一文件");
    return {begin, end == log.end() ? end : end + 1};
}

TEST_F(ProjectRun, ANewNameEqualToTheOldOneNeverTouchesTheSource) {
    {
        db::Connection c;
        c.Open(bvx, DbKeyText());
        c.Execute(L"UPDATE OutputData SET Formula = 'Result = \"Bracket\"' WHERE OutputRuleId = 4");
    }
    RunOutcome run = RunSample(bvx, out);
    ASSERT_TRUE(run.ran);
    // The run did less than it was asked: the closing box says so.
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, L"已完成新项目输出！\r\n1个文件的新文件名与原文件名相同，没有改动，详见output.log。");
    EXPECT_EQ(run.boxes[0].caption, L"警告");
    EXPECT_EQ(run.boxes[0].flags, UINT(MB_OK | MB_ICONWARNING));
    std::vector<std::wstring> log = LogLines(out);
    const std::wstring bracket = models + L"\\Bracket.sldasm";
    EXPECT_EQ(Section(log, L"┍━当前文件：" + bracket),
              (std::vector<std::wstring>{L"┍━当前文件：" + bracket, L"┝━新文件名：Bracket",
                                         L"┝━完整新文件名：" + bracket, L"┝■新文件与原文件相同：" + bracket,
                                         L"┕━下一文件"}));
    // Bolt's parent Bracket would be its own copy too: left alone, with a line.
    std::vector<std::wstring> bolt = Section(log, L"┍━当前文件：" + models + L"\\Bolt.sldprt");
    EXPECT_NE(std::find(bolt.begin(), bolt.end(), L"┝■新文件与原文件相同：" + bracket), bolt.end());

    EXPECT_FALSE(FileExists(out + L"\\Bracket.sldasm"));
    Json source = swtest::Dump(bracket);
    ASSERT_TRUE(source.is_object());
    EXPECT_EQ(FileOf(source["components"][1]["path"]), L"Bolt.sldprt");
    EXPECT_EQ(source["components"][1]["name"], "Bolt-1");
}

TEST_F(ProjectRun, AFileWithoutAFileNameRuleKeepsItsName) {
    {
        db::Connection c;
        c.Open(bvx, DbKeyText());
        c.Execute(L"DELETE FROM OutputData WHERE OutputRuleId = 4");
    }
    ASSERT_TRUE(RunSample(bvx, out).ran);
    const std::wstring bracket = models + L"\\Bracket.sldasm";
    EXPECT_EQ(Section(LogLines(out), L"┍━当前文件：" + bracket),
              (std::vector<std::wstring>{L"┍━当前文件：" + bracket, L"┝■没有文件名规则，保留原文件：" + bracket,
                                         L"┕━下一文件"}));
    EXPECT_FALSE(FileExists(out + L"\\Bracket.sldasm"));
    Json frame = swtest::Dump(out + L"\\Frame250.sldasm");
    ASSERT_TRUE(frame.is_object());
    EXPECT_EQ(FileOf(frame["components"][5]["path"]), L"Bracket.sldasm");
}


TEST_F(ProjectRun, AProgramThatDoesNotLoadEndsTheRunWithItsBoxAndALogLine) {
    brev::SetProjectProgram(L"Dim = 1", bvx);
    RunOutcome run = RunSample(bvx, out);
    EXPECT_FALSE(run.ran);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, L"错误");
    EXPECT_EQ(run.boxes[0].text.rfind(L"错误号:", 0), 0u) << run.boxes[0].text;
    std::vector<std::wstring> expected = SampleLog(models);
    expected.resize(5);
    expected.push_back(L"┝■项目程序无法加载！");
    EXPECT_EQ(LogLines(out), expected);
    for (const std::wstring& f : kOutputs) EXPECT_FALSE(FileExists(models + L"\\" + f)) << f;
}

// Every file of a folder with its bytes, to show that a run left them all as they were.
std::map<std::wstring, std::string> FolderBytes(const std::wstring& dir) {
    std::map<std::wstring, std::string> files;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return files;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files[fd.cFileName] = ReadFileBytes(dir + L"\\" + fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return files;
}

void SetFormula(const std::wstring& bvx, int ruleId, const std::wstring& formula) {
    db::Connection c;
    c.Open(bvx, DbKeyText());
    c.Execute(L"UPDATE OutputData SET Formula = ? WHERE OutputRuleId = ?", formula, ruleId);
}

// A File Name rule that gives a file the name of another file of the model: the run lists
// the clash and stops before its first copy, and every original stays byte for byte.
TEST_F(ProjectRun, ANewNameOfAnExistingFileStopsTheRunWithNothingChanged) {
    struct Case {
        const wchar_t* formula; // Block's File Name rule
        const wchar_t* clash;   // the existing file its new files would write over
    };
    const Case cases[] = {
        {L"Result = \"Plate\"", L"Plate.sldprt"}, // the part beside the original Plate.sldprt
        {L"Result = \"Frame\"", L"Frame.slddrw"}, // its drawing over the assembly's drawing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clash);
        SetFormula(bvx, 2, c.formula);
        const auto before = FolderBytes(models);
        ASSERT_FALSE(before.empty());

        RunOutcome run = RunSample(bvx, out);
        EXPECT_FALSE(run.ran);
        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(run.boxes[0].caption, L"错误");
        EXPECT_EQ(run.boxes[0].text,
                  L"新文件与已有文件同名，执行已停止，没有改动任何文件：\r\n" + models + L"\\" + c.clash);

        std::vector<std::wstring> expected = SampleLog(models);
        expected.resize(5);
        expected.insert(expected.end(), {L"┝■新文件与已有文件同名：" + models + L"\\" + c.clash,
                                         L"┕━执行已停止，没有改动任何文件", L"<date time>", L"━━━执行结束━━━"});
        EXPECT_EQ(LogLines(out), expected);

        EXPECT_EQ(FolderBytes(models), before) << "no original changed, added or moved";
        auto outFiles = FolderBytes(out);
        EXPECT_EQ(outFiles.size(), 1u) << "only output.log";
    }
}

// A Dimension rule's value is its variable's for the formulas evaluated after the program
// has loaded, and a Dimension formula that fails there still fails the program's load.
TEST_F(ProjectRun, ADimensionRulesVariableServesTheOtherFormulasAndItsFailureStopsTheLoad) {
    SetFormula(bvx, 15, L"Result = BlockLen / 10"); // BlockLen: rule 5, L
    RunOutcome run = RunSample(bvx, out);
    ASSERT_TRUE(run.ran);
    EXPECT_EQ(LogLines(out), SampleLog(models)) << "the gap is 25 as with L / 10";

    for (const std::wstring& f : kOutputs) DeleteFileW((out + L"\\" + f).c_str());
    SetFormula(bvx, 5, L"Result = 1 / 0");
    run = RunSample(bvx, out);
    EXPECT_FALSE(run.ran);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text.rfind(L"错误号:", 0), 0u) << run.boxes[0].text;
    std::vector<std::wstring> expected = SampleLog(models);
    expected.resize(5);
    expected.push_back(L"┝■项目程序无法加载！");
    EXPECT_EQ(LogLines(out), expected);
}

// The log of a run stopped inside Block's Configuration rule 10, the first rule of its open
// copy: the sample's lines up to the opening, the line that says why, the copy closed unsaved,
// then the run's own copies removed.
std::vector<std::wstring> StoppedInBlocksCopy(const std::wstring& m, const std::wstring& why) {
    std::vector<std::wstring> lines = SampleLog(m);
    lines.erase(std::find(lines.begin(), lines.end(), L"┝━打开文件：" + m + L"\\Block250.sldprt") + 1, lines.end());
    lines.push_back(why);
    lines.push_back(L"┝━关闭文件（不保存）");
    for (const wchar_t* f : {L"Block250 Block detail.slddrw", L"Block250.slddrw", L"Block250.sldprt",
                             L"Rename Bolt.sldprt", L"Frame250.sldasm", L"Bracket250.sldasm"})
        lines.push_back(L"┝■删除未完成的新文件：" + m + L"\\" + f);
    lines.insert(lines.end(), {L"┕━执行已停止，原文件没有改动", L"<date time>", L"━━━执行结束━━━"});
    return lines;
}

// A formula that never ends stops the run at the engine's limit, wherever it is evaluated:
// the box names the rule, the log says where the run stopped, the run's own copies go, and
// every original stays byte for byte.
TEST_F(ProjectRun, AFormulaThatNeverEndsStopsTheRunAtTheLimitWithNothingChanged) {
    struct Case {
        int rule;
        const wchar_t* type;
        const wchar_t* original;
        bool beforeAnyCopy; // rules evaluated as the program loads or while the run plans
    };
    const Case cases[] = {
        {2, L"File Name", L"Result = \"Block\" & L", true},      // planned before the first copy
        {5, L"Dimension", L"Result = L", true},                    // its variable is set as the program loads
        {10, L"Configuration", L"Result = \"Long\"", false},      // in Block's open copy
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        for (const Case& other : cases) SetFormula(bvx, other.rule, other.original);
        SetFormula(bvx, c.rule, L"Do\r\nLoop");
        const auto before = FolderBytes(models);

        const uint64_t started = GetTickCount64();
        RunOutcome run = RunSample(bvx, out, {}, 60000, 2000);
        const uint64_t took = GetTickCount64() - started;
        EXPECT_FALSE(run.ran);
        EXPECT_GE(took, 2000u);
        EXPECT_LT(took, 2000u + kPatienceMs);

        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(run.boxes[0].caption, L"错误");
        EXPECT_EQ(run.boxes[0].flags, UINT(MB_OK | MB_ICONERROR));
        EXPECT_EQ(run.boxes[0].text, L"描述:公式运行超过 2 秒仍未结束，执行已停止（公式中是否有不会结束的循环？）\r\n"
                                     L"规则:" + std::to_wstring(c.rule) + L"\r\n类型:" + c.type +
                                     L"\r\n文件:Block.sldprt");

        const std::wstring why = L"┝■规则 " + std::to_wstring(c.rule) + L"（" + c.type +
                                 L"，Block.sldprt）的公式运行超过 2 秒仍未结束，执行在此停止";
        std::vector<std::wstring> expected;
        if (c.beforeAnyCopy) {
            expected = SampleLog(models);
            expected.resize(5);
            expected.insert(expected.end(), {why, L"┕━执行已停止，原文件没有改动", L"<date time>", L"━━━执行结束━━━"});
        } else {
            expected = StoppedInBlocksCopy(models, why);
        }
        EXPECT_EQ(LogLines(out), expected);
        EXPECT_EQ(FolderBytes(models), before) << "no original changed, no copy left beside them";
        EXPECT_EQ(FolderBytes(out).size(), 1u) << "only output.log";
    }
}

// The run's script helpers: the programs this one started.
void EndHelpers() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snap, INVALID_HANDLE_VALUE);
    PROCESSENTRY32W pe{sizeof pe};
    int ended = 0;
    for (BOOL more = Process32FirstW(snap, &pe); more; more = Process32NextW(snap, &pe)) {
        if (pe.th32ParentProcessID != GetCurrentProcessId() || lstrcmpiW(pe.szExeFile, L"Actuator.exe") != 0) continue;
        HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pe.th32ProcessID);
        if (!h) continue;
        if (TerminateProcess(h, 3)) ++ended;
        WaitForSingleObject(h, kPatienceMs);
        CloseHandle(h);
    }
    CloseHandle(snap);
    EXPECT_EQ(ended, 1);
}

// A helper that ends under the run, or a value longer than its reply carries, stops the run
// as a formula past the limit does: the box names the rule and says why, the log says where
// the run stopped, the run's own copies go, and every original stays byte for byte.
TEST_F(ProjectRun, ALostHelperOrAValueTooLongToCarryStopsTheRunWithNothingChanged) {
    struct Case {
        int rule;
        const wchar_t* type;
        const wchar_t* original;
        const wchar_t* formula;
        bool endHelper; // when Block's copy is opened
        const wchar_t* why;
    };
    const Case cases[] = {
        {2, L"File Name", L"Result = \"Block\" & L", L"Result = String(70000000, \"a\")", false,
         L"公式的结果太长（70000000 个字符，最多 16777216 个）"},
        {10, L"Configuration", L"Result = \"Long\"", L"Do\r\nLoop", true, L"运行脚本的程序意外结束"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        for (const Case& other : cases) SetFormula(bvx, other.rule, other.original);
        SetFormula(bvx, c.rule, c.formula);
        const auto before = FolderBytes(models);

        RunHost host;
        bool ended = false;
        host.processMessages = [&] {
            if (!c.endHelper || ended) return;
            std::vector<std::wstring> log = LogLines(out);
            if (std::find(log.begin(), log.end(), L"┝━打开文件：" + models + L"\\Block250.sldprt") == log.end()) return;
            ended = true;
            EndHelpers();
        };
        // A limit far beyond the run: the run did not wait for it.
        const uint64_t started = GetTickCount64();
        RunOutcome run = RunSample(bvx, out, host, 60000, 2 * kPatienceMs);
        EXPECT_LT(GetTickCount64() - started, 2 * kPatienceMs) << "before the formula's limit";
        EXPECT_EQ(ended, c.endHelper);
        EXPECT_FALSE(run.ran);
        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(run.boxes[0].caption, L"错误");
        EXPECT_EQ(run.boxes[0].flags, UINT(MB_OK | MB_ICONERROR));
        EXPECT_EQ(run.boxes[0].text, L"描述:" + std::wstring(c.why) + L"，执行已停止\r\n规则:" + std::to_wstring(c.rule) +
                                         L"\r\n类型:" + c.type + L"\r\n文件:Block.sldprt");

        const std::wstring why = L"┝■规则 " + std::to_wstring(c.rule) + L"（" + c.type + L"，Block.sldprt）：" + c.why +
                                 L"，执行在此停止";
        std::vector<std::wstring> expected;
        if (!c.endHelper) {
            expected = SampleLog(models);
            expected.resize(5);
            expected.insert(expected.end(), {why, L"┕━执行已停止，原文件没有改动", L"<date time>", L"━━━执行结束━━━"});
        } else {
            expected = StoppedInBlocksCopy(models, why);
        }
        EXPECT_EQ(LogLines(out), expected);
        EXPECT_EQ(FolderBytes(models), before) << "no original changed, no copy left beside them";
        EXPECT_EQ(FolderBytes(out).size(), 1u) << "only output.log";
    }
}

// The window's own work while a formula is evaluated (a question left open, a move of the
// window) is not the formula's time: longer than the limit, it stops nothing.
TEST_F(ProjectRun, TheWindowsOwnWorkLongerThanTheLimitDoesNotStopTheRun) {
    // Rule 10 works a little, so that its reply comes while the window is busy.
    SetFormula(bvx, 10, L"Dim i, n\r\nFor i = 1 To 20000\r\n  n = n + i\r\nNext\r\nResult = \"Long\"");
    RunHost host;
    int busy = 0;
    host.processMessages = [&] {
        // The first calls once Block's copy is open: its two steps, then rule 10's wait.
        if (busy >= 3) return;
        std::vector<std::wstring> log = LogLines(out);
        if (std::find(log.begin(), log.end(), L"┝━打开文件：" + models + L"\\Block250.sldprt") == log.end()) return;
        ++busy;
        Sleep(2500);
    };
    RunOutcome run = RunSample(bvx, out, host, 60000, 2000);
    EXPECT_EQ(busy, 3);
    ASSERT_TRUE(run.ran);
    ASSERT_EQ(run.boxes.size(), 1u) << WideToUtf8(run.boxes[0].text);
    EXPECT_EQ(run.boxes[0].text, L"已完成新项目输出！");
    EXPECT_EQ(LogLines(out), SampleLog(models));
    for (const std::wstring& f : kOutputs) EXPECT_TRUE(FileExists(out + L"\\" + f)) << f;
}

// The box of a program that does not load gives the line of the assembled program that failed,
// though the Dimension rules' assignments before it were moved into procedures of their own.
TEST_F(ProjectRun, TheLoadErrorBoxGivesTheLineOfTheAssembledProgram) {
    struct Case {
        int rule;
        const wchar_t* formula; // unique in the program
        const wchar_t* original;
    };
    const Case cases[] = {
        {7, L"Result = (Suppress", L"Result = Suppress"}, // a syntax error in the third Dimension rule
        {8, L"Result = (\"Steel\"", L"Result = \"Steel\""},   // and in the Custom Property rule after them
        {7, L"Result = 1 / 0", L"Result = Suppress"},    // a run-time error as its assignment runs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rule << " " << WideToUtf8(c.formula));
        for (const Case& other : cases) SetFormula(bvx, other.rule, other.original);
        SetFormula(bvx, c.rule, c.formula);
        const std::wstring program = brev::BuildProjectScript(kPage, bvx).script;
        const size_t at = program.find(std::wstring(c.formula) + L"\r\n");
        ASSERT_NE(at, std::wstring::npos);
        const int line = 1 + static_cast<int>(std::count(program.begin(), program.begin() + at, L'\n'));
        ASSERT_GT(line, 1);

        RunOutcome run = RunSample(bvx, out);
        EXPECT_FALSE(run.ran);
        ASSERT_EQ(run.boxes.size(), 1u);
        const std::wstring& text = run.boxes[0].text;
        EXPECT_EQ(text.rfind(L"错误号:", 0), 0u) << WideToUtf8(text);
        EXPECT_NE(text.find(L"\r\n行:" + std::to_wstring(line) + L",列:"), std::wstring::npos)
            << "line " << line << " in " << WideToUtf8(text);
    }
}

// A file that appears where the run will put a new file after the run checked its targets is
// not the run's own: it is neither written over nor, when the run stops, deleted.
TEST_F(ProjectRun, AFileThatAppearsAtATargetAfterTheCheckIsNeverWrittenOverOrDeleted) {
    SetFormula(bvx, 10, L"Do\r\nLoop");
    const std::wstring target = models + L"\\Rename Bolt.sldprt";
    RunHost host;
    host.progress = [&](int step, int, bool) {
        // The first step of the first file: the targets were checked, nothing copied yet.
        if (step == 2 && !FileExists(target)) WriteFileBytes(target, "someone else's");
    };
    const auto started = GetTickCount64();
    RunOutcome run = RunSample(bvx, out, host, 60000, 2000);
    EXPECT_LT(GetTickCount64() - started, 2000u + kPatienceMs);
    EXPECT_FALSE(run.ran);
    EXPECT_EQ(ReadFileBytes(target), "someone else's");
    std::vector<std::wstring> log = LogLines(out);
    EXPECT_NE(std::find(log.begin(), log.end(), L"┝■新文件与已有文件同名：" + target), log.end());
    for (const std::wstring& line : log) EXPECT_EQ(line.find(L"删除未完成的新文件：" + target), std::wstring::npos) << line;
}

// The user closing the window asks the run to stop: it stops while the formula works, the
// same way, and without a box.
TEST_F(ProjectRun, AStopAskedWhileAFormulaWorksEndsTheRunLikeTheLimitWithoutABox) {
    SetFormula(bvx, 10, L"Do\r\nLoop");
    const auto before = FolderBytes(models);
    RunHost host;
    bool asked = false;
    host.stopRequested = [&] {
        if (!asked) {
            std::vector<std::wstring> log = LogLines(out);
            asked = std::find(log.begin(), log.end(), L"┝━打开文件：" + models + L"\\Block250.sldprt") != log.end();
        }
        return asked;
    };
    const uint64_t started = GetTickCount64();
    RunOutcome run = RunSample(bvx, out, host, 60000, 2 * kPatienceMs);
    EXPECT_LT(GetTickCount64() - started, 2 * kPatienceMs) << "before the formula's limit";
    EXPECT_FALSE(run.ran);
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_EQ(LogLines(out), StoppedInBlocksCopy(models, L"┝■执行被用户停止"));
    EXPECT_EQ(FolderBytes(models), before);
    EXPECT_EQ(FolderBytes(out).size(), 1u);
}

// Two files whose new names meet: the second would take over the first one's copy.
TEST_F(ProjectRun, TwoFilesGivenOneNewNameStopTheRun) {
    SetFormula(bvx, 1, L"Result = \"Same\"");
    SetFormula(bvx, 4, L"Result = \"Same\"");
    const auto before = FolderBytes(models);
    RunOutcome run = RunSample(bvx, out);
    EXPECT_FALSE(run.ran);
    std::vector<std::wstring> log = LogLines(out);
    EXPECT_NE(std::find(log.begin(), log.end(), L"┝■两个文件的新文件同名：" + models + L"\\Same.sldasm"), log.end());
    EXPECT_EQ(FolderBytes(models), before);
}

// SolidWorks busy for a while turns the run's calls away; they are tried again, and the run
// ends as it would have without the wait.
TEST_F(ProjectRun, CallsRejectedByABusySolidWorksAreTriedAgain) {
    ASSERT_TRUE(swtest::WaitForStubs(0));
    std::wstring journal = dir.File(L"journal.txt");
    SetEnvironmentVariableW(L"SWSTUB_JOURNAL", journal.c_str());
    {
        ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
        // Long enough that the run's first calls meet it however slowly the run starts.
        sw.Call(L"RejectCallsFor", 10000);
        DWORD start = GetTickCount();
        RunOutcome run = RunSample(bvx, out);
        EXPECT_GE(GetTickCount() - start, 9900u);
        ASSERT_TRUE(run.ran);
        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(run.boxes[0].text, L"已完成新项目输出！");
        EXPECT_EQ(LogLines(out), SampleLog(models));
    }
    SetEnvironmentVariableW(L"SWSTUB_JOURNAL", nullptr);
    ASSERT_TRUE(swtest::WaitForStubs(0));
    std::vector<std::wstring> lines = swtest::JournalLines(journal);
    EXPECT_GT(std::count(lines.begin(), lines.end(), L"(rejected)"), 1);
}

// Busier than the run waits: the call fails with its text and the run does not start.
TEST_F(ProjectRun, ASolidWorksBusyLongerThanTheRunWaitsEndsItWithTheCallsText) {
    ASSERT_TRUE(swtest::WaitForStubs(0));
    ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
    // Long enough that the run's first call meets it however slowly the run starts.
    const ULONGLONG rejecting = GetTickCount64();
    sw.Call(L"RejectCallsFor", 10000);
    RunOutcome run = RunSample(bvx, out, {}, 800);
    EXPECT_FALSE(run.ran);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, L"无法连接SolidWorks！");
    std::vector<std::wstring> log = LogLines(out);
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[5].rfind(L"┝■无法连接SolidWorks：Visible: ", 0), 0u) << log[5];
    for (const std::wstring& f : kOutputs) EXPECT_FALSE(FileExists(models + L"\\" + f)) << f;
    // The stand-in takes calls again before this test lets it go.
    const ULONGLONG busyFor = GetTickCount64() - rejecting;
    if (busyFor < 10300) Sleep(static_cast<DWORD>(10300 - busyFor));
}

// A SolidWorks call that fails ends that file only: the failure and its text in the log, its
// document closed, the other files done, everything moved, and the closing box counts it.
TEST_F(ProjectRun, AFailedCallEndsItsFileOnlyAndTheBoxCountsIt) {
    ASSERT_TRUE(swtest::WaitForStubs(0));
    std::wstring journal = dir.File(L"journal.txt");
    SetEnvironmentVariableW(L"SWSTUB_JOURNAL", journal.c_str());
    {
        ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
        sw.Call(L"FailCall", L"ModelDoc2[Block250.sldprt].Save3");
        RunOutcome run = RunSample(bvx, out);
        ASSERT_TRUE(run.ran);
        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(run.boxes[0].text, L"已完成新项目输出！\r\n1个文件处理失败，详见output.log。");
        EXPECT_EQ(run.boxes[0].caption, L"警告");
        EXPECT_EQ(run.boxes[0].flags, static_cast<UINT>(MB_OK | MB_ICONWARNING));
    }
    SetEnvironmentVariableW(L"SWSTUB_JOURNAL", nullptr);

    std::vector<std::wstring> expected = SampleLog(models);
    const std::wstring blockSave = L"┝━改变为：250";
    auto save = std::find(expected.begin(), expected.end(), blockSave);
    ASSERT_NE(save, expected.end());
    // After the rules: the save fails; the document is closed and the run goes on.
    ASSERT_EQ(*(save + 3), L"┝━保存文件");
    expected.insert(save + 4, L"┝■SolidWorks调用失败：Save3: SolidWorks could not complete Save3");
    auto moved = std::find(expected.begin(), expected.end(), L"┕━输出文件完毕");
    expected.insert(moved + 1, L"■处理失败的文件数：1");
    EXPECT_EQ(LogLines(out), expected);
    for (const std::wstring& f : kOutputs) EXPECT_TRUE(FileExists(out + L"\\" + f)) << f;

    ASSERT_TRUE(swtest::WaitForStubs(0));
    std::vector<std::wstring> lines = swtest::JournalLines(journal);
    auto failed = std::find_if(lines.begin(), lines.end(),
                               [](const std::wstring& l) { return l.rfind(L"ModelDoc2[Block250.sldprt].Save3(", 0) == 0; });
    ASSERT_NE(failed, lines.end());
    auto closed = std::find_if(failed, lines.end(),
                               [](const std::wstring& l) { return l.rfind(L"SldWorks.CloseDoc(", 0) == 0; });
    ASSERT_NE(closed, lines.end());
    EXPECT_NE(closed->find(L"Block250.sldprt"), std::wstring::npos) << *closed;
}

// SolidWorks holds documents open: the run closes them all. One with changes not yet saved is
// closed only when the user says so; "否", the default, ends the run with nothing changed.
TEST_F(ProjectRun, UnsavedChangesInSolidWorksAreClosedOnlyWhenTheUserSaysSo) {
    ASSERT_TRUE(swtest::WaitForStubs(0));
    ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
    const std::wstring plate = models + L"\\Plate.sldprt", bolt = models + L"\\Bolt.sldprt";
    auto open = [&](const std::wstring& path, long type) {
        long errors = 0, warnings = 0;
        return sw.Call(L"OpenDoc6", path, type, 0, L"", ole::Ref(errors), ole::Ref(warnings)).Object();
    };
    const auto before = FolderBytes(models);

    // Open and unchanged: closed without a word.
    ole::Dispatch plateDoc = open(plate, 1);
    ASSERT_TRUE(plateDoc);
    EXPECT_FALSE(plateDoc.Call(L"GetSaveFlag").Bool());
    RunOutcome run = RunSample(bvx, out);
    ASSERT_TRUE(run.ran);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, L"已完成新项目输出！");
    EXPECT_EQ(sw.Call(L"GetDocumentCount").Int(), 0);
    for (const std::wstring& f : kOutputs) DeleteFileW((out + L"\\" + f).c_str());

    // Two changed documents: the question names both.
    plateDoc = open(plate, 1);
    ole::Dispatch boltDoc = open(bolt, 1);
    ASSERT_TRUE(plateDoc && boltDoc);
    plateDoc.Call(L"AddCustomInfo3", L"", L"Note", 30, L"not saved");
    boltDoc.Call(L"AddCustomInfo3", L"", L"Note", 30, L"not saved");
    ASSERT_TRUE(plateDoc.Call(L"GetSaveFlag").Bool());
    const std::wstring question = L"SolidWorks 中以下文件有未保存的更改：\r\n" + plate + L"\r\n" + bolt +
                                  L"\r\n\r\n执行会关闭所有文件，这些未保存的更改将会丢失。是否继续？";

    run = RunSample(bvx, out, {}, 60000, 30000, {IDNO});
    EXPECT_FALSE(run.ran);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, L"询问");
    EXPECT_EQ(run.boxes[0].flags, UINT(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)) << "否 is the default";
    EXPECT_EQ(run.boxes[0].text, question);
    std::vector<std::wstring> expected = SampleLog(models);
    expected.resize(5);
    expected.insert(expected.end(), {L"┝■SolidWorks 中有未保存的文件，执行已取消", L"┕━执行已停止，没有改动任何文件",
                                     L"<date time>", L"━━━执行结束━━━"});
    EXPECT_EQ(LogLines(out), expected);
    EXPECT_EQ(sw.Call(L"GetDocumentCount").Int(), 2) << "both still open";
    EXPECT_TRUE(plateDoc.Call(L"GetSaveFlag").Bool()) << "with their changes";
    EXPECT_TRUE(boltDoc.Call(L"GetSaveFlag").Bool());
    EXPECT_EQ(FolderBytes(models), before);
    EXPECT_EQ(FolderBytes(out).size(), 1u) << "only output.log";

    // "是": they are closed unsaved and the run goes on.
    run = RunSample(bvx, out, {}, 60000, 30000, {IDYES});
    ASSERT_TRUE(run.ran);
    ASSERT_EQ(run.boxes.size(), 2u);
    EXPECT_EQ(run.boxes[0].text, question);
    EXPECT_EQ(run.boxes[1].text, L"已完成新项目输出！");
    EXPECT_EQ(LogLines(out), SampleLog(models));
    EXPECT_EQ(sw.Call(L"GetDocumentCount").Int(), 0);
    EXPECT_EQ(ReadFileBytes(plate), before.at(L"Plate.sldprt")) << "the change was never saved";
}

} // namespace
