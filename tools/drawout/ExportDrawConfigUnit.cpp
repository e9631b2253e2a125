/*
 * Lets the user choose output folder and formats, keeps those choices in the settings and hands
 * them to the list window to start the export. ReadConvertOption fills the controls from the
 * settings, Options collects them again, and the confirm button stores them, checks them and calls
 * StartExport on the list. The dialog holds a reference to that list window, which must outlive
 * it.
 */
#include "ExportDrawConfigUnit.h"

#include "ExportDrawUnit.h"
#include "FileDialogs.h"
#include "MessageBox.h"
#include "commonfunction.h"

namespace {

constexpr SIZE kClientSize = {375, 265};

} // namespace

TExportDrawConfigFrm::TExportDrawConfigFrm(TExportDrawFrm& list) : list_(list) {
    Create({.caption = L"选项",
            .clientSize = kClientSize,
            .borderStyle = ui::bsDialog,
            .borderIcons = ui::biSystemMenu,
            .owner = GetAncestor(list.Handle(), GA_ROOT),
            .className = L"TExportDrawConfigFrm"});

    GroupBox1.Create(*this, {.bounds = {8, 6, 359, 104}, .caption = L"输出文件夹"});
    rbOldDir.Create(GroupBox1, {.bounds = {14, 20, 200, 17}, .text = L"与原有文件相同", .checked = true});
    rbNewDir.Create(GroupBox1, {.bounds = {14, 44, 200, 17}, .text = L"新文件夹（平铺）"});
    exportPath.Create(GroupBox1, {.bounds = {14, 68, 250, 21}});
    btnSelectNewDir.Create(GroupBox1, {.bounds = {270, 66, 75, 25}, .text = L"浏览..."});

    GroupBox2.Create(*this, {.bounds = {8, 116, 359, 104}, .caption = L"输出格式"});
    chkpdf.Create(GroupBox2, {.bounds = {14, 22, 200, 17}, .text = L"Adobe PDF(.PDF)"});
    chkdwg.Create(GroupBox2, {.bounds = {14, 48, 200, 17}, .text = L"AutoCAD (.DWG)"});
    chkdxf.Create(GroupBox2, {.bounds = {14, 74, 200, 17}, .text = L"AutoCAD (.DXF)"});

    btnConvertDraw.Create(*this, {.bounds = {211, 230, 75, 25}, .text = L"确定", .isDefault = true});
    btnCancle2.Create(*this, {.bounds = {292, 230, 75, 25}, .text = L"取消", .isCancel = true});
    SetDefaultButton(&btnConvertDraw);
    SetCancelButton(&btnCancle2);

    // Both radio buttons share one handler, which looks at rbNewDir's state and not at which
    // button was clicked.
    rbOldDir.onClick = [this] { rbNewDirClick(); };
    rbNewDir.onClick = [this] { rbNewDirClick(); };
    btnSelectNewDir.onClick = [this] { btnSelectNewDirClick(); };
    btnConvertDraw.onClick = [this] { btnConvertDrawClick(); };
    btnCancle2.onClick = [this] { btnCancle2Click(); };
}

// The path is returned even when the output goes beside the drawings, so a folder once chosen is
// stored and offered again.
ConvertOptions TExportDrawConfigFrm::Options() const {
    ConvertOptions o;
    o.pdf = chkpdf.Checked();
    o.dxf = chkdxf.Checked();
    o.dwg = chkdwg.Checked();
    o.exportPath = exportPath.Text();
    o.newDir = rbNewDir.Checked();
    return o;
}

// `o` is assigned only after every value has been read, so a failure halfway shows no mixture of
// stored and default choices.
void TExportDrawConfigFrm::ReadConvertOption() {
    ConvertOptions o;
    try {
        o = ReadConvertOptions();
    } catch (const BrevError&) {
        // Without the settings the dialog opens with nothing chosen.
    }
    chkpdf.SetChecked(o.pdf);
    chkdxf.SetChecked(o.dxf);
    chkdwg.SetChecked(o.dwg);
    exportPath.SetText(o.exportPath);
    rbNewDir.SetChecked(o.newDir);
    rbOldDir.SetChecked(!o.newDir);
    // Brings the path box and browse button in line with the radio buttons just set.
    rbNewDirClick();
}

void TExportDrawConfigFrm::WriteConvertOption() { WriteConvertOptions(Options()); }

void TExportDrawConfigFrm::rbNewDirClick() {
    const bool newDir = rbNewDir.Checked();
    exportPath.SetEnabled(newDir);
    btnSelectNewDir.SetEnabled(newDir);
}

void TExportDrawConfigFrm::btnSelectNewDirClick() {
    std::optional<std::wstring> folder = ui::FolderDialog(Handle(), {.caption = L"输出到...", .newFolderButton = true});
    if (!folder) {
        // A cancelled folder dialog leaves the earlier path in place.
        ui::ShowInfo(Handle(), L"请选择输出路径！      ");
        return;
    }
    exportPath.SetText(*folder);
}

void TExportDrawConfigFrm::btnCancle2Click() {
    // Puts the stored choices back, so edits given up here do not show up later. Choices from a
    // refused start were already stored and therefore stay.
    ReadConvertOption();
    Close();
}

void TExportDrawConfigFrm::btnConvertDrawClick() {
    // Stored before the checks, so a refusal below loses none of the input. Each refusal leaves
    // the dialog open for correction.
    WriteConvertOption();
    if (!chkpdf.Checked() && !chkdxf.Checked() && !chkdwg.Checked()) {
        ui::ShowInfo(Handle(), L"请选择要转换的文件！      ");
        return;
    }
    if (list_.ListBox1.Count() == 0) {
        ui::ShowInfo(Handle(), L"没有列表中没有文件！      ");
        return;
    }
    // The folder has to exist already; it is not created here. With output beside the drawings the
    // path is not checked.
    if (rbNewDir.Checked() && !DirectoryExists(exportPath.Text())) {
        ui::ShowInfo(Handle(), L"保存路径错误或者不存在！      ");
        return;
    }
    SetModalResult(ui::mrOk);
    Close();
    // Started after Close so that the dialog is out of the way during the run. Options still reads
    // the controls at this point, so they must outlive Close.
    list_.StartExport(Options());
}
