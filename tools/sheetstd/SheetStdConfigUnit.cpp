/*
 * Runs the options dialog on two pieces of state: values_ holds the chosen template name for each
 * paper row, and picks_ the file names found in the template folder. Showing the dialog loads the
 * stored options, lists the folder and disables what the two check boxes leave unused. Edits in a
 * row's box go back into values_, and Options() gathers controls and values_ into the struct that
 * is both stored and run. Confirming validates, stores, hides the dialog and starts the list
 * window's run; cancelling reloads the stored options.
 */
#include "SheetStdConfigUnit.h"

#include <algorithm>

#include "FileDialogs.h"
#include "MessageBox.h"
#include "SheetStdUnit.h"
#include "commonfunction.h"

namespace {

constexpr SIZE kClientSize = {404, 394};

} // namespace

TSheetStdConfigFrm::TSheetStdConfigFrm(TSheetStdFrm& list) : list_(list) {
    Create({.caption = L"选项",
            .clientSize = kClientSize,
            .borderStyle = ui::bsDialog,
            .borderIcons = ui::biSystemMenu,
            .owner = GetAncestor(list.Handle(), GA_ROOT),
            .className = L"TSheetStdConfigFrm"});

    GroupBox1.Create(*this, {.bounds = {8, 6, 388, 88}, .caption = L"绘图标准"});
    UseStdReplace.Create(GroupBox1, {.bounds = {12, 18, 200, 17}, .text = L"替换“绘图标准”"});
    Label1.Create(GroupBox1, {.bounds = {12, 42, 200, 14}, .text = L"绘图标准文件："});
    stdFile.Create(GroupBox1, {.bounds = {12, 58, 282, 21}});
    getstdfile.Create(GroupBox1, {.bounds = {300, 56, 75, 25}, .text = L"浏览..."});

    GroupBox2.Create(*this, {.bounds = {8, 98, 388, 250}, .caption = L"图框"});
    UseDrwReplace.Create(GroupBox2, {.bounds = {12, 18, 200, 17}, .text = L"替换“图纸格式”"});
    ColumnSize.Create(GroupBox2, {.bounds = {12, 40, 90, 14}, .text = L"图纸大小"});
    ColumnFile.Create(GroupBox2, {.bounds = {106, 40, 200, 14}, .text = L"对应的图纸格式文件"});
    for (int i = 0; i < 7; ++i) {
        // Rows are 22 apart: the last, i = 6, starts at 188 and ends at 209, just above the folder
        // box at 217.
        const int y = 56 + i * 22;
        RowCaption[i].Create(GroupBox2, {.bounds = {12, y + 3, 90, 14}, .text = kPaperRows[i]});
        FileNameVe[i].Create(GroupBox2, {.bounds = {106, y, 269, 21}, .dropDownCount = 12});
        // Keeps values_ in step with the box, since Options() reads values_ and not the boxes; i
        // is captured by value because the loop variable is gone when the handler runs.
        FileNameVe[i].onChange = [this, i] { values_[i] = FileNameVe[i].Text(); };
    }
    EditFilePath.Create(GroupBox2, {.bounds = {12, 217, 282, 21}, .readOnly = true});
    btntmpPath.Create(GroupBox2, {.bounds = {300, 215, 75, 25}, .text = L"浏览..."});

    btnSaveStandard.Create(*this, {.bounds = {236, 358, 75, 25}, .text = L"确定", .isDefault = true});
    btnCancleStandard.Create(*this, {.bounds = {321, 358, 75, 25}, .text = L"取消", .isCancel = true});
    SetDefaultButton(&btnSaveStandard);
    SetCancelButton(&btnCancleStandard);

    onShow = [this] { FormShow(); };
    btnSaveStandard.onClick = [this] { btnSaveStandardClick(); };
    btnCancleStandard.onClick = [this] { btnCancleStandardClick(); };
    btntmpPath.onClick = [this] { btntmpPathClick(); };
    getstdfile.onClick = [this] { getstdfileClick(); };
    UseStdReplace.onClick = [this] { UseStdReplaceClick(); };
    UseDrwReplace.onClick = [this] { UseDrwReplaceClick(); };
    EditFilePath.onChange = [this] { EditFilePathChange(); };
}

// Rebuilds one row's box from picks_ and values_. With picks_ of a and b and a stored c, the box
// lists c, a, b and selects c; an empty value selects nothing.
void TSheetStdConfigFrm::ShowValue(int row) {
    ui::ComboBox& c = FileNameVe[row];
    std::vector<std::wstring> items = picks_;
    // A stored choice shows even before the folder's names are listed.
    if (!values_[row].empty() && std::find(items.begin(), items.end(), values_[row]) == items.end())
        items.insert(items.begin(), values_[row]);
    c.SetItems(items);
    c.SetItemIndex(values_[row].empty() ? -1 : c.IndexOf(values_[row]));
}

void TSheetStdConfigFrm::SetTemplateValue(int row, const std::wstring& value) {
    values_[row] = value;
    ShowValue(row);
}

SheetStdOptions TSheetStdConfigFrm::Options() const {
    SheetStdOptions o;
    o.replaceStandard = UseStdReplace.Checked();
    o.standardFile = stdFile.Text();
    o.replaceDraw = UseDrwReplace.Checked();
    o.templateFolder = EditFilePath.Text();
    o.templates = values_;
    return o;
}

void TSheetStdConfigFrm::FormShow() {
    ReadStandardOption();
    FillTemplateLists(EditFilePath.Text());
    UpdateControlStates();
}

void TSheetStdConfigFrm::ReadStandardOption() {
    // Both start out empty, and o is filled first: if only the folder setting fails to read, the
    // stored options still apply.
    SheetStdOptions o;
    std::wstring fallback;
    try {
        o = ReadSheetStdOptions();
        fallback = ReadSheetStdFolders();
    } catch (const BrevError&) {
        // Without the settings the dialog opens empty.
    }
    EditFilePath.SetText(o.templateFolder);
    UseStdReplace.SetChecked(o.replaceStandard);
    stdFile.SetText(FileExists(o.standardFile) ? o.standardFile : L"");
    // A stored folder that is gone gives way to the fallback, and to an empty box if that is gone
    // too.
    if (!DirectoryExists(EditFilePath.Text())) EditFilePath.SetText(DirectoryExists(fallback) ? fallback : L"");
    UseDrwReplace.SetChecked(o.replaceDraw);
    const std::wstring folder = IncludeTrailingBackslash(EditFilePath.Text());
    // Assigned after the folder text is set, because EditFilePathChange blanks every row.
    for (int i = 0; i < 7; ++i) {
        // Only a template directly in the folder can be used by the run.
        values_[i] = !o.templates[i].empty() && FileExists(folder + o.templates[i]) ? o.templates[i] : L"";
        ShowValue(i);
    }
}

void TSheetStdConfigFrm::WriteStandardOption() { WriteSheetStdOptions(Options()); }

// Template names are relative to the folder, so a new existing folder voids all seven; text that
// names no folder leaves them alone.
void TSheetStdConfigFrm::EditFilePathChange() {
    if (!DirectoryExists(EditFilePath.Text())) return;
    for (int i = 0; i < 7; ++i) SetTemplateValue(i, L"");
}

// A folder that does not exist leaves the earlier picks_ in place.
void TSheetStdConfigFrm::FillTemplateLists(const std::wstring& folder) {
    if (!DirectoryExists(folder)) return;
    picks_.clear();
    ForEachFileIn(folder, L"*.slddrt", [&](const std::wstring& path) { picks_.push_back(ExtractFileName(path)); });
    for (int i = 0; i < 7; ++i) ShowValue(i);
}

void TSheetStdConfigFrm::UpdateControlStates() {
    const bool drw = UseDrwReplace.Checked(), std = UseStdReplace.Checked();
    for (auto& c : FileNameVe) c.SetEnabled(drw);
    EditFilePath.SetEnabled(drw);
    btntmpPath.SetEnabled(drw);
    stdFile.SetEnabled(std);
    getstdfile.SetEnabled(std);
}

void TSheetStdConfigFrm::btntmpPathClick() {
    std::optional<std::wstring> folder = ui::FolderDialog(Handle(), {.caption = L"图纸格式位置...", .newFolderButton = true});
    if (!folder) {
        ui::ShowInfo(Handle(), L"请选择图纸格式位置！      ");
        return;
    }
    EditFilePath.SetText(*folder);
    FillTemplateLists(*folder);
}

void TSheetStdConfigFrm::getstdfileClick() {
    std::vector<std::wstring> files = ui::OpenFileDialog(
        Handle(), {.filter = L"制图标准文件(*.sldstd)|*.sldstd", .initialDir = EditFilePath.Text()});
    if (!files.empty()) stdFile.SetText(files.front());
}

// Each failed check leaves the dialog open with nothing stored. Missing templates are not checked
// here: ReplaceSheets reports them sheet by sheet.
void TSheetStdConfigFrm::btnSaveStandardClick() {
    if (!UseStdReplace.Checked() && !UseDrwReplace.Checked()) {
        ui::ShowInfo(Handle(), L"选项不完整！      ");
        return;
    }
    if (list_.ListBox1.Count() == 0) {
        ui::ShowInfo(Handle(), L"没有文件！      ");
        return;
    }
    if (UseStdReplace.Checked() && !FileExists(stdFile.Text())) {
        ui::ShowInfo(Handle(), L"制图标准文件不存在！      ");
        return;
    }
    // A failed write is swallowed there, so the run takes Options() from the controls rather than
    // reading the settings back.
    WriteStandardOption();
    SetModalResult(ui::mrOk);
    Hide();
    list_.ReplceDraw(Options());
    Close();
}

// The dialog object is reused, so cancelled edits are replaced by the stored options.
void TSheetStdConfigFrm::btnCancleStandardClick() {
    ReadStandardOption();
    Close();
}
