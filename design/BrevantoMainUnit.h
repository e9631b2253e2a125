#pragma once
// The design program's main window: the menu bar and its actions, the wizard's page control,
// the status bar with its progress bar, and the life of the open project (its hidden working
// copy, saving with backups, the recent projects).
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Containers.h"
#include "DbConnUnit.h"
#include "Form.h"
#include "HtmlUIPage.h"
#include "Grid.h"
#include "ListControls.h"
#include "Menus.h"
#include "ProjectFileUnit.h"
#include "RBrowser.h"
#include "StatusBar.h"
#include "StdControls.h"
#include "TreeView.h"
#include "VbsEditor.h"

class EditorServer;
class FormulaTestRunner;
class MainThreadQueue;
class TGetSWDataThread;
class TProjectOptionFrm;
class TTestVBSFrm;
namespace db {
class Connection;
}

extern bool ProjectModified;       // the open project has unsaved changes
extern bool TreeReaderBusy;        // the SolidWorks reader writes to the working copy
extern std::wstring EditorBaseUrl; // where the browsers reach breveditor's web resources; ends with "/"
extern HMODULE EditorModule;       // breveditor loaded for the local editor server, or null

// The program's windows and data module, created once by the program block.
extern class TBrevantoMainFrm* BrevantoMainFrm;
extern Tdbconnfrm* dbconnfrm;
extern TProjectOptionFrm* ProjectOptionFrm;

class TBrevantoMainFrm : public ui::Form {
public:
    // `mainForm`: closing the window ends the message loop (the program; not the tests).
    // `projectArgument`: the program's first command-line argument, opened when shown.
    explicit TBrevantoMainFrm(bool mainForm = true, std::wstring projectArgument = {});
    ~TBrevantoMainFrm() override;

    // The project file lifecycle.
    void OpenBvxFile(const std::wstring& bvxFile);
    bool CloseBvxFile();
    bool CreateBvxFile();
    // Copies the working copy to target, or back over the project file with backups. False
    // (with the error shown) when it failed; the working copy is untouched either way.
    bool SaveProjectFile(const std::wstring& target);
    void OpenAtSolidWorks(const std::wstring& sldFile);
    // Caption, paths, welcome page, project actions and pages, recent projects.
    void ResetWorkspace();

    bool ProjectOpen() const { return !EdtbvxFilePath.Text().empty(); }
    // Once another program deleted the open project's working copy: said once, and from then
    // on only Save As (from the copy the window still holds open) and closing are offered.
    bool LostWorkingCopy();

    // A click or key in the window first finds out whether the working copy is still there.
    bool PreTranslateMessage(MSG& msg) override;

    // Handlers.
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormResize();
    void StatusBar1DrawPanel(int index, const RECT& rect);
    void Timer1Timer();
    void NewBvwMeuExecute();
    void OpenBvxMeuExecute();
    void SaveMeuExecute();
    void SaveAsMeuExecute();
    void closeProjMeuExecute();
    void ExitMeuExecute();
    void HistoryListDblClick();
    // Shows the options dialog in edit mode on one of its pages (kOptionPage...); true when
    // its OK stored the options.
    bool ProjOptionMeuExecute(int page);
    // The main model as the project names it after the options changed it: shown, its tree
    // built, and the model the SolidWorks reader reads. Nothing happens for the model shown.
    void ShowMainModel(const std::wstring& model);
    void TestFormulaMeuExecute();
    void RunMeuExecute();
    void StartProgram(const std::wstring& program, const std::wstring& arguments);
    void SettingMeuExecute();
    void ShowHelp(const std::wstring& topic);
    void ExampleMeuExecute();
    void LinkToWebSiteMeuExecute();
    void AboutMeuExecute();
    void WMCopyData(const std::wstring& path);
    // Formula variables page.
    void TabDimShow();
    void TabDimHide();
    void Button2Click();
    // Output rules page.
    void TabFormulaShow();
    void ApplyFormulaFilter();
    void CBFilterFileChange() { ApplyFormulaFilter(); }
    void CBFilterTypeChange() { ApplyFormulaFilter(); }
    COLORREF DBGrid1DrawColumnCell(int row, int col);
    void DBGrid1EditButtonClick();
    void MemoFormulaEditChange();
    void BtnTestVBSClick();
    void btnSaveFormulaClick();
    void BtnCancleFormulaClick();
    // A rule is open in the editor with a text other than the one it showed when opened (or
    // last stored): an unsaved change of the project.
    bool FormulaPending();
    // Stores the open rule's formula as "完成" does, the editor staying open; false, with the
    // reason shown, when it could not be stored.
    bool StoreOpenFormula();
    // Starts the test of the open formula; its outcome is shown when it ends (a formula that
    // does not end within the limit is stopped and shown as failed).
    void TestFormula(bool showError);
    // Answers window messages until the formula test ended; false when `ms` passed first.
    bool WaitFormulaTest(DWORD ms);
    bool FormulaTestRunning() const;

    // The pages of the selected file, loaded for the selection in EdtComponentName and
    // EdtComponentConfig on the data module's open connection: the dimension grid, the
    // property lists, the drawing list and the configuration choice, in this order.
    void LoadComponentPages();
    void LoadDimensionGrid();
    void LoadPropertyLists();
    void LoadDrawingList();
    void LoadConfigChoice();
    // Dimensions, features and components.
    void EdtPrettyNameChange();
    void BtnAddDimClick();
    void BtnDeleteDimClick();
    // Custom properties.
    void TabPropertiesShow();
    std::wstring GetNewDocumentPropNames(const std::wstring& document); // one name per line
    bool IsInMyPropList(const std::wstring& name) const;
    void BtnRemoveFromFilePropListClick();
    void BtnRemoveFromMyPropListClick();
    void BtnCreateMyPropClick();
    // Configuration.
    void RBUseConfigClick();
    void RBUnUseConfigClick();
    // Drawings.
    void TabDrawShow();
    void AddDrawingFile(const std::wstring& drawing);
    void BtnAutoFindDrwClick();
    void BtnFindDrwClick();
    void BtnRemoveDrawFileClick();
    // The wizard's moves and the file-structure page (FileStructurePage.cpp).
    void BtnGoSheet2Click();
    void BtnGoSheet3Click();
    void BtnGoSheet4Click();
    void BtnGoSheet5Click();
    void BtnBackSheet1Click();
    void BtnBackSheet2Click();
    void BtnBackSheet3Click();
    void BtnBackSheet4Click();
    // A page chosen by its tab: the pages before it that the wizard's "下一步" would have
    // passed are passed first, so it shows what it shows after them.
    void Page2Change();
    void TabFileListShow();
    void TabFileListHide();
    // Rebuilds the tree from the project's AsmFiles, checks restored from AssemblyType.
    // Throws BrevError when the project cannot be read.
    void FillFileTree(ui::TreeView& tree, const std::wstring& mainFile, const std::wstring& projectDb);
    // The children of filePath under the node at parentIndex (-1: the root for filePath).
    void AddTreeChildren(ui::TreeView& tree, const std::wstring& filePath, int parentIndex, db::Connection& c);
    bool MarkAssemblyTypeInUse(const std::wstring& entry, db::Connection& c);
    void PropagateNodeCheck(ui::TreeView::Node node);
    void CheckSameComponentNodes(ui::TreeView::Node node);
    void TreeView1Change(ui::TreeView::Node node);
    void TreeView1MouseUp(POINT clientPoint);
    // Space on the selected node: what a click on its check box does.
    void TreeView1KeyCheck(ui::TreeView::Node node);
    // A node selected by a key: the nested pages follow its check, as after a click on it.
    void TreeView1KeySelect(ui::TreeView::Node node);
    // Sets up the popup's item for the node at a screen point, before the menu shows.
    void TreeView1ContextPopup(POINT screenPoint);
    void MeuOpenAtSolidWorksClick();
    void EdtComponentNameChange();
    // Starts the SolidWorks reader ("连接Solidworks数据").
    void btnGetSolidworksDataClick();
    bool ReaderRunning() const;

    // Menu bar and actions.
    ui::MainMenu ActionMgr;
    ui::Action NewBvwMeu, OpenBvxMeu, SaveMeu, SaveAsMeu, closeProjMeu, ExitMeu;
    ui::Action ProjUIMeu, ProjOutPutMeu, ProjPasswordMeu, ProjOptionMeu;
    ui::Action RunMeu, TestFormulaMeu;
    ui::Action BrevToolsMeu, toConvertMeu, replaceDotMeu, SlddrwPrintMeu, DwgPrintMeu, ExcelPrintMeu;
    ui::Action WriteCustmPropMeu, WriteCustmPropByExcelMeu, PartSwapMeu;
    ui::Action SettingMeu;
    ui::Action HelpMeu, ScriptMeu, ExampleMeu, LinkToWebSiteMeu, ChkUpdateMeu, AboutMeu;
    ui::MenuItem* DebugMenu = nullptr;

    // The band with the link to the home page.
    ui::Panel CoolBar1;
    ui::Label Image1;

    ui::PageControl Page2;
    ui::TabSheet TabProject, TabFileList, TabHtmlUI, TabDim, TabFormula, TabEvents;
    // Start page.
    ui::GroupBox GroupBox1;
    ui::Panel Panel19;
    ui::Button BtnNewProject, BtnOpenProject;
    ui::Label LabelHistory;
    ui::ListBox HistoryList;
    ui::Panel PanelProjectBottom;
    ui::Button BtnGoSheet2;
    // File structure page.
    ui::Panel PanelFileListTop, PanelFileListBottom;
    ui::LabeledEdit EdtSolidWorksFile;
    ui::Label Label14;
    ui::Label Label15, LbComponentName;
    ui::Button BtnGetSWData;
    ui::Button BtnBackSheet1, BtnGoSheet3;
    ui::TreeView TreeView1;
    ui::PageControl PageControl1;
    // The selected node: its file's full path and its configuration (empty for the root).
    ui::Edit EdtComponentName;
    ui::Edit EdtComponentConfig;
    // The pages of the selected file.
    ui::TabSheet TabPart, TabProperties, TabDraw, TabConfig, TabOther;
    // Dimensions, features and components.
    ui::Grid DimDBGrid;
    ui::Button BtnDeleteDim;
    ui::LabeledEdit EdtParameter, EdtPrettyName, EdtDescInfo;
    ui::Label LabelDescInfoHint;
    ui::Button BtnAddDim;
    // Custom properties: the document's names not chosen yet, and the chosen ones.
    ui::ListBox FilePropList, MyPropList;
    ui::Button BtnRemoveFromFilePropList, BtnRemoveFromMyPropList;
    ui::Label LabelCreateMyProp;
    ui::ComboBox EdtCreateMyProp;
    ui::Button BtnCreateMyProp;
    // Drawings of the selected file and configuration.
    ui::ListBox DrawFilePath;
    ui::Button BtnAutoFindDrw, BtnFindDrw, BtnRemoveDrawFile;
    // Whether a run saves its changes in a configuration of its own.
    ui::Label LabelUseConfig;
    ui::RadioButton RBUnUseConfig, RBUseConfig;
    // One entry per tree node, at its absolute index: the full path and the configuration tag.
    std::vector<std::wstring> ListBoxForTreeView;
    // The wizard's moves on the other pages.
    ui::Panel PanelHtmlUIBottom;
    ui::Button BtnBackSheet2, BtnGoSheet4, BtnBackSheet3, BtnGoSheet5, BtnBackSheet4;
    // Input-page designer (HtmlUIPage.cpp): the editor, the hidden preview, the editor's state.
    void TabHtmlUIShow();
    void TabHtmlUIHide();
    void PreviewInputPage();
    void WebBrowser1DocumentComplete();
    void WebBrowser2DocumentComplete();
    // The editor's page loaded and answers; otherwise LbEditorState says why it cannot.
    bool EditorAvailable() const { return editorAvailable_; }
    // Why the editor server could not start; empty when it runs or is not used.
    const std::wstring& EditorServerProblem() const { return editorServerProblem_; }
    TRestrictedWebBrowser WebBrowser1;
    TRestrictedWebBrowser WebBrowser2;
    ui::Label LbEditorState;
    // The page's variables as the preview last reported them.
    std::vector<PageVariable> PageVariables;
    // Formula variables: the input page's variables, the interface events and the project's own code.
    ui::Label LabelDimGlobal, LabelDimVars, LabelDimCode;
    ui::Label Label13;
    ui::ValueList VaEdtVal; // the input page's variables: name and default value
    ui::Button Button2;
    TVbsEditor MemoFormulaEdit2;
    ui::Panel PanelDimBottom;
    // The test prelude of the rule being edited: the project's program without that rule.
    std::wstring TestVbsMemo;
    // Output rules: the filter bar and the rule grid, and over them the formula's editor panel.
    ui::Panel PanelRules;
    ui::Panel PanelFilter;
    ui::Label LabelFilterFile, LabelFilterType;
    ui::ComboBox CBFilterFile, CBFilterType;
    ui::Grid DBGrid1;
    ui::Panel PanelVBS;
    TVbsEditor MemoFormulaEdit;
    ui::Label LabResult;
    ui::Edit EdtTestResult;
    ui::Button BtnTestVBS, btnSaveFormula, BtnCancleFormula;
    // Text: the open rule's file name; label: its OutputRuleId (not a number while none is open).
    ui::LabeledEdit lbformulafile;
    ui::Panel PanelFormulaBottom;
    ui::Button BtnRun;

    ui::StatusBar StatusBar1;
    ui::ProgressBar MainProgressBar;
    // Hidden state: the working copy (empty: no project open) and the project file.
    ui::Edit EdtbvxFilePath;
    ui::Edit EdtbvxFilePathSave;

private:
    void CreateActions();
    void CreateMenu();
    void CreatePages();
    void CreateFormulaVariablesPage();
    void CreateComponentPages();
    void CreateDrawingsPage();
    void StoreDrawings();
    void StoreMyProperties();
    void CreateFormulaPage();
    void LoadRuleGrid();
    void CloseFormulaPanel();
    void FormulaTestDone(const struct FormulaTestOutcome& outcome, bool showError);
    void SetProjectActionsEnabled(bool enabled);
    void HideProgress();
    // Closes the data module's connection; false (with the message) when it stays open.
    bool CloseProjectConnection();
    // The page in front keeps its edits in its controls until it is left: a save, a close or
    // an exit stores it first, exactly as leaving it would.
    void StoreActivePage();
    // The page in front and the formula open in its editor, stored into the working copy as a
    // save stores them; false, with the reason shown, when the formula could not be stored.
    bool StoreOpenEdits();
    // The open project's working copy goes and the window returns to no project.
    void LeaveProject();
    // The working copy of bvxFile is ready to open: made fresh, or a leftover recovered
    // (`recovered`). False when the open must not go on.
    bool PrepareWorkingCopy(const std::wstring& bvxFile, const std::wstring& workingCopy, bool& recovered);
    bool RefuseWhileReading();
    // The file Save As writes to, after the overwrite question; nothing when cancelled.
    std::optional<std::wstring> AskSaveAsFile();
    // Save As for a project whose working copy is gone; false when cancelled or failed.
    bool SaveLostProjectAs();
    void CreateFileStructurePage();
    // The tree shows the main model's files as its last read found them: it was built to its
    // end from rows that hold the model's own top row, and has nodes. Only such a tree is
    // stored when the page is left.
    bool FileTreeReady() const;
    // The file-structure page's mark and "下一步" follow whether its tree is ready.
    void MarkFileListPage();
    // After the check of a node changed by a click or a key; `toggled`: its own box changed.
    void ApplyNodeCheck(ui::TreeView::Node node, bool toggled);
    void CreateWizardButtons();
    void CreateHtmlUIPage();
    void LoadEditorPage();
    void SetEditorAvailable(bool available, const std::wstring& why);
    bool EditorHasDocument() const;
    void FillPageVariableLists(const std::vector<PageVariable>& vars);

    WorkingCopyLock lock_;
    std::unique_ptr<EditorServer> editorServer_;
    std::unique_ptr<MainThreadQueue> queue_;
    std::unique_ptr<TGetSWDataThread> reader_;
    std::wstring editorServerProblem_;
    bool editorAvailable_ = false;
    std::unique_ptr<FormulaTestRunner> formulaTester_;
    std::unique_ptr<TTestVBSFrm> testVbsFrm_;
    bool loadingFormula_ = false;
    ui::Button* pageDefault_ = nullptr; // the form's default and cancel buttons while the panel is shown
    ui::Button* pageCancel_ = nullptr;
    std::wstring testedFormula_; // the text of the last test that ended
    std::wstring formulaShown_;  // the open rule's text as opened or last stored
    std::wstring programShown_;  // the project's code as the formula-variables page loaded it
    std::wstring projectArgument_;
    std::wstring pendingPath_;
    bool exitApproved_ = false;
    bool workingCopyLost_ = false;
    bool fileTreeRead_ = false; // FillFileTree ran to its end on TreeView1, on a read of its model
    UINT_PTR timer_ = 0;
};
