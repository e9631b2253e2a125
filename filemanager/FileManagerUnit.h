#pragma once
// The tools program's main window, the file manager: the working table of the active SolidWorks
// assembly in a grid, the fetch that fills it, the view of property expressions or values, and
// the launch point of the grid tools, the about box and the hosted tool DLLs.
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Database.h"
#include "DbGrid.h"
#include "Form.h"
#include "GetDataUnit.h"
#include "SaveBackUnit.h"
#include "ListControls.h"
#include "Menus.h"
#include "StatusBar.h"
#include "StdControls.h"
#include "ToolBar.h"
#include "WorkDbUnit.h"

class MainThreadQueue;

class TFileManagerFrm : public ui::Form {
public:
    TFileManagerFrm();
    ~TFileManagerFrm() override;

    // The working database (a fresh one; PropColumnsJson is read here, once) and the grid's
    // fields and columns over it.
    void CreateWorkDB();
    void BuildGridColumns();
    // The drawing tools' list of the working table's drawings.
    std::wstring DrawingFiles();
    // What follows a save-back: no fetch, one by the option GetSldDataAgain (it asks before it
    // replaces the table, as the fetch action does), or one the user asked for with OK.
    enum class FetchAfterSave { None, ByOption, Answered };
    // The save-back with the save-options dialog's choices (FileManagerSave.cpp). The caller
    // starts the fetch that follows once the save has given the actions back.
    FetchAfterSave ExecuteSaveAllFile(const SaveChoices& choices);
    // A fetch runs on its thread.
    bool Fetching() const { return fetchThread_ != nullptr; }
    // The rule of the fetch action: no fetch while one runs or while a find or replace dialog
    // shows (it switches the action off).
    bool FetchAllowed() const;
    // The fetch writes the working tables inside its transaction on this same connection:
    // nothing else writes them meanwhile. Throws BrevError(kFetchRunning) during a fetch.
    void CheckWorkTablesFree() const;
    // The grid's editing tools on the working table; both refresh the grid.
    void GridReplaceAll(const std::wstring& sFieldName, const std::wstring& FindString,
                        const std::wstring& ReplaceString, bool BCharCase);
    // One message (owned by `owner`) for each row whose value repeats in a later row.
    void ChkNorepeat(const std::wstring& sFieldName, const std::wstring& sFieldCaption, HWND owner);
    // The same for each (field, caption) in turn; the message of no repeat once, after all.
    void ChkNorepeat(const std::vector<std::pair<std::wstring, std::wstring>>& fields, HWND owner);
    // Every disk file name from the rename dialog's rule.
    void RenameRuleToDB();
    // Edits of the table that no save-back has written into the files yet.
    bool HasUnsavedEdits();
    // The same, with a table that cannot be read counted as holding edits.
    bool UnsavedEditsOrUnreadable();
    // The cells ("序号3 Bolt：材料") whose typed reference still shows the value last read.
    std::vector<std::wstring> UnresolvedReferenceCells();

    bool DataFetched = false;
    bool ShowingValues = false;
    std::wstring WorkDbPath;
    std::wstring PropColumnsJson;
    std::vector<PropColumn> PropColumns;
    // Where the hosted tool DLLs are loaded from: the installation folder.
    std::wstring ToolDllFolder;

    db::Connection SQLite3DB;
    ui::MainMenu ActionMainMenuBar1;
    ui::ToolBar ToolBar1;
    ui::DbGrid DBGridEh1;
    ui::StatusBar StatusBar1;
    ui::ProgressBar ProgressBar1;
    ui::ComboBox ComboBox1; // hidden: the pick list of the property columns
    ui::ImageList ImageList1, ImageList2, Image16, Image16_d;

    ui::Action btngetdata, btnexecute, PrintSlddrwMeu, btnExitApp, openthePart, openthedraw, btndeldrw, btnFind,
        btnReplace, BtnExportListTo, btnrename, RBtnDisplay2, RBtnDisplay1, SettingMeu, btnConvertSome, replaceDotMeu,
        AllbvsFileToOne, helpmeu, btnAboutbt;

private:
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormClose(ui::CloseAction& action);
    void FormKeyUp(WORD key);
    void StatusBar1DrawPanel(int index, const RECT& rect);
    void DBGridEh1TitleBtnClick(int col);
    void ASQLite3Table1filepathSetText(int64_t id, const std::wstring& text);
    void ASQLite3Table1parentSetText(const std::wstring& field, int64_t id, const std::wstring& text);

    void btngetdataExecute();
    // The fetch; `askFirst`: asks before an earlier fetch's rows are replaced ("重新获取数据？",
    // or that unsaved edits go with them).
    void StartFetch(bool askFirst);
    // A question whose yes throws unsaved edits away: 是 or 否, 否 by default.
    bool AskLoseEdits(const wchar_t* text);
    void openthePartExecute();
    void openthedrawExecute();
    void btndeldrwExecute();
    void StartOpening(bool drawing);
    bool CurrentRowPaths(int64_t& id, std::wstring& fullPath, std::wstring& configName);
    void btnFindExecute();
    void btnReplaceExecute();
    void btnrenameExecute();
    void btnexecuteExecute();
    void btnExitAppExecute();
    void PrintSlddrwMeuExecute();
    void RBtnDisplay1Execute();
    void RBtnDisplay2Execute();
    void SettingMeuExecute();
    void btnConvertSomeExecute();
    void replaceDotMeuExecute();
    void AllbvsFileToOneExecute();
    void helpmeuExecute();
    void btnAboutbtExecute();
    void BtnExportListToExecute();

    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void EnableDataActions();
    void DisableDataActions();
    void ShowPropertyColumns(bool values);
    // Opens the table ordered by id (the state after a fetch).
    void RefreshTable();
    void HostToolDll(const std::wstring& dll, int ordinal, bool withDrawings);
    void FetchEnded(const FetchOutcome& outcome);
    LRESULT OnFetchMessage(UINT msg, WPARAM wp, LPARAM lp);

    // The editable cells as the last fetch read them, and as the last fetch or save-back left them.
    EditableCells readCells_, savedCells_;
    std::unique_ptr<MainThreadQueue> queue_;
    std::unique_ptr<std::thread> fetchThread_;
    FetchOutcome fetchOutcome_;
    std::atomic<int> openingThreads_{0};
};

inline constexpr wchar_t kUnsavedEditsQuestion[] = L"表格中有未保存的修改，关闭后这些修改将丢失。是否关闭？";
// A fetch over unsaved edits asks this in place of "重新获取数据？"; after a save that left
// edits unsaved, the save's question in place of "执行完毕，建议重新获取一下数据！".
inline constexpr wchar_t kRefetchLosesEdits[] = L"表格中有未保存的修改，重新获取数据后这些修改将丢失。是否重新获取数据？";
inline constexpr wchar_t kSaveDoneRefetchLosesEdits[] =
    L"执行完毕，表格中仍有未保存的修改，重新获取数据后这些修改将丢失。是否重新获取数据？";
inline constexpr wchar_t kSaveDoneAskRefetch[] = L"执行完毕，建议重新获取一下数据！";
// The closing message of a save with "不保存属性".
inline constexpr wchar_t kNoPropertyWritten[] = L"已选择“不保存属性”，没有写入任何属性。";
inline constexpr wchar_t kFetchRunning[] = L"正在获取SolidWorks数据，请等获取完成后再修改。";
// The status of a save whose new fetch could not start while a find or replace dialog shows.
inline constexpr wchar_t kRefetchSkipped[] = L"已完成，没有重新获取数据：请关闭查找或替换窗口后再获取。";

// The single main window, for the dialogs and the reader.
extern TFileManagerFrm* FileManagerFrm;

// The file manager's help topic inside "Brevanto Help.chm" of the installation folder.
std::wstring FileManagerHelpTopic();
