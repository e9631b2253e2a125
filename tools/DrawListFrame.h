#pragma once
// The list window that the batch drawing tools share (sheetstd, drawout): the drawings to
// work on, added by file and folder dialogs, dropped on the window, handed over by the host
// or sent by another program with the path message; the count and the progress of a run in
// the status bar. The window frees itself when it is closed.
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

class DrawListForm : public HostedToolForm {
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

    // A run: the list buttons off, the progress bar in the status bar.
    void SetListButtonsEnabled(bool enabled);
    void ShowProgress(int max);
    void StepProgress();
    void HideProgress();
    void SetStatus(const std::wstring& text) { StatusBar1.SetPanelText(0, text); }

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
    ui::StatusBar StatusBar1;
    ui::ProgressBar ProgressBar1;

    void ADDFILEClick();
    void btnAddDirClick();
    void delfileClick();
    void clearfileClick();
    void MyDrag(const std::vector<std::wstring>& files);
    void StatusBar1DrawPanel(int index, const RECT& rect);

protected:
    virtual void Button1Click() = 0;
    // The path message (WMCopyData): the text is copied and the sender answered at once; the
    // window comes to the front and adds the drawings afterwards.
    void AcceptPathMessages();
    // The list's size in the status bar.
    void ShowCount();

private:
    void PathMessagesArrived();
    std::deque<std::wstring> arrived_;
};
