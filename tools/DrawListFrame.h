#pragma once
// The list windows of the tool DLLs. ListToolForm is what every one of them shares (sheetstd,
// drawout, listjoin's merge window): it frees itself when closed, takes files dropped on it,
// carries a progress bar in its status bar and takes the path message. DrawListForm is the
// drawing list of the batch drawing tools (sheetstd, drawout): drawings added by file and
// folder dialogs, drops, the host or the path message, and the count in the status bar.
#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "AddinDllFrame.h"
#include "Containers.h"
#include "ListControls.h"
#include "StatusBar.h"
#include "StdControls.h"

// The list after adding the ".slddrw" paths of `filesText` (one per line) to `items`: sorted
// and compared as the user's locale does without regard to case, no repeats, nothing whose
// file name begins with "~$".
std::vector<std::wstring> MergeDrawingList(const std::vector<std::wstring>& items, const std::wstring& filesText);
// Every "*.slddrw" in the folder and all its subfolders, one per line.
std::wstring FindDrawingsIn(const std::wstring& folder);
// The status texts of the list: its size, and the drawings a run has still to do.
std::wstring ListCountText(size_t count);
std::wstring RemainingText(size_t count);

class ListToolForm : public HostedToolForm {
public:
    ui::StatusBar StatusBar1;
    ui::ProgressBar ProgressBar1;

    // A run: the progress bar shown over the status bar's second panel.
    void ShowProgress(int max);
    void StepProgress();
    void HideProgress();
    void SetStatus(const std::wstring& text) { StatusBar1.SetPanelText(0, text); }
    void StatusBar1DrawPanel(int index, const RECT& rect);

protected:
    ListToolForm(HWND& hostWnd, HostedArgs hosted) : HostedToolForm(hostWnd, std::move(hosted)) {}
    // After Create and InitHosted, before the other controls: the status bar (panels 200 and
    // 50, the second drawn by the window) with the hidden progress bar in it, drops to MyDrag,
    // and the close action that frees the window.
    void InitListWindow();
    // Each dropped file, in the drop's order.
    virtual void MyDrag(const std::vector<std::wstring>& files) = 0;
    // The path message (WMCopyData): the text is copied and the sender answered at once; then
    // the window's top-level window comes to the front and PathArrived gets the text.
    void AcceptPathMessages();
    virtual void PathArrived(const std::wstring& text) {}

private:
    void PathMessagesArrived();
    std::deque<std::wstring> arrived_;
};

class DrawListForm : public ListToolForm {
public:
    struct ListArgs {
        std::wstring caption;
        std::wstring title; // the header's large line
        std::wstring note;  // the header's second line
        std::wstring startCaption;
        std::wstring helpTopic;
        const wchar_t* className;
    };
    DrawListForm(HWND& hostWnd, const ListArgs& args);

    // Adds the ".slddrw" paths of a text, one per line, and shows the count.
    void AddToList(const std::wstring& filesText);
    void AddFiles(const std::wstring& files) override { AddToList(files); }
    std::vector<std::wstring> Items() const { return ListBox1.Items(); }
    // Removes one drawing (the list's own spelling of the path); false when it is not listed.
    bool RemoveFromList(const std::wstring& path);
    // Selects exactly these drawings, so the ones a run left behind stand out.
    void MarkItems(const std::vector<std::wstring>& paths);

    // A run: the list buttons off.
    void SetListButtonsEnabled(bool enabled);

    ui::Panel Panel1;
    ui::Label Label1;
    ui::Label Label2;
    ui::ListBox ListBox1;
    ui::Panel Panel2;
    ui::Button ADDFILE;
    ui::Button btnAddDir;
    ui::Button delfile;
    ui::Button clearfile;
    ui::Button Button1;

    void ADDFILEClick();
    void btnAddDirClick();
    void delfileClick();
    void clearfileClick();
    void MyDrag(const std::vector<std::wstring>& files) override;

protected:
    virtual void Button1Click() = 0;
    // Drawings sent by the path message join the list.
    void PathArrived(const std::wstring& text) override { AddToList(text); }
    // The list's size in the status bar.
    void ShowCount();
};
