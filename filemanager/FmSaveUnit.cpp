/*
 * Shows the save options, keeps them in the configuration database and starts the save-back.
 * Opening the dialog creates its tables, fills the grid from the property list joined with the
 * stored values, and restores the boxes. OK writes grid and boxes back, checks the target folder,
 * hides the dialog and calls the save-back, which can read the live controls through Choices. The
 * free functions hold the database and file work and take the connection or path as a parameter,
 * so they need no dialog.
 */
#include "FmSaveUnit.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ConfigDbSchema.h"
#include "ConstUnit.h"
#include "FileDialogs.h"
#include "MessageBox.h"
#include "ReadOptionUnit.h"
#include "commonfunction.h"

namespace {

// Cells of this column hold "1" for ticked and "0" for empty; they are turned into a bool in
// GridRows and into "yes" or "no" in the table.
constexpr int kCheckCol = 2;

std::wstring BoolText(bool b) { return b ? L"True" : L"False"; }

// Accepts "1" as well as the "True" that BoolText writes, in any letter case; other text counts as
// false.
bool IsTrueText(const std::wstring& t) {
    std::wstring l = LowerCase(Trim(t));
    return l == L"true" || l == L"1";
}

// The two pictures of the "更新" column: an empty and a ticked box, as Windows draws them.
HBITMAP CheckBoxesBitmap() {
    // Both pictures lie side by side in one bitmap of 26 by 13 pixels, which the 13-pixel image
    // list takes as image 0 (empty) and image 1 (ticked).
    const int size = 13;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, size * 2, size);
    HGDIOBJ old = SelectObject(dc, bmp);
    for (int i = 0; i < 2; ++i) {
        RECT r{i * size, 0, i * size + size, size};
        DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT | (i ? DFCS_CHECKED : 0));
    }
    // A bitmap must not be selected in a device context when it is handed on, so the old one goes
    // back before the context is deleted. The caller owns the returned bitmap and deletes it.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return bmp;
}

} // namespace

void CreateSaveOptionTables(db::Connection& c) {
    for (const auto& sql : SaveOptionTablesSchema()) c.Exec(sql);
}

StoredSaveChoices ReadStoredChoices(db::Connection& c) {
    StoredSaveChoices s;
    auto text = [&](const wchar_t* name, const wchar_t* column) {
        // A parameter can stand for a value but not for a column, so the column name is joined
        // into the statement and the option name is bound.
        return c.QueryText(std::wstring(L"SELECT ") + column + L" FROM FilesManager WHERE OptionName = ?", name);
    };
    if (auto v = text(L"NotUpdateProp", L"OptionBool")) s.notUpdateProp = IsTrueText(*v);
    if (auto v = text(L"AddDrwProp", L"OptionBool")) s.addDrwProp = IsTrueText(*v);
    // The number becomes the item index of a list with five entries; a stored 7, for example,
    // falls back to 0.
    if (auto v = c.QueryInt(L"SELECT OptionInt FROM FilesManager WHERE OptionName = ?", L"WhereSaveProp"))
        s.whereSaveProp = *v >= 0 && *v <= 4 ? static_cast<int>(*v) : 0;
    if (auto v = text(L"UpdateUnitsSystem", L"OptionBool")) s.updateUnitsSystem = IsTrueText(*v);
    if (auto v = text(L"ChkUpdateFileCount", L"OptionBool")) s.chkUpdateFileCount = IsTrueText(*v);
    return s;
}

// Deletes and rewrites inside one transaction, so a failure between the two cannot leave the
// tables empty. Both tables are emptied completely: a property that is not in `rows`, or an option
// not written below, is gone afterwards. A new option therefore needs a line here and one in
// ReadStoredChoices.
void WritePropOption(db::Connection& c, const StoredSaveChoices& s, const std::vector<ExtraProp>& rows) {
    db::Transaction t(c);
    c.Exec(L"DELETE FROM CustomProp");
    int id = 0;
    for (const auto& r : rows) {
        // Skipped before the id is raised, so ids run without gaps: the names A, blank, B are
        // stored as A with 1 and B with 2.
        if (Trim(r.name).empty()) continue;
        c.Execute(L"INSERT INTO CustomProp (id, KeyName, KeyValue, Checked) VALUES (?, ?, ?, ?)", ++id, r.name, r.value,
                  r.checked ? L"yes" : L"no");
    }
    c.Exec(L"DELETE FROM FilesManager");
    auto boolRow = [&](const wchar_t* name, bool value) {
        c.Execute(L"INSERT INTO FilesManager (OptionName, OptionBool) VALUES (?, ?)", name, BoolText(value));
    };
    boolRow(L"NotUpdateProp", s.notUpdateProp);
    boolRow(L"AddDrwProp", s.addDrwProp);
    c.Execute(L"INSERT INTO FilesManager (OptionName, OptionInt) VALUES (?, ?)", L"WhereSaveProp", s.whereSaveProp);
    boolRow(L"UpdateUnitsSystem", s.updateUnitsSystem);
    boolRow(L"ChkUpdateFileCount", s.chkUpdateFileCount);
    t.Commit();
}

std::wstring ReadKeyValue(db::Connection& c, const std::wstring& table, const std::wstring& keyName,
                          const std::wstring& column) {
    // Table and column are the dialog's own names, never input.
    return c.QueryText(L"SELECT " + column + L" FROM " + table + L" WHERE KeyName = ?", keyName).value_or(L"");
}

std::vector<std::wstring> PropertyListLines(const std::wstring& propertyFile, const std::vector<PropColumn>& props) {
    std::vector<std::wstring> lines;
    if (propertyFile.empty() || !FileExists(propertyFile)) {
        lines.push_back(kPropFilePlaceholder);
    } else {
        // Binary mode hands over the bytes unchanged; text mode on Windows would alter line ends
        // and stop at a 0x1A byte, which may be half of a UTF-16 character.
        std::ifstream in(std::filesystem::path(propertyFile), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::wstring text = DecodeTextBytes(bytes);
        size_t start = 0;
        // The last line needs no line break. With "A\nB" the ends are 1 and 3, and start goes 0,
        // 2, 4, which passes the size of 3 and ends the loop; an empty text gives one blank line,
        // which is dropped.
        while (start <= text.size()) {
            size_t end = text.find(L'\n', start);
            if (end == std::wstring::npos) end = text.size();
            std::wstring line = Trim(text.substr(start, end - start));
            if (!line.empty()) lines.push_back(line);
            start = end + 1;
        }
    }
    std::vector<std::wstring> kept;
    for (const auto& line : lines) {
        bool own = false;
        // The comparison is exact, including letter case; only surrounding blanks are ignored.
        for (const auto& p : props) own = own || line == Trim(p.customName);
        if (!own) kept.push_back(line);
    }
    return kept;
}

TFileManagerConfigFrm::TFileManagerConfigFrm(HWND owner, std::vector<PropColumn> props, RunSave runSave)
    : props_(std::move(props)), runSave_(std::move(runSave)) {
    Create({.caption = L"文件管理器选项",
            .clientSize = {528, 395},
            .borderStyle = ui::bsDialog,
            .borderIcons = ui::biSystemMenu,
            .owner = owner,
            .className = L"TFileManagerConfigFrm",
            .font = {.face = L"Tahoma", .points = 8}});
    // The image list is filled before StringGrid1 is created, because the grid's column takes its
    // handle.
    checkImages_.Create(13, 13);
    HBITMAP boxes = CheckBoxesBitmap();
    checkImages_.AddBitmap(boxes);
    DeleteObject(boxes);

    GroupBox1.Create(*this, {.bounds = {8, 4, 512, 196}, .caption = L"其他属性"});
    StringGrid1.Create(GroupBox1, {.bounds = {8, 18, 496, 170},
                                   .columns = {{.title = L"属性", .width = 80},
                                               {.title = L"属性值", .width = 191},
                                               {.title = L"更新", .width = 80, .readOnly = true,
                                                .images = checkImages_.Handle()}},
                                   .editing = true});
    Label13.Create(*this, {.bounds = {8, 214, 90, 16}, .text = L"属性保存位置"});
    whereProp.Create(*this, {.bounds = {100, 210, 300, 21},
                             .items = {L"保存到默认位置", L"保存到配置属性", L"保存到配置属性并删除同名自定义属性",
                                       L"保存到自定义属性", L"保存到自定义属性并删除同名配置属性"},
                             .itemIndex = 0});
    updateUnitsSystem.Create(*this, {.bounds = {8, 244, 160, 18}, .text = L"更新单位系统"});
    updateprofile.Create(*this, {.bounds = {180, 244, 160, 18}, .text = L"不保存属性"});
    chkadddrwprofile.Create(*this, {.bounds = {350, 244, 170, 18}, .text = L"增加、更新工程图文件属性(较慢)"});
    chkadddrwprofile.SetVisible(false);
    ChkUpdateFileCount.Create(*this, {.bounds = {8, 274, 160, 18}, .text = L"更新“数量”"});
    EdtBeilv.Create(*this, {.bounds = {240, 272, 60, 21}, .label = L"数量倍率", .text = L"1", .labelLeft = true,
                            .digitsOnly = true});
    UpDown1.Create(*this, {.associate = &EdtBeilv, .min = 1, .max = 1000, .position = 1});
    Chknewplace.Create(*this, {.bounds = {8, 304, 160, 18}, .text = L"保存到新地址"});
    ChKIncludeDrw.Create(*this, {.bounds = {180, 304, 160, 18}, .text = L"包括工程图", .checked = true});
    Edtsavepath.Create(*this, {.bounds = {8, 328, 420, 21}});
    btnbrowse.Create(*this, {.bounds = {436, 327, 84, 23}, .text = L"浏览..."});
    btnSaveOption.Create(*this, {.bounds = {356, 362, 80, 25}, .text = L"确定", .isDefault = true});
    BtnCancle.Create(*this, {.bounds = {440, 362, 80, 25}, .text = L"取消", .isCancel = true});
    SetDefaultButton(&btnSaveOption);
    SetCancelButton(&BtnCancle);

    Chknewplace.onClick = [this] { ChknewplaceClick(); };
    ChkUpdateFileCount.onClick = [this] { ChkUpdateFileCountClick(); };
    btnbrowse.onClick = [this] { btnbrowseClick(); };
    btnSaveOption.onClick = [this] { btnSaveOptionClick(); };
    BtnCancle.onClick = [this] { BtnCancleClick(); };
    StringGrid1.onCellClick = [this](int row, int col) { StringGrid1MouseUp(row, col); };
    StringGrid1.onKeyUp = [this](WORD key) {
        // The space bar goes through the mouse handler, which ignores other columns, so it ticks
        // only when the current cell is in the tick column.
        if (key == VK_SPACE && StringGrid1.Row() >= 0) StringGrid1MouseUp(StringGrid1.Row(), StringGrid1.Col());
    };
    // Run last, since both work on controls created above and ReadPropOption needs the connection
    // that FormCreate opens.
    FormCreate();
    FormShow();
}

void TFileManagerConfigFrm::FormCreate() {
    SQLite3DB.Open(ConfigDbPath, ConfigDbPassword);
    Edtsavepath.SetEnabled(false);
    btnbrowse.SetEnabled(false);
}

void TFileManagerConfigFrm::FormShow() { ReadPropOption(); }

// The tables are created before the first read. The grid's rows come from the property list, not
// from CustomProp: a stored property no longer in the list is not shown, and the next OK removes
// it.
void TFileManagerConfigFrm::ReadPropOption() {
    CreateSaveOptionTables(SQLite3DB);
    std::vector<std::vector<std::wstring>> rows;
    for (const auto& name : PropertyListLines(ReadOptionString(L"PropertyFile", L""), props_))
        rows.push_back({name, ReadKeyValue(SQLite3DB, L"CustomProp", name, L"KeyValue"),
                        ReadKeyValue(SQLite3DB, L"CustomProp", name, L"Checked") == L"yes" ? L"1" : L"0"});
    StringGrid1.SetRows(std::move(rows));
    StoredSaveChoices s = ReadStoredChoices(SQLite3DB);
    updateprofile.SetChecked(s.notUpdateProp);
    chkadddrwprofile.SetChecked(s.addDrwProp);
    whereProp.SetItemIndex(s.whereSaveProp);
    updateUnitsSystem.SetChecked(s.updateUnitsSystem);
    bool saveCount = ReadOptionBool(L"SaveCount", false);
    // With SaveCount off, the box is cleared and locked whatever was stored, so OK then stores
    // "False".
    ChkUpdateFileCount.SetChecked(saveCount && s.chkUpdateFileCount);
    ChkUpdateFileCount.SetEnabled(saveCount);
    // Called directly so that the factor field and its arrows match the box just set.
    ChkUpdateFileCountClick();
}

std::vector<ExtraProp> TFileManagerConfigFrm::GridRows() const {
    std::vector<ExtraProp> rows;
    for (int r = 0; r < StringGrid1.RowCount(); ++r)
        rows.push_back({StringGrid1.Cell(r, 0), StringGrid1.Cell(r, 1), StringGrid1.Cell(r, kCheckCol) == L"1"});
    return rows;
}

void TFileManagerConfigFrm::WritePropOption() {
    // ItemIndex can be negative when nothing is selected; that is stored as 0, the default place.
    StoredSaveChoices s{updateprofile.Checked(), chkadddrwprofile.Checked(), std::max(whereProp.ItemIndex(), 0),
                        updateUnitsSystem.Checked(), ChkUpdateFileCount.Checked()};
    ::WritePropOption(SQLite3DB, s, GridRows());
}

// A snapshot of the controls at the time of the call. The factor and the path are passed as typed,
// and the extra properties include rows with a blank name, which only the stored copy leaves out.
SaveChoices TFileManagerConfigFrm::Choices() const {
    SaveChoices c;
    c.updateUnitsSystem = updateUnitsSystem.Checked();
    c.whereProp = std::max(whereProp.ItemIndex(), 0);
    c.updateprofile = updateprofile.Checked();
    c.extraProps = GridRows();
    c.updateFileCount = ChkUpdateFileCount.Checked();
    c.factorText = EdtBeilv.Text();
    c.newPlace = Chknewplace.Checked();
    c.savePath = Edtsavepath.Text();
    c.includeDrw = ChKIncludeDrw.Checked();
    return c;
}

void TFileManagerConfigFrm::StringGrid1MouseUp(int row, int col) {
    if (col != kCheckCol || row < 0) return;
    StringGrid1.SetCell(row, col, StringGrid1.Cell(row, col) == L"1" ? L"0" : L"1");
}

void TFileManagerConfigFrm::ChknewplaceClick() {
    Edtsavepath.SetEnabled(Chknewplace.Checked());
    btnbrowse.SetEnabled(Chknewplace.Checked());
}

void TFileManagerConfigFrm::ChkUpdateFileCountClick() {
    EdtBeilv.SetEnabled(ChkUpdateFileCount.Checked());
    UpDown1.SetEnabled(ChkUpdateFileCount.Checked());
}

void TFileManagerConfigFrm::btnbrowseClick() {
    if (auto folder = ui::FolderDialog(Handle(), {.caption = L"图纸保存到...", .newFolderButton = true}))
        Edtsavepath.SetText(*folder);
    else
        ui::ShowMessageBox(Handle(), kChooseSavePath, L"信息", MB_ICONINFORMATION);
}

void TFileManagerConfigFrm::btnSaveOptionClick() {
    // Ends an open cell edit before WritePropOption reads the grid's cells.
    StringGrid1.EndEdit(true);
    // Stored before the folder is checked, so the choices are kept even when a missing or wrong
    // path leaves the dialog open.
    WritePropOption();
    if (Chknewplace.Checked()) {
        // An empty path opens the folder dialog once; if the field is still empty after that, OK
        // stops and the user can go on editing.
        if (Edtsavepath.Text().empty()) btnbrowseClick();
        if (Edtsavepath.Text().empty()) return;
        if (!DirectoryExists(Edtsavepath.Text())) {
            ui::ShowMessageBox(Handle(), kBadSavePath, L"信息", MB_ICONINFORMATION);
            return;
        }
    }
    // Hidden, not closed: the callback receives this dialog and may read its controls, so the
    // result is set and the dialog closed after it returns.
    Hide();
    if (runSave_) runSave_(*this);
    SetModalResult(ui::mrOk);
    Close();
}

void TFileManagerConfigFrm::BtnCancleClick() {
    SetModalResult(ui::mrCancel);
    Close();
}
