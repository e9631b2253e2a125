#pragma once
// The BOM export window: the bill of materials of an assembly into an Excel workbook made
// from a template, summed by part or grouped by assembly. In the tools program it works on the
// open working database (and also writes summary files); hosted in a tool DLL it exports the
// summary file named on the host's command line.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AddinDllFrame.h"
#include "Containers.h"
#include "ExportListRun.h"
#include "FileDialogs.h"
#include "StdControls.h"

namespace db {
class Connection;
}
class TFmBomOptionsFrm;

// True while the window runs inside the tools program (set before it is shown).
extern bool FileManagerMode;
// The host window of the hosted window; zero in the tools program.
extern HWND HostWnd;

// What the tools program hands over: its working database and its property list.
struct ExportWorkDb {
    WorkDbAccess access;
    db::Connection* connection = nullptr;
    std::wstring propColumnsJson;
    std::vector<PropColumn> props;
    // The cells whose typed reference SolidWorks has not resolved yet ("序号3 Bolt：材料").
    std::vector<std::wstring> unresolvedCells;
};

class TExportListFrm : public HostedToolForm {
public:
    TExportListFrm();
    ~TExportListFrm() override;

    // The tools program's working database, in file-manager mode.
    std::optional<ExportWorkDb> WorkDb;
    // The hosted window's source: the host process's second argument, trimmed.
    std::wstring SourceArg;

    ui::GroupBox GroupBox1;
    ui::RadioButton RadioButton1;
    ui::RadioButton RadioButton2;
    ui::LabeledEdit EdtBeilv;
    ui::UpDown UpDown1;
    ui::Button btnOk;
    ui::Button Button1;
    ui::FileDialogArgs SaveDlg;

    // The whole number in EdtBeilv; BrevError when it is none.
    int64_t Factor() const;

private:
    void FormCreate();
    void FormShow();
    void FormClose(ui::CloseAction& action);
    void btnOkClick();
    void Button1Click();
    void RadioButton1Click();
    void RadioButton2Click();
    void ExportByPart();
    void ExportGrouped();
};

// The options dialog of the export windows of this module: created on first use, then kept
// until the window that owns it is gone.
TFmBomOptionsFrm& BomOptionsDialog(HWND owner);
