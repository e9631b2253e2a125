// The save-back against the SolidWorks stand-in: an assembly fetched into the working table,
// edited, saved, and the documents read back with the stand-in's dump.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ConstUnit.h"
#include "DbKey.h"
#include "GetDataUnit.h"
#include "OleConstUnit.h"
#include "ReadOptionUnit.h"
#include "SaveBackUnit.h"
#include "SwStubSupport.h"
#include "ToolsFixture.h"
#include "commonfunction.h"

using namespace tools_test;
using swtest::Json;

namespace {

// Top holds A three times in C1 and twice in C2, and Sub, which holds B. A and Top have drawings.
const char* const kModels[][2] = {
    {"Top.sldasm",
     R"({"type":"assembly","properties":[{"name":"Description","value":"Top","type":30}],
        "components":[{"name":"A-1","path":"A.sldprt","configuration":"C1"},
                      {"name":"A-2","path":"A.sldprt","configuration":"C1"},
                      {"name":"A-3","path":"A.sldprt","configuration":"C1"},
                      {"name":"A-4","path":"A.sldprt","configuration":"C2"},
                      {"name":"A-5","path":"A.sldprt","configuration":"C2"},
                      {"name":"Sub-1","path":"Sub.sldasm","configuration":"Default"}]})"},
    {"Sub.sldasm",
     R"({"type":"assembly","properties":[{"name":"Description","value":"Sub","type":30}],
        "components":[{"name":"B-1","path":"B.sldprt","configuration":"Default"}]})"},
    {"A.sldprt",
     R"({"type":"part","activeConfiguration":"C1",
        "configurations":[{"name":"C1","properties":[{"name":"Description","value":"A-C1","type":30}]},
                          {"name":"C2"}],
        "properties":[{"name":"Description","value":"PartA","type":30},
                      {"name":"Powered by","value":"old","type":30}]})"},
    {"B.sldprt",
     R"({"type":"part","configurations":[{"name":"Default","properties":[{"name":"Description","value":"B-Default","type":30}]}],
        "properties":[{"name":"Description","value":"PartB","type":30}]})"},
    {"A.slddrw", R"({"type":"drawing","references":["A.sldprt"],"sheets":[{"name":"Sheet1"}]})"},
    {"Top.slddrw", R"({"type":"drawing","references":["Top.sldasm"],"sheets":[{"name":"Sheet1"}]})"},
};

const wchar_t kUnits[] =
    LR"({"长度":["mm",1],"双尺寸长度":["in",3],"角度":["deg",0],"质量":["kg",2],"单位体积":["m3",3],)"
    LR"("时间":["s",0],"力":["N",1],"功率":["W",2],"能量":["J",4]})";

// A property of a dumped model: "" the file's own, else a configuration's; "<none>" when absent.
std::string Prop(const Json& model, const std::string& config, const std::string& name) {
    const Json* list = nullptr;
    if (config.empty()) {
        if (model.contains("properties")) list = &model["properties"];
    } else if (model.contains("configurations")) {
        for (const auto& c : model["configurations"])
            if (c.value("name", "") == config && c.contains("properties")) list = &c["properties"];
    }
    if (list)
        for (const auto& p : *list)
            if (p.value("name", "") == name) return p.value("value", "");
    return "<none>";
}

std::vector<std::string> References(const Json& model) {
    std::vector<std::string> refs;
    if (model.contains("references"))
        for (const auto& r : model["references"]) refs.push_back(r.get<std::string>());
    if (model.contains("components"))
        for (const auto& c : model["components"]) refs.push_back(c.value("path", ""));
    return refs;
}

class SaveBack : public ::testing::Test {
protected:
    void SetUp() override {
        config.SetProps({{1, L"名称", L"Description"}, {2, L"数量", L"Qty"}});
        config.SetOptions(false, 2012, 2);
        std::wstring json = dir.File(L"json");
        CreateDirectoryW(json.c_str(), nullptr);
        folder = dir.File(L"models");
        for (const auto& m : kModels)
            std::ofstream(std::filesystem::path(json + L"\\" + Utf8ToWide(m[0]) + L".json")) << m[1];
        ASSERT_EQ(swtest::RunStub({L"make", json, folder}), 0);
        propsJson = GetCustomPropNamesJson();
        props = ParsePropColumns(propsJson);
        workPath = CreateWorkDB(work, props, DbKeyText());
        options.poweredBy = L"Brevanto(test)";
    }
    void TearDown() override {
        if (sw) sw.Call(L"CloseAllDocuments", true);
        work.Close();
        DeleteFileW(workPath.c_str());
    }
    // Opens the assembly and reads it into the working table, as the fetch does; false when
    // either failed.
    bool ReadIntoWork(const std::wstring& assembly) {
        sw = GetOrCreateOleObject(L"SldWorks.Application");
        sw.Call(L"CloseAllDocuments", true);
        long e = 0, w = 0;
        if (!sw.Call(L"OpenDoc6", File(assembly), 2, 0, L"", ole::Ref(e), ole::Ref(w)).Object()) return false;
        FetchHost h;
        h.askRefetch = [] { return true; };
        h.message = [this](const std::wstring& text, const std::wstring& caption, UINT) {
            boxes.push_back(caption + L"|" + text);
        };
        h.refreshGrid = [] {};
        if (!GetSldData({&work, propsJson, props, false}, h).fetched) return false;
        fetched = ReadEditableCells(work, props);
        return true;
    }
    // Opens Top and reads it into the working table.
    void Fetch() {
        ASSERT_TRUE(ReadIntoWork(L"Top.sldasm"));
        ASSERT_EQ(Rows(work, L"AsmFiles"), (std::vector<std::wstring>{L"Top|Default|2|1|1", L"A|C1|1|3|1",
                                                                        L"A|C2|1|2|1", L"Sub|Default|0|1|0",
                                                                        L"B|Default|1|1|0"}));
    }
    void Rename(const std::wstring& from, const std::wstring& to) {
        work.Execute(L"UPDATE AsmFiles SET filepath = ? WHERE filepath = ?", to, from);
    }
    SaveOutcome Save() {
        SaveHost h;
        h.status = [](const std::wstring&) {};
        h.setProgressMax = [this](int max) { progressMax = max; };
        h.stepProgress = [this] { ++steps; };
        h.pump = [] {};
        h.message = [this](const std::wstring& text, const std::wstring& caption, UINT) {
            boxes.push_back(caption + L"|" + text);
        };
        h.askGoOn = [this](const std::wstring& text) {
            boxes.push_back(L"询问|" + text);
            return answerGoOn;
        };
        return ExecuteSaveAllFile(work, props, choices, options, h, fetched);
    }
    std::wstring File(const std::wstring& name) const { return folder + L"\\" + name; }
    Json DumpOf(const std::wstring& name) const { return swtest::Dump(File(name)); }

    ToolsConfig config;
    TempDir dir;
    std::wstring folder, propsJson, workPath;
    std::vector<PropColumn> props;
    db::Connection work;
    ole::Dispatch sw;
    SaveChoices choices;
    SaveOptions options;
    EditableCells fetched; // as the last fetch read them
    std::vector<std::wstring> boxes;
    bool answerGoOn = true;
    int progressMax = -1, steps = 0;
};

TEST(SaveBackRules, IllegalFileCharsBecomeFullWidth) {
    EXPECT_EQ(ReplaceIllegalFileChars(L"a/b\\c:d*e?f\"g<h>i|j"), L"a／b＼c：d×e？f“g＜h＞i｜j");
    EXPECT_EQ(ReplaceIllegalFileChars(L"普通 name.1"), L"普通 name.1");
}

TEST(SaveBackRules, FactorIsAWholeNumberFrom1To1000) {
    for (auto [text, factor] : std::vector<std::pair<std::wstring, int>>{
             {L"1", 1}, {L" 25 ", 25}, {L"1000", 1000}, {L"", 0}, {L"0", 0}, {L"1001", 0}, {L"-2", 0}, {L"2.5", 0},
             {L"abc", 0}})
        EXPECT_EQ(ParseFactor(text), factor) << WideToUtf8(text);
}

TEST(SaveBackRules, UnitPreferencesInOrder) {
    SaveOptions o;
    o.customUnits = kUnits;
    o.unitsDecimals = 3;
    o.unitsSystem = 3;
    std::vector<std::pair<long, long>> custom = {{47, 1},  {49, 3},  {254, 3}, {256, 3}, {51, 0},  {52, 3},
                                                  {258, 1}, {259, 3}, {261, 3}, {260, 4}, {337, 1}, {338, 3},
                                                  {262, 2}, {332, 3}, {335, 3}, {336, 3}, {333, 5}, {334, 3}};
    EXPECT_EQ(UnitPreferences(o), custom);
    o.unitsSystem = 5;
    EXPECT_EQ(UnitPreferences(o), custom);
    o.unitsSystem = 1;
    custom.push_back({263, 2});
    EXPECT_EQ(UnitPreferences(o), custom);
}

TEST_F(SaveBack, IllegalCharactersInANewNameSavedFullWidthWithItsDrawing) {
    Fetch();
    Rename(L"A", L"a/b:c");
    SaveOutcome o = Save();
    EXPECT_TRUE(o.ran);
    EXPECT_TRUE(o.skipped.empty());
    EXPECT_EQ(boxes, std::vector<std::wstring>{});
    Json part = DumpOf(L"a／b：c.sldprt");
    ASSERT_FALSE(part.is_null());
    EXPECT_EQ(Prop(part, "", "Description"), "PartA");
    Json drawing = DumpOf(L"a／b：c.slddrw");
    ASSERT_FALSE(drawing.is_null());
    EXPECT_EQ(References(drawing), std::vector<std::string>{WideToUtf8(File(L"a／b：c.sldprt"))});
    // The assembly saved in place now holds the new part; the old files stay.
    for (const auto& ref : References(DumpOf(L"Top.sldasm")))
        if (ref.find("Sub") == std::string::npos) EXPECT_EQ(ref, WideToUtf8(File(L"a／b：c.sldprt")));
    EXPECT_TRUE(FileExists(File(L"A.sldprt")));
    EXPECT_EQ(References(DumpOf(L"A.slddrw")), std::vector<std::string>{WideToUtf8(File(L"A.sldprt"))});
}

TEST_F(SaveBack, UnchangedNamesSaveInPlaceWithoutDrawingCopies) {
    Fetch();
    std::vector<std::wstring> before = FileNamesIn(folder);
    SaveOutcome o = Save();
    EXPECT_EQ(o.saved, 5);
    EXPECT_EQ(steps, 5);
    EXPECT_EQ(progressMax, 5);
    EXPECT_EQ(FileNamesIn(folder), before);
    EXPECT_EQ(References(DumpOf(L"A.slddrw")), std::vector<std::string>{WideToUtf8(File(L"A.sldprt"))});
    EXPECT_EQ(References(DumpOf(L"Top.slddrw")), std::vector<std::string>{WideToUtf8(File(L"Top.sldasm"))});
    EXPECT_EQ(Prop(DumpOf(L"B.sldprt"), "", "Powered by"), "Brevanto(test)");
}

TEST_F(SaveBack, NewFolderWithAndWithoutDrawings) {
    for (bool withDrawings : {true, false}) {
        SCOPED_TRACE(withDrawings);
        if (!withDrawings) {
            TearDown();
            SetUp();
            boxes.clear();
        }
        Fetch();
        TempDir out;
        choices.newPlace = true;
        choices.savePath = out.Path();
        choices.includeDrw = withDrawings;
        Rename(L"B", L"B2");
        SaveOutcome o = Save();
        EXPECT_TRUE(o.skipped.empty());
        EXPECT_EQ(boxes, std::vector<std::wstring>{});
        std::vector<std::wstring> expected = {L"A.sldprt", L"B2.sldprt", L"Sub.sldasm", L"Top.sldasm"};
        if (withDrawings) expected = {L"A.slddrw", L"A.sldprt", L"B2.sldprt", L"Sub.sldasm", L"Top.sldasm", L"Top.slddrw"};
        EXPECT_EQ(FileNamesIn(out.Path()), expected);
        // Every reference, resolved from the referencing file's folder, is a file of the new folder.
        auto resolved = [&](const wchar_t* name) {
            std::vector<std::wstring> files;
            for (const auto& ref : References(swtest::Dump(out.File(name))))
                if (std::wstring f = CombinePath(IncludeTrailingBackslash(out.Path()), Utf8ToWide(ref));
                    std::find(files.begin(), files.end(), f) == files.end())
                    files.push_back(f);
            return files;
        };
        EXPECT_EQ(resolved(L"Sub.sldasm"), std::vector<std::wstring>{out.File(L"B2.sldprt")});
        EXPECT_EQ(resolved(L"Top.sldasm"),
                  (std::vector<std::wstring>{out.File(L"A.sldprt"), out.File(L"Sub.sldasm")}));
        if (withDrawings) {
            EXPECT_EQ(resolved(L"A.slddrw"), std::vector<std::wstring>{out.File(L"A.sldprt")});
            EXPECT_EQ(resolved(L"Top.slddrw"), std::vector<std::wstring>{out.File(L"Top.sldasm")});
        }
        // The originals stay as they were.
        EXPECT_EQ(References(DumpOf(L"Sub.sldasm")), std::vector<std::string>{WideToUtf8(File(L"B.sldprt"))});
    }
}

TEST_F(SaveBack, EachSaveLocationAndNoProperties) {
    struct Case {
        int where;
        bool noProps;
        const char *own, *config;
    };
    for (const Case& c : std::vector<Case>{{0, false, "PartB", "New"},
                                          {1, false, "PartB", "New"},
                                          {2, false, "<none>", "New"},
                                          {3, false, "New", "B-Default"},
                                          {4, false, "New", "<none>"},
                                          {3, true, "PartB", "B-Default"}}) {
        SCOPED_TRACE(c.where);
        SetUp();
        Fetch();
        work.Execute(L"UPDATE AsmFiles SET id_1 = ? WHERE filepath = ?", L"New", L"B");
        choices.whereProp = c.where;
        choices.updateprofile = c.noProps;
        Save();
        Json b = DumpOf(L"B.sldprt");
        EXPECT_EQ(Prop(b, "", "Description"), c.own);
        EXPECT_EQ(Prop(b, "Default", "Description"), c.config);
        EXPECT_EQ(Prop(b, "", "Powered by"), c.noProps ? "<none>" : "Brevanto(test)");
        // Location 0 keeps a property where it is: A's own Description, not in C2.
        if (c.where == 0) EXPECT_EQ(Prop(DumpOf(L"A.sldprt"), "C2", "Description"), "<none>");
        TearDown();
    }
}

TEST_F(SaveBack, PoweredByLeftAloneWhenSwitchedOff) {
    Fetch();
    options.donotAddPoweredBy = true;
    Save();
    EXPECT_EQ(Prop(DumpOf(L"A.sldprt"), "", "Powered by"), "old");
    EXPECT_EQ(Prop(DumpOf(L"B.sldprt"), "", "Powered by"), "<none>");
}

TEST_F(SaveBack, QuantityOfBothConfigurationsTimesFactorAndTheTableUnchanged) {
    Fetch();
    options.saveCount = true;
    options.countPropName = L"Qty";
    choices.updateFileCount = true;
    choices.factorText = L"2";
    std::vector<std::wstring> rows = Rows(work, L"AsmFiles");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Save();
        Json a = DumpOf(L"A.sldprt");
        EXPECT_EQ(Prop(a, "", "Qty"), "10");
        EXPECT_EQ(Prop(a, "C1", "Qty"), "<none>");
        EXPECT_EQ(Prop(DumpOf(L"B.sldprt"), "", "Qty"), "2");
        EXPECT_EQ(Rows(work, L"AsmFiles"), rows);
        EXPECT_EQ(work.QueryInt(L"SELECT SUM(Counted) FROM AsmFiles"), 0);
    }
    // Into configuration properties (CountSaveTo 2): the first configuration read carries the total.
    options.countSaveTo = 2;
    Save();
    Json a = DumpOf(L"A.sldprt");
    EXPECT_EQ(Prop(a, "C1", "Qty"), "10");
    EXPECT_EQ(Prop(a, "C2", "Qty"), "8");
}

TEST_F(SaveBack, UnitSystemCustomSetsTheEighteenPreferences) {
    Fetch();
    choices.updateUnitsSystem = true;
    options.customUnits = kUnits;
    options.unitsSystem = 3;
    Save();
    Json prefs = DumpOf(L"B.sldprt")["preferences"];
    EXPECT_EQ(prefs.size(), 18u) << prefs.dump();
    EXPECT_EQ(prefs.value("47", -1), 1);
    EXPECT_EQ(prefs.value("333", -1), 5);
    EXPECT_FALSE(prefs.contains("263"));
    options.unitsSystem = 4;
    Save();
    EXPECT_EQ(DumpOf(L"Top.sldasm")["preferences"].value("263", -1), 5);
}

TEST_F(SaveBack, ClashesAreListedAndNeverOverwritten) {
    Fetch();
    Rename(L"B", L"A"); // B's target is A's file
    answerGoOn = false;
    std::vector<std::wstring> before = FileNamesIn(folder);
    SaveOutcome o = Save();
    EXPECT_FALSE(o.ran);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(File(L"B.sldprt") + L" -> " + File(L"A.sldprt")), std::wstring::npos)
        << WideToUtf8(boxes[0]);
    EXPECT_EQ(Prop(DumpOf(L"B.sldprt"), "", "Powered by"), "<none>"); // nothing touched

    answerGoOn = true;
    o = Save();
    EXPECT_EQ(o.skipped, std::vector<std::wstring>{File(L"B.sldprt")});
    Json a = DumpOf(L"A.sldprt");
    EXPECT_EQ(Prop(a, "", "Description"), "PartA"); // still A
    EXPECT_EQ(Prop(DumpOf(L"B.sldprt"), "", "Powered by"), "<none>");
    EXPECT_EQ(FileNamesIn(folder), before);
}

TEST_F(SaveBack, TwoFilesRenamedToOneNameClash) {
    Fetch();
    Rename(L"A", L"X");
    Rename(L"B", L"X");
    answerGoOn = false;
    EXPECT_FALSE(Save().ran);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(File(L"A.sldprt") + L" -> " + File(L"X.sldprt")), std::wstring::npos);
    EXPECT_NE(boxes[0].find(File(L"B.sldprt") + L" -> " + File(L"X.sldprt")), std::wstring::npos);
    EXPECT_FALSE(FileExists(File(L"X.sldprt")));
    EXPECT_FALSE(FileExists(File(L"X.slddrw")));
}

// A rename rule gives each configuration row of A its own name: A is saved under neither.
TEST_F(SaveBack, RowsOfOneFileWithDifferentNewNamesAreListedAndNotSaved) {
    Fetch();
    work.Execute(L"UPDATE AsmFiles SET filepath = 'A-' || ConfigName WHERE filepath = 'A'");
    Rename(L"B", L"A"); // and B clashes with A's file as before
    answerGoOn = false;
    const std::vector<std::wstring> before = FileNamesIn(folder);
    EXPECT_FALSE(Save().ran);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], L"询问|以下文件的目标文件已经存在，或与其他文件同名，这些文件不会保存：\r\n" + File(L"B.sldprt") +
                            L" -> " + File(L"A.sldprt") + L"\r\n\r\n" + kNamesDiffer + L"\r\n" + File(L"A.sldprt") +
                            L" -> A-C1、A-C2\r\n\r\n是否保存其他文件？");

    boxes.clear();
    answerGoOn = true;
    SaveOutcome o = Save();
    ASSERT_TRUE(o.ran);
    EXPECT_EQ(o.skipped, (std::vector<std::wstring>{File(L"B.sldprt"), File(L"A.sldprt")}));
    EXPECT_EQ(FileNamesIn(folder), before) << "no A-C1 or A-C2, nothing overwritten";
    EXPECT_EQ(Prop(DumpOf(L"A.sldprt"), "", "Powered by"), "old");
    EXPECT_EQ(Prop(DumpOf(L"Sub.sldasm"), "", "Powered by"), "Brevanto(test)") << "the others are saved";

    // Names that differ only in letter case name one file: no question.
    work.Execute(L"UPDATE AsmFiles SET filepath = 'B' WHERE filepath = 'A'");
    work.Execute(L"UPDATE AsmFiles SET filepath = CASE ConfigName WHEN 'C1' THEN 'A' ELSE 'a' END WHERE filepath LIKE 'A-%'");
    boxes.clear();
    o = Save();
    EXPECT_TRUE(o.skipped.empty());
    EXPECT_TRUE(boxes.empty()) << WideToUtf8(boxes.empty() ? L"" : boxes[0]);
}

TEST_F(SaveBack, DrawingCopyNeverOverwritesAnotherDrawing) {
    Fetch();
    std::ofstream(std::filesystem::path(File(L"A2.slddrw"))) << "someone else's";
    Rename(L"A", L"A2");
    answerGoOn = false;
    EXPECT_FALSE(Save().ran);
    EXPECT_FALSE(FileExists(File(L"A2.sldprt")));
    std::ifstream in(std::filesystem::path(File(L"A2.slddrw")));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "someone else's");
}

TEST_F(SaveBack, MissingFileIsNamedAndTheRestSaved) {
    Fetch();
    sw.Call(L"CloseAllDocuments", true);
    ASSERT_TRUE(DeleteFileW(File(L"B.sldprt").c_str()));
    SaveOutcome o = Save();
    EXPECT_EQ(o.skipped, std::vector<std::wstring>{File(L"B.sldprt")});
    EXPECT_EQ(o.saved, 4);
    std::wstring closing = SaveClosingMessage(o);
    EXPECT_NE(closing.find(File(L"B.sldprt")), std::wstring::npos);
    EXPECT_EQ(SaveClosingMessage(SaveOutcome{true, 5, {}}), L"");
}

TEST_F(SaveBack, BadFactorStopsBeforeAnyFileIsTouched) {
    Fetch();
    options.saveCount = true;
    options.countPropName = L"Qty";
    choices.updateFileCount = true;
    for (const wchar_t* factor : {L"", L"0", L"1001"}) {
        boxes.clear();
        choices.factorText = factor;
        EXPECT_FALSE(Save().ran);
        EXPECT_EQ(boxes, std::vector<std::wstring>{std::wstring(L"警告|") + kFactorError});
        EXPECT_EQ(Prop(DumpOf(L"B.sldprt"), "", "Powered by"), "<none>");
    }
}

TEST_F(SaveBack, FailedSaveSkipsTheDrawingStep) {
    // A that cannot be saved: its drawing is neither copied nor pointed elsewhere.
    Json a = DumpOf(L"A.sldprt");
    a["saveFails"] = true;
    std::ofstream(std::filesystem::path(dir.File(L"A.json"))) << a.dump();
    ASSERT_EQ(swtest::RunStub({L"make", dir.File(L"A.json"), File(L"A.sldprt")}), 0);
    Fetch();
    Rename(L"A", L"A2");
    Save();
    EXPECT_EQ(boxes, std::vector<std::wstring>{L"警告|" + File(L"A2.sldprt") + kSaveError});
    EXPECT_FALSE(FileExists(File(L"A2.slddrw")));
}

// Block is read under Machine before Drive, which holds it too, so Drive is saved before Block
// gets its new file. Every assembly on disk names the new files all the same: renamed in place,
// saved into a new folder, or both. Reopened and fetched, the table has the rows it had.
TEST_F(SaveBack, APartUsedAgainInASubAssemblyReadLaterIsItsNewFileInEveryAssembly) {
    const std::vector<std::wstring> machineRows = {
        L"Machine|Default|2|1|0", L"Bolt|M8|1|4|0",    L"Block|Short|1|3|1",   L"Bolt|M10|1|1|0",     L"Block|Long|1|1|1",
        L"Guard|Default|0|0|0",   L"Pin|Default|1|0|0", L"Drive|Default|0|1|1", L"Motor|Default|1|2|0"};
    auto fetch = [&](const std::wstring& machine) {
        sw = GetOrCreateOleObject(L"SldWorks.Application");
        sw.Call(L"CloseAllDocuments", true);
        long e = 0, w = 0;
        EXPECT_TRUE(sw.Call(L"OpenDoc6", machine, 2, 0, L"", ole::Ref(e), ole::Ref(w)).Object());
        FetchHost h;
        h.askRefetch = [] { return true; };
        h.message = [this](const std::wstring& text, const std::wstring& caption, UINT) {
            boxes.push_back(caption + L"|" + text);
        };
        h.refreshGrid = [] {};
        EXPECT_TRUE(GetSldData({&work, propsJson, props, false}, h).fetched);
        fetched = ReadEditableCells(work, props);
        return Rows(work, L"AsmFiles");
    };
    // How often `assembly` refers to `file`, its references resolved from its own folder.
    auto refsTo = [](const std::wstring& assembly, const std::wstring& file) {
        int n = 0;
        for (const auto& ref : References(swtest::Dump(assembly)))
            if (LowerCase(CombinePath(IncludeTrailingBackslash(ExtractFileDir(assembly)), Utf8ToWide(ref))) ==
                LowerCase(file))
                ++n;
        return n;
    };
    struct Case {
        bool newPlace;
        const wchar_t* name;
    };
    int round = 0;
    for (const Case& c : {Case{false, L"Brick"}, Case{true, L"Brick"}, Case{true, L"Block"}}) {
        SCOPED_TRACE(WideToUtf8(std::wstring(c.newPlace ? L"new folder, " : L"in place, ") + c.name));
        const std::wstring from = dir.File(L"machine" + std::to_wstring(++round));
        ASSERT_EQ(swtest::RunStub({L"make", swtest::FixtureModels() + L"\\fetch", from}), 0);
        const std::wstring to = c.newPlace ? dir.File(L"out" + std::to_wstring(round)) : from;
        CreateDirectoryW(to.c_str(), nullptr);
        ASSERT_EQ(fetch(from + L"\\Machine.sldasm"), machineRows);
        Rename(L"Block", c.name);
        choices.newPlace = c.newPlace;
        choices.savePath = to;
        boxes.clear();
        SaveOutcome o = Save();
        EXPECT_TRUE(o.skipped.empty());
        EXPECT_EQ(boxes, std::vector<std::wstring>{});

        const std::wstring part = to + L"\\" + c.name + L".sldprt", oldPart = from + L"\\Block.sldprt";
        EXPECT_EQ(refsTo(to + L"\\Machine.sldasm", part), 3);
        EXPECT_EQ(refsTo(to + L"\\Drive.SLDASM", part), 1);
        EXPECT_EQ(refsTo(to + L"\\Guard.sldasm", to + L"\\Bolt.sldprt"), 1);
        if (part != oldPart) {
            EXPECT_EQ(refsTo(to + L"\\Machine.sldasm", oldPart), 0);
            EXPECT_EQ(refsTo(to + L"\\Drive.SLDASM", oldPart), 0);
        }
        // Each drawing that went along names its model's new file, the originals their old ones.
        std::vector<std::pair<std::wstring, std::wstring>> drawings = {{to + L"\\" + c.name + L".slddrw", part},
                                                                       {from + L"\\Block.slddrw", oldPart}};
        if (c.newPlace) {
            drawings.push_back({to + L"\\Drive.slddrw", to + L"\\Drive.sldasm"});
            drawings.push_back({from + L"\\Drive.slddrw", from + L"\\Drive.SLDASM"});
        }
        for (const auto& [drawing, model] : drawings) {
            std::vector<std::wstring> refs;
            for (const auto& ref : References(swtest::Dump(drawing))) refs.push_back(LowerCase(Utf8ToWide(ref)));
            EXPECT_EQ(refs, std::vector<std::wstring>{LowerCase(model)}) << WideToUtf8(drawing);
        }

        std::vector<std::wstring> expected = machineRows;
        for (auto& row : expected)
            if (row.rfind(L"Block|", 0) == 0) row = c.name + row.substr(5);
        EXPECT_EQ(fetch(to + L"\\Machine.sldasm"), expected);
        EXPECT_EQ(boxes, std::vector<std::wstring>{});
    }
}

// Only what went into a file counts as saved: the rows whose file was written, with their disk
// file name and the property columns written (none with "不保存属性", not the quantity's
// column when the quantity is written in its place).
TEST_F(SaveBack, TheOutcomeNamesTheRowsAndCellsWritten) {
    // A that cannot be saved.
    Json a = DumpOf(L"A.sldprt");
    a["saveFails"] = true;
    std::ofstream(std::filesystem::path(dir.File(L"A.json"))) << a.dump();
    ASSERT_EQ(swtest::RunStub({L"make", dir.File(L"A.json"), File(L"A.sldprt")}), 0);
    Fetch();
    auto idOf = [&](const wchar_t* name) {
        return *work.QueryInt(L"SELECT MIN(id) FROM AsmFiles WHERE filepath = ?", std::wstring(name));
    };
    const std::vector<int64_t> written = {idOf(L"B"), idOf(L"Sub"), idOf(L"Top")}; // in save order
    struct Case {
        bool noProps, quantity;
        std::vector<std::wstring> fields;
    };
    for (const Case& c : {Case{false, false, {L"filepath", L"id_1", L"id_2"}}, Case{true, false, {L"filepath"}},
                          Case{false, true, {L"filepath", L"id_1"}}}) {
        SCOPED_TRACE(c.noProps * 2 + c.quantity);
        choices.updateprofile = c.noProps;
        options.saveCount = c.quantity;
        options.countPropName = L"Qty";
        choices.updateFileCount = c.quantity;
        boxes.clear();
        SaveOutcome o = Save();
        EXPECT_EQ(o.writtenRows, written);
        EXPECT_EQ(o.writtenFields, c.fields);
        EXPECT_EQ(boxes.size(), 1u) << "A's save error, once for its two rows";
        EXPECT_EQ(o.failed, std::vector<std::wstring>{File(L"A.sldprt")});
    }

    // The cells saved after such an outcome: B's new name and description; A's stay as before.
    const std::vector<PropColumn> two = {{L"id_1", L"名称", L"Description"}, {L"id_2", L"数量", L"Qty"}};
    EditableCells before = {{1, {L"A", L"PartA", L""}}, {2, {L"B", L"PartB", L""}}};
    EditableCells now = {{1, {L"A2", L"Shaft", L"1"}}, {2, {L"B2", L"Pin", L"2"}}};
    SaveOutcome o;
    o.writtenRows = {2};
    o.writtenFields = {L"filepath", L"id_1"};
    EXPECT_EQ(CellsSavedBy(o, two, before, now),
              (EditableCells{{1, {L"A", L"PartA", L""}}, {2, {L"B2", L"Pin", L""}}}));
}

TEST_F(SaveBack, PlaceholderAndUncheckedGridRowsAreNoProperties) {
    Fetch();
    choices.extraProps = {{kPropFilePlaceholder, L"v", true}, {L"Finish", L"Paint", true}, {L"Skip", L"x", false},
                          {L"Blank", L"  ", true}};
    choices.whereProp = 3;
    Save();
    Json b = DumpOf(L"B.sldprt");
    EXPECT_EQ(Prop(b, "", "Finish"), "Paint");
    for (const char* absent : {"请设置属性文件", "Skip", "Blank"}) EXPECT_EQ(Prop(b, "", absent), "<none>") << absent;
}

// The fetch fixture's Machine: Block in configurations Short and Long (Long's Material a link
// that evaluates to blank text; the file's own Material is Brass), Bolt in M8 and M10 (its
// Code the file's own), Drive holding Block too. 备注 is held by no file.
class SaveBackRows : public SaveBack {
protected:
    void SetUp() override {
        SaveBack::SetUp();
        config.SetProps({{1, L"代号", L"Code"}, {2, L"材料", L"Material"}, {3, L"备注", L"备注"}});
        propsJson = GetCustomPropNamesJson();
        props = ParsePropColumns(propsJson);
        work.Close();
        DeleteFileW(workPath.c_str());
        workPath = CreateWorkDB(work, props, DbKeyText());
        folder = dir.File(L"machine");
        ASSERT_EQ(swtest::RunStub({L"make", swtest::FixtureModels() + L"\\fetch", folder}), 0);
    }
    // Machine read into the working table: its rows as "filepath|ConfigName|代号|材料|备注".
    std::vector<std::wstring> FetchMachine() {
        EXPECT_TRUE(ReadIntoWork(L"Machine.sldasm"));
        std::vector<std::wstring> rows;
        db::Statement st = work.Prepare(L"SELECT filepath, ConfigName, id_1, id_2, id_3 FROM AsmFiles ORDER BY id");
        while (st.Step())
            rows.push_back(st.Text(0) + L"|" + st.Text(1) + L"|" + st.Text(2) + L"|" + st.Text(3) + L"|" + st.Text(4));
        return rows;
    }
    // A cell typed into the grid, on the row of that file and configuration.
    void Type(const std::wstring& name, const std::wstring& config, const std::wstring& field, const std::wstring& text) {
        auto id = work.QueryInt(L"SELECT id FROM AsmFiles WHERE filepath = ? AND ConfigName = ?", name, config);
        ASSERT_TRUE(id.has_value());
        SetPropertyText(work, *id, field, text);
    }
    // The cells the save left unsaved: "filepath|ConfigName|field=text".
    std::vector<std::wstring> Unsaved(const SaveOutcome& o) {
        EditableCells saved = CellsSavedBy(o, props, fetched, ReadEditableCells(work, props));
        std::vector<std::wstring> cells;
        for (const ChangedCell& c : ChangedCells(work, props, saved)) {
            auto config = work.QueryText(L"SELECT ConfigName FROM AsmFiles WHERE id = ?", c.id);
            cells.push_back(c.fileName + L"|" + config.value_or(L"") + L"|" + c.field + L"=" + c.text);
        }
        return cells;
    }

    const std::vector<std::wstring> machineRows = {
        L"Machine|Default|MC-1||",  L"Bolt|M8|BT|\"SW-Material@Bolt.sldprt\"|", L"Block|Short|BK-S|Brass|",
        L"Bolt|M10|BT|\"SW-Material@Bolt.sldprt\"|", L"Block|Long|BK-L|Brass|", L"Guard|Default|||",
        L"Pin|Default|PN||",        L"Drive|Default|DR||",                    L"Motor|Default|MT||"};
};

// Rows of one file that write one property into the file's own properties: the row the user
// edited wins over the rows left as fetched, in every save location that writes there, and
// again at a second save without a new fetch.
TEST_F(SaveBackRows, AnEditOnOneConfigurationsRowIsNotUndoneByItsOtherRows) {
    for (int where : {0, 3, 4}) {
        SCOPED_TRACE(where);
        if (where) {
            TearDown();
            SetUp();
        }
        ASSERT_EQ(FetchMachine(), machineRows);
        Type(L"Block", L"Long", L"id_3", L"longnote");
        Type(L"Bolt", L"M10", L"id_1", L"BT-10");
        choices.whereProp = where;
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            boxes.clear();
            SaveOutcome o = Save();
            EXPECT_EQ(boxes, std::vector<std::wstring>{});
            EXPECT_EQ(SaveClosingMessage(o), L"");
            EXPECT_EQ(Unsaved(o), std::vector<std::wstring>{});
            EXPECT_EQ(Prop(DumpOf(L"Block.sldprt"), "", "备注"), "longnote");
            EXPECT_EQ(Prop(DumpOf(L"Bolt.sldprt"), "", "Code"), "BT-10");
        }
        // Read again, both rows of each file show the edit.
        std::vector<std::wstring> rows = FetchMachine();
        ASSERT_EQ(rows.size(), machineRows.size());
        EXPECT_EQ(rows[2].substr(rows[2].rfind(L'|')), L"|longnote");
        EXPECT_EQ(rows[4].substr(rows[4].rfind(L'|')), L"|longnote");
        EXPECT_EQ(rows[1].substr(0, 11), L"Bolt|M8|BT-");
        EXPECT_EQ(rows[3].substr(0, 12), L"Bolt|M10|BT-");
    }
}

// Two rows of one file edited to different values of one property of the file's own: neither is
// written, the closing message names the file and the property, and both stay unsaved edits.
// The rows' other edits and the other files are saved.
TEST_F(SaveBackRows, RowsEditedToDifferentValuesAreHeldBackAndNamed) {
    ASSERT_EQ(FetchMachine(), machineRows);
    Type(L"Block", L"Short", L"id_3", L"shortnote");
    Type(L"Block", L"Long", L"id_3", L"longnote");
    Type(L"Block", L"Long", L"id_1", L"BK-L2");
    Type(L"Bolt", L"M10", L"id_3", L"boltnote");
    SaveOutcome o = Save();
    EXPECT_EQ(boxes, std::vector<std::wstring>{});
    EXPECT_EQ(o.saved, 9);
    EXPECT_EQ(SaveClosingMessage(o), L"保存完毕，" + std::wstring(kDifferingEdits) + L"\r\n" + File(L"Block.sldprt") +
                                         L" -> 备注：shortnote、longnote\r\n");
    EXPECT_EQ(Unsaved(o), (std::vector<std::wstring>{L"Block|Short|id_3=shortnote", L"Block|Long|id_3=longnote"}));
    Json block = DumpOf(L"Block.sldprt");
    EXPECT_EQ(Prop(block, "", "备注"), "<none>");
    EXPECT_EQ(Prop(block, "Long", "Code"), "BK-L2");
    EXPECT_EQ(Prop(DumpOf(L"Bolt.sldprt"), "", "备注"), "boltnote");
}

// Block's Long configuration holds Material as a link that evaluates to blank text, so the fetch
// reads the file's own Brass for that row. A save in the default location leaves the link as
// it was and keeps Brass where it was read from, whatever else the save changed.
TEST_F(SaveBackRows, ALinkThatEvaluatesToBlankInAConfigurationStaysAsItWas) {
    ASSERT_EQ(FetchMachine(), machineRows);
    Type(L"Guard", L"Default", L"id_3", L"guarded");
    EXPECT_TRUE(Save().skipped.empty());
    Json block = DumpOf(L"Block.sldprt");
    EXPECT_EQ(Prop(block, "Long", "Material"), "\"SW-Material@Block.sldprt\"");
    EXPECT_EQ(Prop(block, "Short", "Material"), "<none>");
    EXPECT_EQ(Prop(block, "", "Material"), "Brass");
    std::vector<std::wstring> rows = FetchMachine();
    EXPECT_EQ(rows[4], L"Block|Long|BK-L|Brass|");
    EXPECT_EQ(work.QueryText(L"SELECT id_2_VAL FROM AsmFiles WHERE filepath = 'Block' AND ConfigName = 'Long'"), L"Brass");
    EXPECT_EQ(rows[5], L"Guard|Default|||guarded");
}

// Drive is saved before Block gets its new name, so it is saved a second time; when that save
// fails, Drive's rows count as not saved and the closing message lists it, as a first save's
// failure is.
TEST_F(SaveBackRows, AFailedSecondSaveCountsNothingAsSavedAndIsListed) {
    ASSERT_EQ(FetchMachine(), machineRows);
    Rename(L"Block", L"Brick");
    Type(L"Drive", L"Default", L"id_3", L"drivenote");
    // Once every row is saved, another program holds Drive open.
    HANDLE held = INVALID_HANDLE_VALUE;
    const std::wstring drive = File(L"Drive.sldasm"); // Drive.SLDASM as the save names its target
    int rows = 0;
    SaveOutcome o = [&] {
        SaveHost host;
        host.status = [](const std::wstring&) {};
        host.setProgressMax = [&](int max) { rows = max; };
        host.stepProgress = [&] {
            if (--rows == 0) held = CreateFileW(drive.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        };
        host.pump = [] {};
        host.message = [this](const std::wstring& text, const std::wstring& caption, UINT) {
            boxes.push_back(caption + L"|" + text);
        };
        host.askGoOn = [](const std::wstring&) { return true; };
        return ExecuteSaveAllFile(work, props, choices, options, host, fetched);
    }();
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    CloseHandle(held);
    EXPECT_EQ(boxes, std::vector<std::wstring>{L"警告|" + drive + kSaveError});
    EXPECT_EQ(o.failed, std::vector<std::wstring>{drive});
    EXPECT_EQ(o.saved, 8);
    auto driveId = work.QueryInt(L"SELECT id FROM AsmFiles WHERE filepath = 'Drive'");
    EXPECT_EQ(std::count(o.writtenRows.begin(), o.writtenRows.end(), *driveId), 0);
    EXPECT_EQ(SaveClosingMessage(o), L"保存完毕，以下1个文件保存失败：\r\n" + drive + L"\r\n");
    EXPECT_EQ(Unsaved(o), std::vector<std::wstring>{L"Drive|Default|id_3=drivenote"});
    EXPECT_TRUE(FileExists(File(L"Brick.sldprt")));
}

// The closing message lists the files left out, those whose save failed and the properties
// held back, each under its own heading.
TEST(SaveBackRules, TheClosingMessageListsEachKindOfWhatWasLeftOut) {
    SaveOutcome o;
    o.ran = true;
    EXPECT_EQ(SaveClosingMessage(o), L"");
    o.skipped = {L"C:\\m\\A.sldprt"};
    o.failed = {L"C:\\m\\B.sldprt", L"C:\\m\\Top.sldasm"};
    o.differingEdits = {L"C:\\m\\D.sldprt -> 备注：x、y"};
    EXPECT_EQ(SaveClosingMessage(o), L"保存完毕，以下1个文件不存在、无法打开或与其他文件冲突，没有保存：\r\n"
                                     L"C:\\m\\A.sldprt\r\n"
                                     L"\r\n以下2个文件保存失败：\r\nC:\\m\\B.sldprt\r\nC:\\m\\Top.sldasm\r\n"
                                     L"\r\n" + std::wstring(kDifferingEdits) + L"\r\nC:\\m\\D.sldprt -> 备注：x、y\r\n");
}

} // namespace
