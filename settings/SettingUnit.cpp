#include "SettingUnit.h"

#include "BrevError.h"
#include "ConstUnit.h"
#include "Database.h"
#include "FileDialogs.h"
#include "MessageBox.h"
#include "ReadOptionUnit.h"
#include "commonfunction.h"

HWND TSettingFrm::HostWnd = nullptr;

namespace {

constexpr wchar_t kAskCreatePropertyFile[] = L"没有设置SolidWorks自定义属性文件路径，是否自动创建？";
constexpr wchar_t kPropertyFileNotSaved[] = L"没有保存自定义属性文件的修改，也许是没有写入权限，请手动修改！";
constexpr wchar_t kOptionsNotRead[] =
    L"打开设置时未能读取已有的设置，为免覆盖这些设置，本次没有保存任何修改。\n请取消后重新打开设置。";

// Takes the write lock at once (waiting for the driver's busy time) and rolls back unless committed.
class WriteTransaction {
public:
    // If BEGIN throws, the object was never constructed, so its destructor does not run and no
    // rollback is tried.
    explicit WriteTransaction(db::Connection& c) : c_(c) { c_.Exec(L"BEGIN IMMEDIATE TRANSACTION"); }
    ~WriteTransaction() {
        // The driver may already have ended the transaction after an error, so its state is asked
        // before rolling back. An exception must not leave a destructor, least of all while
        // another one is unwinding the stack, hence the empty catch.
        if (!done_ && c_.IsOpen() && c_.InTransaction()) {
            try {
                c_.Rollback();
            } catch (...) {
            }
        }
    }
    void Commit() {
        c_.Commit();
        // Set only after Commit has returned: a commit that throws leaves it false, and the
        // destructor still rolls back.
        done_ = true;
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

private:
    // Held by reference, so the connection must outlive the transaction; declare it first, as
    // SaveOption does.
    db::Connection& c_;
    bool done_ = false;
};

} // namespace

TSettingFrm::TSettingFrm() : HostedToolForm(HostWnd, {.borderStyle = ui::bsDialog, .borderIcons = ui::biSystemMenu}) {
    Create({.caption = L"选项  - Brevanto",
            .clientSize = {668, 441},
            .minClientSize = {668, 441},
            .borderStyle = ui::bsDialog,
            .borderIcons = ui::biSystemMenu,
            .className = L"TSettingFrm"});
    TreeView1.Create(*this, {.bounds = {8, 8, 150, 390}, .anchors = ui::kAnchorsAll & ~ui::kAnchorRight});
    PageSetting.Create(*this, {.bounds = {166, 8, 494, 390}, .anchors = ui::kAnchorsAll});
    // This order is the page index, and it must match the order in which the tree nodes are added
    // below, children counted in place. The units node, for example, is the second child of the
    // third top node: absolute index 4, which is TabSheet5.
    ui::TabSheet* sheets[] = {&TabSheet1, &TabSheet2, &TabSheet3, &TabSheet4,
                              &TabSheet5, &TabSheet6, &TabSheet7, &TabSheet8};
    const wchar_t* captions[] = {L"常规", L"自定义属性文件", L"文件管理器", L"属性表格",
                                 L"单位系统", L"材料明细表", L"工程图转换", L"检查更新"};
    // With the tabs hidden, the tree is the user's way from page to page. The sheets must exist
    // before the pages and frames that are created inside them.
    for (int i = 0; i < 8; ++i) sheets[i]->Create(PageSetting, {.caption = captions[i], .tabVisible = false});
    CreateGeneralPage();
    CreatePropertyPage();
    FileManagerSettingFrame1.Create(TabSheet3);
    FileManagerListFrame1.Create(TabSheet4);
    FileUnitsFrame1.Create(TabSheet5);
    FileManageBomFrame1.Create(TabSheet6, {0, 0, 494, 390}, ui::Align::Client);
    ExportDrawSettingFrame1.Create(TabSheet7);
    CheckUpdateConfigFrame1.Create(TabSheet8, {.align = ui::Align::Client});

    const unsigned corner = ui::kAnchorRight | ui::kAnchorBottom;
    BtnSaveAll.Create(*this, {.bounds = {500, 408, 75, 25}, .text = L"确定", .isDefault = true, .anchors = corner});
    btnCancleAll.Create(*this, {.bounds = {585, 408, 75, 25}, .text = L"取消", .isCancel = true, .anchors = corner});
    SetDefaultButton(&BtnSaveAll);
    SetCancelButton(&btnCancleAll);

    // FormCreate: the tree of pages, the general page first.
    ui::TreeView::Node general = TreeView1.AddChild(nullptr, L"常规");
    TreeView1.AddChild(nullptr, L"自定义属性");
    ui::TreeView::Node manager = TreeView1.AddChild(nullptr, L"文件管理器");
    TreeView1.AddChild(manager, L"属性表格");
    TreeView1.AddChild(manager, L"单位系统");
    TreeView1.AddChild(manager, L"材料明细表");
    TreeView1.AddChild(nullptr, L"工程图转换");
    TreeView1.AddChild(nullptr, L"检查更新");
    TreeView1.Expand(manager);
    // The node's place over all nodes is its page; the arrow keys turn pages as clicks do.
    TreeView1.onChange = [this](ui::TreeView::Node node) {
        if (node) PageSetting.SetActivePageIndex(TreeView1.AbsoluteIndex(node));
    };
    // Needed besides onChange: FormShow turns to page 0 without moving the tree's selection, and a
    // click on a node that is already selected changes no selection, yet it should show that
    // node's page.
    TreeView1.onMouseUp = [this](POINT p) {
        if (ui::TreeView::Node node = TreeView1.NodeAtPoint(p)) PageSetting.SetActivePageIndex(TreeView1.AbsoluteIndex(node));
    };
    TreeView1.Select(general);
    PageSetting.SetActivePageIndex(0);

    sldVer.onChange = [this] { sldVerChange(); };
    btnBrowserproperty.onClick = [this] { btnBrowserpropertyClick(); };
    EdtBakFileCount.onExit = [this] { EdtBakFileCountExit(); };
    BtnSaveAll.onClick = [this] { BtnSaveAllClick(); };
    btnCancleAll.onClick = [this] { btnCancleAllClick(); };
    onShow = [this] { FormShow(); };
    onClose = [this](ui::CloseAction& action) { FormClose(action); };
    InitHosted();
}

void TSettingFrm::CreateGeneralPage() {
    GroupBox1.Create(TabSheet1, {.bounds = {0, 0, 494, 150}, .caption = L"设置", .align = ui::Align::Top});
    Label1.Create(GroupBox1, {.bounds = {16, 30, 0, 0}, .text = L".&bvx文件备份数量："});
    EdtBakFileCount.Create(GroupBox1, {.bounds = {150, 26, 60, 21}, .text = L"5", .digitsOnly = true});
    // The arrows share their limits with the clamping of typed text, so both ways of entry end in
    // the same range.
    UpDown1.Create(GroupBox1, {.associate = &EdtBakFileCount, .min = kBakFileCountMin, .max = kBakFileCountMax,
                               .position = kBakFileCountDefault});
    Label2.Create(GroupBox1, {.bounds = {16, 66, 0, 0}, .text = L"界面编辑器显示："});
    // The position in the list is the value that is saved, 0 or 1, so reordering the items would
    // change the meaning of options already stored. The language list below works the same way.
    cbEdtShowType.Create(GroupBox1, {.bounds = {150, 62, 150, 21}, .items = {L"默认模式", L"特殊模式"}, .itemIndex = 0});
    Label3.Create(GroupBox1, {.bounds = {310, 66, 0, 0}, .text = L"* 通常无需设置，需要重启程序"});
    Label4.Create(GroupBox1, {.bounds = {16, 102, 0, 0}, .text = L"切换语言："});
    cbldwlang.Create(GroupBox1, {.bounds = {150, 98, 150, 21}, .items = {L"简体中文", L"繁體中文"}, .itemIndex = 0});
    Label5.Create(GroupBox1, {.bounds = {310, 102, 0, 0}, .text = L"* 与SolidWorks一致"});

    GroupBox2.Create(TabSheet1, {.bounds = {0, 160, 494, 110}, .caption = L"SolidWorks 设置"});
    Label6.Create(GroupBox2, {.bounds = {16, 30, 0, 0}, .text = L"&Solidworks 版本："});
    // The index chosen here also picks the registry key that is read for this version, so the
    // items must stay in the order of SldVersionNames.
    sldVer.Create(GroupBox2, {.bounds = {150, 26, 150, 21}, .items = SldVersionNames(), .itemIndex = 0});
    Label7.Create(GroupBox2, {.bounds = {16, 62, 460, 32},
                              .text = L"* 如安装多个版本的 SolidWorks ，则选择当前运行着的版本。",
                              .wordWrap = true});
    // SolidWorks' own language: shown by the original layout's designer only, neither read nor stored.
    cbSldLang.Create(GroupBox2, {.bounds = {310, 26, 120, 21}, .items = {L"简体中文", L"繁體中文", L"English"}, .itemIndex = 0});
    cbSldLang.SetVisible(false);
}

void TSettingFrm::CreatePropertyPage() {
    GroupBox3.Create(TabSheet2, {.caption = L"自定义属性", .align = ui::Align::Client});
    const unsigned stretch = ui::kAnchorLeft | ui::kAnchorTop | ui::kAnchorRight;
    edtPropertiesFile.Create(GroupBox3, {.bounds = {16, 42, 370, 21}, .label = L"自定义属性文件：", .anchors = stretch});
    btnBrowserproperty.Create(GroupBox3, {.bounds = {394, 40, 80, 25}, .text = L"浏览...",
                                          .anchors = ui::kAnchorTop | ui::kAnchorRight});
    Label8.Create(GroupBox3, {.bounds = {16, 72, 460, 32},
                              .text = L"* 如果没有自定义属性文件，可以直接在下面的“属性名称列表”中直接输入。",
                              .wordWrap = true,
                              .anchors = stretch});
    Label9.Create(GroupBox3, {.bounds = {16, 108, 0, 0}, .text = L"属性名称列表："});
    PropertiesMemo.Create(GroupBox3, {.bounds = {16, 126, 458, 200}, .scrollBars = ui::Memo::kScrollVertical,
                                      .anchors = ui::kAnchorsAll});
    Label10.Create(GroupBox3, {.bounds = {16, 334, 460, 32},
                               .text = L"* 直接填入属性名称，每行一个。以上内容会自动更新到SolidWorks设置。",
                               .wordWrap = true,
                               .anchors = ui::kAnchorLeft | ui::kAnchorRight | ui::kAnchorBottom});
}

// ---------------------------------------------------------------- loading

void TSettingFrm::FormShow() {
    PageSetting.SetActivePageIndex(0);
    ReadOption();
}

void TSettingFrm::ReadOption() {
    // Cleared first and set only after the last page has loaded. If the units frame throws, for
    // instance, the three frames after it are not loaded, the flag stays false, and SaveOption
    // will not write their contents over the stored options.
    optionsRead_ = false;
    try {
        ReadSldworksOption();
        FileManagerSettingFrame1.SettingInt();
        FileManagerListFrame1.SettingInt();
        FileUnitsFrame1.SettingInt();
        FileManageBomFrame1.SettingInt();
        ExportDrawSettingFrame1.SettingInt();
        CheckUpdateConfigFrame1.SettingInt();
        optionsRead_ = true;
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
}

void TSettingFrm::ReadSldworksOption() {
    db::Connection c;
    OpenConfigDb(c);
    GeneralOptions o = ReadGeneralOptions(c);
    // The version goes in first because the registry reads below take it from this control.
    sldVer.SetItemIndex(o.sldVersion);
    edtPropertiesFile.SetText(o.propertyFile);
    EdtBakFileCount.SetText(std::to_wstring(o.bakFileCount));
    cbEdtShowType.SetItemIndex(o.fckEdtorShowType);
    cbldwlang.SetItemIndex(o.language);
    // The first sheet-format folder of this SolidWorks, for sheetstd.
    std::wstring sheetFolders = ReadExtReference(sldVer.ItemIndex(), L"Sheet Format Folders");
    // A blank registry list leaves the stored value alone; otherwise "C:\a;D:\b" stores "C:\a".
    // This is written while loading, not with OK.
    if (!Trim(sheetFolders).empty()) SetOptionText(c, L"SheetStdFolders", FirstListEntry(sheetFolders));
    c.Close();
    // Must follow the filling of the path box above, because the stored path is the fallback when
    // SolidWorks' own folders hold no property file.
    ShowPropertyFolder(sldVer.ItemIndex(), false);
    PropertiesMemo.Clear();
    if (FileExists(edtPropertiesFile.Text())) LoadPropertiesMemo(edtPropertiesFile.Text());
}

void TSettingFrm::ShowPropertyFolder(int version, bool versionChanged) {
    std::wstring file = FindPropertiesFile(ReadExtReference(version, L"Custom Property Folders"));
    // A file found through SolidWorks' folders wins over the stored path, and the box and button
    // are locked so that the path shown stays the one SolidWorks uses.
    if (!file.empty()) {
        edtPropertiesFile.SetText(file);
        edtPropertiesFile.SetReadOnly(true);
        btnBrowserproperty.SetEnabled(false);
        return;
    }
    // After a version change the text may belong to the former version, so it is dropped even if
    // that file exists. On loading, a stored path is kept as long as its file exists.
    if (versionChanged || !FileExists(edtPropertiesFile.Text())) edtPropertiesFile.SetText(L"");
    edtPropertiesFile.SetReadOnly(false);
    btnBrowserproperty.SetEnabled(true);
}

void TSettingFrm::LoadPropertiesMemo(const std::wstring& path) {
    std::optional<TextLines> file = LoadTextLines(path);
    if (!file) return;
    // Remembered so that saving writes the file back in the encoding it was read in.
    memoEncoding_ = file->encoding;
    PropertiesMemo.SetLines(file->lines);
}

void TSettingFrm::sldVerChange() {
    ShowPropertyFolder(sldVer.ItemIndex(), true);
    if (FileExists(edtPropertiesFile.Text()))
        LoadPropertiesMemo(edtPropertiesFile.Text());
    else
        PropertiesMemo.Clear();
}

void TSettingFrm::btnBrowserpropertyClick() {
    std::vector<std::wstring> files =
        ui::OpenFileDialog(Handle(), {.filter = L"自定义属性文件(Properties.txt)|properties.txt"});
    if (!files.empty()) edtPropertiesFile.SetText(files.front());
}

void TSettingFrm::EdtBakFileCountExit() {
    // An emptied box stays empty here; GeneralValues turns it into the default of 5 when saving.
    // Other text is corrected at once: 0 becomes 1, and 99 becomes 20.
    if (Trim(EdtBakFileCount.Text()).empty()) return;
    int count = ClampBakFileCount(EdtBakFileCount.Text());
    EdtBakFileCount.SetText(std::to_wstring(count));
    UpDown1.SetPosition(count);
}

// ---------------------------------------------------------------- saving

void TSettingFrm::WriteSldworksPropertiesFile() {
    const std::vector<std::wstring> lines = PropertiesMemo.Lines();
    std::wstring path = edtPropertiesFile.Text();
    if (FileExists(path)) {
        // A failed write only warns, and the options are still saved afterwards.
        if (!SaveTextLines(path, lines, memoEncoding_)) ui::ShowWarning(Handle(), kPropertyFileNotSaved);
        return;
    }
    // Reached when the box is empty or names a file that does not exist. Answering no skips the
    // property file alone; SaveOption goes on with the options.
    if (!ui::AskYesNo(Handle(), kAskCreatePropertyFile)) return;
    std::wstring folder = IncludeTrailingBackslash(ExtractFileDir(ConfigDbPath));
    path = folder + L"Properties.txt";
    // Put in the box before the options are gathered, since GeneralValues reads the path from
    // there and the new file is thus stored with them.
    edtPropertiesFile.SetText(path);
    // Added to the folders SolidWorks already has, which stay as they are.
    AddCustomPropertyFolder(sldVer.ItemIndex(), folder);
    // A new file has no earlier encoding to keep, so whatever was remembered from a file loaded
    // before is replaced.
    memoEncoding_ = TextEncoding::Ansi;
    if (!SaveTextLines(path, lines, memoEncoding_)) ui::ShowWarning(Handle(), kPropertyFileNotSaved);
}

GeneralOptions TSettingFrm::GeneralValues() const {
    GeneralOptions o;
    o.sldVersion = sldVer.ItemIndex();
    o.propertyFile = edtPropertiesFile.Text();
    // Clamped again because leaving the box does not fill in an empty one.
    o.bakFileCount = ClampBakFileCount(EdtBakFileCount.Text());
    o.fckEdtorShowType = cbEdtShowType.ItemIndex();
    o.language = cbldwlang.ItemIndex();
    return o;
}

bool TSettingFrm::SaveOption() {
    if (!optionsRead_) {
        ui::ShowError(Handle(), kOptionsNotRead);
        return false;
    }
    // Files and the registry first: the question must not be asked inside the transaction.
    WriteSldworksPropertiesFile();
    try {
        db::Connection c;
        OpenConfigDb(c);
        // Declared after the connection, so it is destroyed first and can still roll back on an
        // open connection. The rollback covers the database only; the property file and registry
        // changes made above remain.
        WriteTransaction t(c);
        // Every page must write through this same connection. A page that opened its own would
        // wait on the lock held here and would fall outside the rollback.
        FileManagerListFrame1.SettingSave(c);
        FileManagerSettingFrame1.SettingSave(c);
        FileUnitsFrame1.SettingSave(c);
        WriteGeneralOptions(c, GeneralValues());
        FileManageBomFrame1.SettingSave(c);
        ExportDrawSettingFrame1.SettingSave(c);
        CheckUpdateConfigFrame1.SettingSave(c);
        t.Commit();
        return true;
    } catch (const BrevError& e) {
        // By now the try block's objects are gone, so the rollback is done and no lock is held
        // while the message waits for the user.
        ui::ShowError(Handle(), e.Text());
        return false;
    }
}

void TSettingFrm::BtnSaveAllClick() {
    // After a refusal or a failed save the dialog stays open with the user's edits.
    if (SaveOption()) Close();
}

// Edits live only in the controls until SaveOption gathers them, so closing is enough to drop
// them.
void TSettingFrm::btnCancleAllClick() { Close(); }

void TSettingFrm::FormClose(ui::CloseAction& action) {
    // Only hides: the host's close releases the DLL's object, which frees the window.
    action = ui::CloseAction::Hide;
    CloseHost();
}
