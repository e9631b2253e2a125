// The pages of the file selected on the file-structure page, driven through their controls on
// an open project: formula variables of dimensions, chosen custom properties read from
// stand-in documents, the configuration choice, and the names a variable may not take.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

#include "ContainerEnabling.h"
#include "DesignTestSupport.h"
#include "Database.h"
#include "DbKey.h"
#include "MessageBox.h"
#include "ReadOptionUnit.h"
#include "ScriptNames.h"
#include "SwStubSupport.h"
#include "commonfunction.h"

using namespace designtest;

namespace {

// An open project with one file selected.
struct Pages {
    // m refers into w, so w has to be declared first. Members are built in this order and
    // destroyed in reverse.
    Workspace w;
    Project p;
    TBrevantoMainFrm& m = *w.main;
    // Boxes that a test does not prepare for are answered with OK, which also confirms a deletion.
    ui::ScopedDialogRecorder boxes{IDOK};

    Pages() {
        m.Show();
        m.OpenBvxFile(p.path);
        // Cleared after opening, so that a test sees only the changes it makes itself.
        ProjectModified = false;
    }
    // As a click on a checked node of the tree does.
    void Select(const std::wstring& file, const std::wstring& config) {
        // LoadComponentPages takes no arguments, so the file and configuration edits must be
        // filled before it is called.
        ui::SetPageControlEnabled(m.PageControl1, true);
        m.EdtComponentName.SetText(file);
        m.EdtComponentConfig.SetText(config);
        m.LoadComponentPages();
    }
    // The last box's text, or "" when none was shown since the last call.
    std::wstring TakeBox() {
        // Only the newest text is returned: if several boxes came since the last call, the earlier
        // ones are passed over and count as seen.
        std::wstring text = boxes.Records().size() > seen ? boxes.Records().back().text : L"";
        seen = boxes.Records().size();
        return text;
    }
    // Goes through the edits and the button as a user would, so the checks on the name run too. A
    // refusal shows only as a box.
    void AddVariable(const std::wstring& parameter, const std::wstring& name, const std::wstring& remark = L"") {
        m.EdtParameter.SetText(parameter);
        m.EdtPrettyName.SetText(name);
        m.EdtDescInfo.SetText(remark);
        m.BtnAddDim.Click();
    }
    // Reads through a connection of its own, so it sees what is really stored and not what the
    // controls show. Columns are joined by "|", one string a row: type, parameter and name give
    // "Dimension|长度|L2".
    std::vector<std::wstring> Rows(const std::wstring& sql) {
        db::Connection c;
        c.Open(p.Copy(), DbKeyText());
        std::vector<std::wstring> out;
        db::Statement st = c.Prepare(sql);
        while (st.Step()) {
            std::wstring row;
            for (int i = 0; i < st.ColumnCount(); ++i) row += (i ? L"|" : L"") + st.Text(i);
            out.push_back(row);
        }
        return out;
    }
    // Changes the database behind the pages' back. The controls keep their old content until
    // something loads them again.
    void Exec(const std::wstring& sql) {
        db::Connection c;
        c.Open(p.Copy(), DbKeyText());
        c.Exec(sql);
    }
    std::vector<std::wstring> GridColumn(int col) {
        std::vector<std::wstring> out;
        for (int r = 0; r < m.DimDBGrid.RowCount(); ++r) out.push_back(m.DimDBGrid.Cell(r, col));
        return out;
    }
    // The number of boxes TakeBox has already accounted for.
    size_t seen = 0;
};

// Everything is deselected first, so that a selection left from an earlier step is not moved
// along.
void SelectItems(ui::ListBox& list, const std::vector<std::wstring>& items) {
    for (int i = 0; i < list.Count(); ++i) list.SetSelected(i, false);
    for (const auto& item : items) list.SetSelected(list.IndexOf(item), true);
}

using Strings = std::vector<std::wstring>;

} // namespace

TEST(ComponentPages, NestedPagesInTheirOrderWithTheOtherPageHidden) {
    Pages t;
    std::vector<std::wstring> captions;
    for (ui::TabSheet* s : t.m.PageControl1.Pages()) {
        // The title is read from the window itself, and hidden sheets are listed too, with a mark,
        // so the order covers all of them.
        wchar_t buf[64] = {};
        GetWindowTextW(s->Handle(), buf, 64);
        captions.push_back(std::wstring(buf) + (s->TabVisible() ? L"" : L" [hidden]"));
    }
    EXPECT_EQ(captions, (Strings{L"尺寸、特征和部件", L"属性", L"工程图", L"配置", L"其他 [hidden]"}));
    EXPECT_EQ(t.m.DimDBGrid.GetColumn(0).title, L"定义变量名");
    EXPECT_EQ(t.m.DimDBGrid.GetColumn(1).title, L"尺寸、特征和部件名");
    EXPECT_EQ(t.m.DimDBGrid.GetColumn(2).title, L"备注");
    EXPECT_TRUE(t.m.RBUnUseConfig.Checked());
}

TEST(ComponentPages, VariableNamesFollowThePatternAndAreUniqueWithoutCase) {
    Pages t;
    t.Select(t.p.model, L"");
    const std::wstring illegal = L"不是合法的变量名称！      ";
    // The rows run in order on one project and build on each other: "x1" is accepted in the second
    // row, which is why "x1" and "X1" are refused later. "Formula_x" passes where "formula_12"
    // does not, because only digits after the underscore make a reserved name.
    struct Case {
        std::wstring parameter, name, box;
    } cases[] = {
        {L"D1@Sketch1", L"x", illegal},      // one character is not enough
        {L"D1@Sketch1", L"x1", L""},
        {L"D2@Sketch1", L"_a", L""},
        {L"D1@Sketch1", L"1x", illegal},
        {L"D1@Sketch1", L"a b", illegal},
        {L"D1@Sketch1", L" y1", illegal},    // the pattern sees the untrimmed text
        {L"D1@Sketch1", L"x1", L"已经存在变量 x1 ,不可以重复!"},
        {L"D3@Sketch1", L"width", L""},
        {L"D4@Sketch1", L"Width", L"已经存在变量 Width ,不可以重复!"},
        {L"D4@Sketch1", L"X1", L"已经存在变量 X1 ,不可以重复!"},
        // VBScript's own words and the names the script templates define.
        {L"D4@Sketch1", L"Dim", illegal},
        {L"D4@Sketch1", L"end", illegal},
        {L"D4@Sketch1", L"Nothing", illegal},
        {L"D4@Sketch1", L"pi", L"已经存在变量 pi ,不可以重复!"},
        {L"D4@Sketch1", L"Cotan", L"已经存在变量 Cotan ,不可以重复!"},
        {L"D4@Sketch1", L"Suppress", L"已经存在变量 Suppress ,不可以重复!"},
        {L"D4@Sketch1", L"formula_12", L"已经存在变量 formula_12 ,不可以重复!"},
        {L"D4@Sketch1", L"Formula_x", L""},
        {L"", L"y2", L"请填写完整！      "},
        {L"D4@Sketch1", L"  ", L"请填写完整！      "},
    };
    // An empty box text means that the variable was accepted. TakeBox runs after every row, so a
    // box cannot be counted for the next one.
    for (const Case& c : cases) {
        t.AddVariable(c.parameter, c.name);
        EXPECT_EQ(t.TakeBox(), c.box) << "[" << WideToUtf8(c.name) << "]";
        if (!c.box.empty()) {
            EXPECT_EQ(t.boxes.Records().back().caption, L"信息");
        }
    }
    // Just the four accepted rows are there, in the order they were added: a refused name leaves
    // nothing behind.
    EXPECT_EQ(t.GridColumn(0), (Strings{L"x1", L"_a", L"width", L"Formula_x"}));
    EXPECT_EQ(t.GridColumn(1), (Strings{L"D1@Sketch1", L"D2@Sketch1", L"D3@Sketch1", L"D4@Sketch1"}));

    // A name used by a parameter of another file is taken too.
    t.Select(t.p.dir.File(L"model\\Block.sldprt"), L"Default");
    // The grid is empty for this file, yet WIDTH is refused below because of the "width" added for
    // the other one. Names are unique across the project, not per file.
    EXPECT_EQ(t.m.DimDBGrid.RowCount(), 0);
    t.AddVariable(L"D1@Sketch1", L"WIDTH");
    EXPECT_EQ(t.TakeBox(), L"已经存在变量 WIDTH ,不可以重复!");
}

TEST(ComponentPages, AddingStoresTheVariableAndEmptiesTheEdits) {
    Pages t;
    t.Select(t.p.dir.File(L"model\\Block.sldprt"), L"Long");
    // Blanks around the parameter and the remark are cut before storing. The name gets none here,
    // since a leading blank would make it illegal.
    t.AddVariable(L"  D1@Sketch1 ", L"L1", L" 长度 ");
    EXPECT_EQ(t.TakeBox(), L"");
    EXPECT_TRUE(ProjectModified);
    // The two empty fields are AssemblyFileName and ComponentFileName. The file is identified by
    // its bare name in ComponentName, together with the configuration.
    EXPECT_EQ(t.Rows(L"SELECT AssemblyFileName, ComponentName, Parameter, PrettyName, ComponentFileName, ParameterType, "
                     L"DescInfo, ConfigName FROM tab_PartParams"),
              (Strings{L"|Block.sldprt|D1@Sketch1|L1||Dimension|长度|Long"}));
    EXPECT_EQ(t.m.EdtParameter.Text(), L"");
    EXPECT_EQ(t.m.EdtPrettyName.Text(), L"");
    EXPECT_EQ(t.m.EdtDescInfo.Text(), L"");
    EXPECT_EQ(t.GridColumn(2), (Strings{L"长度"}));

    // Each configuration has its own variables.
    t.Select(t.p.dir.File(L"model\\Block.sldprt"), L"Default");
    EXPECT_EQ(t.m.DimDBGrid.RowCount(), 0);
    t.Select(t.p.dir.File(L"model\\Block.sldprt"), L"Long");
    // The variable is read back from the database, since the grid was loaded for Default in
    // between.
    EXPECT_EQ(t.GridColumn(0), (Strings{L"L1"}));
}

TEST(ComponentPages, TheNameEditTurnsRedWhileTheNameIsWrong) {
    Pages t;
    // No button is pressed: setting the text alone updates the colour. Wrong and right names
    // alternate, so the red must also go away again.
    for (auto [text, wrong] : std::vector<std::pair<std::wstring, bool>>{{L"1x", true}, {L"x1", false}, {L"x", true}, {L"_a", false}}) {
        t.m.EdtPrettyName.SetText(text);
        EXPECT_EQ(t.m.EdtPrettyName.Color(), wrong ? RGB(255, 128, 128) : CLR_NONE) << WideToUtf8(text);
    }
}

TEST(ComponentPages, DeletingAVariableTakesOnlyItsRowAndItsRule) {
    Pages t;
    t.Select(t.p.model, L"");
    // A property and two variables of one dimension, all named after it at the root.
    t.m.EdtCreateMyProp.SetText(L"长度");
    // Creates the property that shares its parameter text with the two variables, so a deletion
    // that matched on the parameter alone would take all three rows.
    t.m.BtnCreateMyProp.Click();
    t.AddVariable(L"长度", L"L1");
    t.AddVariable(L"长度", L"L2");
    ASSERT_EQ(t.TakeBox(), L"");
    // Four rules, of which only the first belongs to the variable to be deleted. The others differ
    // from it in the name, in the type and name, or in the configuration.
    t.Exec(L"INSERT INTO OutputData (Type, AssemblyName, FieldName, ConfigName, Result) VALUES "
           L"('Dimension', 'top.SLDASM', 'L1', '', 'a'), ('Dimension', 'top.SLDASM', 'L2', '', 'b'), "
           L"('Custom Property', 'top.SLDASM', '长度', '', 'c'), ('Dimension', 'top.SLDASM', 'L1', 'Other', 'd')");

    t.m.DimDBGrid.SetRow(0);
    // The queued Cancel is used up by the first question, so the second click below gets the
    // recorder's OK.
    t.boxes.QueueAnswer(IDCANCEL);
    t.m.BtnDeleteDim.Click();
    EXPECT_EQ(t.TakeBox(), L"删除定义的变量？");
    EXPECT_EQ(t.boxes.Records().back().caption, L"询问");
    EXPECT_EQ(t.m.DimDBGrid.RowCount(), 2) << "Cancel deletes nothing";

    // Adding the variables had already set the flag, so it is cleared to show that the deletion
    // sets it.
    ProjectModified = false;
    t.m.DimDBGrid.SetRow(0);
    t.m.BtnDeleteDim.Click();
    EXPECT_TRUE(ProjectModified);
    EXPECT_EQ(t.GridColumn(0), (Strings{L"L2"}));
    // L1 is gone, while the property and L2 with the same parameter stay.
    EXPECT_EQ(t.Rows(L"SELECT ParameterType, Parameter, PrettyName FROM tab_PartParams ORDER BY Id"),
              (Strings{L"Custom Property|长度|长度", L"Dimension|长度|L2"}));
    EXPECT_EQ(t.Rows(L"SELECT Type, FieldName, ConfigName, Result FROM OutputData ORDER BY OutputRuleId"),
              (Strings{L"Dimension|L2||b", L"Custom Property|长度||c", L"Dimension|L1|Other|d"}))
        << "the rule of another configuration stays";

    // Without a current row nothing happens.
    t.Select(t.p.dir.File(L"model\\Block.sldprt"), L"Default");
    t.m.BtnDeleteDim.Click();
    EXPECT_EQ(t.Rows(L"SELECT COUNT(*) FROM tab_PartParams"), (Strings{L"2"}));
}

TEST(ComponentPages, PropertyListsComeFromTheDocumentAndTheChosenNames) {
    Pages t;
    // The documents must exist before Select, because loading the pages reads the property names
    // from the file.
    swtest::MakeFixtures(t.p.dir.Path());
    const std::wstring block = t.p.dir.File(L"Block.sldprt");
    t.Select(block, L"Default");
    // One list offers what the document has, the other holds what was chosen, and nothing is
    // chosen yet.
    EXPECT_EQ(t.m.FilePropList.Items(), (Strings{L"Description", L"材料"}));
    EXPECT_EQ(t.m.MyPropList.Count(), 0);

    SelectItems(t.m.FilePropList, {L"材料"});
    // The button takes the selected names out of the document's list and puts them into the chosen
    // ones, storing the result at once.
    t.m.BtnRemoveFromFilePropList.Click();
    EXPECT_TRUE(ProjectModified);
    EXPECT_EQ(t.m.MyPropList.Items(), (Strings{L"材料"}));
    EXPECT_EQ(t.m.FilePropList.Items(), (Strings{L"Description"}));
    // The configuration is stored empty although Default was selected, and this is what makes the
    // choice apply to Long as well.
    EXPECT_EQ(t.Rows(L"SELECT ComponentName, Parameter, PrettyName, ParameterType, ConfigName FROM tab_PartParams"),
              (Strings{L"Block.sldprt|材料|材料|Custom Property|"}));

    // Chosen names apply in every configuration and are not offered again.
    t.Select(block, L"Long");
    EXPECT_EQ(t.m.MyPropList.Items(), (Strings{L"材料"}));
    EXPECT_EQ(t.m.FilePropList.Items(), (Strings{L"Description"}));

    // A document whose properties cannot be read offers none.
    t.Select(t.p.model, L"");
    EXPECT_EQ(t.m.FilePropList.Count(), 0);
    t.Select(t.p.dir.File(L"Frame.sldasm"), L"Default");
    // Chosen names belong to one file: 材料 was chosen for the block and does not appear for the
    // frame.
    EXPECT_EQ(t.m.MyPropList.Count(), 0);
}

TEST(ComponentPages, NewPropertyNamesAreCheckedAgainstTheChosenOnes) {
    Pages t;
    swtest::MakeFixtures(t.p.dir.Path());
    t.Select(t.p.dir.File(L"Block.sldprt"), L"Default");
    // The blanks around the name are cut before it is stored, so the plain "重量" in the loop below
    // already counts as the same name.
    t.m.EdtCreateMyProp.SetText(L"  重量 ");
    t.m.BtnCreateMyProp.Click();
    EXPECT_EQ(t.TakeBox(), L"");
    EXPECT_EQ(t.m.EdtCreateMyProp.Text(), L"");
    // The accepted name set the flag. It is cleared so that the refusals can be shown to leave it
    // alone.
    ProjectModified = false;
    for (auto [typed, box] : std::vector<std::pair<std::wstring, std::wstring>>{
             {L"重量", L"已经存在相同的属性！      "}, {L"   ", L"请填写属性名！      "}}) {
        t.m.EdtCreateMyProp.SetText(typed);
        t.m.BtnCreateMyProp.Click();
        EXPECT_EQ(t.TakeBox(), box);
        EXPECT_EQ(t.boxes.Records().back().caption, L"信息");
    }
    EXPECT_FALSE(ProjectModified) << "a refused name stores nothing";
    // One row for three clicks: neither the duplicate nor the blank name was stored.
    EXPECT_EQ(t.Rows(L"SELECT Parameter FROM tab_PartParams"), (Strings{L"重量"}));
}

TEST(ComponentPages, MovingPropertiesBackRemovesTheirRulesOfThisConfigurationOnly) {
    Pages t;
    swtest::MakeFixtures(t.p.dir.Path());
    const std::wstring block = t.p.dir.File(L"Block.sldprt");
    t.Select(block, L"Default");
    SelectItems(t.m.FilePropList, {L"Description", L"材料"});
    t.m.BtnRemoveFromFilePropList.Click();
    EXPECT_EQ(t.m.MyPropList.Items(), (Strings{L"Description", L"材料"}));
    // Rules for 材料 in two configurations and one for Description, so that a deletion reaching too
    // far in either direction would show.
    t.Exec(L"INSERT INTO OutputData (Type, AssemblyName, FieldName, ConfigName) VALUES "
           L"('Custom Property', 'Block.sldprt', '材料', 'Default'), ('Custom Property', 'Block.sldprt', '材料', 'Long'), "
           L"('Custom Property', 'Block.sldprt', 'Description', 'Default')");

    SelectItems(t.m.MyPropList, {L"材料"});
    t.m.BtnRemoveFromMyPropList.Click();
    EXPECT_EQ(t.m.MyPropList.Items(), (Strings{L"Description"}));
    EXPECT_EQ(t.m.FilePropList.Items(), (Strings{L"材料"}));
    // Default is selected, so only its rule for 材料 goes. The rule for Long stays, although the
    // property itself is no longer chosen for any configuration.
    EXPECT_EQ(t.Rows(L"SELECT FieldName, ConfigName FROM OutputData ORDER BY OutputRuleId"),
              (Strings{L"材料|Long", L"Description|Default"}));
    EXPECT_EQ(t.Rows(L"SELECT Parameter FROM tab_PartParams WHERE ParameterType = 'Custom Property'"),
              (Strings{L"Description"}));

    // Blank lines selected move nothing, and the list is stored all the same.
    t.m.FilePropList.AddItem(L"  ");
    // The table is emptied behind the page, so the row found at the end can only have been written
    // by this click, from the list as shown.
    t.Exec(L"DELETE FROM tab_PartParams");
    SelectItems(t.m.FilePropList, {L"  "});
    t.m.BtnRemoveFromFilePropList.Click();
    EXPECT_EQ(t.m.MyPropList.Items(), (Strings{L"Description"}));
    EXPECT_EQ(t.Rows(L"SELECT Parameter FROM tab_PartParams"), (Strings{L"Description"}));
}

TEST(ComponentPages, ThePropertyNameFileFillsTheNameBox) {
    Pages t;
    const std::wstring file = t.p.dir.File(L"properties.txt");
    // Begins with a byte order mark. The characters are written as they lie in memory, two bytes
    // each on Windows, which makes the file UTF-16.
    std::wstring text = L"\xFEFF" L"材料\r\n重量\r\nDescription\r\n";
    // Binary mode matters: text mode would put an extra byte before each 0x0A and shift the
    // two-byte characters that follow.
    std::ofstream(std::filesystem::path(file), std::ios::binary)
        .write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size() * sizeof(wchar_t)));
    {
        db::Connection c;
        // The option is written in a block of its own, so this connection is gone before the page
        // looks the file name up.
        c.Open(t.w.configCopy, DbKeyText());
        SetOptionText(c, L"PropertyFile", file);
    }
    t.Select(t.p.model, L"");
    // The option and the selected file are both in place before the page is shown, and its name
    // box is checked only after that.
    t.m.PageControl1.SetActivePage(&t.m.TabProperties);
    EXPECT_EQ(t.m.EdtCreateMyProp.Items(), (Strings{L"材料", L"重量", L"Description"}));
}

TEST(ComponentPages, TheConfigurationChoiceIsStoredPerFile) {
    Pages t;
    const std::wstring block = t.p.dir.File(L"model\\Block.sldprt"), bolt = t.p.dir.File(L"model\\Bolt.sldprt");
    // The configuration page stays hidden: a click on a hidden radio button still leaves one
    // of the two checked.
    t.Select(block, L"Default");
    EXPECT_TRUE(t.m.RBUnUseConfig.Checked());
    EXPECT_FALSE(t.m.RBUseConfig.Checked());
    // SendMessageW returns after the click has been handled, so the flag and the stored row can be
    // checked at once.
    SendMessageW(t.m.RBUseConfig.Handle(), BM_CLICK, 0, 0);
    EXPECT_TRUE(ProjectModified);
    // The choice is kept as a marker row with an empty configuration, so it holds for the whole
    // file. No such row means that the configuration is not used.
    EXPECT_EQ(t.Rows(L"SELECT ComponentName, Parameter, PrettyName, ParameterType, ConfigName FROM tab_PartParams"),
              (Strings{L"Block.sldprt|Configuration|Configuration|Configuration|"}));

    ProjectModified = false;
    t.Select(bolt, L"M8");
    EXPECT_TRUE(t.m.RBUnUseConfig.Checked());
    EXPECT_FALSE(ProjectModified) << "showing a file's choice stores it again unchanged: no change";
    // The same file in another configuration: the choice must be found again after another file
    // was shown in between.
    t.Select(block, L"Long");
    EXPECT_TRUE(t.m.RBUseConfig.Checked()) << "the choice is the file's, whatever the configuration";
    EXPECT_FALSE(t.m.RBUnUseConfig.Checked());

    // Two rules of the same file and configuration that differ in type: only the one of type
    // Configuration may go with the choice.
    t.Exec(L"INSERT INTO OutputData (Type, AssemblyName, FieldName, ConfigName) VALUES "
           L"('Configuration', 'Block.sldprt', 'Configuration', 'Long'), ('Dimension', 'Block.sldprt', 'L1', 'Long')");
    // Choosing the other button removes the marker row, hence the count of 0, together with its
    // rule.
    SendMessageW(t.m.RBUnUseConfig.Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(t.Rows(L"SELECT COUNT(*) FROM tab_PartParams"), (Strings{L"0"}));
    EXPECT_EQ(t.Rows(L"SELECT Type FROM OutputData"), (Strings{L"Dimension"}));
}

TEST(ScriptNames, EveryTopLevelNameOfTheTemplatesIsTaken) {
    // The templates as shipped: any routine, class, constant or global added to them later is
    // refused as a variable name too.
    std::set<std::wstring> names;
    // Each line is matched from its very start, so indented declarations inside routines are not
    // taken. "Public Function Abc(x)" and "function Abc(x)" both give Abc.
    const std::wregex top(LR"(^(?:Public\s+)?(?:Function|Sub|Class|Const|Dim)\s+([A-Za-z_][A-Za-z0-9_]*))",
                          std::regex::icase);
    const std::filesystem::path templates = swtest::FixtureModels() + L"\\..\\..\\breveditor\\templates";
    // Looks at the folder itself, not at folders below it. A folder that does not exist throws and
    // so fails the test.
    for (const auto& entry : std::filesystem::directory_iterator(templates)) {
        if (entry.path().extension() != ".vbs") continue;
        std::wstring text = Utf8ToWide(ReadFileBytes(entry.path().wstring()));
        for (const std::wstring& line : SplitString(text, L"\n")) {
            std::wsmatch m;
            if (std::regex_search(line, m, top)) names.insert(m[1]);
        }
    }
    // Without a lower bound, a wrong folder or a pattern that matches nothing would let the loop
    // below pass without checking a name.
    ASSERT_GE(names.size(), 15u);
    for (const std::wstring& name : names) {
        // Script names ignore letter case, so the lower-case form has to be refused as well.
        EXPECT_TRUE(IsScriptTemplateName(name)) << WideToUtf8(name);
        EXPECT_TRUE(IsScriptTemplateName(LowerCase(name))) << WideToUtf8(name);
    }
    // Near misses that must stay free: "Formula_" has no digits after the underscore, and
    // "Formula_1a" has more than digits.
    for (const wchar_t* name : {L"Width", L"Formula_", L"Formula_1a", L"PiValue", L"jsCores"})
        EXPECT_FALSE(IsScriptTemplateName(name)) << WideToUtf8(name);
    // Keywords are recognised in any letter case, and only as whole words: "Iff" below begins like
    // one and is not.
    for (const wchar_t* name : {L"If", L"then", L"REDIM", L"Option", L"Explicit", L"Empty", L"Null", L"Class"})
        EXPECT_TRUE(IsVbsKeyword(name)) << WideToUtf8(name);
    for (const wchar_t* name : {L"Iff", L"Length", L"x1"}) EXPECT_FALSE(IsVbsKeyword(name)) << WideToUtf8(name);
}
