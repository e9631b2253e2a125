/*
 * Shows the template paths and sort choice and moves them to and from the configuration database.
 * Create only builds and wires the controls; SettingInt has to run afterwards to fill them, and
 * SettingSave writes back what they show. The sort column is loaded as a position in the list from
 * BomSortEntries, so loading and saving depend on that list's order.
 */
#include "FileManageBomUnit.h"

#include "Database.h"
#include "ExportListRun.h"
#include "ReadOptionUnit.h"
#include "WorkDbUnit.h"
#include "commonfunction.h"

// The position in this list is what the configuration keeps: the fixed entries are 0 and 1, and
// property i (from 0) is 2 + i. Reordering the fixed entries or adding one would make a stored
// choice select another entry.
std::vector<std::wstring> BomSortEntries(const std::wstring& customPropNamesJson) {
    std::vector<std::wstring> entries = {L"表格序号*", L"磁盘文件名*"};
    for (const PropColumn& p : ParsePropColumns(customPropNamesJson)) entries.push_back(p.keyName);
    return entries;
}

void TFileManageBomFrame::Create(ui::Container& parent, const ui::Bounds& bounds, ui::Align align) {
    ui::Panel::Create(parent, {.bounds = bounds, .bevelOuter = ui::Panel::kBevelNone, .align = align});
    GroupBoxExport.Create(*this, {.caption = L"材料明细表", .align = ui::Align::Client});
    const unsigned stretch = ui::kAnchorLeft | ui::kAnchorTop | ui::kAnchorRight;
    const unsigned right = ui::kAnchorTop | ui::kAnchorRight;
    // Laid out for the frame's width; the anchors keep it so when the frame is resized.
    const int w = bounds.width - 20;
    // In a frame 433 wide, w is 413: the edit spans 122 to 321 and the button 327 to 402, both
    // inside the group box.
    GroupBoxTemplate.Create(GroupBoxExport, {.bounds = {10, 20, w, 86}, .caption = L"模板", .anchors = stretch});
    Bom1Template.Create(GroupBoxTemplate, {.bounds = {122, 22, w - 214, 21}, .label = L"按零件汇总模板：",
                                           .labelLeft = true, .anchors = stretch});
    Button1.Create(GroupBoxTemplate, {.bounds = {w - 86, 20, 75, 25}, .text = L"浏览...", .anchors = right});
    Bom2Template.Create(GroupBoxTemplate, {.bounds = {122, 54, w - 214, 21}, .label = L"按部件分组模板：",
                                           .labelLeft = true, .anchors = stretch});
    Button2.Create(GroupBoxTemplate, {.bounds = {w - 86, 52, 75, 25}, .text = L"浏览...", .anchors = right});

    GroupBoxSort.Create(GroupBoxExport, {.bounds = {10, 114, w, bounds.height - 124}, .caption = L"按零件汇总时排序",
                                         .anchors = ui::kAnchorsAll});
    SortLabel.Create(GroupBoxSort, {.bounds = {12, 22, 200, 14}, .text = L"按以下表格列排序："});
    cbpropList.Create(GroupBoxSort, {.bounds = {12, 40, 260, 21}, .dropDownCount = 12});
    RGOrderBy.Create(GroupBoxSort,
                     {.bounds = {12, 70, 260, 64}, .caption = L"顺序", .items = {L"升序A-Z", L"降序Z-A"}, .itemIndex = 0});
    filePath = {.filter = L"Excel(2000-2003)文件|*.xls"};

    Button1.onClick = [this] { Button1Click(); };
    Button2.onClick = [this] { Button2Click(); };
}

void TFileManageBomFrame::Browse(ui::LabeledEdit& edit) {
    filePath.filter = L"Excel(2000-2003)文件|*.xls";
    std::vector<std::wstring> files = ui::OpenFileDialog(Handle(), filePath);
    // An empty result leaves the edit as it is.
    if (!files.empty()) edit.SetText(files.front());
}

void TFileManageBomFrame::Button1Click() { Browse(Bom1Template); }
void TFileManageBomFrame::Button2Click() { Browse(Bom2Template); }

void TFileManageBomFrame::SettingInt() {
    // The items must be in place before SetItemIndex below, since the stored number is a position
    // among them.
    cbpropList.SetItems(BomSortEntries(GetCustomPropNamesJson()));
    db::Connection c;
    OpenConfigDb(c);
    const std::wstring dir = DefaultTemplateDir();
    for (auto [edit, option, file] : {std::tuple{&Bom1Template, L"Bom1Template", L"bom1.xls"},
                                      std::tuple{&Bom2Template, L"Bom2Template", L"bom2.xls"}}) {
        std::wstring def = dir + L"\\" + file;
        // Shown as the export looks it up; OK then stores what the edit shows.
        std::wstring path = TemplateLookupPath(GetOptionText(c, option, def));
        // A stored template that does not exist gives way to the default path, which is shown
        // without a check of its own.
        edit->SetText(FileExists(path) ? path : def);
    }
    cbpropList.SetItemIndex(static_cast<int>(GetOptionInt(c, L"BomOrderByTableName", 0)));
    RGOrderBy.SetItemIndex(static_cast<int>(GetOptionInt(c, L"BomOrderByDescAsc", 0)));
    c.Close();
}

void TFileManageBomFrame::SettingSave() {
    db::Connection c;
    OpenConfigDb(c);
    db::Transaction t(c);
    SettingSave(c);
    // Reached only when all four options were stored; an exception from any of them skips it.
    t.Commit();
    c.Close();
}

void TFileManageBomFrame::SettingSave(db::Connection& c) {
    SetOptionText(c, L"Bom1Template", Bom1Template.Text());
    SetOptionText(c, L"Bom2Template", Bom2Template.Text());
    int index = cbpropList.ItemIndex();
    // Stores the entry's text and its position; SettingInt reads the position. With nothing
    // selected the text is empty and the index negative.
    SetOption(c, L"BomOrderByTableName", index >= 0 ? cbpropList.Item(index) : std::wstring(), index, false);
    SetOptionInt(c, L"BomOrderByDescAsc", RGOrderBy.ItemIndex());
}
