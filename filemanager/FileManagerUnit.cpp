// The file manager: the main window of BrevTools.
#include "FileManagerUnit.h"

#include <objbase.h>

#include "AboutBtUnit.h"
#include "AddinMainUnit.h"
#include "ConstUnit.h"
#include "BrevError.h"
#include "DbKey.h"
#include "ExportListUnit.h"
#include "FmFindUnit.h"
#include "FmRenameUnit.h"
#include "FmReplaceUnit.h"
#include "GridEditUnit.h"
#include "OpenFileUnit.h"
#include "MainThreadQueue.h"
#include "MessageBox.h"
#include "ReadOptionUnit.h"
#include "ShellStart.h"
#include "ToolImages.h"
#include "commonfunction.h"

// Set by the constructor and cleared by the destructor, if it still points to that window.
TFileManagerFrm* FileManagerFrm = nullptr;

namespace {

// Messages from the reader's thread; progress is posted, never waited for.
constexpr UINT kFetchProgressMax = WM_APP + 0x110;
// The three numbers must stay consecutive: the window's onMessage takes the whole range from
// kFetchProgressMax to kFetchDone. OnFetchMessage treats a number in it that is not a progress
// message as the end of the fetch.
constexpr UINT kFetchProgress = WM_APP + 0x111;
constexpr UINT kFetchDone = WM_APP + 0x112;

// Positions of the grid's fields (BuildGridColumns): four fixed ones first, three at the end.
constexpr int kFirstPropField = 4;
// Together with kFirstPropField this bounds the property columns that ShowPropertyColumns
// switches, so both must follow changes in the grid's field list.
constexpr int kFieldsAfterProps = 3;

// Each value is an index into the list that ToolGlyphs returns, so the order here and there must
// match: kImgFind is 6, and the seventh glyph there is the one for finding.
enum ToolImage {
    kImgGetData, kImgSave, kImgPrint, kImgOpenPart, kImgOpenDrawing, kImgDeleteDrawing, kImgFind, kImgReplace,
    kImgExport, kImgRename, kImgValues, kImgExpressions,
};

// Twelve glyphs in the order of ToolImage. They fill both the normal and the disabled image list,
// so one index serves an action in either state.
std::vector<Glyph> ToolGlyphs() {
    return {{L"S", RGB(204, 0, 0)},      {L"存", RGB(0, 102, 204)}, {L"印", RGB(96, 96, 96)},
            {L"件", RGB(0, 128, 64)},    {L"图", RGB(0, 128, 128)}, {L"删", RGB(192, 64, 0)},
            {L"查", RGB(64, 64, 160)},   {L"替", RGB(128, 64, 160)}, {L"表", RGB(0, 112, 48)},
            {L"名", RGB(160, 96, 0)},    {L"值", RGB(32, 96, 160)}, {L"式", RGB(96, 32, 128)}};
}

} // namespace

// The part before "::" is the help file, which is checked for before the viewer opens; the rest is
// the page inside it, with a space written as %20. AppPath must end with a backslash, as none is
// added here.
std::wstring FileManagerHelpTopic() {
    return AppPath + L"Brevanto Help.chm::/Brevanto" + L"/4.BrevTools%20工具/1.文件管理器/1.界面.htm";
}

// The order matters: the window exists before its controls, the image lists before the toolbar
// that takes their handles, and the actions before the menus and buttons that refer to them.
// FormCreate comes last because it changes controls made here. The database and the columns wait
// for FormShow.
TFileManagerFrm::TFileManagerFrm() {
    FileManagerFrm = this;
    ToolDllFolder = AppPath;
    Create({.caption = L"Brevanto - 文件管理器",
            .clientSize = {684, 462},
            .minClientSize = {684, 420},
            .className = L"TFileManagerFrm",
            .mainForm = true,
            .keyPreview = true});
    queue_ = std::make_unique<MainThreadQueue>();

    ImageList1.Create(16, 16);
    AddGlyphs(ImageList1, {{L"组", RGB(224, 128, 0)}, {L"件", RGB(0, 102, 204)}, {L"总", RGB(204, 0, 0)}});
    ImageList2.Create(16, 16);
    // Index 0 is a blank glyph and index 1 a marked one; the HaveDrw column draws from this list.
    AddGlyphs(ImageList2, {{L"", 0}, {L"图", RGB(0, 128, 64)}});
    Image16.Create(16, 16);
    AddGlyphs(Image16, ToolGlyphs());
    Image16_d.Create(16, 16);
    AddGlyphs(Image16_d, ToolGlyphs(), true);

    CreateActions();
    CreateMenus();
    CreateToolBar();
    StatusBar1.Create(*this, {.panels = {{.width = 400}, {.width = 50, .ownerDraw = true}}});
    DBGridEh1.Create(*this, {.editing = true, .indicator = true, .centredTitles = true, .align = ui::Align::Client});
    DBGridEh1.Bind(&SQLite3DB, L"AsmFiles", L"id");
    DBGridEh1.onTitleClick = [this](int col) { DBGridEh1TitleBtnClick(col); };
    ProgressBar1.Create(*this, {.bounds = {0, 0, 100, 16}});
    ComboBox1.Create(*this, {.bounds = {0, 0, 100, 21}, .items = PickListItems(), .style = ui::ComboBox::kDropDown});
    // The combo box is never shown here; its items serve as the pick list of the expression and
    // value columns.
    ComboBox1.SetVisible(false);

    StatusBar1.onDrawPanel = [this](int index, const RECT& rect) { StatusBar1DrawPanel(index, rect); };
    onShow = [this] { FormShow(); };
    onCloseQuery = [this] { return FormCloseQuery(); };
    onClose = [this](ui::CloseAction& action) { FormClose(action); };
    // F1 opens the help when the key comes up, wherever the focus is; its going down is taken
    // here so that the help action's shortcut does not open it a second time.
    onKeyDown = [](WORD key, bool& handled) { handled = key == VK_F1; };
    onKeyUp = [this](WORD key) { FormKeyUp(key); };
    onMessage = [this](UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
        // Returning false leaves a message that is not the fetch's to the form's own handling.
        if (msg < kFetchProgressMax || msg > kFetchDone) return false;
        result = OnFetchMessage(msg, wp, lp);
        return true;
    };
    FormCreate();
}

// The queue must close before the waits below: a worker may be waiting for this thread to run
// something, while this thread would be waiting for the worker. The database closes after the
// fetch thread has ended, because that thread writes to it.
TFileManagerFrm::~TFileManagerFrm() {
    // A window that goes while a fetch runs fails the fetch's waits and lets it end first.
    if (queue_) queue_->Close();
    // Opening threads find the queue closed and end after their SolidWorks calls.
    while (openingThreads_ > 0) Sleep(10);
    // Destroying a std::thread that is still joinable ends the program, so it is joined before the
    // reset.
    if (fetchThread_ && fetchThread_->joinable()) fetchThread_->join();
    fetchThread_.reset();
    // FormClose normally has closed the database already; this covers a window that goes without
    // it.
    if (SQLite3DB.IsOpen()) SQLite3DB.Close();
    if (FileManagerFrm == this) FileManagerFrm = nullptr;
}

// Creates the actions that menus, toolbar and grid buttons share. Those that need fetched rows
// start disabled and are switched on by EnableDataActions after a usable fetch.
void TFileManagerFrm::CreateActions() {
    // Binds an action to a member function. A null handler leaves onExecute unset.
    auto make = [this](ui::Action& a, ui::Action::CreateArgs args, void (TFileManagerFrm::*handler)()) {
        a.Create(*this, args);
        if (handler) a.onExecute = [this, handler] { (this->*handler)(); };
    };
    using T = TFileManagerFrm;
    make(btngetdata, {.caption = L"获取SolidWorks数据&", .hint = L"从SolidWorks获取数据", .imageIndex = kImgGetData},
         &T::btngetdataExecute);
    // The grid tools, the drawing commands and the export belong to their own dialogs; the
    // actions are here with their captions and states.
    make(btnexecute, {.caption = L"保存修改...&", .enabled = false, .hint = L"保存修改后的内容...", .imageIndex = kImgSave},
         &T::btnexecuteExecute);
    make(PrintSlddrwMeu,
         {.caption = L"批量打印SolidWorks工程图&", .enabled = false, .hint = L"打印工程图", .imageIndex = kImgPrint},
         &T::PrintSlddrwMeuExecute);
    make(btnExitApp, {.caption = L"关闭 &"}, &T::btnExitAppExecute);
    make(openthePart,
         {.caption = L"打开选中的文件&", .enabled = false, .hint = L"打开当前选中的文件", .imageIndex = kImgOpenPart},
         &T::openthePartExecute);
    make(openthedraw,
         {.caption = L"打开选中的工程图&", .enabled = false, .hint = L"打开当前选中的工程图", .imageIndex = kImgOpenDrawing},
         &T::openthedrawExecute);
    make(btndeldrw,
         {.caption = L"删除选中的工程图", .enabled = false, .hint = L"删除当前选中的工程图", .imageIndex = kImgDeleteDrawing},
         &T::btndeldrwExecute);
    make(btnFind,
         {.caption = L"查找&", .shortcut = ui::kCtrl | 'F', .enabled = false, .hint = L"查找字符", .imageIndex = kImgFind},
         &T::btnFindExecute);
    make(btnReplace,
         {.caption = L"替换&", .shortcut = ui::kCtrl | 'R', .enabled = false, .hint = L"替换字符", .imageIndex = kImgReplace},
         &T::btnReplaceExecute);
    make(BtnExportListTo,
         {.caption = L"导出材料明细表&", .enabled = false, .hint = L"导出材料明细表", .imageIndex = kImgExport},
         &T::BtnExportListToExecute);
    make(btnrename,
         {.caption = L"批量重命名规则...", .enabled = false, .hint = L"批量重命名SW文件...", .imageIndex = kImgRename},
         &T::btnrenameExecute);
    make(RBtnDisplay2, {.caption = L"查看属性表达式", .hint = L"切换到“查看属性表达式”", .imageIndex = kImgExpressions},
         &T::RBtnDisplay2Execute);
    make(RBtnDisplay1, {.caption = L"查看属性值", .hint = L"切换到“查看属性值”", .imageIndex = kImgValues},
         &T::RBtnDisplay1Execute);
    make(SettingMeu, {.caption = L"设置...&"}, &T::SettingMeuExecute);
    make(btnConvertSome, {.caption = L"工程图批量转换&", .enabled = false}, &T::btnConvertSomeExecute);
    make(replaceDotMeu, {.caption = L"替换图纸格式和标准&", .enabled = false}, &T::replaceDotMeuExecute);
    make(AllbvsFileToOne, {.caption = L"合并汇总文件"}, &T::AllbvsFileToOneExecute);
    make(helpmeu, {.caption = L"帮助&", .shortcut = VK_F1}, &T::helpmeuExecute);
    make(btnAboutbt, {.caption = L"关于BrevTools &"}, &T::btnAboutbtExecute);
}

// Menu items refer to actions, so enabling or disabling an action covers its places in the menus.
// PrintSlddrwMeu is in two menus, and its captions there have different access keys, O and S.
void TFileManagerFrm::CreateMenus() {
    ui::MenuItem& file = ActionMainMenuBar1.Add(L"文件 &");
    file.Add(btngetdata).SetCaption(L"获取SolidWorks数据&(&S)");
    file.Add(btnexecute);
    file.Add(PrintSlddrwMeu).SetCaption(L"批量打印SolidWorks工程图&(&O)");
    file.AddSeparator();
    file.Add(btnExitApp);
    ui::MenuItem& edit = ActionMainMenuBar1.Add(L"编辑 &");
    edit.Add(openthePart);
    edit.Add(openthedraw);
    edit.Add(btndeldrw).SetCaption(L"删除选中的工程图(&Y)");
    edit.AddSeparator();
    edit.Add(btnFind);
    edit.Add(btnReplace);
    edit.AddSeparator();
    edit.Add(BtnExportListTo);
    edit.Add(btnrename).SetCaption(L"批量重命名规则(&Z)...");
    ui::MenuItem& view = ActionMainMenuBar1.Add(L"视图 &");
    view.Add(RBtnDisplay2).SetCaption(L"查看属性表达式(&Y)");
    view.Add(RBtnDisplay1).SetCaption(L"查看属性值(&Z)");
    ActionMainMenuBar1.Add(L"设置 &").Add(SettingMeu);
    ui::MenuItem& tools = ActionMainMenuBar1.Add(L"工具 &");
    tools.Add(btnConvertSome);
    tools.Add(replaceDotMeu);
    tools.Add(AllbvsFileToOne).SetCaption(L"合并汇总文件(&Z)");
    tools.Add(PrintSlddrwMeu).SetCaption(L"批量打印SolidWorks工程图&(&S)");
    ui::MenuItem& help = ActionMainMenuBar1.Add(L"帮助&");
    help.Add(helpmeu);
    help.Add(btnAboutbt).SetCaption(L"关于BrevTools &(&I)");
    SetMenu(&ActionMainMenuBar1);
}

void TFileManagerFrm::CreateToolBar() {
    // Both image lists hold the same glyphs in the same order, so a button finds its picture by
    // the action's imageIndex in either state.
    ToolBar1.Create(*this, {.buttonSize = 28, .images = Image16.Handle(), .disabledImages = Image16_d.Handle()});
    ToolBar1.AddButton(btngetdata);
    ToolBar1.AddSeparator();
    ToolBar1.AddButton(btnexecute);
    ToolBar1.AddButton(PrintSlddrwMeu);
    ToolBar1.AddSeparator();
    ToolBar1.AddButton(openthePart);
    ToolBar1.AddButton(openthedraw);
    ToolBar1.AddButton(btndeldrw);
    ToolBar1.AddSeparator();
    ToolBar1.AddButton(btnFind);
    ToolBar1.AddButton(btnReplace);
    ToolBar1.AddSeparator();
    ToolBar1.AddButton(BtnExportListTo);
    ToolBar1.AddButton(btnrename);
    ToolBar1.AddSeparator();
    ToolBar1.AddButton(RBtnDisplay1);
    ToolBar1.AddButton(RBtnDisplay2);
}

// Sets the state before the first fetch: no data, expressions rather than values in view, and a
// grid that stays disabled until FetchEnded reports usable rows.
void TFileManagerFrm::FormCreate() {
    SetText(Text() + StripFileExt(ProgramVersion));
    DataFetched = false;
    ShowingValues = false;
    ProgressBar1.SetVisible(false);
    // The bar becomes a child of the status bar, so the panel rectangle that StatusBar1DrawPanel
    // gets can be used as its position unchanged.
    ProgressBar1.SetParentWindow(StatusBar1.Handle());
    DBGridEh1.SetEnabled(false);
}

// CreateWorkDB must run first: it fills PropColumns, from which the grid's columns are built.
void TFileManagerFrm::FormShow() {
    CreateWorkDB();
    BuildGridColumns();
}

void TFileManagerFrm::CreateWorkDB() {
    // The property list is read once: the columns of this file stay as they are until the program ends.
    if (PropColumnsJson.empty()) {
        // The JSON text is kept beside the parsed columns because the fetch and the export are
        // handed both.
        PropColumnsJson = GetCustomPropNamesJson();
        PropColumns = ParsePropColumns(PropColumnsJson);
    }
    // Remembered before WorkDbPath is overwritten; the first call has no earlier file to remove.
    std::wstring previous = WorkDbPath;
    WorkDbPath = ::CreateWorkDB(SQLite3DB, PropColumns, ConfigDbPassword);
    if (!previous.empty()) DeleteFileW(previous.c_str()); // our own, from an earlier call
}

// Turns the working database's field list into grid columns. The role of a field decides what is
// added: images, a pick list, buttons or an edit handler. The file name and expression handlers
// write through methods that refuse while a fetch runs.
void TFileManagerFrm::BuildGridColumns() {
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    std::vector<ui::DbGrid::Field> fields;
    for (const WorkField& w : WorkGridFields(PropColumns)) {
        ui::DbGrid::Field f;
        f.name = w.name;
        ui::Grid::Column& c = f.column;
        c.title = w.caption;
        c.width = w.width;
        c.visible = !w.hidden;
        c.readOnly = w.readOnly;
        c.color = w.readOnly ? face : CLR_NONE;
        c.titleButton = w.titleButton;
        switch (w.role) {
        case WorkField::FileType: c.images = ImageList1.Handle(); break;
        case WorkField::HaveDrw: c.images = ImageList2.Handle(); break;
        // This marker matches the order by id set at the end, so the first click on this title
        // reverses the sort.
        case WorkField::RecordId: c.sortMarker = ui::Grid::SortMarker::Ascending; break;
        case WorkField::FileName:
            f.onSetText = [this](int64_t id, const std::wstring& text) { ASQLite3Table1filepathSetText(id, text); };
            break;
        case WorkField::Expression: {
            c.pickList = ComboBox1.Items();
            // The handler outlives this loop and the list it walks, so it captures its own copy of
            // the field name.
            std::wstring field = w.name;
            f.onSetText = [this, field](int64_t id, const std::wstring& text) {
                ASQLite3Table1parentSetText(field, id, text);
            };
            break;
        }
        case WorkField::Value: c.pickList = ComboBox1.Items(); break;
        case WorkField::FullPath:
            // The buttons in the path cell run the same actions as the menu: the first opens the
            // file, the second its drawing.
            c.buttons = {{ui::Grid::CellButton::Ellipsis, [this] { openthePart.Execute(); }},
                         {ui::Grid::CellButton::Minus, [this] { openthedraw.Execute(); }}};
            break;
        default: break;
        }
        fields.push_back(std::move(f));
    }
    DBGridEh1.SetFields(std::move(fields));
    DBGridEh1.SetOrder(L"id");
}

bool TFileManagerFrm::FormCloseQuery() {
    // The reader works on this window's database; the window waits for it.
    if (Fetching()) return false;
    DBGridEh1.EndEdit(true); // a cell being edited is an edit too
    // Without unsaved edits the window closes unasked; otherwise it closes only on Yes.
    return !UnsavedEditsOrUnreadable() || AskLoseEdits(kUnsavedEditsQuestion);
}

bool TFileManagerFrm::AskLoseEdits(const wchar_t* text) {
    // No is the default button, so pressing Enter by habit keeps the edits.
    return ui::ShowMessageBox(Handle(), text, L"询问", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// Compares the database with savedCells_, which a fetch sets to the rows as read and a save moves
// on to what went into the files. A closed database has no edits.
bool TFileManagerFrm::HasUnsavedEdits() {
    return SQLite3DB.IsOpen() && !ChangedCells(SQLite3DB, PropColumns, savedCells_).empty();
}

bool TFileManagerFrm::UnsavedEditsOrUnreadable() {
    try {
        return HasUnsavedEdits();
    } catch (const BrevError&) {
        // A table that cannot be read counts as edited: the user gets one question too many rather
        // than losing edits without one.
        return true;
    }
}

// Lists cells that hold a property reference and differ from readCells_. Being measured against
// the fetched rows and not against savedCells_, a reference typed since then is listed even after
// it was saved. File names are left out. An entry reads like "序号3 a.sldprt：key", with the record
// id, the file and the property's key name.
std::vector<std::wstring> TFileManagerFrm::UnresolvedReferenceCells() {
    std::vector<std::wstring> cells;
    if (!SQLite3DB.IsOpen()) return cells;
    for (const ChangedCell& c : ChangedCells(SQLite3DB, PropColumns, readCells_)) {
        if (c.field == L"filepath" || !IsPropertyReference(c.text)) continue;
        for (const PropColumn& p : PropColumns)
            if (p.id == c.field)
                cells.push_back(L"序号" + std::to_wstring(c.id) + L" " + c.fileName + L"：" + p.keyName);
    }
    return cells;
}

// The grid lets go of the database before it closes, and the file is deleted last, when this
// connection no longer holds it open.
void TFileManagerFrm::FormClose(ui::CloseAction&) {
    DBGridEh1.Close();
    SQLite3DB.Close();
    // The working database is this program's own file; another BrevTools keeps its own.
    if (!WorkDbPath.empty()) DeleteFileW(WorkDbPath.c_str());
}

void TFileManagerFrm::FormKeyUp(WORD key) {
    if (key == VK_F1) helpmeuExecute();
}

void TFileManagerFrm::helpmeuExecute() { shell::ShowHelpTopic(Handle(), FileManagerHelpTopic()); }

// The owner-drawn panel paints nothing itself: its drawing event is used to move the progress bar
// into place whenever the panel is redrawn. A rectangle from 400 to 450 gives a bar 35 wide.
void TFileManagerFrm::StatusBar1DrawPanel(int index, const RECT& rect) {
    if (index != 1) return;
    ProgressBar1.SetBounds({rect.left, rect.top, rect.right - rect.left - 15, rect.bottom - rect.top});
}

// A click on a column marked ascending reverses its order, and on a column without that marker it
// sorts ascending. A position outside the field list is ignored, and a closed grid has no rows to
// read again.
void TFileManagerFrm::DBGridEh1TitleBtnClick(int col) {
    const auto& fields = DBGridEh1.Fields();
    if (col < 0 || col >= static_cast<int>(fields.size())) return;
    bool ascending = DBGridEh1.GetColumn(col).sortMarker == ui::Grid::SortMarker::Ascending;
    DBGridEh1.SetOrder(fields[col].name, !ascending);
    if (!DBGridEh1.Active()) return;
    try {
        DBGridEh1.Refresh();
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
}

// The check throws a BrevError before anything is written, so an edit cannot mix with rows the
// fetch thread is replacing.
void TFileManagerFrm::ASQLite3Table1filepathSetText(int64_t id, const std::wstring& text) {
    CheckWorkTablesFree();
    SetFileNameText(SQLite3DB, id, text);
}

// The same guard as for file names; `field` is the property column that BuildGridColumns tied to
// the cell.
void TFileManagerFrm::ASQLite3Table1parentSetText(const std::wstring& field, int64_t id, const std::wstring& text) {
    CheckWorkTablesFree();
    SetPropertyText(SQLite3DB, id, field, text);
}

// Says no while a fetch runs or while the find or replace dialog is visible, since these work on
// the grid's present rows. StartFetch checks it, and the save checks it before asking about a new
// fetch.
bool TFileManagerFrm::FetchAllowed() const {
    if (Fetching()) return false;
    // Either dialog may be null or have lost its window, so the handle is tested before its
    // visibility.
    for (ui::Form* d : {static_cast<ui::Form*>(FileManageFindDlg()), static_cast<ui::Form*>(FileManageReplaceDlg())})
        if (d && IsWindow(d->Handle()) && IsWindowVisible(d->Handle())) return false;
    return true;
}

// For writers that can report failure by exception; callers that just give up test Fetching()
// instead.
void TFileManagerFrm::CheckWorkTablesFree() const {
    if (Fetching()) throw BrevError(kFetchRunning);
}

// From position 4 on, each property has an expression at the even position and its value at the
// odd one. With two properties there are 4 + 4 + 3 = 11 columns and the loop runs over 4 to 7:
// `values` true shows 5 and 7 and hides 4 and 6. An odd number of fixed columns in front would
// swap the two.
void TFileManagerFrm::ShowPropertyColumns(bool values) {
    int count = DBGridEh1.ColumnCount();
    for (int i = kFirstPropField; i < count - kFieldsAfterProps; ++i) DBGridEh1.SetColumnVisible(i, (i % 2 == 1) == values);
}

// Replacing is for expressions, so it comes back with them, but only if the grid is enabled and so
// has usable rows.
void TFileManagerFrm::RBtnDisplay2Execute() {
    btnReplace.SetEnabled(DBGridEh1.Enabled());
    ShowingValues = false;
    ShowPropertyColumns(false);
}

void TFileManagerFrm::RBtnDisplay1Execute() {
    btnReplace.SetEnabled(false);
    // EnableDataActions reads this flag, so a fetch made while values are shown leaves replacing
    // switched off.
    ShowingValues = true;
    ShowPropertyColumns(true);
}

void TFileManagerFrm::btnExitAppExecute() { Close(); }

// ---------------------------------------------------------------- fetch

void TFileManagerFrm::DisableDataActions() {
    for (ui::Action* a : {&btnFind, &btnReplace, &btngetdata, &btnexecute, &btnConvertSome, &PrintSlddrwMeu,
                          &replaceDotMeu, &BtnExportListTo, &openthePart, &openthedraw, &btnrename, &btndeldrw})
        a->SetEnabled(false);
    // Stores the cell being edited before the grid is disabled; StartFetch relies on it when it
    // looks for unsaved edits.
    DBGridEh1.EndEdit(true);
    DBGridEh1.SetEnabled(false);
}

// btngetdata is absent on purpose of the caller: FetchEnded switches it on whatever the outcome,
// while these need usable rows.
void TFileManagerFrm::EnableDataActions() {
    for (ui::Action* a : {&btnexecute, &btnFind, &btnConvertSome, &PrintSlddrwMeu, &replaceDotMeu, &BtnExportListTo,
                          &openthePart, &openthedraw, &btnrename, &btndeldrw})
        a->SetEnabled(true);
    btnReplace.SetEnabled(!ShowingValues);
    DBGridEh1.SetEnabled(true);
}

// Reopens the grid in id order and sets the marker to match, dropping a sort the user chose. Where
// that sort should stay, DBGridEh1.Refresh is used instead.
void TFileManagerFrm::RefreshTable() {
    DBGridEh1.Close();
    DBGridEh1.SetOrder(L"id");
    DBGridEh1.SetSortMarker(DBGridEh1.FieldIndex(L"id"), ui::Grid::SortMarker::Ascending);
    DBGridEh1.Open();
}

void TFileManagerFrm::GridReplaceAll(const std::wstring& sFieldName, const std::wstring& FindString,
                                     const std::wstring& ReplaceString, bool BCharCase) {
    // The replacement goes straight to the database, so the check comes first and the grid rereads
    // its rows afterwards.
    CheckWorkTablesFree();
    ReplaceAllInColumn(SQLite3DB, sFieldName, FindString, ReplaceString, BCharCase);
    DBGridEh1.Refresh();
}

void TFileManagerFrm::ChkNorepeat(const std::wstring& sFieldName, const std::wstring& sFieldCaption, HWND owner) {
    ChkNorepeat({{sFieldName, sFieldCaption}}, owner);
}

// Shows one box for each repeated value found. The "no repeats" box comes after the loop and only
// if no field had any: with repeats in one of two fields the user sees just that field's boxes.
void TFileManagerFrm::ChkNorepeat(const std::vector<std::pair<std::wstring, std::wstring>>& fields, HWND owner) {
    bool any = false;
    for (const auto& [field, caption] : fields) {
        auto repeats = FindRepeats(SQLite3DB, field);
        for (const auto& r : repeats)
            ui::ShowMessageBox(owner, RepeatMessage(r, caption), L"信息", MB_OK | MB_ICONINFORMATION);
        any = any || !repeats.empty();
    }
    if (!any) ui::ShowMessageBox(owner, kNoRepeatMessage, L"信息", MB_OK | MB_ICONINFORMATION);
}

// Closes the replace dialog before opening this one, as btnReplaceExecute does the other way
// round, so the two are not open side by side.
void TFileManagerFrm::btnFindExecute() {
    if (auto* r = FileManageReplaceDlg(); r && IsWindowVisible(r->Handle())) r->Close();
    FileManageFindHook(&DBGridEh1, FindPresetText(DBGridEh1), false);
}

void TFileManagerFrm::btnReplaceExecute() {
    if (auto* f = FileManageFindDlg(); f && IsWindowVisible(f->Handle())) f->Close();
    FileManageReplaceHook(&DBGridEh1, FindPresetText(DBGridEh1), false);
}

void TFileManagerFrm::btnrenameExecute() { ShowFileManageRNFrm(); }

// Takes the rule and the drawing option from the rename dialog's controls, so it does nothing when
// that dialog does not exist.
void TFileManagerFrm::RenameRuleToDB() {
    TFileManageRNFrm* f = FileManageRNFrm();
    if (!f) return;
    CheckWorkTablesFree();
    ApplyRenameRule(SQLite3DB, PropColumns, f->edtRule.Text(), f->ChKWithDrw.Checked());
    DBGridEh1.Refresh();
}

// The paths are set only when it returns true. It fails for no selected row, a closed database or
// a record that is gone; in the last case `id` has already been changed.
bool TFileManagerFrm::CurrentRowPaths(int64_t& id, std::wstring& fullPath, std::wstring& configName) {
    int row = DBGridEh1.Row();
    if (row < 0 || !SQLite3DB.IsOpen()) return false;
    id = DBGridEh1.Key(row);
    db::Statement st = SQLite3DB.Prepare(L"SELECT FullPath, ConfigName FROM AsmFiles WHERE id = ?");
    // Parameters count from 1, while the result columns read below count from 0.
    st.Bind(1, id);
    if (!st.Step()) return false;
    fullPath = st.Text(0);
    configName = st.Text(1);
    return true;
}

// Opens the selected file or its drawing on a thread of its own, so the window stays usable
// meanwhile. The row is read here first, because the thread gets copies of the paths and does not
// touch the grid or the database.
void TFileManagerFrm::StartOpening(bool drawing) {
    int64_t id = 0;
    std::wstring fullPath, configName;
    if (!CurrentRowPaths(id, fullPath, configName)) return;
    ui::Action* action = drawing ? &openthedraw : &openthePart;
    MainThreadQueue* queue = queue_.get();
    // The action's state changes on this thread; a closed queue (the window going) skips it.
    SetActionEnabled setEnabled = [this, queue, action](bool enabled) {
        try {
            // Without fetched data the action stays disabled, whatever the opening thread asks
            // for.
            queue->Run([this, action, enabled] { action->SetEnabled(enabled && DataFetched); });
        } catch (...) {
        }
    };
    // Counted before the thread starts, so the destructor cannot find zero while one is about to
    // run.
    ++openingThreads_;
    // The thread is detached, so the destructor waits on the counter instead of joining. An
    // exception leaving a thread function would end the program; catching it also makes sure that
    // the counter goes down.
    std::thread([this, drawing, fullPath, configName, setEnabled] {
        try {
            if (drawing)
                OpenSelectedDrawing(fullPath, setEnabled);
            else
                OpenSelectedFile(fullPath, configName, setEnabled);
        } catch (...) {
        }
        // Must stay the last use of this object: once the count reaches zero the destructor may go
        // on and the window disappear.
        --openingThreads_;
    }).detach();
}

void TFileManagerFrm::openthePartExecute() { StartOpening(false); }

void TFileManagerFrm::openthedrawExecute() { StartOpening(true); }

void TFileManagerFrm::btndeldrwExecute() {
    btndeldrw.SetEnabled(false);
    // The destructor switches the action on again on every way out, including the early returns
    // and an exception.
    struct Enable {
        ui::Action& a;
        ~Enable() { a.SetEnabled(true); }
    } enableAgain{btndeldrw};
    int64_t id = 0;
    std::wstring fullPath, configName;
    if (Fetching() || !CurrentRowPaths(id, fullPath, configName)) return;
    const std::wstring drawing = DrawingPathForDeletion(fullPath);
    if (!FileExists(drawing)) {
        ui::ShowMessageBox(Handle(), L"工程图 \"" + drawing + L"\" 不存在！", L"信息", MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (ui::ShowMessageBox(Handle(), L"确定要把工程图 \"" + drawing + L"\" 放入回收站吗？", L"询问",
                           MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    bool moved = false;
    try {
        // An error thrown here and a plain false end in the same message, and the row keeps its
        // drawing flag.
        moved = DeleteToRecycleBin(drawing);
    } catch (const BrevError&) {
    }
    if (!moved) {
        ui::ShowMessageBox(Handle(), L"没有放入回收站！", L"信息", MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The flag is cleared only after the file has gone to the recycle bin, so the table does not
    // lose a drawing that still exists.
    SQLite3DB.Execute(L"UPDATE AsmFiles SET havedrw = 0 WHERE id = ?", id);
    DBGridEh1.Refresh();
}

void TFileManagerFrm::btngetdataExecute() { StartFetch(true); }

// Prepares the window, then hands the reading to a new thread that reports back by posted messages
// and by calls run on this thread. The end arrives as kFetchDone and leads to FetchEnded, which
// undoes the disabling done here. With `askFirst` false the user has already agreed, as after a
// save.
void TFileManagerFrm::StartFetch(bool askFirst) {
    if (!FetchAllowed()) return;
    DisableDataActions(); // a cell being edited is stored first
    // The last field makes the reader ask first: it is true only if rows were fetched before and
    // the caller wants the question.
    FetchRequest request{&SQLite3DB, PropColumnsJson, PropColumns, DataFetched && askFirst};
    // Edits no save wrote go with the rows the fetch replaces: its one question says so. Read
    // here, before the reader's thread has the working database.
    const bool edits = request.dataFetched && UnsavedEditsOrUnreadable();
    ProgressBar1.SetRange(0, 100);
    ProgressBar1.SetPosition(0);
    ProgressBar1.SetVisible(true);
    // The handle and the queue pointer are taken on this thread and captured by value, as these
    // locals are gone while the reader still runs.
    HWND self = Handle();
    MainThreadQueue* queue = queue_.get();
    // TGetDataThread: the walk, the SolidWorks calls and the database writes run on it; the
    // questions, messages and the grid go through the window's thread.
    fetchThread_ = std::make_unique<std::thread>([this, request, self, queue, edits] {
        // COM is set up per thread, so the reader needs its own apartment, closed again by
        // CoUninitialize below.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        FetchHost host;
        host.askRefetch = [&] {
            bool again = false;
            // The function captures `again` by reference, so this depends on Run returning after
            // the function has finished.
            queue->Run([&] {
                again = edits ? AskLoseEdits(kRefetchLosesEdits)
                              : ui::ShowMessageBox(self, kAskRefetch, L"询问", MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
            });
            return again;
        };
        host.message = [&](const std::wstring& text, const std::wstring& caption, UINT icon) {
            queue->Run([&] { ui::ShowMessageBox(self, text, caption, MB_OK | icon); });
        };
        // Posting does not wait, so a busy window cannot hold up the reader; the number travels in
        // wParam.
        host.setProgressMax = [self](int max) { PostMessageW(self, kFetchProgressMax, max, 0); };
        host.setProgress = [self](int position) { PostMessageW(self, kFetchProgress, position, 0); };
        host.refreshGrid = [&] { queue->Run([this] { RefreshTable(); }); };
        FetchOutcome outcome;
        try {
            outcome = GetSldData(request, host);
        } catch (...) {
            // The window went away meanwhile: nothing is left to tell.
        }
        CoUninitialize();
        // Written before the message is posted and read after OnFetchMessage has joined this
        // thread, so it needs no lock.
        fetchOutcome_ = outcome;
        PostMessageW(self, kFetchDone, 0, 0);
    });
}

LRESULT TFileManagerFrm::OnFetchMessage(UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
    case kFetchProgressMax: ProgressBar1.SetRange(0, static_cast<int>(wp)); break;
    case kFetchProgress: ProgressBar1.SetPosition(static_cast<int>(wp)); break;
    default:
        // The message is the last thing the thread sends, so this wait is short. The thread object
        // goes before FetchEnded runs.
        if (fetchThread_ && fetchThread_->joinable()) fetchThread_->join();
        fetchThread_.reset();
        FetchEnded(fetchOutcome_);
        break;
    }
    return 0;
}

// Brings the window back after a fetch. `fetched` means new rows were read and `usable` that the
// table can be worked with: a declined refetch is usable but not fetched, so the earlier edits
// still count as unsaved.
void TFileManagerFrm::FetchEnded(const FetchOutcome& outcome) {
    // Once a fetch has succeeded this stays true, even if a later one fails.
    DataFetched = DataFetched || outcome.fetched;
    // A table read anew, or emptied, holds no edits; a declined or failed fetch kept them.
    if (outcome.fetched || !outcome.usable) {
        try {
            readCells_ = ReadEditableCells(SQLite3DB, PropColumns);
        } catch (const BrevError& e) {
            ui::ShowError(Handle(), e.Text());
        }
        // Both snapshots start out equal: nothing has been edited or saved since the read.
        savedCells_ = readCells_;
    }
    if (outcome.usable)
        EnableDataActions();
    else
        DBGridEh1.SetEnabled(false);
    // Enabled after a failure too, so that the user can try again.
    btngetdata.SetEnabled(true);
    ProgressBar1.SetPosition(0);
    ProgressBar1.SetVisible(false);
}

// ---------------------------------------------------------------- hosted tool DLLs

std::wstring TFileManagerFrm::DrawingFiles() { return SQLite3DB.IsOpen() ? DrawingList(SQLite3DB) : std::wstring(); }

// The library and its ordinal are passed to TAddinForm through two globals, so they must be set
// before the form is made. The drawing list is read beforehand as well: if that fails, the error
// is shown and no window opens.
void TFileManagerFrm::HostToolDll(const std::wstring& dll, int ordinal, bool withDrawings) {
    // Loaded from the installation folder by its full path, never from wherever the search finds one.
    AddinDllFile = IncludeTrailingBackslash(ToolDllFolder) + dll;
    AddinDllOrdinal = ordinal;
    std::wstring drawings;
    if (withDrawings) {
        try {
            drawings = DrawingFiles();
        } catch (const BrevError& e) {
            ui::ShowError(Handle(), e.Text());
            return;
        }
    }
    TAddinForm host(Handle());
    // The files are handed over before ShowModal, which does not return until the window closes.
    if (withDrawings) host.FilesAddTo(drawings);
    host.ShowModal();
}

void TFileManagerFrm::SettingMeuExecute() { HostToolDll(L"setcore.dll", 1, false); }
void TFileManagerFrm::btnConvertSomeExecute() { HostToolDll(L"drawout.dll", 1, true); }
void TFileManagerFrm::replaceDotMeuExecute() { HostToolDll(L"sheetstd.dll", 1, true); }
// The one tool here that is called by ordinal 2; the others use 1. It needs no drawing list.
void TFileManagerFrm::AllbvsFileToOneExecute() { HostToolDll(L"listjoin.dll", 2, false); }
void TFileManagerFrm::PrintSlddrwMeuExecute() { HostToolDll(L"drwplot.dll", 1, true); }

// ---------------------------------------------------------------- BOM export

void TFileManagerFrm::BtnExportListToExecute() {
    if (Fetching()) return;
    // Stores an open cell so that the export sees it in the database.
    DBGridEh1.EndEdit(true);
    // A window of its own each time, gone when it closes.
    TExportListFrm frm;
    // Holds for as long as the export window is open and is reset after ShowModal returns.
    FileManagerMode = true;
    // The summary-file copy needs the working database closed for a moment.
    WorkDbAccess access{WorkDbPath,
                        [this] {
                            // The grid must let go before the database closes; the second function
                            // opens the same file again and refills the grid in id order.
                            DBGridEh1.Close();
                            SQLite3DB.Close();
                        },
                        [this] {
                            SQLite3DB.Open(WorkDbPath, ConfigDbPassword);
                            RefreshTable();
                        }};
    std::vector<std::wstring> unresolved;
    try {
        // If the cells cannot be read the error is shown and the export still opens, with an empty
        // list.
        unresolved = UnresolvedReferenceCells();
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
    // The export gets a pointer to the member SQLite3DB. The two functions above close and reopen
    // that same object, so the pointer stays valid throughout.
    frm.WorkDb = ExportWorkDb{access, &SQLite3DB, PropColumnsJson, PropColumns, std::move(unresolved)};
    frm.ShowModal();
    FileManagerMode = false;
}

void TFileManagerFrm::btnAboutbtExecute() {
    // A fresh box each time: it shows the version as it is now.
    TaboutBtfrm box(Handle());
    box.ShowModal();
}
