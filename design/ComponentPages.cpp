// The pages of the file selected on the file-structure page: the formula variables of its
// dimensions, features and components, its chosen custom properties, and whether a run saves
// into a configuration of its own. Every change is stored in the working copy at once.
#include "BrevantoMainUnit.h"

#include "BrevError.h"
#include "DLLfunc.h"
#include "Database.h"
#include "DbKey.h"
#include "MessageBox.h"
#include "OleConstUnit.h"
#include "ReadOptionUnit.h"
#include "ScriptNames.h"
#include "commonfunction.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// The rows go to DimDBGrid as they are, so this column order, the kDim indexes and the grid's
// columns in CreateComponentPages must change together. The two placeholders take the file name
// and the configuration, in that order.
constexpr wchar_t kDimensionQuery[] =
    L"SELECT PrettyName, Parameter, DescInfo, Id FROM tab_PartParams "
    L"WHERE ComponentName = ? AND ParameterType = 'Dimension' AND ConfigName = ? ORDER BY Id";
// Positions in the SELECT list above. Position 2, DescInfo, is only displayed and needs no
// constant.
constexpr int kDimPrettyName = 0, kDimParameter = 1, kDimId = 3;
constexpr COLORREF kWrongName = RGB(255, 128, 128);

// Lines of a text; a final line break adds no empty line.
std::vector<std::wstring> TextLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    // Blank lines inside the text are kept: "a\r\n\r\nb" gives "a", "" and "b". An empty text
    // gives no lines.
    while (start < text.size()) {
        size_t end = text.find_first_of(L"\r\n", start);
        // A last line without a break runs to the end of the text. start then becomes size() + 1,
        // which ends the loop.
        if (end == std::wstring::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        // CR LF counts as one break. Without this step the LF would start another, empty line
        // after every CR LF.
        if (end < text.size() && text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n') ++end;
        start = end + 1;
    }
    return lines;
}

// Puts CR LF between the items but not after the last: "a" and "b" become "a\r\nb", and an empty
// list becomes an empty text.
std::wstring JoinLines(const std::vector<std::wstring>& items) {
    std::wstring text;
    for (size_t i = 0; i < items.size(); ++i) text += (i ? L"\r\n" : L"") + items[i];
    return text;
}

// The lowest selected index, or -1 when nothing is selected. Callers that delete the item found
// must ask again, because the indexes behind it shift.
int FirstSelected(const ui::ListBox& list) {
    for (int i = 0; i < list.Count(); ++i)
        if (list.Selected(i)) return i;
    return -1;
}

// Stores a file's configuration choice; true when that changed the project (selecting a file
// shows its choice through the same click, which stores it again unchanged).
bool StoreUseConfig(const std::wstring& component, const std::wstring& project, bool useConfig) {
    // Takes a pair of row counts through a connection of its own, local to the lambda, so none of
    // them is in scope while SetComponentUseConfig works on the same file. Both tables are
    // searched by the file name without its path.
    auto stored = [&] {
        db::Connection c;
        c.OpenExisting(project, DbKeyText());
        const std::wstring name = ExtractFileName(component);
        return std::make_pair(c.QueryInt(L"SELECT COUNT(*) FROM tab_PartParams WHERE ComponentName = ? AND "
                                         L"ParameterType = 'Configuration'",
                                         name),
                              c.QueryInt(L"SELECT COUNT(*) FROM OutputData WHERE AssemblyName = ? AND "
                                         L"Type = 'Configuration'",
                                         name));
    };
    // The counts must be taken before the choice is stored. If (0, 0) becomes (1, 0) the pairs
    // differ and the result is true; if both stay the same, the project does not count as changed.
    const auto before = stored();
    brev::SetComponentUseConfig(component, project, useConfig);
    return stored() != before;
}

} // namespace

void TBrevantoMainFrm::CreateComponentPages() {
    // These two edits are never shown. They hold the selection that the loading and storing
    // methods below read, so they must be set before LoadComponentPages runs.
    EdtComponentName.Create(TabFileList, {.bounds = {0, 0, 10, 10}});
    EdtComponentName.SetVisible(false);
    EdtComponentConfig.Create(TabFileList, {.bounds = {0, 0, 10, 10}});
    EdtComponentConfig.SetVisible(false);

    TabPart.Create(PageControl1, {.caption = L"尺寸、特征和部件"});
    TabProperties.Create(PageControl1, {.caption = L"属性"});
    TabDraw.Create(PageControl1, {.caption = L"工程图"});
    TabConfig.Create(PageControl1, {.caption = L"配置"});
    TabOther.Create(PageControl1, {.caption = L"其他", .tabVisible = false});

    const unsigned kBottomLeft = ui::kAnchorLeft | ui::kAnchorBottom;
    const unsigned kBottomRight = ui::kAnchorRight | ui::kAnchorBottom;

    // Dimensions, features and components: the grid above, the new variable below.
    DimDBGrid.Create(TabPart, {.bounds = {4, 4, 424, 164},
                               .columns = {{.title = L"定义变量名", .width = 90},
                                           {.title = L"尺寸、特征和部件名", .width = 167},
                                           {.title = L"备注", .width = 140},
                                           {.title = L"Id", .visible = false}},
                               .editing = false,
                               .anchors = ui::kAnchorsAll});
    BtnDeleteDim.Create(TabPart, {.bounds = {353, 172, 75, 25}, .text = L"删除", .anchors = kBottomRight});
    EdtParameter.Create(TabPart, {.bounds = {128, 204, 218, 21}, .label = L"尺寸、特征和部件名:", .labelLeft = true,
                                  .anchors = kBottomLeft});
    EdtPrettyName.Create(TabPart, {.bounds = {128, 230, 218, 21}, .label = L"定 义 变 量 名:", .labelLeft = true,
                                   .anchors = kBottomLeft});
    EdtDescInfo.Create(TabPart, {.bounds = {128, 256, 218, 21}, .label = L"备 注:", .labelLeft = true,
                                 .anchors = kBottomLeft});
    LabelDescInfoHint.Create(TabPart, {.bounds = {352, 259, 0, 0}, .text = L"(选填)", .anchors = kBottomLeft});
    BtnAddDim.Create(TabPart, {.bounds = {353, 228, 75, 25}, .text = L"添加", .anchors = kBottomRight});
    EdtPrettyName.onChange = [this] { EdtPrettyNameChange(); };
    BtnAddDim.onClick = [this] { BtnAddDimClick(); };
    BtnDeleteDim.onClick = [this] { BtnDeleteDimClick(); };
    // The Enter key follows the page in front: here it adds a variable, on the property page it
    // creates a property.
    TabPart.onShow = [this] { SetDefaultButton(&BtnAddDim); };

    // Custom properties: the document's names at the left, the chosen ones at the right.
    FilePropList.Create(TabProperties, {.bounds = {4, 4, 178, 244}, .multiSelect = true,
                                        .anchors = ui::kAnchorLeft | ui::kAnchorTop | ui::kAnchorBottom});
    BtnRemoveFromFilePropList.Create(TabProperties, {.bounds = {190, 80, 50, 25}, .text = L">>"});
    BtnRemoveFromMyPropList.Create(TabProperties, {.bounds = {190, 116, 50, 25}, .text = L"<<"});
    MyPropList.Create(TabProperties, {.bounds = {248, 4, 180, 244}, .multiSelect = true, .anchors = ui::kAnchorsAll});
    LabelCreateMyProp.Create(TabProperties, {.bounds = {4, 262, 0, 0}, .text = L"属性名:", .anchors = kBottomLeft});
    EdtCreateMyProp.Create(TabProperties, {.bounds = {56, 258, 204, 21}, .style = ui::ComboBox::kDropDown,
                                           .dropDownCount = 12, .anchors = kBottomLeft});
    BtnCreateMyProp.Create(TabProperties, {.bounds = {268, 256, 75, 25}, .text = L"新建", .anchors = kBottomLeft});
    BtnRemoveFromFilePropList.onClick = [this] { BtnRemoveFromFilePropListClick(); };
    BtnRemoveFromMyPropList.onClick = [this] { BtnRemoveFromMyPropListClick(); };
    BtnCreateMyProp.onClick = [this] { BtnCreateMyPropClick(); };
    // The suggestions are read again each time the page is shown, so a changed option or property
    // file is picked up without a restart.
    TabProperties.onShow = [this] {
        SetDefaultButton(&BtnCreateMyProp);
        TabPropertiesShow();
    };

    CreateDrawingsPage();

    // Configuration.
    LabelUseConfig.Create(TabConfig, {.bounds = {12, 16, 0, 0}, .text = L"需要通过公式控制模型中的配置吗？"});
    RBUnUseConfig.Create(TabConfig, {.bounds = {12, 44, 410, 20}, .text = L"不，我的修改保存在当前被引用的配置中（默认）",
                                     .checked = true});
    RBUseConfig.Create(TabConfig, {.bounds = {12, 70, 410, 20}, .text = L"是，我需要将修改保存在指定的配置中"});
    // Attached only after both buttons exist, so the initial check of RBUnUseConfig cannot reach a
    // handler and store a choice.
    RBUnUseConfig.onClick = [this] { RBUnUseConfigClick(); };
    RBUseConfig.onClick = [this] { RBUseConfigClick(); };

    PageControl1.SetActivePage(&TabPart);
}

// ---------------------------------------------------------------- loading

void TBrevantoMainFrm::LoadComponentPages() {
    // Without a data module or an open project there is nothing to query, and the pages keep what
    // they show.
    if (!dbconnfrm || !ProjectOpen()) return;
    try {
        // The four loads use this connection and rely on it being open. An error in one of them
        // skips those after it and is shown once.
        dbconnfrm->Open();
        LoadDimensionGrid();
        LoadPropertyLists();
        LoadDrawingList();
        LoadConfigChoice();
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
    // Selecting another file does not have to show TabPart anew, so its onShow cannot be relied on
    // to set the button. The test leaves the default button of another page alone.
    if (PageControl1.ActivePage() == &TabPart) SetDefaultButton(&BtnAddDim);
}

// Runs the query through the data module's DimASQLite3Query and copies its rows into the grid. It
// expects an open connection and lets BrevError pass to the caller, as both the add and delete
// handlers need after their own changes.
void TBrevantoMainFrm::LoadDimensionGrid() {
    ProjectQuery& q = dbconnfrm->DimASQLite3Query;
    q.sql = kDimensionQuery;
    q.params = {ExtractFileName(EdtComponentName.Text()), EdtComponentConfig.Text()};
    q.active = true;
    q.Refresh(dbconnfrm->DimASQLite3DB);
    DimDBGrid.SetRows(q.rows);
}

// The chosen names must be loaded first: GetNewDocumentPropNames leaves out what MyPropList holds.
// In the other order a chosen property would appear in both lists.
void TBrevantoMainFrm::LoadPropertyLists() {
    MyPropList.Clear();
    FilePropList.Clear();
    // Chosen properties belong to the file as a whole, so only rows without a configuration are
    // read, whether that is stored as NULL or as an empty text. StoreMyProperties passes an empty
    // configuration to match.
    db::Statement st = dbconnfrm->DimASQLite3DB.Prepare(
        L"SELECT Parameter FROM tab_PartParams WHERE ComponentName = ? AND ParameterType = 'Custom Property' "
        L"AND IFNULL(ConfigName, '') = '' ORDER BY Id");
    // Parameters are bound from 1, while result columns are read from 0.
    st.Bind(1, ExtractFileName(EdtComponentName.Text()));
    while (st.Step()) MyPropList.AddItem(st.Text(0));
    FilePropList.SetItems(TextLines(GetNewDocumentPropNames(EdtComponentName.Text())));
}

void TBrevantoMainFrm::LoadConfigChoice() {
    bool useConfig = dbconnfrm->DimASQLite3DB
                         .QueryInt(L"SELECT COUNT(*) FROM tab_PartParams WHERE ComponentName = ? AND "
                                   L"ParameterType = 'Configuration'",
                                   ExtractFileName(EdtComponentName.Text()))
                         .value_or(0) > 0;
    // As a click would: a choice that changes is stored again.
    if (useConfig)
        RBUseConfig.SetChecked(true);
    else
        RBUnUseConfig.SetChecked(true);
}

// ---------------------------------------------------------------- dimensions, features and components

void TBrevantoMainFrm::EdtPrettyNameChange() {
    // Stays false when the pattern check throws, so the field is coloured as wrong instead of an
    // error box appearing while the user types.
    bool valid = false;
    try {
        valid = brev::RegexMatches(EdtPrettyName.Text(), kVariableNamePattern);
    } catch (const BrevError&) {
    }
    // The colour is only a hint. BtnAddDimClick checks the name again before it stores anything.
    EdtPrettyName.SetColor(valid ? CLR_NONE : kWrongName);
}

// Checks the input, inserts the row, reloads the grid and only then clears the fields. Every
// refusal or error returns earlier, so what was typed stays there to be corrected.
void TBrevantoMainFrm::BtnAddDimClick() {
    const std::wstring parameter = Trim(EdtParameter.Text());
    const std::wstring variable = Trim(EdtPrettyName.Text());
    const std::wstring remark = Trim(EdtDescInfo.Text());
    if (parameter.empty() || variable.empty()) {
        ui::ShowInfo(Handle(), L"请填写完整！      ");
        return;
    }
    try {
        // A VBScript keyword can have the form of a variable name and still not serve as one, so
        // it needs a test of its own.
        if (!brev::RegexMatches(EdtPrettyName.Text(), kVariableNamePattern) || IsVbsKeyword(variable)) {
            ui::ShowInfo(Handle(), L"不是合法的变量名称！      ");
            return;
        }
        dbconnfrm->Open();
        db::Connection& db = dbconnfrm->DimASQLite3DB;
        // VBScript does not tell "Width" from "width": both would be one variable.
        bool taken = IsScriptTemplateName(variable) ||
                     db.QueryInt(L"SELECT COUNT(*) FROM tab_PartParams WHERE PrettyName = ? COLLATE NOCASE", variable)
                             .value_or(0) > 0;
        // The count has no filter on file, configuration or parameter type, because the names must
        // be unique in the whole project. With "Width" defined for one part, "width" is refused
        // for another.
        if (taken) {
            ui::ShowInfo(Handle(), L"已经存在变量 " + variable + L" ,不可以重复!");
            return;
        }
        // ComponentName gets the file name without its path and ConfigName the selected
        // configuration, the same two values LoadDimensionGrid searches by. With other values the
        // new row would not show up in the grid.
        db.Execute(L"INSERT INTO tab_PartParams (AssemblyFileName, ComponentName, Parameter, PrettyName, "
                   L"ComponentFileName, ParameterType, DescInfo, ConfigName) VALUES ('', ?, ?, ?, '', 'Dimension', ?, ?)",
                   ExtractFileName(EdtComponentName.Text()), parameter, variable, remark, EdtComponentConfig.Text());
        // Reached only when the insert succeeded, since an error jumps to the handler.
        ProjectModified = true;
        LoadDimensionGrid();
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
        return;
    }
    EdtParameter.SetText(L"");
    EdtPrettyName.SetText(L"");
    EdtDescInfo.SetText(L"");
}

void TBrevantoMainFrm::BtnDeleteDimClick() {
    if (ui::ShowMessageBox(Handle(), L"删除定义的变量？", L"询问", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    // The row may lie outside the grid, for instance when it is empty, so it is checked before any
    // cell is read.
    const int row = DimDBGrid.Row();
    if (row < 0 || row >= DimDBGrid.RowCount()) return;
    const std::wstring parameter = DimDBGrid.Cell(row, kDimParameter);
    const std::wstring variable = DimDBGrid.Cell(row, kDimPrettyName);
    if (parameter.empty()) return;
    try {
        dbconnfrm->Open();
        db::Connection& db = dbconnfrm->DimASQLite3DB;
        // The variable and its output rules go together. The deletes take effect with Commit, so
        // an error in the second must not leave rules behind for a variable that is gone.
        db::Transaction t(db);
        // Only this variable: other variables of the same dimension and a property of the
        // same name are rows of their own.
        db.Execute(L"DELETE FROM tab_PartParams WHERE Id = ?", static_cast<int64_t>(_wtoi64(DimDBGrid.Cell(row, kDimId).c_str())));
        // FieldName holds the variable's name here, not the dimension's. The match is limited to
        // the same file, configuration and type and is exact in case, so a custom property's rule
        // with the same field name stays.
        db.Execute(L"DELETE FROM OutputData WHERE AssemblyName = ? AND FieldName = ? COLLATE BINARY AND ConfigName = ? "
                   L"AND Type = 'Dimension'",
                   ExtractFileName(EdtComponentName.Text()), variable, EdtComponentConfig.Text());
        t.Commit();
        ProjectModified = true;
        LoadDimensionGrid();
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
}

// ---------------------------------------------------------------- custom properties

void TBrevantoMainFrm::TabPropertiesShow() {
    std::wstring file;
    try {
        file = ReadOptionString(L"PropertyFile", L"");
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
        return;
    }
    // The property file is optional: when none is set or it does not exist, the combo box keeps
    // its items and no message appears.
    if (file.empty() || !FileExists(file)) return;
    std::ifstream in(std::filesystem::path(file), std::ios::binary);
    // Read in binary mode so that DecodeTextBytes gets the bytes unchanged, without line break
    // translation.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Replacing the items can disturb the edit field, so a name typed before the page was left is
    // kept and put back.
    const std::wstring typed = EdtCreateMyProp.Text();
    EdtCreateMyProp.SetItems(TextLines(DecodeTextBytes(bytes)));
    EdtCreateMyProp.SetText(typed);
}

// The comparison is exact, so "Weight" and "weight" count as two different properties.
bool TBrevantoMainFrm::IsInMyPropList(const std::wstring& name) const {
    for (int i = 0; i < MyPropList.Count(); ++i)
        if (MyPropList.Item(i) == name) return true;
    return false;
}

// Filters the document's names against MyPropList as it stands now. With A, B and C in the
// document and B chosen, the result is "A\r\nC\r\n"; TextLines makes no empty entry of the final
// break.
std::wstring TBrevantoMainFrm::GetNewDocumentPropNames(const std::wstring& document) {
    std::wstring names;
    for (const std::wstring& name : TextLines(GetDocCustomPropNames(document)))
        if (!IsInMyPropList(name)) names += name + L"\r\n";
    return names;
}

// Stores the complete list from the control, not a single change, so callers must update
// MyPropList first. BrevError passes to the caller, and ProjectModified is then not set here.
void TBrevantoMainFrm::StoreMyProperties() {
    brev::SetComponentProperties(EdtComponentName.Text(), L"", JoinLines(MyPropList.Items()), EdtbvxFilePath.Text());
    ProjectModified = true;
}

void TBrevantoMainFrm::BtnRemoveFromFilePropListClick() {
    // Each move shifts the items behind it, so the search starts again from the top. With items 1
    // and 2 selected, moving 1 puts the other at index 1, where the next pass finds it. Blank
    // items are passed over, and as every pass removes one item, the loop ends.
    for (;;) {
        int found = -1;
        for (int i = 0; i < FilePropList.Count() && found < 0; ++i)
            if (FilePropList.Selected(i) && !Trim(FilePropList.Item(i)).empty()) found = i;
        if (found < 0) break;
        MyPropList.AddItem(FilePropList.Item(found));
        FilePropList.DeleteItem(found);
    }
    try {
        StoreMyProperties();
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
}

void TBrevantoMainFrm::BtnRemoveFromMyPropListClick() {
    try {
        // Opened before the loop, so a failure to open leaves both lists as they were.
        dbconnfrm->Open();
        for (int i; (i = FirstSelected(MyPropList)) >= 0;) {
            // Copied first because the name is still needed for the other list and the DELETE,
            // while the item itself goes at the end of the pass.
            const std::wstring name = MyPropList.Item(i);
            FilePropList.AddItem(name);
            // The property's rules of this configuration go; those of other configurations stay.
            dbconnfrm->DimASQLite3DB.Execute(L"DELETE FROM OutputData WHERE AssemblyName = ? AND FieldName = ? AND "
                                             L"ConfigName = ? AND Type = 'Custom Property'",
                                             ExtractFileName(EdtComponentName.Text()), name, EdtComponentConfig.Text());
            // Removing the item is also what ends the loop, as FirstSelected would otherwise
            // return the same index again.
            MyPropList.DeleteItem(i);
        }
        StoreMyProperties();
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
}

void TBrevantoMainFrm::BtnCreateMyPropClick() {
    const std::wstring name = Trim(EdtCreateMyProp.Text());
    if (name.empty()) {
        ui::ShowInfo(Handle(), L"请填写属性名！      ");
        return;
    }
    if (IsInMyPropList(name)) {
        ui::ShowInfo(Handle(), L"已经存在相同的属性！      ");
        return;
    }
    // The name must be in the list before the store, because StoreMyProperties reads the list from
    // the control.
    MyPropList.AddItem(name);
    EdtCreateMyProp.SetText(L"");
    try {
        StoreMyProperties();
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
}

// ---------------------------------------------------------------- configuration

void TBrevantoMainFrm::RBUseConfigClick() {
    // Checking the button from LoadConfigChoice leads here as well as a click does. Without a
    // project or a selected file there is nowhere to store the choice.
    if (!ProjectOpen() || EdtComponentName.Text().empty()) return;
    try {
        // The flag is only ever raised here. Assigning the result directly would clear it on an
        // unchanged choice and lose track of earlier unsaved changes.
        if (StoreUseConfig(EdtComponentName.Text(), EdtbvxFilePath.Text(), true)) ProjectModified = true;
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
}

void TBrevantoMainFrm::RBUnUseConfigClick() {
    if (!ProjectOpen() || EdtComponentName.Text().empty()) return;
    try {
        // LoadConfigChoice checks this button for a file without a Configuration row. Storing that
        // choice again leaves the counts equal, so merely selecting a file does not mark the
        // project as modified.
        if (StoreUseConfig(EdtComponentName.Text(), EdtbvxFilePath.Text(), false)) ProjectModified = true;
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
}
