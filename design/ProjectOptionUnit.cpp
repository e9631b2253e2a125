/*
 * Reads, shows and writes the options of a project, and also collects the name and model for a new
 * one. ProjectOptionEditMode picks between the two jobs: FormShow either loads the open project or
 * clears the fields, and OK either writes the project or has the main window create one. Options
 * travel as text in a ProjOptions between the working copy and the controls, read by
 * ReadProjOptions and written in one transaction by WriteProjOptions. Passwords take a separate
 * path through SavePassword, which stores them at once. The dialog is only hidden on closing, so
 * its controls keep their contents from one show to the next.
 */
#include "ProjectOptionUnit.h"

#include <algorithm>

#include "BrevantoMainUnit.h"
#include "BrevError.h"
#include "ContainerEnabling.h"
#include "Database.h"
#include "DbKey.h"
#include "FileDialogs.h"
#include "MessageBox.h"
#include "PasswordUnit.h"
#include "commonfunction.h"

// True while the dialog edits the open project, false while it sets up a new one. FormShow and
// BtnOKClick both read it, so it must not change while the dialog is shown.
bool ProjectOptionEditMode = false;

namespace {

constexpr wchar_t kModelFilter[] = L"Solidworks文件(*.sldasm,*.sldprt)|*.sldasm;*.sldprt|Solidworks装配体(*.sldasm)|*.sldasm|"
                                   L"Solidworks零件(*.sldprt)|*.sldprt";
// WriteProjOptions pairs these by index with its own array of values, and ReadProjOptions compares
// against the same names, so order and spelling must agree in all three places.
constexpr const wchar_t* kSqlKeys[] = {L"EdtSQLServer", L"EdtSQLUser", L"EdtSQLPassword", L"EdtSQLDatabase"};

// The lower-cased text up to and including the first backslash: "D:\Work\a.sldasm" gives "d:\".
// Without a backslash, find returns npos, npos + 1 wraps to 0 and the result is empty.
std::wstring DriveOf(const std::wstring& path) { return LowerCase(path.substr(0, path.find(L'\\') + 1)); }

// Deleting before inserting leaves one row per name, whether there were none or several before. A
// non-null text goes to OptionText and value is ignored; a null text stores value in OptionInt.
// The two statements belong together, so call this inside a transaction.
void ReplaceSetting(db::Connection& db, const wchar_t* name, const std::wstring* text, int64_t value) {
    db.Execute(L"DELETE FROM ProjSettings WHERE OptionName = ?", name);
    if (text)
        db.Execute(L"INSERT INTO ProjSettings (OptionName, OptionText) VALUES (?, ?)", name, *text);
    else
        db.Execute(L"INSERT INTO ProjSettings (OptionName, OptionInt) VALUES (?, ?)", name, value);
}

} // namespace

// Without a ProjInfo row 1, or without a row for some setting, the matching members keep the
// defaults of ProjOptions.
ProjOptions ReadProjOptions(const std::wstring& workingCopy) {
    ProjOptions o;
    db::Connection db;
    db.OpenExisting(workingCopy, DbKeyText());
    db::Statement st = db.Prepare(L"SELECT projname, RelativePath, mainfile, UIWidth, UIHeight, programlang, "
                                  L"ReadPassword, WritePassword FROM ProjInfo WHERE id = 1");
    if (st.Step()) {
        o.projname = st.Text(0);
        // tempMainFile keeps RelativePath exactly as stored, even when it is blank and mainFile
        // falls back to the mainfile column. The two then differ, so the next WriteProjOptions
        // fills in the missing RelativePath although the user changed nothing.
        o.mainFile = o.tempMainFile = st.Text(1);
        if (Trim(o.mainFile).empty()) o.mainFile = st.Text(2);
        o.uiWidth = std::to_wstring(st.Int(3));
        o.uiHeight = std::to_wstring(st.Int(4));
        o.programlang = static_cast<int>(st.Int(5));
        // Only whether a password is present leaves this function, not its text; the dialog needs
        // no more to fill its fields.
        o.readPasswordSet = !Trim(st.Text(6)).empty();
        o.writePasswordSet = !Trim(st.Text(7)).empty();
    }
    // The order by id matters when a name occurs twice: the later row overwrites the earlier one.
    // Names not listed below are skipped.
    st = db.Prepare(L"SELECT OptionName, OptionInt, OptionText FROM ProjSettings ORDER BY id");
    while (st.Step()) {
        const std::wstring name = st.Text(0);
        if (name == L"cbdatabasetype") o.databaseType = static_cast<int>(st.Int(1));
        else if (name == L"AccessPath") o.accessPath = st.Text(2);
        else if (name == L"EdtSQLServer") o.sqlServer = st.Text(2);
        else if (name == L"EdtSQLUser") o.sqlUser = st.Text(2);
        else if (name == L"EdtSQLPassword") o.sqlPassword = st.Text(2);
        else if (name == L"EdtSQLDatabase") o.sqlDatabase = st.Text(2);
    }
    return o;
}

// Throws BrevError for a size that is no number; the caller shows the message. Nothing is
// committed unless every statement has run.
void WriteProjOptions(const std::wstring& workingCopy, const ProjOptions& o) {
    db::Connection db;
    db.OpenExisting(workingCopy, DbKeyText());
    db::Transaction tx(db);
    // OK may come without the field being left: the same reading and limits as leaving it.
    // An empty field is the smallest size, where the page starts.
    auto size = [](const std::wstring& text, int min, int max) {
        if (Trim(text).empty()) return min;
        std::optional<int> v = ClampedSize(text, min, max);
        if (!v) throw BrevError(L"'" + text + L"' is not a valid integer value");
        return *v;
    };
    // Both sizes are read before the first statement, so a bad number throws while the tables are
    // still untouched.
    const int width = size(o.uiWidth, kUIWidthMin, kUIWidthMax), height = size(o.uiHeight, kUIHeightMin, kUIHeightMax);
    ReplaceSetting(db, L"cbdatabasetype", nullptr, o.databaseType);
    ReplaceSetting(db, L"AccessPath", &o.accessPath, 0);
    // Same order as kSqlKeys: server, user, password, database.
    const std::wstring* sql[] = {&o.sqlServer, &o.sqlUser, &o.sqlPassword, &o.sqlDatabase};
    for (int i = 0; i < 4; ++i) ReplaceSetting(db, kSqlKeys[i], sql[i], 0);
    db.Execute(L"UPDATE ProjInfo SET projname = ?, UIWidth = ?, UIHeight = ?, programlang = ? WHERE id = 1", o.projname,
               width, height, o.programlang);
    // Equal texts mean the model was not changed since it was read, and both path columns stay as
    // they are. This matters because the field usually shows the stored relative path, which must
    // not be taken for a newly chosen full path and converted again.
    if (o.mainFile != o.tempMainFile) {
        const std::wstring folder = ExtractFileDir(workingCopy);
        // A relative path exists only within one drive. For a project in D:\Jobs, a model on D:
        // gets its full path in mainfile and a path relative to D:\Jobs in RelativePath; a model
        // on E: gets the full path in both.
        if (DriveOf(o.mainFile) == DriveOf(workingCopy))
            db.Execute(L"UPDATE ProjInfo SET mainfile = ?, RelativePath = ? WHERE id = 1", o.mainFile,
                       GetRelativePath(o.mainFile, folder));
        else
            db.Execute(L"UPDATE ProjInfo SET mainfile = ?, RelativePath = ? WHERE id = 1", o.mainFile, o.mainFile);
    }
    tx.Commit();
}

// Relative to the project's folder when both are on one drive, otherwise unchanged. An empty
// workingCopy has an empty drive, so a full path such as "C:\data\a.mdb" comes back as chosen.
std::wstring StoredAccessPath(const std::wstring& chosen, const std::wstring& workingCopy) {
    if (DriveOf(chosen) != DriveOf(workingCopy)) return chosen;
    return GetRelativePath(chosen, ExtractFileDir(workingCopy));
}

// Tells two cases apart: text that is no integer gives nullopt, while a number out of range is
// moved to the nearer limit. With limits 100 and 900, "50" gives 100 and "1200" gives 900. min
// must not exceed max.
std::optional<int> ClampedSize(const std::wstring& text, int min, int max) {
    std::optional<int> v = IntegerFromText(Trim(text));
    if (!v) return std::nullopt;
    return std::clamp(*v, min, max);
}

// ---------------------------------------------------------------- the dialog

TProjectOptionFrm::TProjectOptionFrm(HWND owner) {
    // Each control is created after the parent it is given, and each up-down after its edit field;
    // keep that order when adding controls.
    Create({.caption = L"项目属性",
            .clientSize = {494, 388},
            .borderStyle = ui::bsDialog,
            .borderIcons = ui::biSystemMenu,
            .owner = owner,
            .className = L"TProjectOptionFrm"});
    PageControl1.Create(*this, {.bounds = {8, 8, 478, 336}});
    TabNormal.Create(PageControl1, {.caption = L"常规"});
    TabUI.Create(PageControl1, {.caption = L"界面"});
    TabOutPut.Create(PageControl1, {.caption = L"输出选项", .tabVisible = false});
    TabProtect.Create(PageControl1, {.caption = L"密码保护"});
    Tabdatabase.Create(PageControl1, {.caption = L"连接数据库"});

    Edtprjname.Create(TabNormal, {.bounds = {16, 32, 436, 21}, .label = L"项目名称："});
    EdtMainFile.Create(TabNormal, {.bounds = {16, 84, 352, 21}, .label = L"Solidworks 3D文件："});
    BtnBrowsersldFile.Create(TabNormal, {.bounds = {376, 82, 76, 25}, .text = L"浏览..."});
    // Hidden memory for the RelativePath that was loaded. SaveProjOptions passes it on as
    // tempMainFile, against which WriteProjOptions detects a changed model.
    tempEdtMainFile.Create(TabNormal, {.bounds = {16, 250, 100, 21}});
    tempEdtMainFile.SetVisible(false);
    RadioGroupLang.Create(TabNormal, {.bounds = {16, 124, 436, 60}, .caption = L"使用的编程语言(选定后不能更改)",
                                      .items = {L"Vbscript", L"Excel公式"}, .itemIndex = 0});
    // Though hidden, the group still carries programlang: loading sets its index and saving writes
    // it back, so the stored value survives an edit.
    RadioGroupLang.SetVisible(false);
    BtnUseOpenAssembly.Create(TabNormal, {.bounds = {16, 196, 160, 25}, .text = L"使用当前打开的装配体"});
    BtnUseOpenAssembly.SetVisible(false);

    EditUIWidth.Create(TabUI, {.bounds = {16, 32, 80, 21}, .label = L"界面宽度", .text = L"560"});
    // The limits are the constants that ClampedSize is called with, so the arrows and typed text
    // obey the same range. The position repeats the starting text of the field.
    UpDownUIWidth.Create(TabUI, {.associate = &EditUIWidth, .min = kUIWidthMin, .max = kUIWidthMax, .position = 560});
    LabelUIWidthNote.Create(TabUI, {.bounds = {120, 35, 0, 0}, .text = L"默认560像素"});
    EditUIHeight.Create(TabUI, {.bounds = {16, 84, 80, 21}, .label = L"界面高度", .text = L"440"});
    UpDownUIHeight.Create(TabUI, {.associate = &EditUIHeight, .min = kUIHeightMin, .max = kUIHeightMax, .position = 440});
    LabelUIHeightNote.Create(TabUI, {.bounds = {120, 87, 0, 0}, .text = L"默认440像素"});

    RadioGroupDrawingUpdate.Create(TabOutPut, {.bounds = {16, 16, 436, 64}, .caption = L"工程图更新：",
                                               .items = {L"打开时更新(默认)", L"立即更新"}, .itemIndex = 0});
    CheckBoxRunLog.Create(TabOutPut, {.bounds = {16, 92, 200, 20}, .text = L"输出运行日志"});

    // Lays out one password group; the run and modification passwords differ only in position,
    // texts and controls. Each box is 146 high, so the first ends at 6 + 146 = 152 and the second,
    // at 158, follows after a gap of 6.
    auto passwordGroup = [this](ui::GroupBox& box, int top, const wchar_t* caption, ui::Label& note, const wchar_t* noteText,
                                ui::LabeledEdit& oldPsw, ui::LabeledEdit& newPsw, ui::LabeledEdit& rePsw, ui::Button& set) {
        box.Create(TabProtect, {.bounds = {8, top, 454, 146}, .caption = caption});
        note.Create(box, {.bounds = {12, 20, 430, 0}, .text = noteText});
        oldPsw.Create(box, {.bounds = {84, 44, 200, 21}, .label = L"旧密码：", .labelLeft = true, .passwordChar = L'*'});
        newPsw.Create(box, {.bounds = {84, 74, 200, 21}, .label = L"新密码：", .labelLeft = true, .passwordChar = L'*'});
        rePsw.Create(box, {.bounds = {84, 104, 200, 21}, .label = L"确认密码：", .labelLeft = true, .passwordChar = L'*'});
        set.Create(box, {.bounds = {300, 102, 75, 25}, .text = L"设置"});
    };
    passwordGroup(GroupBoxReadPsw, 6, L"设置运行密码", LabelReadPswNote,
                  L"设置后只有输入正确的密码才能双击运行Tavrin项目文件。", EdtOldReadPsw, EdtNewReadPsw,
                  EdtNewReadPswRe, BtnSaveReadPsw);
    passwordGroup(GroupBoxWritePsw, 158, L"设置修改密码", LabelWritePswNote,
                  L"设置后只有输入正确的密码才能修改Tavrin项目文件。", EdtOldWritePsw, EdtNewWritePsw,
                  EdtNewWritePswRe, BtnSaveWritePsw);

    LabelDatabaseType.Create(Tabdatabase, {.bounds = {16, 20, 0, 0}, .text = L"数据库类型："});
    // The position in this list is the stored databaseType, and UpdateDatabaseControls tests it by
    // number. Inserting or reordering entries would change the meaning of existing projects.
    cbdatabasetype.Create(Tabdatabase, {.bounds = {100, 16, 200, 21},
                                        .items = {L"无外部数据库", L"Access2000/2003", L"Access2007", L"SQL Server 2000",
                                                  L"SQL Server 2005"},
                                        .itemIndex = 0});
    GroupBoxAccess.Create(Tabdatabase, {.bounds = {8, 50, 454, 70}, .caption = L"Access"});
    AccessPath.Create(GroupBoxAccess, {.bounds = {92, 28, 268, 21}, .label = L"Access地址：", .labelLeft = true});
    BtnBrowserAccess.Create(GroupBoxAccess, {.bounds = {368, 26, 76, 25}, .text = L"浏 览..."});
    GroupBoxSQL.Create(Tabdatabase, {.bounds = {8, 128, 454, 150}, .caption = L"SQL Server 2000"});
    EdtSQLServer.Create(GroupBoxSQL, {.bounds = {92, 26, 268, 21}, .label = L"服务器地址：", .labelLeft = true});
    EdtSQLUser.Create(GroupBoxSQL, {.bounds = {92, 56, 268, 21}, .label = L"用户名：", .labelLeft = true});
    EdtSQLPassword.Create(GroupBoxSQL, {.bounds = {92, 86, 268, 21}, .label = L"密码：", .labelLeft = true, .passwordChar = L'*'});
    EdtSQLDatabase.Create(GroupBoxSQL, {.bounds = {92, 116, 268, 21}, .label = L"数据库名：", .labelLeft = true});

    // The right edge of the second button, 411 + 75 = 486, lines up with that of the page control,
    // 8 + 478.
    BtnOK.Create(*this, {.bounds = {322, 354, 75, 25}, .text = L"确定", .isDefault = true});
    BtnCancle.Create(*this, {.bounds = {411, 354, 75, 25}, .text = L"取消", .isCancel = true});
    SetDefaultButton(&BtnOK);
    SetCancelButton(&BtnCancle);

    onShow = [this] { FormShow(); };
    BtnOK.onClick = [this] { BtnOKClick(); };
    BtnCancle.onClick = [this] { BtnCancleClick(); };
    BtnSaveReadPsw.onClick = [this] { BtnSaveReadPswClick(); };
    BtnSaveWritePsw.onClick = [this] { BtnSaveWritePswClick(); };
    BtnBrowserAccess.onClick = [this] { BtnBrowserAccessClick(); };
    BtnBrowsersldFile.onClick = [this] { BtnBrowsersldFileClick(); };
    EditUIWidth.onExit = [this] { EditUIWidthExit(); };
    EditUIHeight.onExit = [this] { EditUIHeightExit(); };
    cbdatabasetype.onChange = [this] { UpdateDatabaseControls(); };
    // The dialog is kept for the process: closing only hides it.
    onClose = [](ui::CloseAction& action) { action = ui::CloseAction::Hide; };
    // Constructing the dialog resets the mode, so a caller that wants to edit must set it after
    // construction and before showing.
    ProjectOptionEditMode = false;
}

// The path is taken from the main window's field on each call rather than kept here. Empty means
// that there is no main window or no open project, and callers test for it.
std::wstring TProjectOptionFrm::WorkingCopy() const {
    return BrevantoMainFrm ? BrevantoMainFrm->EdtbvxFilePath.Text() : std::wstring();
}

void TProjectOptionFrm::FormShow() {
    // A new project has no working copy yet to hold passwords, sizes or database settings, so
    // these pages appear only when editing.
    for (ui::TabSheet* t : {&TabProtect, &TabUI, &Tabdatabase}) t->SetTabVisible(ProjectOptionEditMode);
    if (ProjectOptionEditMode) {
        LoadProjOptions();
        return;
    }
    // An earlier show in edit mode without a project may have left the pages disabled, and another
    // page may have been active; both are undone here.
    PageControl1.SetEnabled(true);
    PageControl1.SetActivePage(&TabNormal);
    ClearProjectFields();
}

void TProjectOptionFrm::ClearProjectFields() {
    Edtprjname.SetText(L"");
    EdtMainFile.SetText(L"");
}

void TProjectOptionFrm::LoadProjOptions() {
    const std::wstring copy = WorkingCopy();
    PageControl1.SetEnabled(!copy.empty());
    if (copy.empty()) return;
    ProjOptions o;
    try {
        o = ReadProjOptions(copy);
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
        return;
    }
    Edtprjname.SetText(o.projname);
    EdtMainFile.SetText(o.mainFile);
    tempEdtMainFile.SetText(o.tempMainFile);
    EditUIWidth.SetText(o.uiWidth);
    EditUIHeight.SetText(o.uiHeight);
    RadioGroupLang.SetItemIndex(o.programlang);
    // The asterisks only signal that a password exists; they are not the stored one. SavePassword
    // checks whatever the old field holds, so the user has to replace them with the real password.
    // With none set, the field is empty and disabled.
    auto passwordFields = [](bool set, ui::LabeledEdit& oldPsw, ui::LabeledEdit& newPsw, ui::LabeledEdit& rePsw) {
        newPsw.SetText(L"");
        rePsw.SetText(L"");
        oldPsw.SetText(set ? L"********" : L"");
        oldPsw.SetEnabled(set);
    };
    passwordFields(o.readPasswordSet, EdtOldReadPsw, EdtNewReadPsw, EdtNewReadPswRe);
    passwordFields(o.writePasswordSet, EdtOldWritePsw, EdtNewWritePsw, EdtNewWritePswRe);
    cbdatabasetype.SetItemIndex(o.databaseType);
    AccessPath.SetText(o.accessPath);
    EdtSQLServer.SetText(o.sqlServer);
    EdtSQLUser.SetText(o.sqlUser);
    EdtSQLPassword.SetText(o.sqlPassword);
    EdtSQLDatabase.SetText(o.sqlDatabase);
    UpdateDatabaseControls();
}

// Entry 0 disables both groups, 1 and 2 enable Access, 3 and 4 enable SQL Server; with nothing
// selected all stays as it was. For 0, 3 and 4 the file filter keeps its last value, which does no
// harm because the button using it sits in the disabled Access group.
void TProjectOptionFrm::UpdateDatabaseControls() {
    const int index = cbdatabasetype.ItemIndex();
    if (index < 0) return;
    const bool access = index == 1 || index == 2, sql = index == 3 || index == 4;
    ui::SetGroupBoxEnabled(GroupBoxAccess, access);
    ui::SetGroupBoxEnabled(GroupBoxSQL, sql);
    if (index == 1) filePathFilter = L"Access2000/2003文件(*.mdb)|*.mdb";
    if (index == 2) filePathFilter = L"Access2007文件(*.accdb)|*.accdb";
}

// Errors from WriteProjOptions pass through to BtnOKClick, which reports them and keeps the dialog
// open.
void TProjectOptionFrm::SaveProjOptions() {
    const std::wstring copy = WorkingCopy();
    if (copy.empty()) {
        ui::ShowError(Handle(), L"保存失败，当前没有打开的项目！");
        return;
    }
    ProjOptions o;
    o.projname = Edtprjname.Text();
    o.mainFile = EdtMainFile.Text();
    o.tempMainFile = tempEdtMainFile.Text();
    o.uiWidth = EditUIWidth.Text();
    o.uiHeight = EditUIHeight.Text();
    // An index of -1, nothing selected, is stored as entry 0.
    o.programlang = std::max(0, RadioGroupLang.ItemIndex());
    o.databaseType = std::max(0, cbdatabasetype.ItemIndex());
    o.accessPath = AccessPath.Text();
    o.sqlServer = EdtSQLServer.Text();
    o.sqlUser = EdtSQLUser.Text();
    o.sqlPassword = EdtSQLPassword.Text();
    o.sqlDatabase = EdtSQLDatabase.Text();
    WriteProjOptions(copy, o);
    // The written path becomes the new reference, so saving again without another change leaves
    // the path columns alone.
    tempEdtMainFile.SetText(o.mainFile);
}

// When editing, passwords come first, then the options, then the window closes. A password already
// stored stays in the working copy even if saving the options fails afterwards; SavePassword has
// then marked the project as modified itself.
void TProjectOptionFrm::BtnOKClick() {
    if (ProjectOptionEditMode) {
        // A new password typed and never set with 设置 is set now, with its checks: a check that
        // fails keeps the dialog open.
        for (bool run : {true, false})
            if (PasswordTyped(run) && !SavePassword(run)) return;
        // Kept outside the try block because the model is shown only after the dialog has closed.
        // It is resolved after the save, so that it reflects the paths just written.
        std::wstring model;
        try {
            SaveProjOptions();
            // The window goes on with the model that the project now names.
            if (!WorkingCopy().empty()) model = StoredMainModel(WorkingCopy());
        } catch (const BrevError& e) {
            ui::ShowError(Handle(), L"保存失败！\n" + e.Text());
            return;
        } catch (const std::exception& e) {
            ui::ShowError(Handle(), L"保存失败！\n" + Utf8ToWide(e.what()));
            return;
        }
        SetModalResult(ui::mrOk);
        Close();
        ProjectModified = true;
        if (BrevantoMainFrm && !model.empty()) BrevantoMainFrm->ShowMainModel(model);
        return;
    }
    // From here on a new project is created. The dialog stays open for another attempt if the
    // model file does not exist or CreateBvxFile returns false.
    if (!FileExists(EdtMainFile.Text())) {
        ui::ShowInfo(Handle(), L"请选择Solidworks文件！");
        return;
    }
    if (BrevantoMainFrm && BrevantoMainFrm->CreateBvxFile()) Close();
    ProjectModified = true;
}

void TProjectOptionFrm::BtnCancleClick() { Close(); }

// One filled field of the two is enough. If only the confirmation was typed, SavePassword then
// reports the mismatch instead of OK dropping the entry silently.
bool TProjectOptionFrm::PasswordTyped(bool run) const {
    // 设置 empties both after storing; the old field alone names no password to set.
    return !(run ? EdtNewReadPsw : EdtNewWritePsw).Text().empty() ||
           !(run ? EdtNewReadPswRe : EdtNewWritePswRe).Text().empty();
}

// Checks the old password, then that both new entries agree, and only then writes; false means
// nothing was stored and the user has been told why. Two empty entries also agree, so the 设置
// button can pass an empty password on, whereas OK does not get here without typed text.
bool TProjectOptionFrm::SavePassword(bool run) {
    ui::LabeledEdit& oldPsw = run ? EdtOldReadPsw : EdtOldWritePsw;
    ui::LabeledEdit& newPsw = run ? EdtNewReadPsw : EdtNewWritePsw;
    ui::LabeledEdit& rePsw = run ? EdtNewReadPswRe : EdtNewWritePswRe;
    const PasswordKind kind = run ? PasswordKind::Run : PasswordKind::Modification;
    const std::wstring copy = WorkingCopy();
    try {
        if (!CheckProjectPassword(copy, kind, oldPsw.Text())) {
            ui::ShowError(Handle(), L"旧密码错误，请重新输入！");
            oldPsw.SetText(L"");
            return false;
        }
        if (newPsw.Text() != rePsw.Text()) {
            ui::ShowError(Handle(), L"两次密码输入不同，请重新输入！");
            return false;
        }
        SetProjectPassword(copy, kind, newPsw.Text());
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
        return false;
    }
    // Written into the working copy at once: a change of the project, whichever button then
    // closes the dialog.
    ProjectModified = true;
    ui::ShowInfo(Handle(), L"密码设置成功！");
    oldPsw.SetEnabled(true);
    oldPsw.SetText(L"**********");
    // Emptying both makes PasswordTyped false. Otherwise OK would run SavePassword again and check
    // the asterisks just placed in the old field as if they were the old password.
    newPsw.SetText(L"");
    rePsw.SetText(L"");
    return true;
}

void TProjectOptionFrm::BtnSaveReadPswClick() { SavePassword(true); }

void TProjectOptionFrm::BtnSaveWritePswClick() { SavePassword(false); }

// Refreshes the filter for the selected Access version before the dialog uses it. The path is
// converted to its stored form here, at once, unlike the model path.
void TProjectOptionFrm::BtnBrowserAccessClick() {
    UpdateDatabaseControls();
    std::vector<std::wstring> files = ui::OpenFileDialog(Handle(), {.filter = filePathFilter});
    if (files.empty()) return;
    AccessPath.SetText(StoredAccessPath(files.front(), WorkingCopy()));
}

// Shows the full path; WriteProjOptions derives the relative one when saving.
void TProjectOptionFrm::BtnBrowsersldFileClick() {
    std::vector<std::wstring> files = ui::OpenFileDialog(Handle(), {.filter = kModelFilter});
    if (!files.empty()) EdtMainFile.SetText(files.front());
}

bool TProjectOptionFrm::FocusStaysInDialog() const {
    // The dialog closing after OK takes the focus from the field: that is no leaving it.
    return IsWindowVisible(Handle());
}

// Replaces the text with the clamped number, so the user sees the value that will be stored.
// Invalid text is reported but left in place; if it is still there on OK, WriteProjOptions refuses
// it with the same message.
void TProjectOptionFrm::EditUIWidthExit() {
    if (!FocusStaysInDialog()) return;
    if (std::optional<int> v = ClampedSize(EditUIWidth.Text(), kUIWidthMin, kUIWidthMax))
        EditUIWidth.SetText(std::to_wstring(*v));
    else
        ui::ShowError(Handle(), L"'" + EditUIWidth.Text() + L"' is not a valid integer value");
}

// Works as EditUIWidthExit does, with the limits for the height.
void TProjectOptionFrm::EditUIHeightExit() {
    if (!FocusStaysInDialog()) return;
    if (std::optional<int> v = ClampedSize(EditUIHeight.Text(), kUIHeightMin, kUIHeightMax))
        EditUIHeight.SetText(std::to_wstring(*v));
    else
        ui::ShowError(Handle(), L"'" + EditUIHeight.Text() + L"' is not a valid integer value");
}
