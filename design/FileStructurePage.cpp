// The wizard's page moves and the file-structure page of the main window: the tree of the
// model's files from AsmFiles, the choice of the files a project changes, and the SolidWorks
// reader that fills AsmFiles.
#include "FileStructurePage.h"

#include <windows.h>
#include <commctrl.h>

#include <map>

#include "BrevError.h"
#include "BrevantoMainUnit.h"
#include "ContainerEnabling.h"
#include "DLLfunc.h"
#include "Database.h"
#include "DbKey.h"
#include "GetSWDataUnit.h"
#include "MainThreadQueue.h"
#include "MessageBox.h"
#include "ProjectOptionUnit.h"
#include "commonfunction.h"

namespace {

// A chosen file has one rule of this type, independent of its configurations; the other types
// belong to one configuration.
constexpr wchar_t kFileNameRule[] = L"File Name";
// The Result that TabFileListHide gives to each rule it inserts.
constexpr wchar_t kUntested[] = L"BvxError.";
constexpr wchar_t kOpenAtSolidWorks[] = L"从SolidWorks打开";

// Compares without regard to letter case, as Windows does with file names.
bool SameName(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

bool EndsWithEmptyTag(const std::wstring& entry) {
    return entry.size() >= 2 && entry.compare(entry.size() - 2, 2, L"<>") == 0;
}

// Every node in depth-first order, so position = absolute index.
void CollectNodes(const ui::TreeView& tree, ui::TreeView::Node parent, std::vector<ui::TreeView::Node>& out) {
    for (ui::TreeView::Node n : tree.Children(parent)) {
        out.push_back(n);
        CollectNodes(tree, n, out);
    }
}

std::vector<ui::TreeView::Node> AllNodes(const ui::TreeView& tree) {
    // The positions here match those of ListBoxForTreeView, because AddTreeChildren adds a node
    // and its entry together, parents before children. Code that pairs the two by index depends on
    // this.
    std::vector<ui::TreeView::Node> nodes;
    CollectNodes(tree, nullptr, nodes);
    return nodes;
}

} // namespace

// Builds the caption and the longer list entry of one AsmFiles row. A part has a space before its
// tag and an assembly has none: "bolt <M5>" but "frame<Default>". Any other file type returns
// false and leaves out untouched.
bool TreeNodeOf(int fileType, const std::wstring& fullPath, const std::wstring& configName, TreeNodeText& out) {
    const std::wstring name = GetFileNameNoExt(fullPath);
    if (fileType == 0) {
        out = {name + L"<" + configName + L">", fullPath + L"<" + configName + L">", kImageAssembly,
               kImageAssemblySelected};
        return true;
    }
    if (fileType == 1) {
        out = {name + L" <" + configName + L">", fullPath + L" <" + configName + L">", kImagePart, kImagePartSelected};
        return true;
    }
    return false;
}

// Takes the file path from a list entry: "C:\m\bolt.sldprt <>" gives "C:\m\bolt.sldprt", with the
// space before the empty tag trimmed off.
std::wstring EntryFile(const std::wstring& entry) {
    return EndsWithEmptyTag(entry) ? Trim(entry.substr(0, entry.size() - 2)) : brev::StripTrailingTag(entry);
}

// The counterpart of EntryFile: an empty tag gives an empty configuration name.
std::wstring EntryConfig(const std::wstring& entry) {
    return EndsWithEmptyTag(entry) ? std::wstring() : Trim(brev::ExtractTrailingTag(entry));
}

// The first item stands for all files and has no picture, so the chosen files begin at index 1.
// The extension is lowered first, so A.SLDASM also gets the assembly picture; a name with another
// extension is listed without one.
std::vector<FilterItem> FileFilterItems(const std::vector<std::wstring>& assemblyTypes) {
    std::vector<FilterItem> items{{L"全部文件"}};
    for (const std::wstring& name : assemblyTypes) {
        const std::wstring ext = LowerCase(ExtractFileExt(name));
        if (ext == L".sldasm")
            items.push_back({name, kImageAssembly, kImageAssemblySelected, kImageAssembly});
        else if (ext == L".sldprt")
            items.push_back({name, kImagePart, kImagePartSelected, kImagePart});
        else
            items.push_back({name});
    }
    return items;
}

std::wstring OpenAtSolidWorksCaption(const std::wstring& entryWithoutTag) {
    return std::wstring(kOpenAtSolidWorks) + L"\"" + ExtractFileName(entryWithoutTag) + L"\"";
}

// ---------------------------------------------------------------- the page and its controls

void TBrevantoMainFrm::CreateFileStructurePage() {
    PanelFileListTop.Create(TabFileList, {.bounds = {0, 0, 100, 52}, .bevelOuter = ui::Panel::kBevelNone,
                                          .align = ui::Align::Top});
    EdtSolidWorksFile.Create(PanelFileListTop,
                             {.bounds = {8, 24, 420, 21}, .label = L"Solidworks 3D 文件：", .readOnly = true});
    Label14.Create(PanelFileListTop, {.bounds = {136, 6, 0, 0}, .text = L"(帮助?)"});
    Label14.SetCursor(LoadCursorW(nullptr, IDC_HAND));
    Label14.SetTextColor(RGB(0, 0, 0xCC));
    Label14.onClick = [this] { ShowHelp(L"/3.使用%20Brevanto/5.添加尺寸、特征和部件.htm"); };
    Label15.Create(PanelFileListTop, {.bounds = {440, 6, 0, 0}, .text = L"选择要改变的零件或装配体："});
    LbComponentName.Create(PanelFileListTop, {.bounds = {440, 27, 280, 17}, .text = L"文件名",
                                              .anchors = ui::kAnchorLeft | ui::kAnchorTop | ui::kAnchorRight});
    LbComponentName.SetFont({.face = L"Tahoma", .points = 8, .bold = true});

    PanelFileListBottom.Create(TabFileList, {.bounds = {0, 0, 100, 41}, .bevelOuter = ui::Panel::kBevelNone,
                                             .align = ui::Align::Bottom});
    BtnGetSWData.Create(PanelFileListBottom, {.bounds = {8, 8, 130, 25}, .text = L"连接Solidworks数据"});
    BtnBackSheet1.Create(PanelFileListBottom, {.bounds = {524, 8, 90, 25}, .text = L"上一步",
                                               .anchors = ui::kAnchorTop | ui::kAnchorRight});
    BtnGoSheet3.Create(PanelFileListBottom, {.bounds = {620, 8, 90, 25}, .text = L"下一步", .isDefault = true,
                                             .anchors = ui::kAnchorTop | ui::kAnchorRight});
    BtnGetSWData.onClick = [this] { btnGetSolidworksDataClick(); };
    BtnBackSheet1.onClick = [this] { BtnBackSheet1Click(); };
    BtnGoSheet3.onClick = [this] { BtnGoSheet3Click(); };

    // The tree takes its pictures from the data module, which therefore has to exist before this
    // page is created; without it the tree has none.
    TreeView1.Create(TabFileList, {.bounds = {0, 0, 248, 100}, .checkBoxes = true,
                                   .images = dbconnfrm ? dbconnfrm->ImageList1.Handle() : nullptr,
                                   .align = ui::Align::Left});
    PageControl1.Create(TabFileList, {.align = ui::Align::Client});
    EdtComponentName.onChange = [this] { EdtComponentNameChange(); };
    TreeView1.onChange = [this](ui::TreeView::Node node) { TreeView1Change(node); };
    TreeView1.onMouseUp = [this](POINT pt) { TreeView1MouseUp(pt); };
    TreeView1.onKeyCheck = [this](ui::TreeView::Node node) { TreeView1KeyCheck(node); };
    TreeView1.onKeySelect = [this](ui::TreeView::Node node) { TreeView1KeySelect(node); };
    TreeView1.onContextPopup = [this](POINT screen) {
        if (!dbconnfrm) return;
        // The menu key: the selected node's place.
        if (screen.x == -1 && screen.y == -1) {
            ui::TreeView::Node selected = TreeView1.Selected();
            // With no node selected, the menu opens near the tree's top left corner.
            screen = selected ? TreeView1.CheckBoxPoint(selected) : POINT{0, 0};
            screen.x += ui::Scale(24);
            // TreeView1ContextPopup expects screen coordinates and converts them back itself.
            ClientToScreen(TreeView1.Handle(), &screen);
        }
        // The item gets its caption and hint for this node before the menu appears.
        TreeView1ContextPopup(screen);
        dbconnfrm->PopupMenu1.Popup(Handle(), screen);
    };
    // The menu belongs to the data module, so its click is routed back to this window through the
    // callback.
    if (dbconnfrm) dbconnfrm->onOpenAtSolidWorks = [this] { MeuOpenAtSolidWorksClick(); };
    TabFileList.onShow = [this] { TabFileListShow(); };
    TabFileList.onHide = [this] { TabFileListHide(); };
}

// PanelHtmlUIBottom is made here, but PanelDimBottom and PanelFormulaBottom only serve as parents,
// so their pages have to be created before this runs.
void TBrevantoMainFrm::CreateWizardButtons() {
    PanelHtmlUIBottom.Create(TabHtmlUI, {.bounds = {0, 0, 100, 41}, .bevelOuter = ui::Panel::kBevelNone,
                                         .align = ui::Align::Bottom});
    BtnBackSheet2.Create(PanelHtmlUIBottom, {.bounds = {524, 8, 90, 25}, .text = L"上一步",
                                             .anchors = ui::kAnchorTop | ui::kAnchorRight});
    BtnGoSheet4.Create(PanelHtmlUIBottom, {.bounds = {620, 8, 90, 25}, .text = L"下一步",
                                           .anchors = ui::kAnchorTop | ui::kAnchorRight});
    BtnBackSheet3.Create(PanelDimBottom, {.bounds = {524, 8, 90, 25}, .text = L"上一步",
                                          .anchors = ui::kAnchorTop | ui::kAnchorRight});
    BtnGoSheet5.Create(PanelDimBottom, {.bounds = {620, 8, 90, 25}, .text = L"下一步",
                                        .anchors = ui::kAnchorTop | ui::kAnchorRight});
    BtnBackSheet4.Create(PanelFormulaBottom, {.bounds = {620, 8, 90, 25}, .text = L"上一步",
                                              .anchors = ui::kAnchorTop | ui::kAnchorRight});
    BtnBackSheet2.onClick = [this] { BtnBackSheet2Click(); };
    BtnGoSheet4.onClick = [this] { BtnGoSheet4Click(); };
    BtnBackSheet3.onClick = [this] { BtnBackSheet3Click(); };
    BtnGoSheet5.onClick = [this] { BtnGoSheet5Click(); };
    BtnBackSheet4.onClick = [this] { BtnBackSheet4Click(); };
}

// ---------------------------------------------------------------- page moves

void TBrevantoMainFrm::BtnGoSheet2Click() { Page2.SetActivePage(&TabFileList); }
void TBrevantoMainFrm::BtnBackSheet1Click() { Page2.SetActivePage(&TabProject); }
void TBrevantoMainFrm::BtnGoSheet3Click() { Page2.SetActivePage(&TabHtmlUI); }
void TBrevantoMainFrm::BtnBackSheet2Click() { Page2.SetActivePage(&TabFileList); }
void TBrevantoMainFrm::BtnGoSheet4Click() { Page2.SetActivePage(&TabDim); }
void TBrevantoMainFrm::BtnBackSheet3Click() { Page2.SetActivePage(&TabHtmlUI); }
void TBrevantoMainFrm::BtnGoSheet5Click() { Page2.SetActivePage(&TabFormula); }
void TBrevantoMainFrm::BtnBackSheet4Click() { Page2.SetActivePage(&TabDim); }

// Handles a tab picked directly, which can skip pages that the buttons would pass one by one. If
// TabFormula is picked while TabHtmlUI is not done, TabHtmlUI, TabDim and TabFormula are shown in
// that order.
void TBrevantoMainFrm::Page2Change() {
    ui::TabSheet* const wizard[] = {&TabFileList, &TabHtmlUI, &TabDim, &TabFormula};
    ui::TabSheet* const target = Page2.ActivePage();
    int k = 0;
    while (k < 4 && wizard[k] != target) ++k;
    // Tabs outside the wizard need no walk, and none starts while the reader works or before the
    // file list is done.
    if (k >= 4 || TreeReaderBusy || TabFileList.ImageIndex() != kPageDone) return;
    // Each page's show handler works only after the page before it; the first page not
    // passed yet, and every one after it up to the target, is shown in turn.
    int from = 1;
    while (from < k && wizard[from]->ImageIndex() == kPageDone) ++from;
    // Nothing was skipped: the target is one of the first two pages, or the pages between are
    // done.
    if (from >= k) return;
    // The target is shown last, so the user still ends up on the tab that was picked.
    for (int i = from; i <= k; ++i) Page2.SetActivePage(wizard[i]);
}

// Nodes alone are not enough: they can come from rows that list the model only under another
// assembly, and then fileTreeRead_ stays false.
bool TBrevantoMainFrm::FileTreeReady() const { return fileTreeRead_ && TreeView1.Count() > 0; }

void TBrevantoMainFrm::MarkFileListPage() {
    const bool ready = FileTreeReady();
    TabFileList.SetImageIndex(ready ? kPageDone : kPageNotDone);
    BtnGoSheet3.SetEnabled(ready);
}

void TBrevantoMainFrm::TabFileListShow() {
    // This page waits for the project page to be done, and leaves the marks alone while the reader
    // works.
    if (TabProject.ImageIndex() != kPageDone || TreeReaderBusy) return;
    MarkFileListPage();
    if (!PageControl1.Pages().empty()) PageControl1.SetActivePageIndex(0);
}

// Stores the ticks when the user leaves the page. It brings AssemblyType in line with the checked
// nodes, removes the rules of unticked files and configurations, adds the missing rules of ticked
// ones, and then rebuilds the file filter. All database work is one transaction.
void TBrevantoMainFrm::TabFileListHide() {
    if (TabFileList.ImageIndex() != kPageDone || TreeReaderBusy || !ProjectOpen()) return;
    // Only a whole read of the main model says which files it holds: an empty or half-built
    // tree, or one of a model never read (another model's rows), stores nothing, or it would
    // drop chosen files that the model still holds.
    if (!FileTreeReady()) return;
    struct NodeFile {
        std::wstring path, config, name;
        bool checked;
    };
    std::vector<NodeFile> nodes;
    std::vector<ui::TreeView::Node> all = AllNodes(TreeView1);
    // Both bounds are tested because a node and its entry are paired by position.
    for (size_t i = 0; i < all.size() && i < ListBoxForTreeView.size(); ++i) {
        const std::wstring& entry = ListBoxForTreeView[i];
        std::wstring path = EntryFile(entry);
        nodes.push_back({path, EntryConfig(entry), ExtractFileName(path), TreeView1.Checked(all[i])});
    }
    // Decided from all nodes first: a file stays chosen, and the rules of one of its
    // configurations stay, while any node of it is still checked.
    auto anyChecked = [&](const std::wstring& name, const std::wstring* config) {
        // With a null config any checked node of the file counts. If bolt.sldprt is ticked as M5
        // but not as M6, the file stays and only the rules of M6 go.
        for (const NodeFile& n : nodes)
            if (n.checked && SameName(n.name, name) && (!config || SameName(n.config, *config))) return true;
        return false;
    };
    // Unlike anyChecked, this counts unticked nodes too: it tells whether the model still holds
    // the file.
    auto inTree = [&](const std::wstring& name) {
        for (const NodeFile& n : nodes)
            if (SameName(n.name, name)) return true;
        return false;
    };

    std::vector<std::wstring> chosen;
    bool changed = false;
    try {
        db::Connection c;
        c.OpenExisting(EdtbvxFilePath.Text(), DbKeyText());
        db::Transaction t(c);
        // SQLite's total_changes() counts the rows this connection has inserted, updated or
        // deleted, so a difference at the end means that something was really stored.
        const int64_t changesBefore = c.QueryInt(L"SELECT total_changes()").value_or(0);
        // The rows of files that stay chosen stay, with what this page does not set (the
        // configuration the run shows, inuse); the files not ticked go, and so do those the
        // read no longer shows: they left the model.
        {
            std::vector<std::wstring> rows;
            db::Statement st = c.Prepare(L"SELECT AssemblyType FROM AssemblyType ORDER BY id");
            while (st.Step()) rows.push_back(st.Text(0));
            // The names are collected first and the statement is released, so the deletions do not
            // run under an open SELECT on the same table.
            st = db::Statement();
            for (const std::wstring& name : rows)
                if (!anyChecked(name, nullptr)) c.Execute(L"DELETE FROM AssemblyType WHERE AssemblyType = ?", name);
        }
        std::vector<std::wstring> placed; // files whose row took its path in this pass
        for (const NodeFile& n : nodes) {
            if (!n.checked) {
                // The file-name rule is left out here because it belongs to the whole file; it
                // goes below, once no configuration of the file is ticked.
                if (!anyChecked(n.name, &n.config))
                    c.Execute(L"DELETE FROM OutputData WHERE AssemblyName = ? AND IFNULL(ConfigName, '') = ? AND Type <> ?",
                              n.name, n.config, kFileNameRule);
                if (!anyChecked(n.name, nullptr))
                    c.Execute(L"DELETE FROM OutputData WHERE AssemblyName = ? AND Type = ?", n.name, kFileNameRule);
                continue;
            }
            // A file can stand at several nodes, but its row takes the path of the first checked
            // one. The update skips a path that is already right, and so does not count as a
            // change.
            bool first = true;
            for (const std::wstring& p : placed) first = first && !SameName(p, n.name);
            if (first) {
                placed.push_back(n.name);
                // The path of the file's first node, where the model is now.
                if (!c.QueryInt(L"SELECT id FROM AssemblyType WHERE AssemblyType = ?", n.name))
                    c.Execute(L"INSERT INTO AssemblyType (AssemblyType, AssemblyFileName) VALUES (?, ?)", n.name, n.path);
                else
                    c.Execute(L"UPDATE AssemblyType SET AssemblyFileName = ? WHERE AssemblyType = ? AND "
                              L"AssemblyFileName IS NOT ?",
                              n.path, n.name, n.path);
            }
            // ConfigName is not set in this rule, so it stays apart from the rules of any named
            // configuration.
            if (!c.QueryInt(L"SELECT OutputRuleId FROM OutputData WHERE AssemblyName = ? AND Type = ?", n.name,
                            kFileNameRule))
                c.Execute(L"INSERT INTO OutputData (FullPath, Type, Result, AssemblyName, FieldName) VALUES (?, ?, ?, ?, ?)",
                          n.path, kFileNameRule, kUntested, n.name, n.name);
            struct Param {
                std::wstring type, prettyName, desc;
            };
            std::vector<Param> params;
            {
                // Parameters without a configuration apply to each one: a node of M5 takes those
                // of M5 and the ones with an empty or null ConfigName.
                db::Statement st = c.Prepare(
                    L"SELECT ParameterType, PrettyName, DescInfo FROM tab_PartParams WHERE ComponentName = ? "
                    L"AND (ConfigName = ? OR ConfigName = '' OR ConfigName IS NULL) ORDER BY Id");
                st.BindAll(n.name, n.config);
                while (st.Step()) params.push_back({st.Text(0), st.Text(1), st.Text(2)});
            }
            // Adds only the rules that are missing. Existing ones keep their content, and a second
            // visit to the page creates no duplicates.
            for (const Param& p : params) {
                // A rule without a configuration is one of the empty configuration.
                if (c.QueryInt(L"SELECT OutputRuleId FROM OutputData WHERE AssemblyName = ? AND Type = ? AND "
                               L"FieldName = ? AND IFNULL(ConfigName, '') = ?",
                               n.name, p.type, p.prettyName, n.config))
                    continue;
                c.Execute(L"INSERT INTO OutputData (FullPath, Type, Result, AssemblyName, FieldName, Comment, ConfigName) "
                          L"VALUES (?, ?, ?, ?, ?, ?, ?)",
                          n.path, p.type, kUntested, n.name, p.prettyName, p.desc, n.config);
            }
        }
        {
            // Read again after the deletions and insertions, so the filter lists the files as they
            // are now stored.
            db::Statement st = c.Prepare(L"SELECT AssemblyType FROM AssemblyType ORDER BY id");
            while (st.Step()) chosen.push_back(st.Text(0));
        }
        // AssemblyType is final by now, so it decides what else may stay: rules and parameters of
        // files without a row in it are dropped.
        c.Exec(L"DELETE FROM OutputData WHERE AssemblyName NOT IN (SELECT AssemblyType FROM AssemblyType)");
        c.Exec(L"DELETE FROM tab_PartParams WHERE ComponentName NOT IN (SELECT AssemblyType FROM AssemblyType)");
        // An unticked file keeps its drawings for when it is ticked again; one that left the
        // model takes them along.
        {
            std::vector<std::wstring> drawn;
            db::Statement st = c.Prepare(L"SELECT DISTINCT AssemblyType FROM TavrinDrawings");
            while (st.Step()) drawn.push_back(st.Text(0));
            st = db::Statement();
            for (const std::wstring& name : drawn)
                if (!inTree(name)) c.Execute(L"DELETE FROM TavrinDrawings WHERE AssemblyType = ?", name);
        }
        // Taken before the connection closes, because the count belongs to this connection.
        // Statements that touched no row add nothing to it.
        changed = c.QueryInt(L"SELECT total_changes()").value_or(0) != changesBefore;
        t.Commit();
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
        // After an error the filter lists and ProjectModified stay as they were.
        return;
    }
    // The filter is rebuilt only after the commit, so it does not show a choice that failed to be
    // stored.
    CBFilterFile.Clear();
    for (const FilterItem& item : FileFilterItems(chosen))
        CBFilterFile.AddItem(item.text, item.image, item.selectedImage, item.overlay);
    // Back to all files, since the file selected before may be gone from the list.
    CBFilterFile.SetItemIndex(0);
    if (CBFilterType.Count() > 0) CBFilterType.SetItemIndex(0);
    // Leaving the page untouched is no change: closing then asks nothing.
    if (changed) ProjectModified = true;
}

// ---------------------------------------------------------------- the tree

void TBrevantoMainFrm::FillFileTree(ui::TreeView& tree, const std::wstring& mainFile, const std::wstring& projectDb) {
    // Another tree can be filled too, but fileTreeRead_ speaks for TreeView1 alone.
    // ListBoxForTreeView is refilled in either case.
    const bool shown = &tree == &TreeView1;
    // Reset before anything can fail, so a tree that is half built or ended in an exception does
    // not count as ready.
    if (shown) fileTreeRead_ = false;
    // The tree and the entry list are emptied together, or their positions would no longer match.
    tree.Clear();
    ListBoxForTreeView.clear();
    db::Connection c;
    c.OpenExisting(projectDb, DbKeyText());
    AddTreeChildren(tree, mainFile, -1, c);
    // A root with nodes below it is an assembly; a single part keeps the picture it was added
    // with.
    if (tree.Count() > 1) {
        ui::TreeView::Node root = tree.NodeAt(0);
        tree.SetNodeImages(root, kImageAssembly, kImageAssemblySelected, kImageAssembly);
        tree.Select(root);
        tree.Expand(root);
    }
    std::vector<ui::TreeView::Node> all = AllNodes(tree);
    db::Transaction t(c);
    // Ticks the files that were chosen earlier. The ticks are set directly, without
    // PropagateNodeCheck, so the tree shows just what AssemblyType holds.
    for (size_t i = 0; i < all.size() && i < ListBoxForTreeView.size(); ++i)
        if (MarkAssemblyTypeInUse(ListBoxForTreeView[i], c)) tree.SetChecked(all[i], true);
    // A read of this model holds its own row (its own parent); rows that show it only as
    // another model's sub-assembly say nothing of what else it holds now.
    const std::wstring name = ExtractFileName(mainFile);
    const bool readOfModel =
        c.QueryInt(L"SELECT id FROM AsmFiles WHERE parent = ? AND filepath = ?", name, name).has_value();
    t.Commit();
    // Set last, after the commit, so that an exception on the way leaves it false.
    if (shown) fileTreeRead_ = readOfModel;
}

// Adds the files directly below one file and follows each sub-assembly in turn. A parentIndex of
// -1 means the main file, for which the root node is made first; otherwise it is the position of
// an existing node.
void TBrevantoMainFrm::AddTreeChildren(ui::TreeView& tree, const std::wstring& filePath, int parentIndex,
                                       db::Connection& c) {
    struct Row {
        int fileType;
        std::wstring config, fullPath;
    };
    // The rows are read completely before the loop, so no statement stays open during the
    // recursion or while messages are processed.
    std::vector<Row> rows;
    {
        db::Statement st = c.Prepare(
            L"SELECT fileType, ConfigName, FullPath FROM AsmFiles WHERE parent = ? AND fileType <> 2 ORDER BY fileType");
        st.Bind(1, ExtractFileName(filePath));
        while (st.Step()) rows.push_back({static_cast<int>(st.Int(0)), st.Text(1), st.Text(2)});
    }
    // A main file without rows gets no root either, so the tree stays empty and does not count as
    // ready.
    if (rows.empty()) return;

    ui::TreeView::Node parent = nullptr;
    if (parentIndex == -1) {
        parent = tree.AddChild(nullptr, GetFileNameNoExt(filePath));
        tree.SetChecked(parent, false);
        // The root's entry is the bare path, without a configuration tag.
        ListBoxForTreeView.push_back(filePath);
        // A part as main file is shown as the root alone.
        if (LowerCase(ExtractFileExt(filePath)) == L".sldprt") return;
    } else {
        parent = tree.NodeAt(parentIndex);
    }
    // The files from the root down to here: one met again below itself (same-named files in
    // different folders can contain each other) is shown but not followed again.
    std::vector<std::wstring> onPath;
    for (ui::TreeView::Node n = parent; n; n = tree.Parent(n)) {
        // The position of the starting node is known from the call; it is looked up only for its
        // ancestors.
        int index = n == parent && parentIndex >= 0 ? parentIndex : tree.AbsoluteIndex(n);
        if (index >= 0 && index < static_cast<int>(ListBoxForTreeView.size()))
            onPath.push_back(ExtractFileName(EntryFile(ListBoxForTreeView[index])));
    }

    for (const Row& row : rows) {
        MainProgressBar.StepBy(1);
        // Keeps the window responding during a long fill. Other handlers can run here, which is
        // why the page's show and hide handlers test TreeReaderBusy.
        ui::ProcessMessages();
        TreeNodeText text;
        if (!TreeNodeOf(row.fileType, row.fullPath, row.config, text)) continue;
        ui::TreeView::Node node = tree.AddChild(parent, text.caption, text.image, text.selectedImage);
        tree.SetChecked(node, false);
        // Added right after the node and before the recursion, which keeps the entries in
        // depth-first order.
        ListBoxForTreeView.push_back(text.entry);
        // Only assemblies can have files below them.
        if (row.fileType != 0) continue;
        const std::wstring name = ExtractFileName(row.fullPath);
        bool again = false;
        // If frame.sldasm holds sub.sldasm, which holds frame.sldasm again, the inner frame gets a
        // node but the recursion ends there.
        for (const std::wstring& above : onPath) again = again || SameName(above, name);
        // The entry just added is the last one, so its position is the new node's index.
        if (!again) AddTreeChildren(tree, row.fullPath, static_cast<int>(ListBoxForTreeView.size()) - 1, c);
    }
}

// Tells whether the file is chosen and, if so, flags its row. The lookup uses the file name
// without folder or configuration, so every node of a chosen file is reported as chosen.
bool TBrevantoMainFrm::MarkAssemblyTypeInUse(const std::wstring& entry, db::Connection& c) {
    const std::wstring name = ExtractFileName(EntryFile(entry));
    if (!c.QueryInt(L"SELECT id FROM AssemblyType WHERE AssemblyType = ?", name)) return false;
    c.Execute(L"UPDATE AssemblyType SET inuse = 1 WHERE AssemblyType = ?", name);
    return true;
}

// Carries a tick upward and a cleared tick downward. Ticking a part ticks the assemblies above it
// but not its siblings; clearing an assembly clears everything below it.
void TBrevantoMainFrm::PropagateNodeCheck(ui::TreeView::Node node) {
    if (TreeView1.Checked(node)) {
        if (ui::TreeView::Node parent = TreeView1.Parent(node)) {
            TreeView1.SetChecked(parent, true);
            PropagateNodeCheck(parent);
        }
        return;
    }
    // 取消 is the default: a second Space or an Enter keeps every file chosen.
    if (node == TreeView1.NodeAt(0) &&
        ui::ShowMessageBox(Handle(), L"确定要取消吗？所有对象也将被取消选中。", L"询问",
                           MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDOK) {
        // The user declined: the root is ticked again and the nodes below it have not been
        // touched.
        TreeView1.SetChecked(node, true);
        return;
    }
    // The root cannot occur among the children, so the question is asked at most once.
    for (ui::TreeView::Node child : TreeView1.Children(node)) {
        TreeView1.SetChecked(child, false);
        PropagateNodeCheck(child);
    }
}

// Ticks the other nodes of the same component, wherever they stand. It compares captions without
// their tag, so the configuration makes no difference. Clearing a tick is not spread this way.
void TBrevantoMainFrm::CheckSameComponentNodes(ui::TreeView::Node node) {
    if (!TreeView1.Checked(node)) return;
    const std::wstring name = EntryFile(TreeView1.NodeText(node));
    for (ui::TreeView::Node other : AllNodes(TreeView1)) {
        if (other == node || EntryFile(TreeView1.NodeText(other)) != name) continue;
        TreeView1.SetChecked(other, true);
        // The assemblies above the other node need their tick as well.
        PropagateNodeCheck(other);
    }
}

void TBrevantoMainFrm::TreeView1MouseUp(POINT clientPoint) {
    ui::TreeView::Node node = TreeView1.NodeAtPoint(clientPoint);
    if (!node) return;
    // Only a click on the check box toggles it; one on the caption only selects.
    TVHITTESTINFO hit{clientPoint, 0, nullptr};
    // The hit test must name this node and its state icon, which is where a tree view draws the
    // check box.
    const bool onCheckBox = TreeView_HitTest(TreeView1.Handle(), &hit) == node && (hit.flags & TVHT_ONITEMSTATEICON);
    // A click on the caption passes through here too, but does not mark the project as modified.
    ApplyNodeCheck(node, onCheckBox);
}

void TBrevantoMainFrm::TreeView1KeyCheck(ui::TreeView::Node node) { ApplyNodeCheck(node, true); }

// Moving through the tree by keyboard changes no tick; only the component pages follow the node's
// state.
void TBrevantoMainFrm::TreeView1KeySelect(ui::TreeView::Node node) {
    ui::SetPageControlEnabled(PageControl1, TreeView1.Checked(node));
}

// Works from the tick the node now has and does not switch it. PropagateNodeCheck comes first
// because a declined question ticks the root again, and the steps after it need that final state.
void TBrevantoMainFrm::ApplyNodeCheck(ui::TreeView::Node node, bool toggled) {
    PropagateNodeCheck(node);
    CheckSameComponentNodes(node);
    TreeView1.Select(node);
    ui::SetPageControlEnabled(PageControl1, TreeView1.Checked(node));
    if (toggled) ProjectModified = true;
}

void TBrevantoMainFrm::TreeView1Change(ui::TreeView::Node node) {
    if (!node) return;
    const int index = TreeView1.AbsoluteIndex(node);
    // While the tree is being filled, a node can exist for a moment without its entry, and is then
    // ignored.
    if (index < 0 || index >= static_cast<int>(ListBoxForTreeView.size())) return;
    const std::wstring& entry = ListBoxForTreeView[index];
    // These two fields tell the other pages which component is current; the drawings page builds
    // its key from them.
    EdtComponentName.SetText(EntryFile(entry));
    EdtComponentConfig.SetText(EntryConfig(entry));
    if (!dbconnfrm || !ProjectOpen()) return;
    try {
        // Open does nothing on an open connection, so the old one is closed before the new path is
        // set.
        dbconnfrm->CloseConnection();
        dbconnfrm->DatabaseName = EdtbvxFilePath.Text();
        dbconnfrm->Open();
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
        return;
    }
    // Loaded last, when the fields and the connection both belong to the new node.
    LoadComponentPages();
}

void TBrevantoMainFrm::EdtComponentNameChange() { LbComponentName.SetText(ExtractFileName(EdtComponentName.Text())); }

void TBrevantoMainFrm::TreeView1ContextPopup(POINT screenPoint) {
    if (!dbconnfrm || !dbconnfrm->MeuOpenAtSolidWorks) return;
    ui::MenuItem& item = *dbconnfrm->MeuOpenAtSolidWorks;
    POINT client = screenPoint;
    ScreenToClient(TreeView1.Handle(), &client);
    ui::TreeView::Node node = TreeView1.NodeAtPoint(client);
    const int index = node ? TreeView1.AbsoluteIndex(node) : -1;
    // Beside the nodes there is no file to open. The hint is cleared as well, or the item would
    // keep the entry of an earlier node.
    if (index < 0 || index >= static_cast<int>(ListBoxForTreeView.size())) {
        item.SetEnabled(false);
        item.SetCaption(kOpenAtSolidWorks);
        item.SetHint(L"");
        return;
    }
    const std::wstring& entry = ListBoxForTreeView[index];
    item.SetEnabled(true);
    item.SetCaption(OpenAtSolidWorksCaption(EntryFile(entry)));
    // The hint carries the whole entry with its configuration tag to MeuOpenAtSolidWorksClick; the
    // caption shows just the file name.
    item.SetHint(entry);
}

void TBrevantoMainFrm::MeuOpenAtSolidWorksClick() {
    if (dbconnfrm && dbconnfrm->MeuOpenAtSolidWorks) OpenAtSolidWorks(dbconnfrm->MeuOpenAtSolidWorks->Hint());
}

// ---------------------------------------------------------------- the SolidWorks reader

bool TBrevantoMainFrm::ReaderRunning() const { return reader_ && reader_->Running(); }

void TBrevantoMainFrm::btnGetSolidworksDataClick() {
    if (TreeReaderBusy || ReaderRunning()) return;
    // A finished reader is released before the next one is made.
    reader_.reset();
    // Set here, before the thread exists: a second click finds the reader busy at once.
    TreeReaderBusy = true;
    Page2.SetEnabled(false);
    ui::SetPageControlEnabled(Page2, false);

    // These callbacks are the reader's way to the window. Most of them capture this window, so it
    // has to outlive the reader.
    SWDataHost host;
    host.message = [this](const std::wstring& text, UINT icon) {
        ui::ShowMessageBox(Handle(), text, icon == MB_ICONERROR ? L"错误" : L"信息", MB_OK | icon);
    };
    host.showProjectOptions = [this]() -> std::optional<std::wstring> {
        // No value means that the options were not confirmed; otherwise the path is read after the
        // dialog, which may have changed it.
        if (!ProjOptionMeuExecute(kOptionPageNormal)) return std::nullopt;
        return EdtSolidWorksFile.Text();
    };
    host.setWizardEnabled = [this](bool enabled) {
        Page2.SetEnabled(enabled);
        ui::SetPageControlEnabled(Page2, enabled);
    };
    host.disableComponentPages = [this] { ui::SetPageControlEnabled(PageControl1, false); };
    host.progressStart = [this](int max) {
        MainProgressBar.SetRange(0, max);
        MainProgressBar.SetPosition(0);
        MainProgressBar.SetVisible(true);
    };
    host.progressStep = [this] { MainProgressBar.StepBy(1); };
    host.progressEnd = [this] {
        MainProgressBar.SetPosition(0);
        MainProgressBar.SetVisible(false);
    };
    host.status = [this](const std::wstring& panel0, const std::wstring& panel1) {
        StatusBar1.SetPanelText(0, panel0);
        StatusBar1.SetPanelText(1, panel1);
    };
    host.fillTree = [this](const std::wstring& mainFile) {
        try {
            // An error is shown here and does not reach the reader. FillFileTree has then left
            // fileTreeRead_ false, so leaving the page stores nothing.
            FillFileTree(TreeView1, mainFile, EdtbvxFilePath.Text());
        } catch (const BrevError& e) {
            ui::ShowError(Handle(), e.Text());
        }
    };
    host.pageDone = [this] {
        // The mark is set directly here; TabFileListShow judges it again from FileTreeReady when
        // the page is next shown.
        TabFileList.SetImageIndex(kPageDone);
        BtnGoSheet3.SetEnabled(true);
        ProjectModified = true;
    };
    // Until this runs, page walks, the show and hide handlers and a second read all stay blocked.
    host.ended = [] { TreeReaderBusy = false; };

    MainProgressBar.SetVisible(true);
    // The callbacks are moved into the reader, so host must not be used after this line.
    reader_ = std::make_unique<TGetSWDataThread>(EdtbvxFilePath.Text(), EdtSolidWorksFile.Text(), std::move(host));
    reader_->Start(*queue_);
}
