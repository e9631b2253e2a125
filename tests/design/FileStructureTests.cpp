// The file-structure page: the tree of AsmFiles with its captions and checks, the choice of
// files written when the page is left, the popup's item and the wizard's moves.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "ActuatorUnit.h"
#include "BoxByKeys.h"
#include "ContainerEnabling.h"
#include "DLLfunc.h"
#include "Database.h"
#include "DbKey.h"
#include "FileStructurePage.h"
#include "MessageBox.h"
#include "Modal.h"
#include "ProjectOptionUnit.h"
#include "TreeTestSupport.h"
#include "commonfunction.h"

using namespace designtest;
using Node = ui::TreeView::Node;

namespace {

// A project on the Frame model with the rows the reader records for it (the model file itself
// only has to exist for the open).
struct FrameProject {
    TempDir dir;
    std::wstring bvx;
    std::wstring Path(const wchar_t* name) const { return dir.File(name); }
    FrameProject() {
        WriteFileBytes(dir.File(L"Frame.sldasm"), "model");
        bvx = dir.File(L"frame.bvx");
        brev::CreateProjectDb(bvx, L"frame", dir.File(L"Frame.sldasm"));
        AddRow(L"Frame.sldasm", L"Frame.sldasm", L"Default", 2);
        AddRow(L"Frame.sldasm", L"Block.sldprt", L"Default", 1);
        AddRow(L"Frame.sldasm", L"Bolt.sldprt", L"M8", 1);
        AddRow(L"Frame.sldasm", L"Bracket.sldasm", L"Default", 0);
        AddRow(L"Bracket.sldasm", L"Plate.sldprt", L"Default", 1);
        AddRow(L"Bracket.sldasm", L"Bolt.sldprt", L"M10", 1);
    }
    void AddRow(const std::wstring& parent, const std::wstring& file, const std::wstring& config, int type,
                const std::wstring& folder = L"") {
        Exec(bvx, L"INSERT INTO AsmFiles (parent, filepath, ConfigName, fileType, filecount, FullPath) VALUES ('" + parent +
                      L"', '" + file + L"', '" + config + L"', " + std::to_wstring(type) + L", 1, '" +
                      (folder.empty() ? dir.Path() : folder) + L"\\" + file + L"')");
    }
};

// Opened in the window, on the file-structure page.
struct Page {
    std::optional<Workspace> own;
    Workspace& ws;
    TBrevantoMainFrm& main = *ws.main;
    ui::TreeView& tree = main.TreeView1;
    explicit Page(const std::wstring& bvx) : ws(own.emplace()) { main.OpenBvxFile(bvx); }
    Page(const std::wstring& bvx, Workspace& in) : ws(in) { main.OpenBvxFile(bvx); }
    std::wstring Copy() const { return main.EdtbvxFilePath.Text(); }
    Node At(int i) const { return tree.NodeAt(i); }
    // The user's click on a node's check box: the control toggles it, then the mouse-up runs.
    void ClickCheck(Node node) {
        tree.SetChecked(node, !tree.Checked(node));
        main.TreeView1MouseUp(tree.CheckBoxPoint(node));
    }
    std::vector<bool> Checks() const {
        std::vector<bool> out;
        for (int i = 0; i < tree.Count(); ++i) out.push_back(tree.Checked(tree.NodeAt(i)));
        return out;
    }
    void Leave() { main.BtnGoSheet3Click(); }
    void Enter() { main.Page2.SetActivePage(&main.TabFileList); }
};

} // namespace

TEST(FileTree, CaptionsEntriesAndPicturesFollowTheRows) {
    FrameProject p;
    Page page(p.bvx);
    ASSERT_EQ(page.tree.Count(), 6);
    std::vector<std::wstring> captions;
    std::vector<int> images;
    for (int i = 0; i < page.tree.Count(); ++i) {
        captions.push_back(page.tree.NodeText(page.At(i)));
        images.push_back(page.tree.NodeImage(page.At(i)));
    }
    EXPECT_EQ(captions, (std::vector<std::wstring>{L"Frame", L"Bracket<Default>", L"Plate <Default>", L"Bolt <M10>",
                                                   L"Block <Default>", L"Bolt <M8>"}));
    EXPECT_EQ(images, (std::vector<int>{kImageAssembly, kImageAssembly, kImagePart, kImagePart, kImagePart, kImagePart}));
    EXPECT_EQ(page.main.ListBoxForTreeView,
              (std::vector<std::wstring>{p.Path(L"Frame.sldasm"), p.Path(L"Bracket.sldasm") + L"<Default>",
                                         p.Path(L"Plate.sldprt") + L" <Default>", p.Path(L"Bolt.sldprt") + L" <M10>",
                                         p.Path(L"Block.sldprt") + L" <Default>", p.Path(L"Bolt.sldprt") + L" <M8>"}));
    // The root is selected: the selection's edits and the label follow it.
    EXPECT_EQ(page.tree.Selected(), page.At(0));
    EXPECT_EQ(page.main.EdtComponentName.Text(), p.Path(L"Frame.sldasm"));
    EXPECT_EQ(page.main.EdtComponentConfig.Text(), L"");
    page.tree.Select(page.At(5));
    EXPECT_EQ(page.main.EdtComponentName.Text(), p.Path(L"Bolt.sldprt"));
    EXPECT_EQ(page.main.EdtComponentConfig.Text(), L"M8");
    EXPECT_EQ(page.main.LbComponentName.Text(), L"Bolt.sldprt");
    EXPECT_TRUE(page.ws.data->DimASQLite3DB.IsOpen());
    EXPECT_EQ(page.main.TabFileList.ImageIndex(), kPageDone);
    EXPECT_TRUE(IsWindowEnabled(page.main.BtnGoSheet3.Handle()));
}

TEST(FileTree, CheckingAPartChecksAllItsNodesAndTheirAncestors) {
    FrameProject p;
    Page page(p.bvx);
    page.ClickCheck(page.At(5)); // Bolt <M8>
    EXPECT_EQ(page.Checks(), (std::vector<bool>{true, true, false, true, false, true}));
    EXPECT_TRUE(ProjectModified);
    EXPECT_EQ(page.tree.Selected(), page.At(5));
    // Unchecking a node leaves the other nodes of its file alone.
    page.ClickCheck(page.At(3));
    EXPECT_EQ(page.Checks(), (std::vector<bool>{true, true, false, false, false, true}));
}

TEST(FileTree, UncheckingTheRootAsksAndCancelKeepsEverything) {
    FrameProject p;
    Page page(p.bvx);
    page.ClickCheck(page.At(4));
    page.ClickCheck(page.At(5));
    const std::vector<bool> before = page.Checks();
    {
        ui::ScopedDialogRecorder boxes(IDCANCEL);
        page.ClickCheck(page.At(0));
        ASSERT_EQ(boxes.Records().size(), 1u);
        EXPECT_EQ(boxes.Records()[0].text, L"确定要取消吗？所有对象也将被取消选中。");
        EXPECT_EQ(boxes.Records()[0].caption, L"询问");
        EXPECT_EQ(boxes.Records()[0].flags, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2))
            << "取消 is the default";
    }
    EXPECT_EQ(page.Checks(), before);
    ui::ScopedDialogRecorder boxes(IDOK);
    page.ClickCheck(page.At(0));
    EXPECT_EQ(page.Checks(), std::vector<bool>(6, false));
}

TEST(FileTree, LeavingThePageWritesTheChoiceRulesAndTheFilterList) {
    FrameProject p;
    Exec(p.bvx, L"INSERT INTO tab_PartParams (ComponentName, Parameter, PrettyName, ParameterType, ConfigName, DescInfo) "
                L"VALUES ('Bolt.sldprt', 'D1@Sketch1', 'dia', 'Dimension', 'M8', 'Shank'), "
                L"('Bolt.sldprt', 'Size', 'Size', 'Custom Property', '', ''), "
                L"('Block.sldprt', 'D1@Sketch1', 'len', 'Dimension', '', '')");
    Page page(p.bvx);
    page.main.CBFilterType.AddItem(L"全部类型");
    page.ClickCheck(page.At(5)); // Bolt <M8>, with Bolt <M10>, Bracket and Frame
    page.Leave();
    const std::wstring copy = page.Copy();
    EXPECT_EQ(Column(copy, L"SELECT AssemblyType || '|' || AssemblyFileName FROM AssemblyType ORDER BY id"),
              (std::vector<std::wstring>{L"Frame.sldasm|" + p.Path(L"Frame.sldasm"),
                                         L"Bracket.sldasm|" + p.Path(L"Bracket.sldasm"),
                                         L"Bolt.sldprt|" + p.Path(L"Bolt.sldprt")}));
    EXPECT_EQ(Column(copy, L"SELECT AssemblyName || '|' || Type || '|' || FieldName || '|' || IFNULL(ConfigName, '') || '|' || "
                           L"Result || '|' || IFNULL(Comment, '') FROM OutputData ORDER BY OutputRuleId"),
              (std::vector<std::wstring>{L"Frame.sldasm|File Name|Frame.sldasm||BvxError.|",
                                         L"Bracket.sldasm|File Name|Bracket.sldasm||BvxError.|",
                                         L"Bolt.sldprt|File Name|Bolt.sldprt||BvxError.|",
                                         L"Bolt.sldprt|Custom Property|Size|M10|BvxError.|",
                                         L"Bolt.sldprt|Dimension|dia|M8|BvxError.|Shank",
                                         L"Bolt.sldprt|Custom Property|Size|M8|BvxError.|"}));
    // Parameters of files not chosen go.
    EXPECT_EQ(Column(copy, L"SELECT ComponentName FROM tab_PartParams ORDER BY Id"),
              (std::vector<std::wstring>{L"Bolt.sldprt", L"Bolt.sldprt"}));
    EXPECT_EQ(page.main.CBFilterFile.Items(),
              (std::vector<std::wstring>{L"全部文件", L"Frame.sldasm", L"Bracket.sldasm", L"Bolt.sldprt"}));
    EXPECT_EQ(page.main.CBFilterFile.ItemIndex(), 0);
    EXPECT_EQ(page.main.CBFilterType.ItemIndex(), 0);
    EXPECT_EQ(page.main.Page2.ActivePage(), &page.main.TabHtmlUI);

    // Coming back restores the checks from the choice.
    page.main.FillFileTree(page.tree, p.Path(L"Frame.sldasm"), copy);
    EXPECT_EQ(page.Checks(), (std::vector<bool>{true, true, false, true, false, true}));
    EXPECT_EQ(Column(copy, L"SELECT inuse FROM AssemblyType ORDER BY id"), (std::vector<std::wstring>{L"1", L"1", L"1"}));
}

TEST(FileTree, FilterItemsArePicturedByExtension) {
    std::vector<FilterItem> items = FileFilterItems({L"Frame.SLDASM", L"Bolt.sldprt", L"Frame.slddrw"});
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].text, L"全部文件");
    EXPECT_EQ(items[0].image, -1);
    EXPECT_EQ((std::vector<int>{items[1].image, items[1].overlay, items[1].selectedImage}),
              (std::vector<int>{kImageAssembly, kImageAssemblySelected, kImageAssembly}));
    EXPECT_EQ((std::vector<int>{items[2].image, items[2].overlay, items[2].selectedImage}),
              (std::vector<int>{kImagePart, kImagePartSelected, kImagePart}));
    EXPECT_EQ(items[3].image, -1);
}

// The file and configuration of an entry or caption; the empty tag "<>" (a row without a
// configuration) is the file with the empty configuration.
TEST(FileTree, EntriesSplitIntoFileAndConfiguration) {
    const struct {
        const wchar_t *entry, *file, *config;
    } cases[] = {
        {L"C:\\m\\Bolt.sldprt <M8>", L"C:\\m\\Bolt.sldprt", L"M8"},
        {L"C:\\m\\Bracket.sldasm<Default>", L"C:\\m\\Bracket.sldasm", L"Default"},
        {L"C:\\m\\Bolt.sldprt <>", L"C:\\m\\Bolt.sldprt", L""},
        {L"C:\\m\\Bracket.sldasm<>", L"C:\\m\\Bracket.sldasm", L""},
        {L"Bolt <>", L"Bolt", L""},
        {L"C:\\m\\Frame.sldasm", L"C:\\m\\Frame.sldasm", L""},
        {L"C:\\m\\Bolt.sldprt < Long >", L"C:\\m\\Bolt.sldprt", L"Long"},
        {L"<>", L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.entry));
        EXPECT_EQ(EntryFile(c.entry), c.file);
        EXPECT_EQ(EntryConfig(c.entry), c.config);
    }
}

TEST(FileTree, AFormulaSurvivesUncheckingOneOfItsNodesWhileAnotherStaysChecked) {
    FrameProject p;
    Exec(p.bvx, L"INSERT INTO tab_PartParams (ComponentName, Parameter, PrettyName, ParameterType, ConfigName) "
                L"VALUES ('Bolt.sldprt', 'D1@Sketch1', 'dia', 'Dimension', '')");
    Page page(p.bvx);
    page.ClickCheck(page.At(5));
    page.Leave();
    const std::wstring copy = page.Copy();
    Exec(copy, L"UPDATE OutputData SET Formula = 'Result = \"B\" & x', Result = 'B1' WHERE AssemblyName = 'Bolt.sldprt'");
    page.Enter();
    // Bolt <M10> comes before the still checked Bolt <M8> in tree order.
    page.ClickCheck(page.At(3));
    page.Leave();
    EXPECT_EQ(Column(copy, L"SELECT Type || '|' || IFNULL(ConfigName, '') || '|' || Formula || '|' || Result FROM OutputData "
                           L"WHERE AssemblyName = 'Bolt.sldprt' ORDER BY OutputRuleId"),
              (std::vector<std::wstring>{L"File Name||Result = \"B\" & x|B1", L"Dimension|M8|Result = \"B\" & x|B1"}));
}

TEST(FileTree, LeavingWithEverythingUncheckedEmptiesTheChoice) {
    FrameProject p;
    Page page(p.bvx);
    Exec(page.Copy(), L"INSERT INTO tab_PartParams (ComponentName, Parameter, PrettyName, ParameterType) "
                      L"VALUES ('Bolt.sldprt', 'D1@Sketch1', 'dia', 'Dimension')");
    page.ClickCheck(page.At(5));
    page.Leave();
    page.Enter();
    ui::ScopedDialogRecorder boxes(IDOK);
    page.ClickCheck(page.At(0));
    page.Leave();
    for (const wchar_t* table : {L"AssemblyType", L"OutputData", L"tab_PartParams"})
        EXPECT_EQ(Column(page.Copy(), std::wstring(L"SELECT COUNT(*) FROM ") + table), (std::vector<std::wstring>{L"0"}))
            << table;
    EXPECT_EQ(page.main.CBFilterFile.Items(), (std::vector<std::wstring>{L"全部文件"}));
}

TEST(FileTree, ThePopupNamesTheFileUnderTheMouse) {
    FrameProject p;
    Page page(p.bvx);
    ui::MenuItem& item = *page.ws.data->MeuOpenAtSolidWorks;
    POINT pt = page.tree.CheckBoxPoint(page.At(4));
    pt.x += ui::Scale(30);
    ClientToScreen(page.tree.Handle(), &pt);
    page.main.TreeView1ContextPopup(pt);
    EXPECT_EQ(item.Caption(), L"从SolidWorks打开\"Block.sldprt\"");
    EXPECT_TRUE(item.Enabled());
    EXPECT_EQ(item.Hint(), p.Path(L"Block.sldprt") + L" <Default>");
    POINT below = {5, ui::Scale(300)};
    ClientToScreen(page.tree.Handle(), &below);
    page.main.TreeView1ContextPopup(below);
    EXPECT_EQ(item.Caption(), L"从SolidWorks打开");
    EXPECT_FALSE(item.Enabled());
    EXPECT_EQ(item.Hint(), L"");
}

TEST(FileTree, SameNamedAssembliesContainingEachOtherAreFollowedOnce) {
    TempDir dir;
    FrameProject p;
    Exec(p.bvx, L"DELETE FROM AsmFiles");
    CreateDirectoryW(dir.File(L"a").c_str(), nullptr);
    p.AddRow(L"Frame.sldasm", L"Frame.sldasm", L"Default", 2);
    p.AddRow(L"Frame.sldasm", L"Sub.sldasm", L"Default", 0);
    p.AddRow(L"Sub.sldasm", L"Frame.sldasm", L"Default", 0, dir.File(L"a"));
    p.AddRow(L"Sub.sldasm", L"Bolt.sldprt", L"M8", 1);
    Page page(p.bvx);
    std::vector<std::wstring> captions;
    for (int i = 0; i < page.tree.Count(); ++i) captions.push_back(page.tree.NodeText(page.At(i)));
    EXPECT_EQ(captions, (std::vector<std::wstring>{L"Frame", L"Sub<Default>", L"Frame<Default>", L"Bolt <M8>"}));
}

TEST(FileTree, AModelWithoutRowsGivesAnEmptyTreeAndAPageNotReady) {
    FrameProject p;
    Exec(p.bvx, L"DELETE FROM AsmFiles");
    Page page(p.bvx);
    EXPECT_EQ(page.tree.Count(), 0);
    EXPECT_EQ(page.main.TabFileList.ImageIndex(), kPageNotDone);
    EXPECT_FALSE(IsWindowEnabled(page.main.BtnGoSheet3.Handle()));
    // Leaving a page that is not ready writes nothing.
    page.Leave();
    EXPECT_EQ(page.main.CBFilterFile.Items(), (std::vector<std::wstring>{L"所有文件"}));
}

// A tree that was not read to its end, or has no node, stores nothing when the page is left,
// whatever the page's mark says (the reader marks it done after reading an assembly without
// components): the chosen files, their rules and variables stay.
TEST(FileTree, AnEmptyTreeStoresNothingEvenWithThePageMarkedDone) {
    FrameProject p;
    Exec(p.bvx, L"INSERT INTO tab_PartParams (ComponentName, Parameter, PrettyName, ParameterType, ConfigName) "
                L"VALUES ('Bolt.sldprt', 'D1@Sketch1', 'dia', 'Dimension', 'M8')");
    Page page(p.bvx);
    page.ClickCheck(page.At(5));
    page.Leave();
    const std::wstring copy = page.Copy();
    const wchar_t* const queries[] = {L"SELECT AssemblyType FROM AssemblyType ORDER BY id",
                                      L"SELECT OutputRuleId FROM OutputData ORDER BY OutputRuleId",
                                      L"SELECT PrettyName FROM tab_PartParams ORDER BY Id"};
    std::vector<std::vector<std::wstring>> before;
    for (const wchar_t* q : queries) before.push_back(Column(copy, q));
    ASSERT_EQ(before[0].size(), 3u);
    ASSERT_EQ(before[1].size(), 4u);

    page.Enter();
    Exec(copy, L"DELETE FROM AsmFiles");
    page.main.FillFileTree(page.tree, p.Path(L"Frame.sldasm"), copy);
    ASSERT_EQ(page.tree.Count(), 0);
    page.main.TabFileList.SetImageIndex(kPageDone);
    ProjectModified = false;
    page.main.TabFileListHide();
    for (size_t i = 0; i < std::size(queries); ++i) EXPECT_EQ(Column(copy, queries[i]), before[i]) << i;
    EXPECT_FALSE(ProjectModified);
}

// Only a read of the main model itself is stored (its rows hold the model's own top row), and it
// then keeps exactly the files ticked in it: a chosen file the read does not show left the model
// and goes with its rules, variables and drawings, while a file shown unticked keeps its drawings
// for when it is ticked again. A model the rows know only as another model's sub-assembly was
// not read: its page is not ready, and leaving it stores nothing of what was unticked there.
TEST(FileTree, OnlyAReadOfTheModelIsStoredAndThenKeepsExactlyItsTickedFiles) {
    const wchar_t* const queries[] = {L"SELECT AssemblyType FROM AssemblyType ORDER BY id",
                                      L"SELECT DISTINCT AssemblyName FROM OutputData ORDER BY AssemblyName",
                                      L"SELECT PrettyName FROM tab_PartParams ORDER BY Id",
                                      L"SELECT DISTINCT AssemblyType FROM TavrinDrawings ORDER BY AssemblyType"};
    using Lists = std::vector<std::vector<std::wstring>>; // one per query
    const Lists chosenInFrame = {{L"Frame.sldasm", L"Bracket.sldasm", L"Bolt.sldprt", L"Block.sldprt"},
                                {L"Block.sldprt", L"Bolt.sldprt", L"Bracket.sldasm", L"Frame.sldasm"},
                                {L"dia", L"len"},
                                {L"Block.sldprt", L"Bolt.sldprt", L"Plate.sldprt"}};
    struct Case {
        const char* what;
        const wchar_t* model;
        int nodeToUntick; // in the new model's tree; -1 none
        bool ready;
        Lists after;
    } cases[] = {
        {"Frame2, read with Block and Plate", L"Frame2.sldasm", -1, true,
         {{L"Block.sldprt"}, {L"Block.sldprt"}, {L"len"}, {L"Block.sldprt", L"Plate.sldprt"}}},
        {"Bracket, known only inside Frame, Bolt unticked there", L"Bracket.sldasm", 2, false, chosenInFrame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameProject p;
        WriteFileBytes(p.Path(L"Frame2.sldasm"), "model");
        p.AddRow(L"Frame2.sldasm", L"Frame2.sldasm", L"Default", 2);
        p.AddRow(L"Frame2.sldasm", L"Block.sldprt", L"Default", 1);
        p.AddRow(L"Frame2.sldasm", L"Plate.sldprt", L"Default", 1);
        Exec(p.bvx, L"INSERT INTO tab_PartParams (ComponentName, Parameter, PrettyName, ParameterType, ConfigName) "
                    L"VALUES ('Bolt.sldprt', 'D1@Sketch1', 'dia', 'Dimension', 'M8'), "
                    L"('Block.sldprt', 'D1@Sketch1', 'len', 'Dimension', 'Default')");
        for (const wchar_t* file : {L"Bolt", L"Block", L"Plate"})
            brev::SetAssemblyDrawings(std::wstring(file) + L".sldprt", L"Default", p.Path(file) + L".slddrw", p.bvx);
        Page page(p.bvx);
        page.ClickCheck(page.At(5)); // Bolt <M8>, with Bolt <M10>, Bracket and Frame
        page.ClickCheck(page.At(4)); // Block
        page.Leave();
        const std::wstring copy = page.Copy();
        Lists rows;
        for (const wchar_t* q : queries) rows.push_back(Column(copy, q));
        ASSERT_EQ(rows, chosenInFrame);

        page.Enter();
        page.main.ShowMainModel(p.Path(c.model));
        ASSERT_EQ(page.tree.Count(), 3);
        EXPECT_EQ(page.main.TabFileList.ImageIndex(), c.ready ? kPageDone : kPageNotDone);
        EXPECT_EQ(IsWindowEnabled(page.main.BtnGoSheet3.Handle()) != FALSE, c.ready);
        if (c.nodeToUntick >= 0) page.ClickCheck(page.At(c.nodeToUntick));
        page.main.BtnBackSheet1Click();
        rows.clear();
        for (const wchar_t* q : queries) rows.push_back(Column(copy, q));
        EXPECT_EQ(rows, c.after);
    }
}

TEST(Wizard, TheButtonsMoveBetweenThePages) {
    FrameProject p;
    Page page(p.bvx);
    TBrevantoMainFrm& m = page.main;
    struct Move {
        ui::Button* button;
        ui::TabSheet* to;
        const wchar_t* caption;
    };
    const std::vector<Move> moves = {{&m.BtnGoSheet3, &m.TabHtmlUI, L"下一步"},  {&m.BtnGoSheet4, &m.TabDim, L"下一步"},
                                     {&m.BtnGoSheet5, &m.TabFormula, L"下一步"}, {&m.BtnBackSheet4, &m.TabDim, L"上一步"},
                                     {&m.BtnBackSheet3, &m.TabHtmlUI, L"上一步"}, {&m.BtnBackSheet2, &m.TabFileList, L"上一步"},
                                     {&m.BtnBackSheet1, &m.TabProject, L"上一步"}, {&m.BtnGoSheet2, &m.TabFileList, L"下一步"}};
    for (const Move& move : moves) {
        EXPECT_EQ(move.button->Text(), move.caption);
        move.button->Click();
        EXPECT_EQ(m.Page2.ActivePage(), move.to) << move.to->PageIndex();
    }
}

namespace {

// A real click on the tree: the cursor put on the point (the control tracks the mouse while the
// button is down and asks for its popup where the cursor is), the button's messages posted to
// the control, and the queue run as the message loop runs it.
void ClickTree(ui::TreeView& tree, POINT client, bool right) {
    POINT screen = client;
    ClientToScreen(tree.Handle(), &screen);
    SetCursorPos(screen.x, screen.y);
    const LPARAM at = MAKELPARAM(client.x, client.y);
    PostMessageW(tree.Handle(), right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON, at);
    PostMessageW(tree.Handle(), right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, at);
    for (int i = 0; i < 10; ++i) {
        ui::ProcessMessages();
        Sleep(10);
    }
}

POINT CaptionPoint(const ui::TreeView& tree, Node node) {
    RECT r{};
    std::memcpy(&r, &node, sizeof node); // the message takes the item in the rectangle
    SendMessageW(tree.Handle(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r));
    return {r.left + 6, (r.top + r.bottom) / 2};
}

// What the nested pages show for the selected file.
struct NestedPages {
    std::vector<std::wstring> dimensions, myProps, fileProps, drawings;
    bool useConfig;
    bool enabled;
    bool operator==(const NestedPages&) const = default;
};

std::ostream& operator<<(std::ostream& os, const NestedPages& p) {
    auto list = [&](const char* name, const std::vector<std::wstring>& v) {
        os << name << "=[";
        for (const std::wstring& s : v) os << WideToUtf8(s) << ";";
        os << "] ";
    };
    list("dimensions", p.dimensions);
    list("myProps", p.myProps);
    list("fileProps", p.fileProps);
    list("drawings", p.drawings);
    return os << "useConfig=" << p.useConfig << " enabled=" << p.enabled;
}

NestedPages ShownPages(TBrevantoMainFrm& m) {
    NestedPages p;
    for (int r = 0; r < m.DimDBGrid.RowCount(); ++r) p.dimensions.push_back(m.DimDBGrid.Cell(r, 0));
    p.myProps = m.MyPropList.Items();
    p.fileProps = m.FilePropList.Items();
    p.drawings = m.DrawFilePath.Items();
    p.useConfig = m.RBUseConfig.Checked();
    p.enabled = IsWindowEnabled(m.DimDBGrid.Handle()) && IsWindowEnabled(m.FilePropList.Handle()) &&
                IsWindowEnabled(m.DrawFilePath.Handle()) && IsWindowEnabled(m.RBUseConfig.Handle());
    return p;
}

} // namespace

// The user clicks nodes of the tree with the mouse: the nested pages show the clicked file's
// dimension variables, chosen and document properties, drawings and configuration choice, and
// are usable exactly while the clicked node is checked; a right click selects and checks the
// same way before the popup names the file.
TEST(FileTree, ClickingANodeShowsItsFileInTheNestedPages) {
    ModelFolder models;
    const std::wstring bvx = models.Project(models.File(L"Frame.sldasm"));
    auto row = [&](const wchar_t* parent, const wchar_t* file, const wchar_t* config, int type) {
        Exec(bvx, std::wstring(L"INSERT INTO AsmFiles (parent, filepath, ConfigName, fileType, filecount, FullPath) VALUES ('") +
                      parent + L"', '" + file + L"', '" + config + L"', " + std::to_wstring(type) + L", 1, '" +
                      models.File(file) + L"')");
    };
    row(L"Frame.sldasm", L"Frame.sldasm", L"Default", 2);
    row(L"Frame.sldasm", L"Block.sldprt", L"Default", 1);
    row(L"Frame.sldasm", L"Bolt.sldprt", L"M8", 1);
    row(L"Frame.sldasm", L"Bracket.sldasm", L"Default", 0);
    row(L"Bracket.sldasm", L"Plate.sldprt", L"Default", 1);
    row(L"Bracket.sldasm", L"Bolt.sldprt", L"M10", 1);
    Exec(bvx, L"INSERT INTO AssemblyType (AssemblyType, AssemblyFileName) VALUES ('Frame.sldasm', '" + models.File(L"Frame.sldasm") +
                  L"'), ('Block.sldprt', '" + models.File(L"Block.sldprt") + L"')");
    Exec(bvx, L"INSERT INTO tab_PartParams (ComponentName, Parameter, PrettyName, ParameterType, ConfigName, DescInfo) VALUES "
              L"('Block.sldprt', 'D1@Sketch1', 'len', 'Dimension', 'Default', '长度'), "
              L"('Block.sldprt', 'D1@Sketch1', 'longLen', 'Dimension', 'Long', ''), "
              L"('Block.sldprt', '材料', '材料', 'Custom Property', '', ''), "
              L"('Bolt.sldprt', 'D2@Sketch1', 'dia', 'Dimension', 'M8', ''), "
              L"('Bolt.sldprt', 'Configuration', 'boltConfig', 'Configuration', '', '')");
    brev::SetAssemblyDrawings(models.File(L"Block.sldprt"), L"Default", models.File(L"Block.slddrw"), bvx);

    // Shown first: showing the window starts it afresh.
    Workspace ws;
    ws.main->Show();
    Page page(bvx, ws);
    TBrevantoMainFrm& m = page.main;
    m.Page2.SetActivePage(&m.TabFileList);
    ASSERT_EQ(page.tree.Count(), 6);
    page.tree.Expand(page.At(1)); // the user opens Bracket's branch
    ASSERT_EQ(page.Checks(), (std::vector<bool>{true, false, false, false, true, false}));
    ui::ScopedModalDriver popups;
    ui::ScopedDialogRecorder boxes;
    ProjectModified = false;

    struct Case {
        const char* what;
        int node;
        bool onCheckBox, right;
        std::vector<bool> checks;
        std::wstring label;
        NestedPages pages;
    } cases[] = {
        {"the caption of the checked Block", 4, false, false, {true, false, false, false, true, false}, L"Block.sldprt",
         {{L"len"}, {L"材料"}, {L"Description"}, {models.File(L"Block.slddrw")}, false, true}},
        {"the check box of Bolt <M8>: both Bolts and their assemblies are checked", 5, true, false,
         {true, true, false, true, true, true}, L"Bolt.sldprt", {{L"dia"}, {}, {L"Description"}, {}, true, true}},
        {"a right click on the unchecked Plate", 2, false, true, {true, true, false, true, true, true}, L"Plate.sldprt",
         {{}, {}, {L"Description"}, {}, false, false}},
        {"a right click on Block again", 4, false, true, {true, true, false, true, true, true}, L"Block.sldprt",
         {{L"len"}, {L"材料"}, {L"Description"}, {models.File(L"Block.slddrw")}, false, true}},
    };
    size_t popupsSeen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Node node = page.At(c.node);
        ClickTree(page.tree, c.onCheckBox ? page.tree.CheckBoxPoint(node) : CaptionPoint(page.tree, node), c.right);
        EXPECT_EQ(page.tree.Selected(), node);
        EXPECT_EQ(page.Checks(), c.checks);
        EXPECT_EQ(m.LbComponentName.Text(), c.label);
        EXPECT_EQ(ShownPages(m), c.pages);
        EXPECT_EQ(ProjectModified, c.onCheckBox) << "only a click that toggles a check is a change";
        ProjectModified = false;
        // Only the right click brings the popup, naming the clicked file.
        if (c.right) {
            ASSERT_EQ(popups.Records().size(), popupsSeen + 1);
            EXPECT_EQ(popups.Records().back().kind, L"popup");
            EXPECT_EQ(popups.Records().back().items, (std::vector<std::wstring>{L"从SolidWorks打开\"" + c.label + L"\""}));
            popupsSeen = popups.Records().size();
        } else {
            EXPECT_EQ(popups.Records().size(), popupsSeen);
        }
    }
    EXPECT_TRUE(boxes.Records().empty());
}

namespace {

// Keys as the user's arrive: into the system's input queue, then the message loop.
void PressKeys(std::initializer_list<WORD> keys) {
    SendKeyChord(keys);
    for (int i = 0; i < 10; ++i) {
        ui::ProcessMessages();
        Sleep(10);
    }
}

// The window in front with the tree holding the focus, as after a click into it.
void FocusTree(TBrevantoMainFrm& m) {
    SetForegroundWindow(m.Handle());
    m.TreeView1.SetFocus();
    for (int i = 0; i < 10; ++i) {
        ui::ProcessMessages();
        Sleep(10);
    }
}

} // namespace

// The tree by keys does what it does by the mouse: Space on a node is a click on its check box
// (its ancestors and its file's other nodes follow, unticking the root asks first, the nested
// pages follow the tick, the project is changed), and a node reached by the arrows enables the
// nested pages exactly as a click on its caption does.
TEST(FileTree, KeysDoWhatTheMouseDoes) {
    struct Step {
        const char* what;
        int node;
        bool toggle;
        std::vector<bool> checks;
        bool pagesEnabled;
    };
    const Step steps[] = {
        {"Bolt <M8> ticked", 5, true, {true, true, false, true, false, true}, true},
        {"Block selected, not ticked", 4, false, {true, true, false, true, false, true}, false},
        {"Bolt <M8> unticked", 5, true, {true, true, false, true, false, false}, false},
        {"Bracket selected, ticked", 1, false, {true, true, false, true, false, false}, true},
        {"Frame unticked, the question cancelled", 0, true, {true, true, false, true, false, false}, true},
        {"Plate ticked", 2, true, {true, true, true, true, false, false}, true},
    };
    std::vector<std::vector<std::wstring>> boxesSeen;
    for (bool byKeys : {false, true}) {
        SCOPED_TRACE(byKeys ? "by keys" : "by the mouse");
        FrameProject p;
        Workspace ws;
        ws.main->Show();
        Page page(p.bvx, ws);
        TBrevantoMainFrm& m = page.main;
        m.Page2.SetActivePage(&m.TabFileList);
        page.tree.Expand(page.At(1)); // the user opens Bracket's branch
        ui::SetPageControlEnabled(m.PageControl1, false);
        ui::ScopedDialogRecorder boxes(IDCANCEL);
        FocusTree(m);
        ASSERT_EQ(GetFocus(), page.tree.Handle());
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            ProjectModified = false;
            const Node node = page.At(s.node);
            if (byKeys) {
                int at = page.tree.AbsoluteIndex(page.tree.Selected());
                for (; at < s.node; ++at) PressKeys({VK_DOWN});
                for (; at > s.node; --at) PressKeys({VK_UP});
                if (s.toggle) PressKeys({VK_SPACE});
            } else {
                ClickTree(page.tree, s.toggle ? page.tree.CheckBoxPoint(node) : CaptionPoint(page.tree, node), false);
            }
            EXPECT_EQ(page.tree.Selected(), node);
            EXPECT_EQ(page.Checks(), s.checks);
            EXPECT_EQ(ShownPages(m).enabled, s.pagesEnabled);
            EXPECT_EQ(ProjectModified, s.toggle);
        }
        std::vector<std::wstring> texts;
        for (const auto& r : boxes.Records()) texts.push_back(r.caption + L"|" + r.text);
        boxesSeen.push_back(texts);
    }
    ASSERT_EQ(boxesSeen.size(), 2u);
    EXPECT_EQ(boxesSeen[0], (std::vector<std::wstring>{L"询问|确定要取消吗？所有对象也将被取消选中。"}));
    EXPECT_EQ(boxesSeen[1], boxesSeen[0]);
}

// Alt+F4 closes the window from the tree as from any other control: with a change pending it
// asks the save question.
TEST(FileTree, AltF4FromTheTreeAsksTheSaveQuestion) {
    FrameProject p;
    Workspace ws;
    ws.main->Show();
    Page page(p.bvx, ws);
    TBrevantoMainFrm& m = page.main;
    m.Page2.SetActivePage(&m.TabFileList);
    ui::ScopedDialogRecorder boxes(IDCANCEL);
    FocusTree(m);
    ASSERT_EQ(GetFocus(), page.tree.Handle());
    PressKeys({VK_SPACE}); // Frame ticked: a change
    ASSERT_TRUE(ProjectModified);
    PressKeys({VK_MENU, VK_F4});
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].caption + L"|" + boxes.Records()[0].text, L"询问|关闭之前是否保存项目？       ");
    EXPECT_TRUE(m.Visible()) << "cancelled: the program stays";
    EXPECT_TRUE(m.ProjectOpen());
}

// Unticking the root by keys brings the real question with 取消 as its default: the Space that
// would tick the root again, or Enter, keeps every file chosen; only 确定, chosen on purpose,
// unticks them all.
TEST(FileTree, UntickingTheRootByKeysAsksWithCancelAsTheDefault) {
    struct Case {
        const char* what;
        WORD keys[2]; // in the box; 0: none
        bool kept;
    } cases[] = {
        {"Space again", {VK_SPACE, 0}, true},
        {"Enter", {VK_RETURN, 0}, true},
        {"Tab to 确定, then Space", {VK_TAB, VK_SPACE}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameProject p;
        Workspace ws;
        ws.main->Show();
        Page page(p.bvx, ws);
        TBrevantoMainFrm& m = page.main;
        m.Page2.SetActivePage(&m.TabFileList);
        page.ClickCheck(page.At(5)); // Bolt <M8>, with Bolt <M10>, Bracket and Frame
        const std::vector<bool> ticked = page.Checks();
        page.tree.Select(page.At(0));
        FocusTree(m);
        ASSERT_EQ(GetFocus(), page.tree.Handle());
        std::wstring text;
        int focused = 0;
        HWND owner = nullptr;
        bool answered = false;
        {
            BoxByKeys answer([&](HWND box) {
                text = BoxText(box);
                focused = GetDlgCtrlID(GetFocus());
                owner = GetWindow(box, GW_OWNER);
                for (WORD k : c.keys)
                    if (k) SendKeyChord({k});
                answered = true;
            });
            PressKeys({VK_SPACE});
            // The box's own loop runs inside the tree's handler: back here, it was answered and is gone.
            ASSERT_TRUE(WaitUntil([&] { return answered; }));
        }
        EXPECT_EQ(text, L"确定要取消吗？所有对象也将被取消选中。");
        EXPECT_EQ(focused, IDCANCEL) << "取消 is the default";
        EXPECT_EQ(owner, m.Handle());
        EXPECT_EQ(page.Checks(), c.kept ? ticked : std::vector<bool>(6, false));
        page.Leave();
        EXPECT_EQ(Column(page.Copy(), L"SELECT COUNT(*) FROM AssemblyType"),
                  std::vector<std::wstring>{c.kept ? L"3" : L"0"});
    }
}

namespace {

// Runs the project as Actuator does, into the folder `out`; the texts of the boxes it showed.
std::vector<std::wstring> RunProjectInto(const std::wstring& bvx, const std::wstring& out) {
    CreateDirectoryW(out.c_str(), nullptr);
    db::Connection c;
    c.Open(bvx, DbKeyText());
    brev::ProjectScriptText script = brev::BuildProjectScript(L"{}", bvx);
    RunRequest req;
    req.project = &c;
    req.projectFile = bvx;
    req.outDir = out;
    req.program = script.script;
    req.mainFile = script.mainFile;
    req.relativePath = script.relativePath;
    req.scriptHost = BinDir() + L"\\Actuator.exe";
    ui::ScopedDialogRecorder boxes;
    RunHost host;
    RunProject(req, host);
    std::vector<std::wstring> texts;
    for (const ui::DialogRecord& r : boxes.Records()) texts.push_back(r.text);
    return texts;
}

// Every row of a query, its columns joined by "|" (NULL as "NULL").
std::vector<std::wstring> Rows(const std::wstring& db, const std::wstring& sql) {
    db::Connection c;
    c.Open(db, DbKeyText());
    db::Statement st = c.Prepare(sql);
    std::vector<std::wstring> rows;
    while (st.Step()) {
        std::wstring row;
        for (int i = 0; i < st.ColumnCount(); ++i) row += (st.IsNull(i) ? L"NULL" : st.Text(i)) + L"|";
        rows.push_back(row);
    }
    return rows;
}

// The boxes shown so far, one per line.
std::string BoxTexts(const ui::ScopedDialogRecorder& boxes) {
    std::string out;
    for (const ui::DialogRecord& r : boxes.Records()) out += WideToUtf8(r.caption + L"|" + r.text) + "\n";
    return out;
}

// "file|type|formula" of every rule, in id order.
std::vector<std::wstring> Rules(const std::wstring& db) {
    return Column(db, L"SELECT AssemblyName || '|' || Type || '|' || IFNULL(Formula, '') FROM OutputData ORDER BY OutputRuleId");
}

} // namespace

// A part deleted from the assembly in SolidWorks: the next read no longer shows it, and leaving
// the page takes it out of the project with its rules, variables and drawings, so that a run
// writes nothing of it. The files the model still holds keep their rules.
TEST(FileTree, APartDeletedFromTheAssemblyLeavesTheProjectAndItsRun) {
    ModelFolder models;
    const std::wstring rack = models.File(L"Rack.sldasm");
    auto makeRack = [&](bool withBlock) {
        std::string components = R"({"name": "Bolt-1", "path": "Bolt.sldprt", "configuration": "M8"})";
        if (withBlock) components = R"({"name": "Block-1", "path": "Block.sldprt", "configuration": "Default"}, )" + components;
        models.Make(rack, R"({"type": "assembly", "components": [)" + components + "]}");
    };
    makeRack(true);
    const std::wstring bvx = models.Project(rack);
    Stand stand(models);
    Workspace ws;
    ui::ScopedDialogRecorder boxes(IDNO);
    Page page(bvx, ws);
    TBrevantoMainFrm& m = page.main;
    ASSERT_TRUE(m.ProjectOpen()) << BoxTexts(boxes);
    ReadAndWait(m);
    const std::wstring copy = page.Copy();
    ASSERT_EQ(page.tree.Count(), 3);
    ASSERT_EQ(m.ListBoxForTreeView[1], models.File(L"Block.sldprt") + L" <Default>");
    page.ClickCheck(page.At(1)); // Block, with Rack
    page.ClickCheck(page.At(2)); // Bolt
    page.tree.Select(page.At(1));
    m.BtnAutoFindDrwClick(); // Block.slddrw beside it
    Exec(copy, L"INSERT INTO tab_PartParams (ComponentName, Parameter, PrettyName, ParameterType, ConfigName) "
               L"VALUES ('Block.sldprt', 'D1@Sketch1', 'len', 'Dimension', 'Default')");
    page.Leave();
    for (const wchar_t* file : {L"Rack.sldasm", L"Block.sldprt", L"Bolt.sldprt"})
        Exec(copy, L"UPDATE OutputData SET Formula = 'Result = \"" + GetFileNameNoExt(file) + L"2\"' WHERE AssemblyName = '" +
                       file + L"' AND Type = 'File Name'");
    Exec(copy, L"UPDATE OutputData SET Formula = 'Result = 120' WHERE Type = 'Dimension'");
    m.SaveMeu.Execute();
    ASSERT_EQ(RunProjectInto(bvx, models.File(L"out1")), std::vector<std::wstring>{L"已完成新项目输出！"});
    EXPECT_EQ(FileNamesIn(models.File(L"out1")),
              (std::vector<std::wstring>{L"Block2.slddrw", L"Block2.sldprt", L"Bolt2.sldprt", L"Rack2.sldasm", L"output.log"}));

    makeRack(false);
    page.Enter();
    ReadAndWait(m);
    ASSERT_EQ(page.tree.Count(), 2);
    EXPECT_EQ(page.Checks(), (std::vector<bool>{true, true}));
    page.Leave();
    EXPECT_EQ(Column(copy, L"SELECT AssemblyType FROM AssemblyType ORDER BY id"),
              (std::vector<std::wstring>{L"Rack.sldasm", L"Bolt.sldprt"}));
    EXPECT_EQ(Rules(copy), (std::vector<std::wstring>{L"Rack.sldasm|File Name|Result = \"Rack2\"",
                                                      L"Bolt.sldprt|File Name|Result = \"Bolt2\""}));
    EXPECT_EQ(Column(copy, L"SELECT COUNT(*) FROM tab_PartParams"), std::vector<std::wstring>{L"0"});
    EXPECT_EQ(Column(copy, L"SELECT COUNT(*) FROM TavrinDrawings"), std::vector<std::wstring>{L"0"});
    m.SaveMeu.Execute();
    ASSERT_EQ(RunProjectInto(bvx, models.File(L"out2")), std::vector<std::wstring>{L"已完成新项目输出！"});
    EXPECT_EQ(FileNamesIn(models.File(L"out2")),
              (std::vector<std::wstring>{L"Bolt2.sldprt", L"Rack2.sldasm", L"output.log"}));
}

// 项目属性 naming a sub-assembly as the new main model: the rows read so far show its part of the
// tree, but they are no read of it. The page is not ready and leaving it stores nothing, so
// every chosen file, rule, variable and drawing stays, also one unticked there. Once the model
// is read, leaving keeps exactly the files ticked in it, and the others go.
TEST(FileTree, ANewMainModelNeverReadKeepsEveryRowUntilItIsRead) {
    ModelFolder models;
    const std::wstring frame = models.File(L"Frame.sldasm"), bracket = models.File(L"Bracket.sldasm");
    const std::wstring bvx = models.Project(frame);
    Stand stand(models);
    Workspace ws;
    ui::ScopedDialogRecorder boxes(IDNO);
    Page page(bvx, ws);
    TBrevantoMainFrm& m = page.main;
    ASSERT_TRUE(m.ProjectOpen()) << BoxTexts(boxes);
    ReadAndWait(m);
    const std::wstring copy = page.Copy();
    ASSERT_EQ(page.tree.Count(), 6);
    Exec(copy, L"INSERT INTO tab_PartParams (ComponentName, Parameter, PrettyName, ParameterType, ConfigName) "
               L"VALUES ('Block.sldprt', 'D1@Sketch1', 'len', 'Dimension', 'Default'), "
               L"('Bolt.sldprt', 'Size', 'Size', 'Custom Property', '')");
    page.ClickCheck(page.At(5)); // Bolt <M8>, with Bolt <M10>, Bracket and Frame
    page.ClickCheck(page.At(4)); // Block
    page.tree.Select(page.At(4));
    m.BtnAutoFindDrwClick();
    page.Leave();
    // Every column, but inuse: a tree that shows a chosen file marks it.
    const wchar_t* const tables[] = {
        L"SELECT id, AssemblyType, AssemblyFileName, ConfigName, Spreadsheet FROM AssemblyType ORDER BY id",
        L"SELECT * FROM OutputData ORDER BY OutputRuleId", L"SELECT * FROM tab_PartParams ORDER BY Id",
        L"SELECT * FROM TavrinDrawings ORDER BY TavrinDrawingsID"};
    std::vector<std::vector<std::wstring>> before;
    for (const wchar_t* t : tables) before.push_back(Rows(copy, t));
    ASSERT_EQ(Column(copy, L"SELECT COUNT(*) FROM AssemblyType"), std::vector<std::wstring>{L"4"});
    ASSERT_EQ(Column(copy, L"SELECT COUNT(*) FROM TavrinDrawings"), std::vector<std::wstring>{L"1"});

    page.Enter();
    ui::ScopedModalDriver modal;
    modal.QueueForm([&](ui::Form& f) {
        auto& d = static_cast<TProjectOptionFrm&>(f);
        d.EdtMainFile.SetText(bracket);
        d.BtnOK.Click();
    });
    ASSERT_TRUE(m.ProjOptionMeuExecute(kOptionPageNormal));
    ASSERT_EQ(m.EdtSolidWorksFile.Text(), bracket);
    ASSERT_EQ(page.tree.Count(), 3); // Bracket, Plate, Bolt <M10>
    EXPECT_EQ(page.Checks(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(m.TabFileList.ImageIndex(), kPageNotDone);
    EXPECT_FALSE(IsWindowEnabled(m.BtnGoSheet3.Handle()));
    page.ClickCheck(page.At(2)); // Bolt <M10> unticked
    m.BtnBackSheet1Click();
    for (size_t i = 0; i < std::size(tables); ++i)
        EXPECT_EQ(Rows(copy, tables[i]), before[i]) << WideToUtf8(tables[i]);

    page.Enter();
    ReadAndWait(m);
    EXPECT_EQ(m.TabFileList.ImageIndex(), kPageDone);
    EXPECT_EQ(page.Checks(), (std::vector<bool>{true, false, true}));
    page.Leave();
    EXPECT_EQ(Column(copy, L"SELECT AssemblyType FROM AssemblyType ORDER BY id"),
              (std::vector<std::wstring>{L"Bracket.sldasm", L"Bolt.sldprt"}));
    EXPECT_EQ(Column(copy, L"SELECT DISTINCT AssemblyName FROM OutputData ORDER BY AssemblyName"),
              (std::vector<std::wstring>{L"Bolt.sldprt", L"Bracket.sldasm"}));
    EXPECT_EQ(Column(copy, L"SELECT PrettyName FROM tab_PartParams ORDER BY Id"), std::vector<std::wstring>{L"Size"});
    EXPECT_EQ(Column(copy, L"SELECT COUNT(*) FROM TavrinDrawings"), std::vector<std::wstring>{L"0"});
}
