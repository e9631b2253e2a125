/*
 * Runs the BOM export window, from the user's choices to the calls that write the files. It works
 * in two modes: on its own it exports the file named on the command line, by part only, while in
 * file manager mode it works from the open working database and can also save a summary file or
 * export grouped by assembly. The button handler picks the export from the radio buttons; the
 * export asks for a path, reads the factor and hands the work to the functions of the export run.
 */
#include "ExportListUnit.h"

#include <shellapi.h>

#include "FmBomOptions.h"
#include "MessageBox.h"
#include "ReadOptionUnit.h"
#include "commonfunction.h"

// The form's constructor resets this to false through FormCreate, so a caller has to set it after
// constructing the form and before showing it.
bool FileManagerMode = false;
// Read once, when the form's base is constructed; a later change does not reach an existing form.
HWND HostWnd = nullptr;

namespace {

std::unique_ptr<TFmBomOptionsFrm> optionsDialog;

// Yields the second argument after the program name, trimmed, or an empty string when there are
// fewer. The argument array is one block that must go back through LocalFree, so the text is
// copied out first.
std::wstring HostArgument() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring arg = argv && argc > 2 ? Trim(argv[2]) : std::wstring();
    if (argv) LocalFree(argv);
    return arg;
}

} // namespace

// The owner counts only when the dialog is made; while its window lives, later calls get the same
// dialog whatever owner they pass.
TFmBomOptionsFrm& BomOptionsDialog(HWND owner) {
    // Kept for the run; made again when the export window that owned it went (the system
    // destroys owned windows with their owner).
    if (!optionsDialog || !IsWindow(optionsDialog->Handle())) optionsDialog = std::make_unique<TFmBomOptionsFrm>(owner);
    return *optionsDialog;
}

TExportListFrm::TExportListFrm() : HostedToolForm(HostWnd, {ui::bsDialog, ui::biSystemMenu, L""}) {
    Create({.caption = L"Brevanto - 导出材料明细表",
            .clientSize = {390, 167},
            .minClientSize = {380, 160},
            .borderStyle = ui::bsDialog,
            .borderIcons = ui::biSystemMenu,
            .className = L"TExportListFrm"});
    GroupBox1.Create(*this, {.bounds = {8, 6, 374, 116}, .caption = L"导出列表", .anchors = ui::kAnchorsAll});
    RadioButton1.Create(GroupBox1, {.bounds = {14, 22, 350, 18}, .text = L"导出 “材料明细表-按零件汇总”", .checked = true});
    RadioButton2.Create(GroupBox1,
                        {.bounds = {14, 46, 350, 18}, .text = L"导出“材料明细表-按部件分组”   （在“设置”中 开启/关闭 ）"});
    EdtBeilv.Create(GroupBox1, {.bounds = {80, 80, 60, 21}, .label = L"数量倍率", .text = L"1", .labelLeft = true,
                                .digitsOnly = true});
    UpDown1.Create(GroupBox1, {.associate = &EdtBeilv, .min = 1, .max = 1000, .position = 1});
    btnOk.Create(*this, {.bounds = {226, 132, 75, 25}, .text = L"导出", .isDefault = true,
                         .anchors = ui::kAnchorRight | ui::kAnchorBottom});
    Button1.Create(*this, {.bounds = {307, 132, 75, 25}, .text = L"选项...",
                           .anchors = ui::kAnchorRight | ui::kAnchorBottom});
    SetDefaultButton(&btnOk);
    SaveDlg = {.filter = L"Excel文件|*.xls", .fileName = L"零件清单.xls", .defaultExt = L"xls"};

    onShow = [this] { FormShow(); };
    onClose = [this](ui::CloseAction& action) { FormClose(action); };
    btnOk.onClick = [this] { btnOkClick(); };
    Button1.onClick = [this] { Button1Click(); };
    RadioButton1.onClick = [this] { RadioButton1Click(); };
    RadioButton2.onClick = [this] { RadioButton2Click(); };
    InitHosted();
    FormCreate();
}

TExportListFrm::~TExportListFrm() = default;

void TExportListFrm::FormCreate() {
    FileManagerMode = false;
    SourceArg = HostArgument();
}

// The grouped layout needs the working database, so its button is hidden outside file manager
// mode. Inside it, the option is read anew at each show.
void TExportListFrm::FormShow() {
    if (FileManagerMode) {
        RadioButton1.SetChecked(true);
        bool useBomList = false;
        try {
            useBomList = ReadOptionBool(L"UseBomList", false);
        } catch (const BrevError& e) {
            // The flag is still false after a failed read, so the grouped export stays disabled.
            ui::ShowError(Handle(), e.Text());
        }
        RadioButton2.SetEnabled(useBomList);
    } else {
        RadioButton2.SetVisible(false);
    }
}

void TExportListFrm::FormClose(ui::CloseAction&) {
    // The host window closes with the tool it holds.
    CloseHost();
}

void TExportListFrm::RadioButton1Click() {
    EdtBeilv.SetEnabled(true);
    UpDown1.SetEnabled(true);
}

void TExportListFrm::RadioButton2Click() {
    // The factor keeps its text: the grouped export multiplies by it too.
    EdtBeilv.SetEnabled(false);
    UpDown1.SetEnabled(false);
}

void TExportListFrm::Button1Click() { BomOptionsDialog(Handle()).ShowModal(); }

// Accepts one to nine digits, so stoll cannot overflow: "0012" gives 12, while an empty box or ten
// digits throw BrevError, which callers must catch.
int64_t TExportListFrm::Factor() const {
    std::wstring text = Trim(EdtBeilv.Text());
    if (text.empty() || text.size() > 9 || text.find_first_not_of(L"0123456789") != std::wstring::npos)
        throw BrevError(L"“" + text + L"”不是有效的整数值");
    return std::stoll(text);
}

void TExportListFrm::btnOkClick() {
    if (RadioButton1.Checked())
        ExportByPart();
    else if (RadioButton2.Checked())
        ExportGrouped();
    else
        Close();
}

void TExportListFrm::ExportByPart() {
    bool fileManager = FileManagerMode && WorkDb;
    if (fileManager) {
        SaveDlg.fileName = L"材料明细表-按零件汇总.xls";
        SaveDlg.filter = L"Excel文件|*.xls|Brevanto汇总文件|*.bvs";
    } else {
        SaveDlg.fileName = GetFileNameNoExt(SourceArg) + L".xls";
        SaveDlg.filter = L"Excel文件|*.xls";
    }
    std::optional<std::wstring> chosen = ui::SaveFileDialog(Handle(), SaveDlg);
    if (!chosen) {
        ui::ShowInfo(Handle(), L"请选择导出路径！");
        Close();
        return;
    }
    // Lowercased for the comparisons only; "List.XLS" is accepted and keeps its spelling in the
    // output path.
    std::wstring ext = LowerCase(ExtractFileExt(*chosen));
    if (ext != L".xls" && ext != L".bvs") {
        Close();
        return;
    }
    // A .bvs file is made from the working database, so without one a typed .bvs name ends the
    // export.
    if (ext == L".bvs" && !fileManager) {
        Close();
        return;
    }
    try {
        std::wstring source = SourceArg;
        if (fileManager) {
            // An .xls export also leaves a summary file beside it, which becomes its source:
            // "D:\list.xls" loses its four-character extension and gives "D:\list.bvs".
            std::wstring bvs = ext == L".bvs" ? *chosen : chosen->substr(0, chosen->size() - ext.size()) + L".bvs";
            if (!SaveSummaryFile(Handle(), WorkDb->access, bvs)) {
                ui::ShowError(Handle(), L"导出“材料明细表-按零件汇总”错误！");
                return; // the window stays for another try
            }
            // The factor is not read on this path, so the summary file keeps its quantities
            // unmultiplied.
            if (ext == L".bvs") {
                Close();
                return;
            }
            source = bvs;
        }
        ExportPartBom(Handle(), {.xlsPath = *chosen,
                                 .sourcePath = source,
                                 .hosted = !fileManager,
                                 .propColumnsJson = fileManager ? WorkDb->propColumnsJson : std::wstring(),
                                 .factor = Factor(),
                                 .note = fileManager ? UnresolvedReferencesNote(WorkDb->unresolvedCells)
                                                     : std::wstring()});
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
    Close();
}

void TExportListFrm::ExportGrouped() {
    SaveDlg.fileName = L"材料明细表-按部件分组.xls";
    SaveDlg.filter = L"Excel文件|*.xls";
    std::optional<std::wstring> chosen = ui::SaveFileDialog(Handle(), SaveDlg);
    if (!chosen) {
        ui::ShowInfo(Handle(), L"保存路径错误或者不存在！");
    } else if (WorkDb && WorkDb->connection) {
        try {
            ExportGroupedBom(Handle(), {.xlsPath = *chosen, .work = WorkDb->connection, .props = WorkDb->props,
                                        .factor = Factor(),
                                        .note = UnresolvedReferencesNote(WorkDb->unresolvedCells)});
        } catch (const BrevError&) {
            // ExportGroupedBom shows its own failures; this also covers the arguments built before
            // the call, such as a factor that Factor() rejects.
            ui::ShowError(Handle(), kGroupedFailed);
        }
    }
    Close();
}
