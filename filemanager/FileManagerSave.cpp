// The file manager's save action: the save-options dialog, then the save-back with the
// window's status bar, progress and message boxes.
#include "BrevError.h"
#include "FileManagerUnit.h"
#include "FmSaveUnit.h"
#include "MessageBox.h"
#include "ReadOptionUnit.h"

void TFileManagerFrm::btnexecuteExecute() {
    if (Fetching()) return;
    DBGridEh1.EndEdit(true); // a cell still being edited is stored first
    TFileManagerConfigFrm dialog(Handle(), PropColumns, [this](TFileManagerConfigFrm& d) {
        ui::Action* actions[] = {&btnexecute, &btngetdata, &btnFind, &btnReplace};
        bool was[4];
        for (int i = 0; i < 4; ++i) {
            was[i] = actions[i]->Enabled();
            actions[i]->SetEnabled(false);
        }
        FetchAfterSave next = FetchAfterSave::None;
        try {
            next = ExecuteSaveAllFile(d.Choices());
        } catch (const BrevError& e) {
            ProgressBar1.SetPosition(0);
            ProgressBar1.SetVisible(false);
            ui::ShowMessageBox(Handle(), e.Text(), L"错误", MB_ICONERROR);
        }
        for (int i = 0; i < 4; ++i) actions[i]->SetEnabled(was[i]);
        // The new fetch follows its action's rule: not while a find or replace dialog has it off.
        // The user's OK to the save's question is the answer to the fetch's own question too.
        if (next == FetchAfterSave::None) return;
        if (!btngetdata.Enabled())
            StatusBar1.SetPanelText(0, kRefetchSkipped);
        else
            StartFetch(next == FetchAfterSave::ByOption);
    });
    dialog.ShowModal();
}

TFileManagerFrm::FetchAfterSave TFileManagerFrm::ExecuteSaveAllFile(const SaveChoices& choices) {
    SaveHost host;
    host.status = [this](const std::wstring& text) { StatusBar1.SetPanelText(0, text); };
    host.setProgressMax = [this](int max) {
        ProgressBar1.SetRange(0, max);
        ProgressBar1.SetPosition(0);
        ProgressBar1.SetVisible(true);
    };
    int position = 0;
    host.stepProgress = [this, &position] { ProgressBar1.SetPosition(++position); };
    host.pump = [] { ui::ProcessMessages(); };
    host.message = [this](const std::wstring& text, const std::wstring& caption, UINT icon) {
        ui::ShowMessageBox(Handle(), text, caption, MB_OK | icon);
    };
    host.askGoOn = [this](const std::wstring& text) {
        return ui::ShowMessageBox(Handle(), text, L"询问", MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
    };
    SaveOutcome outcome = ::ExecuteSaveAllFile(SQLite3DB, PropColumns, choices, ReadSaveOptions(), host, readCells_);
    ProgressBar1.SetPosition(0);
    ProgressBar1.SetVisible(false);
    if (!outcome.ran) {
        StatusBar1.SetPanelText(0, L"");
        return FetchAfterSave::None;
    }
    StatusBar1.SetPanelText(0, L"已完成");
    // Only what went into the files counts as saved: a skipped or failed file, and properties
    // with "不保存属性", still ask before the window closes.
    savedCells_ = CellsSavedBy(outcome, PropColumns, savedCells_, ReadEditableCells(SQLite3DB, PropColumns));
    // "不保存属性" stays chosen from one save to the next: the save says it wrote no property.
    std::wstring closing = SaveClosingMessage(outcome);
    const bool skipped = !closing.empty();
    if (choices.updateprofile)
        closing = skipped ? closing + L"\r\n" + kNoPropertyWritten : L"保存完毕，" + std::wstring(kNoPropertyWritten);
    if (!closing.empty())
        ui::ShowMessageBox(Handle(), closing, skipped ? L"警告" : L"信息", skipped ? MB_ICONWARNING : MB_ICONINFORMATION);
    RefreshTable();
    FetchAfterSave next = FetchAfterSave::None;
    switch (ReadOptionInt(L"GetSldDataAgain", 0)) {
    case 1: next = FetchAfterSave::ByOption; break;
    case 0:
        // Asked only when the fetch could follow; otherwise the status says why it did not.
        // Edits the save left out go with the fetch: then this one question says so.
        if (!FetchAllowed())
            StatusBar1.SetPanelText(0, kRefetchSkipped);
        else if (UnsavedEditsOrUnreadable() ? AskLoseEdits(kSaveDoneRefetchLosesEdits)
                                            : ui::ShowMessageBox(Handle(), kSaveDoneAskRefetch, L"询问",
                                                                 MB_OKCANCEL | MB_ICONQUESTION) == IDOK)
            next = FetchAfterSave::Answered;
        break;
    default: break;
    }
    DBGridEh1.SetEnabled(false);
    DBGridEh1.SetEnabled(true);
    return next;
}
