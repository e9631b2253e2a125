#pragma once
// The summary-file merge window of listjoin: a list of summary files (.bvs) with a factor each,
// filled by the file dialog, drops, the command line, the path message and the host, and merged
// into one new summary file saved where the user chooses.
#include <windows.h>

#include <string>
#include <vector>

#include "Containers.h"
#include "DrawListFrame.h"
#include "FileDialogs.h"
#include "Grid.h"
#include "StdControls.h"

// The text of a refused row: the list's duplicate-key text without its English words, then "已经存在".
std::wstring DuplicateFileText(const std::wstring& listError);
// The row a path message names: its folder and name with the extension ".bvs".
std::wstring ReceivedSummaryFile(const std::wstring& text);

class TImportListFrm : public ListToolForm {
public:
    TImportListFrm();
    ~TImportListFrm() override;

    static HWND HostWnd;

    ui::Panel Panel1;
    ui::Label Label1;
    ui::ValueList bomfilelist;
    ui::Panel Panel2;
    ui::Button Button3;
    ui::Button Button4;
    ui::Button BtnStartImport;
    ui::FileDialogArgs filePath;
    ui::FileDialogArgs SaveDlg;

    // A summary file as a new last row with factor "1"; a listed path is refused with a message.
    bool AddSummaryFile(const std::wstring& path);
    void AddFiles(const std::wstring& files) override { AddSummaryFile(files); }

    void Button3Click();
    void Button4Click();
    void BtnStartImportClick();
    void bomfilelistSetEditText(int row, int col, const std::wstring& text);

protected:
    void MyDrag(const std::vector<std::wstring>& files) override;
    void PathArrived(const std::wstring& text) override;

private:
    void FormShow();
    bool commandLineTaken_ = false;
};
