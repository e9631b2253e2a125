// The SolidWorks reader against the stand-in: the rows it records, the calls it makes, what it
// leaves open in SolidWorks, and what a failed or refused read leaves of the project.
#include <gtest/gtest.h>

#include "GetSWDataUnit.h"
#include "MessageBox.h"
#include "Modal.h"
#include "OleConstUnit.h"
#include "SwStubSupport.h"
#include "TreeTestSupport.h"
#include "commonfunction.h"

using namespace designtest;

namespace {

std::vector<std::wstring> Texts(const ui::ScopedDialogRecorder& boxes) {
    std::vector<std::wstring> out;
    for (const auto& r : boxes.Records()) out.push_back(r.caption + L"|" + r.text);
    return out;
}

} // namespace

// Drives the reader without a window, so the host callbacks are the sole view of its progress. A
// lone part still announces a range of 2 and makes 2 steps; the step count has to end on the
// announced maximum.
TEST(SWDataReader, APartGivesOneRowAndAProgressRangeOfTwo) {
    Workspace ws;
    ModelFolder models;
    std::wstring bvx = models.Project(models.File(L"Block.sldprt"));
    Stand stand(models);
    int range = -1, steps = 0;
    std::wstring filled;
    SWDataHost host;
    host.progressStart = [&](int max) { range = max; };
    host.progressStep = [&] { ++steps; };
    host.fillTree = [&](const std::wstring& mainFile) { filled = mainFile; };
    ui::ScopedDialogRecorder boxes;
    {
        // The inner scope destroys the reader before anything is checked, so the database is
        // looked at after the reader has let go of it.
        TGetSWDataThread reader(bvx, models.File(L"Block.sldprt"), host);
        EXPECT_TRUE(reader.ReadSolidWorksTree());
    }
    EXPECT_TRUE(boxes.Records().empty());
    EXPECT_EQ(range, 2);
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(filled, models.File(L"Block.sldprt"));
    // A row reads parent, file, configuration, file type. The main model is its own parent, which
    // is why Block.sldprt stands twice. The type is 1 for a part, 2 for the main assembly and 0
    // for an assembly below it.
    EXPECT_EQ(AsmRows(bvx), (std::vector<std::wstring>{L"Block.sldprt|Block.sldprt|Default|1"}));
    EXPECT_EQ(Column(bvx, L"SELECT mainfile FROM ProjInfo"), (std::vector<std::wstring>{models.File(L"Block.sldprt")}));
}

TEST(SWDataReader, TheFrameGivesOneRowPerFileAndParentAndClosesOnlyWhatItOpened) {
    Workspace ws;
    ModelFolder models;
    std::wstring bvx = models.Project(models.File(L"Frame.sldasm"));
    Stand stand(models);
    ws.main->OpenBvxFile(bvx);
    ASSERT_TRUE(ws.main->ProjectOpen());
    ui::ScopedDialogRecorder boxes;
    ReadAndWait(*ws.main);
    EXPECT_TRUE(boxes.Records().empty());
    const std::wstring copy = ws.main->EdtbvxFilePath.Text();
    // The comparison includes the order: a parent comes before its children, and components keep
    // their order in the assembly. Bolt.sldprt has two rows because it hangs under two parents, as
    // M8 in Frame and as M10 in Bracket.
    EXPECT_EQ(AsmRows(copy), (std::vector<std::wstring>{
                                 L"Frame.sldasm|Frame.sldasm|Default|2",
                                 L"Frame.sldasm|Block.sldprt|Default|1",
                                 L"Frame.sldasm|Bolt.sldprt|M8|1",
                                 L"Frame.sldasm|Bracket.sldasm|Default|0",
                                 L"Bracket.sldasm|Plate.sldprt|Default|1",
                                 L"Bracket.sldasm|Bolt.sldprt|M10|1",
                             }));
    // sldVersion 0: the component models by GetModelDoc.
    EXPECT_FALSE(stand.Lines(L".GetModelDoc(").empty());
    // The opening parenthesis is part of the filter: ".GetModelDoc(" would otherwise match
    // GetModelDoc2 calls as well, and the two versions could not be told apart.
    EXPECT_TRUE(stand.Lines(L".GetModelDoc2(").empty());
    // One close for the main assembly is the whole list. The component models were loaded along
    // with it and get no CloseDoc of their own.
    EXPECT_EQ(stand.Lines(L".CloseDoc("), (std::vector<std::wstring>{L"SldWorks.CloseDoc(\"" + models.File(L"Frame.sldasm") + L"\")"}));
    // No parenthesis here, so that any logged method whose name begins with Save counts, whatever
    // its suffix.
    EXPECT_TRUE(stand.Lines(L".Save").empty());
    EXPECT_FALSE(TreeReaderBusy);
    EXPECT_EQ(ws.main->TabFileList.ImageIndex(), kPageDone);
    EXPECT_TRUE(ProjectModified);
}

TEST(SWDataReader, SuppressedAndLightweightComponentsAreResolvedAndNothingIsSaved) {
    Workspace ws;
    ModelFolder models;
    // Selects the other branch of the version setting, the one using GetModelDoc2. It has to be
    // set before the read starts.
    SetConfigInt(ws, L"sldVersion", 1);
    // In SolidWorks terms suppression 0 is suppressed and 1 is lightweight. Neither state gives
    // the reader a loaded model to walk, so Block and Bracket must be resolved first; Bolt names
    // no state and serves as the ordinary case.
    models.Make(models.File(L"Rack.sldasm"), R"({"type": "assembly", "components": [
        {"name": "Block-1", "path": "Block.sldprt", "configuration": "Long", "suppression": 0},
        {"name": "Bracket-1", "path": "Bracket.sldasm", "configuration": "Default", "suppression": 1},
        {"name": "Bolt-1", "path": "Bolt.sldprt", "configuration": "M8"}]})");
    std::wstring bvx = models.Project(models.File(L"Rack.sldasm"));
    Stand stand(models);
    // The user has the assembly open already: the reader leaves it open.
    ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
    long errors = 0, warnings = 0;
    // Document type 2 is an assembly. This is an ASSERT because the later check for no CloseDoc
    // proves something just when the assembly really was open before the read.
    ASSERT_TRUE(sw.Call(L"OpenDoc6", models.File(L"Rack.sldasm"), 2, 0, L"", ole::Ref(errors), ole::Ref(warnings)).Object());
    ws.main->OpenBvxFile(bvx);
    ui::ScopedDialogRecorder boxes;
    ReadAndWait(*ws.main);
    EXPECT_TRUE(boxes.Records().empty());
    // Bracket's children stand between Bracket and Rack's own Bolt: the walk finishes a
    // subassembly before going on to the next component. They appear at all because the
    // lightweight Bracket was resolved.
    EXPECT_EQ(AsmRows(ws.main->EdtbvxFilePath.Text()), (std::vector<std::wstring>{
                                                          L"Rack.sldasm|Rack.sldasm|Default|2",
                                                          L"Rack.sldasm|Block.sldprt|Long|1",
                                                          L"Rack.sldasm|Bracket.sldasm|Default|0",
                                                          L"Bracket.sldasm|Plate.sldprt|Default|1",
                                                          L"Bracket.sldasm|Bolt.sldprt|M10|1",
                                                          L"Rack.sldasm|Bolt.sldprt|M8|1",
                                                      }));
    // Both components are taken to state 2, fully resolved, but through different methods:
    // SetSuppression for Block and SetSuppression2 for Bracket. The whole log line is compared, so
    // the argument is checked too.
    EXPECT_EQ(stand.Lines(L"Component2[Block-1].SetSuppression("), (std::vector<std::wstring>{L"Component2[Block-1].SetSuppression(2)"}));
    EXPECT_EQ(stand.Lines(L"Component2[Bracket-1].SetSuppression2("), (std::vector<std::wstring>{L"Component2[Bracket-1].SetSuppression2(2)"}));
    // sldVersion 1: GetModelDoc2.
    EXPECT_TRUE(stand.Lines(L".GetModelDoc(").empty());
    EXPECT_FALSE(stand.Lines(L".GetModelDoc2(").empty());
    EXPECT_TRUE(stand.Lines(L".CloseDoc(").empty());
    EXPECT_TRUE(stand.Lines(L".Save").empty());
    sw.Reset();
}

TEST(SWDataReader, ExtensionsInCapitalsAreAcceptedAndOthersRefused) {
    Workspace ws;
    ModelFolder models;
    // A copy of Bracket under a name with capital letters, so a successful read gives three rows:
    // the assembly itself, Plate and Bolt.
    CopyFileW(models.File(L"Bracket.sldasm").c_str(), models.File(L"Stand.SLDASM").c_str(), FALSE);
    // The file has to exist, or the read would stop at the message for a missing model and the
    // extension would never be judged.
    WriteFileBytes(models.File(L"Frame.step"), "not a model");
    Stand stand(models);
    for (const wchar_t* model : {L"Stand.SLDASM", L"Frame.step"}) {
        SCOPED_TRACE(model);
        std::wstring bvx = models.Project(models.File(model), std::wstring(model) + L".bvx");
        ws.main->OpenBvxFile(bvx);
        ui::ScopedDialogRecorder boxes;
        ReadAndWait(*ws.main);
        const std::wstring copy = ws.main->EdtbvxFilePath.Text();
        if (std::wstring(model) == L"Stand.SLDASM") {
            EXPECT_TRUE(boxes.Records().empty());
            EXPECT_EQ(AsmRows(copy).size(), 3u);
        } else {
            EXPECT_EQ(Texts(boxes), (std::vector<std::wstring>{std::wstring(L"信息|") + kNotPartOrAssembly}));
            EXPECT_TRUE(AsmRows(copy).empty());
        }
        // Queued after the read and its checks, so no box shown during the read can use up the
        // answer. It is there for the question about saving that closing a changed project may
        // ask.
        boxes.QueueAnswer(IDNO);
        EXPECT_TRUE(ws.main->CloseBvxFile());
    }
}

TEST(SWDataReader, AModelThatDoesNotOpenRecordsNothingOfTheActiveDocument) {
    Workspace ws;
    ModelFolder models;
    // The name and extension are acceptable and the file is there, so the failure comes from
    // opening the model and not from the checks before it.
    WriteFileBytes(models.File(L"Broken.sldasm"), "not a compound file");
    std::wstring bvx = models.Project(models.File(L"Broken.sldasm"));
    // Seeds a row before the project is opened, so the working copy starts with it. Its fileType
    // is 2 and its filecount 1; the expected text below ends in 2 because AsmRows shows the type.
    Exec(bvx, L"INSERT INTO AsmFiles (parent, filepath, ConfigName, fileType, filecount) VALUES ('Broken.sldasm', 'Broken.sldasm', 'Default', 2, 1)");
    Stand stand(models);
    // Another model is active in SolidWorks.
    ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
    long errors = 0, warnings = 0;
    // Type 1 is a part. With Block active, a reader that took the active document after a failed
    // open would record Block.sldprt and might close a model that belongs to the user.
    sw.Call(L"OpenDoc6", models.File(L"Block.sldprt"), 1, 0, L"", ole::Ref(errors), ole::Ref(warnings));
    ws.main->OpenBvxFile(bvx);
    ui::ScopedDialogRecorder boxes;
    ReadAndWait(*ws.main);
    EXPECT_EQ(Texts(boxes), (std::vector<std::wstring>{L"信息|" + std::wstring(kModelNotOpened) + models.File(L"Broken.sldasm")}));
    EXPECT_EQ(AsmRows(ws.main->EdtbvxFilePath.Text()), (std::vector<std::wstring>{L"Broken.sldasm|Broken.sldasm|Default|2"}));
    EXPECT_TRUE(stand.Lines(L".CloseDoc(").empty());
    sw.Reset();
}

TEST(SWDataReader, AFailurePartWayIsShownAndLeavesThePreviousRowsAndTree) {
    Workspace ws;
    ModelFolder models;
    std::wstring bvx = models.Project(models.File(L"Frame.sldasm"));
    Stand stand(models);
    ws.main->OpenBvxFile(bvx);
    ReadAndWait(*ws.main);
    const std::wstring copy = ws.main->EdtbvxFilePath.Text();
    const std::vector<std::wstring> before = AsmRows(copy);
    ASSERT_EQ(before.size(), 6u);
    const int nodes = ws.main->TreeView1.Count();
    // A marker value. The second read is of the same model, so writing the main file again would
    // leave the same path and go unnoticed; "kept" survives only if the column was not written.
    Exec(copy, L"UPDATE ProjInfo SET mainfile = 'kept'");

    ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
    // Frame lists Block and Bolt before Bracket, so the walk has already passed several components
    // when this call fails. That makes it a test of rows being replaced together or not at all.
    sw.Call(L"FailCall", L"Component2[Bracket-1].GetChildren");
    ui::ScopedDialogRecorder boxes;
    ReadAndWait(*ws.main);
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].caption, L"错误");
    // rfind with position 0 can match at the start only, so this is a "begins with" test. The
    // details after the prefix are left open.
    EXPECT_EQ(boxes.Records()[0].text.rfind(kReadFailed, 0), 0u) << boxes.Records()[0].text;
    EXPECT_EQ(AsmRows(copy), before);
    EXPECT_EQ(Column(copy, L"SELECT mainfile FROM ProjInfo"), (std::vector<std::wstring>{L"kept"}));
    EXPECT_EQ(ws.main->TreeView1.Count(), nodes);
    EXPECT_FALSE(TreeReaderBusy);
    EXPECT_TRUE(IsWindowEnabled(ws.main->Page2.Handle()));
    // The model the reader opened is closed after the failure too.
    EXPECT_EQ(stand.Lines(L".CloseDoc(").size(), 2u);
    sw.Call(L"FailCall", L"");
    sw.Reset();
}

// Once the rows are committed they are the project's: a failure in a step after that is shown
// without claiming the old structure was kept, and the tree, the main file, the page's mark and
// the modified flag follow the new rows.
TEST(SWDataReader, AFailureAfterTheCommitKeepsTheNewRowsAndShowsThem) {
    // The two cases fail at different steps after the commit. In the second, the trigger fires per
    // deleted row, so the setup also inserts a parameter for Gone.sldprt, a file the model does
    // not contain. Removing it raises "parameters locked", and that text must reach the message
    // box.
    struct Case {
        const wchar_t* name;
        const wchar_t* failingCall; // in the stand-in
        const wchar_t* setup;       // on the working copy before the read
        const wchar_t* failure;     // part of the shown text
    } cases[] = {
        {L"closing the model", L"SldWorks.CloseDoc", nullptr, L"CloseDoc"},
        {L"removing the parameters of unchosen files", L"",
         L"INSERT INTO tab_PartParams (ComponentName, Parameter, PrettyName, ParameterType) "
         L"VALUES ('Gone.sldprt', 'D1@Sketch1', 'gone', 'Dimension'); "
         L"CREATE TRIGGER keep BEFORE DELETE ON tab_PartParams BEGIN SELECT RAISE(ABORT, 'parameters locked'); END",
         L"parameters locked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        ModelFolder models;
        std::wstring bvx = models.Project(models.File(L"Frame.sldasm"));
        Stand stand(models);
        ws.main->OpenBvxFile(bvx);
        const std::wstring copy = ws.main->EdtbvxFilePath.Text();
        // The tree has to be empty here, so that the 6 nodes counted after the read can come from
        // nowhere but the new rows.
        ASSERT_EQ(ws.main->TreeView1.Count(), 0);
        // The marker works the other way round from the test before: here it must be replaced by
        // Frame's path, which shows the commit took place.
        Exec(copy, L"UPDATE ProjInfo SET mainfile = 'kept'");
        if (c.setup) Exec(copy, c.setup);
        ProjectModified = false;

        ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
        sw.Call(L"FailCall", c.failingCall);
        ui::ScopedDialogRecorder boxes;
        ReadAndWait(*ws.main);
        sw.Call(L"FailCall", L"");
        ASSERT_EQ(boxes.Records().size(), 1u);
        const std::wstring text = boxes.Records()[0].text;
        EXPECT_EQ(boxes.Records()[0].caption, L"错误");
        EXPECT_EQ(text.rfind(kReadFinishFailed, 0), 0u) << text;
        EXPECT_NE(text.find(c.failure), std::wstring::npos) << text;
        // The sentence says that the project keeps its former file structure. It belongs to a
        // failure before the commit and would be untrue here.
        EXPECT_EQ(text.find(L"项目保持原来的文件结构"), std::wstring::npos) << text;

        EXPECT_EQ(AsmRows(copy).size(), 6u);
        EXPECT_EQ(Column(copy, L"SELECT mainfile FROM ProjInfo"), (std::vector<std::wstring>{models.File(L"Frame.sldasm")}));
        EXPECT_EQ(ws.main->TreeView1.Count(), 6);
        EXPECT_EQ(ws.main->TabFileList.ImageIndex(), kPageDone);
        EXPECT_TRUE(IsWindowEnabled(ws.main->BtnGoSheet3.Handle()));
        EXPECT_TRUE(ProjectModified);
        EXPECT_FALSE(TreeReaderBusy);
        EXPECT_TRUE(IsWindowEnabled(ws.main->Page2.Handle()));
        // The failing close is logged too, so a count of 1 holds in both cases: the model is
        // closed once, and a refused close is not tried again.
        EXPECT_EQ(stand.Lines(L".CloseDoc(").size(), 1u);
        sw.Reset();
        boxes.QueueAnswer(IDNO);
        ws.main->CloseBvxFile();
    }
}

TEST(SWDataReader, TheWizardIsDisabledAndSavingRefusedWhileASlowReadRuns) {
    Workspace ws;
    ModelFolder models;
    std::wstring bvx = models.Project(models.File(L"Frame.sldasm"));
    Stand stand(models);
    ws.main->OpenBvxFile(bvx);
    ProjectModified = false;
    const std::string saved = Bytes(bvx);
    ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
    sw.Call(L"SlowCalls", 40);
    ui::ScopedDialogRecorder boxes;
    ws.main->btnGetSolidworksDataClick();
    EXPECT_TRUE(TreeReaderBusy);
    EXPECT_FALSE(IsWindowEnabled(ws.main->Page2.Handle()));
    EXPECT_FALSE(IsWindowEnabled(ws.main->TreeView1.Handle()));
    // A second click while it runs starts nothing.
    ws.main->btnGetSolidworksDataClick();
    // ASSERT, because the actions below must meet a running read. Had it ended already, they would
    // really save, close the project or exit.
    ASSERT_TRUE(TreeReaderBusy);
    for (ui::Action* a : {&ws.main->SaveMeu, &ws.main->SaveAsMeu, &ws.main->closeProjMeu, &ws.main->OpenBvxMeu,
                          &ws.main->ProjOptionMeu, &ws.main->ExitMeu})
        a->Execute();
    EXPECT_TRUE(ws.main->ProjectOpen());
    EXPECT_EQ(Bytes(bvx), saved);
    // Both conditions are needed: the busy flag tells that the read is over, ReaderRunning that
    // the reader itself has gone.
    ASSERT_TRUE(WaitUntil([&] { return !TreeReaderBusy && !ws.main->ReaderRunning(); }, 60000));
    EXPECT_TRUE(IsWindowEnabled(ws.main->Page2.Handle()));
    EXPECT_TRUE(IsWindowEnabled(ws.main->TreeView1.Handle()));
    EXPECT_EQ(AsmRows(ws.main->EdtbvxFilePath.Text()).size(), 6u);
    std::vector<std::wstring> texts = Texts(boxes);
    // Six boxes match the six menu actions above, and the loop checks that they carry the same
    // request to wait.
    ASSERT_EQ(texts.size(), 6u);
    for (const std::wstring& t : texts) EXPECT_EQ(t, L"信息|正在获取数据，请稍后再试。");
    // A single open shows that the second click did not queue or start another read.
    EXPECT_EQ(stand.Lines(L"SldWorks.OpenDoc6(").size(), 1u);
    sw.Call(L"SlowCalls", 0);
    sw.Reset();
}

TEST(SWDataReader, NoProjectAndAMissingModelAreRefused) {
    Workspace ws;
    ModelFolder models;
    ui::ScopedDialogRecorder boxes;
    int optionsShown = 0;
    SWDataHost host;
    // The reader reports through the host and has no window here. Going through ui::ShowMessageBox
    // lets the recorder catch the text.
    host.message = [&](const std::wstring& text, UINT icon) { ui::ShowMessageBox(nullptr, text, L"信息", icon); };
    host.showProjectOptions = [&]() -> std::optional<std::wstring> {
        ++optionsShown;
        // An empty optional ends the question, and the read returns false.
        return std::nullopt; // cancelled
    };
    TGetSWDataThread noProject(models.File(L"none.bvx"), models.File(L"Frame.sldasm"), host);
    EXPECT_FALSE(noProject.ReadSolidWorksTree());
    std::wstring bvx = models.Project(models.File(L"Gone.sldasm"));
    TGetSWDataThread noModel(bvx, models.File(L"Gone.sldasm"), host);
    EXPECT_FALSE(noModel.ReadSolidWorksTree());
    EXPECT_EQ(Texts(boxes), (std::vector<std::wstring>{std::wstring(L"信息|") + kNoProjectToRead,
                                                       std::wstring(L"信息|") + kModelNotFound}));
    // The one showing belongs to the missing model. A missing project is refused with its message
    // alone.
    EXPECT_EQ(optionsShown, 1);
    EXPECT_TRUE(swtest::WaitForStubs(0));
}

// 项目属性 naming another main model: the window shows it at once, the reader reads that model,
// and the saved project opens on it again with its tree.
TEST(SWDataReader, ANewMainModelFromTheOptionsIsShownReadAndKept) {
    Workspace ws;
    ModelFolder models;
    const std::wstring frame = models.File(L"Frame.sldasm"), bracket = models.File(L"Bracket.sldasm");
    std::wstring bvx = models.Project(frame);
    Stand stand(models);
    ui::ScopedDialogRecorder boxes(IDNO);
    auto& m = *ws.main;
    m.Show();
    m.OpenBvxFile(bvx);
    ASSERT_TRUE(m.ProjectOpen());
    ReadAndWait(m);
    const std::wstring copy = m.EdtbvxFilePath.Text();

    ui::ScopedModalDriver modal;
    // The handler must be queued before the menu command: SendMessageW below returns only after
    // the modal form has been closed, so there is no later moment to fill it in.
    modal.QueueForm([&](ui::Form& f) {
        auto& d = static_cast<TProjectOptionFrm&>(f);
        d.EdtMainFile.SetText(bracket);
        d.BtnOK.Click();
    });
    WORD id = MenuCommand(GetMenu(m.Handle()), {L"项目 &", L"属性(&P)"});
    ASSERT_NE(id, 0);
    SendMessageW(m.Handle(), WM_COMMAND, id, 0);
    ASSERT_EQ(modal.Records().size(), 1u);
    EXPECT_EQ(m.EdtSolidWorksFile.Text(), bracket);
    // The rows read so far hold Bracket under Frame: its part of the tree is what is known of it.
    ASSERT_GT(m.TreeView1.Count(), 0);
    EXPECT_EQ(m.TreeView1.NodeText(m.TreeView1.NodeAt(0)), L"Bracket");
    EXPECT_EQ(m.ListBoxForTreeView.front(), bracket);

    ReadAndWait(m);
    EXPECT_TRUE(boxes.Records().empty()) << WideToUtf8(boxes.Records().empty() ? L"" : boxes.Records()[0].text);
    std::vector<std::wstring> opened = stand.Lines(L".OpenDoc6(");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(opened[1].find(bracket), std::wstring::npos) << WideToUtf8(opened[1]);
    // Bracket was type 0 under Frame and is now type 2 and its own parent. The rows of Frame are
    // gone, so a read replaces the structure and does not add to it.
    EXPECT_EQ(AsmRows(copy), (std::vector<std::wstring>{
                                 L"Bracket.sldasm|Bracket.sldasm|Default|2",
                                 L"Bracket.sldasm|Plate.sldprt|Default|1",
                                 L"Bracket.sldasm|Bolt.sldprt|M10|1",
                             }));
    EXPECT_EQ(Column(copy, L"SELECT mainfile FROM ProjInfo"), std::vector<std::wstring>{bracket});
    // The relative path has to follow the main file. If it kept naming Frame, the two columns
    // would point at different models.
    EXPECT_EQ(Column(copy, L"SELECT RelativePath FROM ProjInfo"), std::vector<std::wstring>{L".\\Bracket.sldasm"});

    // Saved, closed and opened again: the same model and its tree.
    id = MenuCommand(GetMenu(m.Handle()), {L"文件 &", L"保存&"});
    ASSERT_NE(id, 0);
    SendMessageW(m.Handle(), WM_COMMAND, id, 0);
    EXPECT_FALSE(ProjectModified);
    ASSERT_TRUE(m.CloseBvxFile()); // "否" to a question: the save above holds everything
    m.OpenBvxFile(bvx);
    ASSERT_TRUE(m.ProjectOpen());
    EXPECT_EQ(m.EdtSolidWorksFile.Text(), bracket);
    // Bracket, Plate and Bolt: the tree is built from the saved rows, with no new read after
    // reopening.
    ASSERT_EQ(m.TreeView1.Count(), 3);
    EXPECT_EQ(m.TreeView1.NodeText(m.TreeView1.NodeAt(0)), L"Bracket");
}

// The reader finding no model: its message, then 项目属性, again and again until the options
// name a model that exists (which it then reads) or are cancelled (nothing read, nothing changed).
TEST(SWDataReader, AMissingModelAsksUntilTheOptionsNameOneOrAreCancelled) {
    Workspace ws;
    ModelFolder models;
    const std::wstring frame = models.File(L"Frame.sldasm"), bracket = models.File(L"Bracket.sldasm");
    std::wstring bvx = models.Project(frame);
    Stand stand(models);
    ui::ScopedDialogRecorder boxes(IDNO);
    auto& m = *ws.main;
    m.OpenBvxFile(bvx);
    ASSERT_TRUE(m.ProjectOpen());
    ReadAndWait(m);
    const std::wstring copy = m.EdtbvxFilePath.Text();
    const std::vector<std::wstring> frameRows = AsmRows(copy);
    ASSERT_EQ(frameRows.size(), 6u);
    // Renamed after a good read, so the project has rows and a tree to lose while its main model
    // can no longer be found.
    ASSERT_TRUE(MoveFileW(frame.c_str(), (frame + L".moved").c_str()));

    ui::ScopedModalDriver modal;
    // Makes a form handler. The path is captured by value because the handler runs later, when the
    // argument it was made from no longer exists; an empty path presses OK without touching the
    // field.
    auto ok = [](const std::wstring& model) {
        return [model](ui::Form& f) {
            auto& d = static_cast<TProjectOptionFrm&>(f);
            if (!model.empty()) d.EdtMainFile.SetText(model);
            d.BtnOK.Click();
        };
    };
    modal.QueueForm(ok(L""));                       // OK, the model still missing
    modal.QueueForm(ok(models.File(L"None.sldasm"))); // another that is missing too
    modal.QueueForm([](ui::Form& f) { static_cast<TProjectOptionFrm&>(f).BtnCancle.Click(); });
    ReadAndWait(m);
    const std::wstring missing = std::wstring(L"信息|") + kModelNotFound;
    // Round brackets make this three copies of the message. The rounds are: Frame missing, OK
    // unchanged; Frame missing again, None.sldasm entered; None.sldasm missing, cancelled.
    EXPECT_EQ(Texts(boxes), (std::vector<std::wstring>(3, missing)));
    ASSERT_EQ(modal.Records().size(), 3u);
    for (const ui::ModalRecord& r : modal.Records()) EXPECT_EQ(r.title, L"项目属性");
    EXPECT_EQ(AsmRows(copy), frameRows);
    EXPECT_EQ(stand.Lines(L".OpenDoc6(").size(), 1u) << "only the first read opened a model";
    EXPECT_FALSE(TreeReaderBusy);
    // Cancelling the third form ends the read but does not undo the second: the name accepted
    // there stays in the window.
    EXPECT_EQ(m.EdtSolidWorksFile.Text(), models.File(L"None.sldasm"));

    // Named in the options at the question: read at once.
    modal.QueueForm(ok(bracket));
    // Starts from None.sldasm, so the message comes once more, making 4 in all. The form then
    // names Bracket and this same read goes on with it, without another click.
    ReadAndWait(m);
    EXPECT_EQ(Texts(boxes).size(), 4u);
    EXPECT_EQ(m.EdtSolidWorksFile.Text(), bracket);
    EXPECT_EQ(AsmRows(copy).front(), L"Bracket.sldasm|Bracket.sldasm|Default|2");
    EXPECT_EQ(stand.Lines(L".OpenDoc6(").size(), 2u);
}
