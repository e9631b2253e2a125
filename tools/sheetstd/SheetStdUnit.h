#pragma once
// The tool window of sheetstd: the list of drawings whose sheet formats and drafting
// standard are replaced, hosted through the tool-DLL frame.
#include <memory>

#include "DrawListFrame.h"
#include "SheetStdRun.h"

class TSheetStdConfigFrm;

class TSheetStdFrm : public DrawListForm {
public:
    TSheetStdFrm();
    ~TSheetStdFrm() override;

    // The unit's host window: the parent of the last SetParentWnd.
    static HWND HostWnd;

    // The run over the whole list with the dialog's choices.
    void ReplceDraw(const SheetStdOptions& options);
    TSheetStdConfigFrm* ConfigForm() const { return config_.get(); }

protected:
    void Button1Click() override;

private:
    // Created on first use and kept while the window lives.
    std::unique_ptr<TSheetStdConfigFrm> config_;
};
