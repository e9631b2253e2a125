/*
 * Builds one options page and moves two of its choices between combo boxes and the configuration
 * database as list positions. Create has to run first, since loading and saving work on the
 * controls it makes. SettingInt opens and closes a connection of its own, while SettingSave writes
 * through the caller's connection and leaves it open.
 */
#include "ExportDrawSettingUnit.h"

#include <iterator>
#include <vector>

#include "Database.h"
#include "DrawOptions.h"
#include "ReadOptionUnit.h"

void TExportDrawSettingFrame::Create(ui::Container& parent) {
    ui::Panel::Create(parent, {.bevelOuter = kBevelNone, .align = ui::Align::Client});
    GroupBox1.Create(*this, {.bounds = {0, 0, 480, 110}, .caption = L"转换工程图", .align = ui::Align::Top});
    Label1.Create(GroupBox1, {.bounds = {14, 30, 0, 0}, .text = L"输出的&DXF/DWG版本："});
    // DrawToDXFVer stores the position in this list, so the order of the names is part of the
    // stored data: moving a name would change what a saved number selects.
    CBDXFVer.Create(GroupBox1, {.bounds = {150, 26, 200, 21},
                                .items = std::vector<std::wstring>(std::begin(kDxfVersionNames), std::end(kDxfVersionNames)),
                                .itemIndex = kDrawToDXFVerDefault});
    Label2.Create(GroupBox1, {.bounds = {14, 66, 0, 0}, .text = L"图纸打开方式："});
    ComReadOnly.Create(GroupBox1, {.bounds = {150, 62, 300, 21},
                                   .items = {L"只读打开(较快)", L"正常打开", L"正常打开并保存更新(以当前SW版本保存)"},
                                   .itemIndex = kDrawReadOnlyOpenDefault});

    GroupBox2.Create(*this, {.bounds = {0, 118, 480, 132}, .caption = L"PDF文件选项", .align = ui::Align::Top});
    Label3.Create(GroupBox2, {.bounds = {14, 28, 0, 0}, .text = L"单个工程图文件含有多页图纸时："});
    cbSaveSheetSingle.Create(GroupBox2, {.bounds = {14, 46, 300, 21},
                                         .items = {L"输出每页到同一个PDF文件(默认)", L"输出每页到单独的PDF文件"},
                                         .itemIndex = 0});
    ChkBoxMergePDF.Create(GroupBox2, {.bounds = {14, 76, 300, 18}, .text = L"合并转换的PDF文件"});
    ChkboxSaveDiffDir.Create(GroupBox2, {.bounds = {14, 96, 400, 18}, .text = L"输出到“新文件夹”时按图纸大小分类"});
    ChkboxSaveDiffDir.onClick = [this] { ChkboxSaveDiffDirClick(); };
}

void TExportDrawSettingFrame::ChkboxSaveDiffDirClick() {
    // This works in one direction: checking the box selects entry 1, a separate PDF for each
    // sheet, and clearing it leaves the list as it is.
    if (ChkboxSaveDiffDir.Checked()) cbSaveSheetSingle.SetItemIndex(1);
}

void TExportDrawSettingFrame::SettingInt() {
    db::Connection c;
    OpenConfigDb(c);
    ComReadOnly.SetItemIndex(static_cast<int>(GetOptionInt(c, L"DrawReadOnlyOpen", kDrawReadOnlyOpenDefault)));
    CBDXFVer.SetItemIndex(static_cast<int>(GetOptionInt(c, L"DrawToDXFVer", kDrawToDXFVerDefault)));
    c.Close();
}

void TExportDrawSettingFrame::SettingSave(db::Connection& db) {
    SetOptionInt(db, L"DrawReadOnlyOpen", ComReadOnly.ItemIndex());
    SetOptionInt(db, L"DrawToDXFVer", CBDXFVer.ItemIndex());
}
