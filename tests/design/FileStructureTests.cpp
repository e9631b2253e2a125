// The file-structure page: the tree of AsmFiles with its captions and checks, the choice of
// files written when the page is left, the popup's item and the wizard's moves.
#include <gtest/gtest.h>

#include "ContainerEnabling.h"
#include "DLLfunc.h"
#include "FileStructurePage.h"
#include "MessageBox.h"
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
    Workspace ws;
    TBrevantoMainFrm& main = *ws.main;
    ui::TreeView& tree = main.TreeView1;
    explicit Page(const std::wstring& bvx) { main.OpenBvxFile(bvx); }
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
        EXPECT_EQ(boxes.Records()[0].flags, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION));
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
