// The drawings of the selected file and configuration: found beside the model, chosen in the
// open dialog, or removed. The list is stored at once after every change.
#include "BrevantoMainUnit.h"

#include "BrevError.h"
#include "DLLfunc.h"
#include "FileDialogs.h"
#include "MessageBox.h"
#include "commonfunction.h"

void TBrevantoMainFrm::CreateDrawingsPage() {
    DrawFilePath.Create(TabDraw, {.bounds = {4, 4, 340, 276}, .multiSelect = true, .anchors = ui::kAnchorsAll});
    const unsigned kTopRight = ui::kAnchorRight | ui::kAnchorTop;
    BtnAutoFindDrw.Create(TabDraw, {.bounds = {352, 4, 75, 25}, .text = L"自动关联", .anchors = kTopRight});
    BtnFindDrw.Create(TabDraw, {.bounds = {352, 36, 75, 25}, .text = L"浏览...", .anchors = kTopRight});
    BtnRemoveDrawFile.Create(TabDraw, {.bounds = {352, 68, 75, 25}, .text = L"删除", .anchors = kTopRight});
    BtnAutoFindDrw.onClick = [this] { BtnAutoFindDrwClick(); };
    BtnFindDrw.onClick = [this] { BtnFindDrwClick(); };
    BtnRemoveDrawFile.onClick = [this] { BtnRemoveDrawFileClick(); };
    // The default button is set at every showing, since the wizard's pages share one window.
    TabDraw.onShow = [this] {
        SetDefaultButton(&BtnFindDrw);
        TabDrawShow();
    };
}

// The list is keyed by file name without folder plus configuration: for C:\m\a.sldprt the key is
// a.sldprt. Ordering by id keeps the drawings in the order they were stored.
void TBrevantoMainFrm::LoadDrawingList() {
    DrawFilePath.Clear();
    db::Statement st = dbconnfrm->DimASQLite3DB.Prepare(
        L"SELECT DrawingFileName FROM TavrinDrawings WHERE AssemblyType = ? AND ConfigName = ? ORDER BY TavrinDrawingsID");
    st.BindAll(ExtractFileName(EdtComponentName.Text()), EdtComponentConfig.Text());
    while (st.Step()) DrawFilePath.AddItem(st.Text(0));
}

void TBrevantoMainFrm::TabDrawShow() { DrawFilePath.SetHorizontalExtent(ui::Scale(500)); }

// Hands the complete list over as one text, so additions and removals take the same path. Two
// drawings become "a.slddrw", a line break and "b.slddrw"; an empty list becomes an empty text.
// ProjectModified is set after the call, so a store that throws does not set it here.
void TBrevantoMainFrm::StoreDrawings() {
    std::wstring drawings;
    for (int i = 0; i < DrawFilePath.Count(); ++i) drawings += (i ? L"\r\n" : L"") + DrawFilePath.Item(i);
    brev::SetAssemblyDrawings(EdtComponentName.Text(), EdtComponentConfig.Text(), drawings, EdtbvxFilePath.Text());
    ProjectModified = true;
}

void TBrevantoMainFrm::AddDrawingFile(const std::wstring& drawing) {
    if (FileExists(drawing)) {
        // The same drawing in another letter case counts as new, as the list always did.
        for (int i = 0; i < DrawFilePath.Count(); ++i)
            if (DrawFilePath.Item(i) == drawing) {
                ui::ShowInfo(Handle(), L"已经存在！      ");
                // A duplicate leaves before StoreDrawings, because the list has not changed.
                return;
            }
        DrawFilePath.AddItem(drawing);
    }
    try {
        StoreDrawings();
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
}

// Builds the drawing's path from the model's: C:\m\a.sldprt gives C:\m\a.slddrw. A colon also ends
// the folder part, and a bare file name gives an empty folder, so the path is then relative.
void TBrevantoMainFrm::BtnAutoFindDrwClick() {
    const std::wstring model = EdtComponentName.Text();
    const size_t sep = model.find_last_of(L"\\:");
    const std::wstring folder = sep == std::wstring::npos ? std::wstring() : model.substr(0, sep + 1);
    AddDrawingFile(folder + GetFileNameNoExt(model) + L".slddrw");
}

void TBrevantoMainFrm::BtnFindDrwClick() {
    std::vector<std::wstring> chosen =
        ui::OpenFileDialog(Handle(), {.filter = L"SolidWorks工程图项目文件(*.slddrw)|*.slddrw", .fileName = L""});
    // An empty result means that nothing was picked; otherwise the first file is the one taken.
    if (chosen.empty()) return;
    AddDrawingFile(chosen.front());
    ProjectModified = true;
}

void TBrevantoMainFrm::BtnRemoveDrawFileClick() {
    // Deleting an item shifts the indexes behind it, so the search starts again from the top after
    // each deletion and ends when no selected item is left.
    for (;;) {
        int selected = -1;
        for (int i = 0; i < DrawFilePath.Count() && selected < 0; ++i)
            if (DrawFilePath.Selected(i)) selected = i;
        if (selected < 0) break;
        DrawFilePath.DeleteItem(selected);
    }
    try {
        // Stored once after all deletions, not once per item.
        StoreDrawings();
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
}
