#pragma once
// The tool window of drawout: the list of drawings to save as PDF, DXF and DWG, and the
// worker thread that does it while the window stays responsive.
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>

#include "DrawListFrame.h"
#include "ExportDrawRun.h"

class TExportDrawConfigFrm;
class TExportDrawFrm;

// Works on its snapshot on a thread of its own, with COM of its own; everything it does to
// the window runs on the window's thread, and it waits for that.
class TExportThread {
public:
    TExportThread(TExportDrawFrm& form, ExportSnapshot snapshot);
    ~TExportThread(); // waits for the thread; the window answers what it sends meanwhile
    TExportThread(const TExportThread&) = delete;
    TExportThread& operator=(const TExportThread&) = delete;

    void Stop() { stop_ = true; }
    bool Finished() const;

private:
    static DWORD WINAPI ThreadProc(void* self);
    void ExportDrawings();
    // Runs fn on the window's thread and waits; nothing when the window is gone.
    void Synchronize(const std::function<void()>& fn);

    TExportDrawFrm& form_;
    HWND window_;
    ExportSnapshot snapshot_;
    std::atomic<bool> stop_{false};
    HANDLE thread_ = nullptr;
};

class TExportDrawFrm : public DrawListForm {
public:
    TExportDrawFrm();
    ~TExportDrawFrm() override;

    static HWND HostWnd;

    // Starts the worker on the list as it is now and the given choices.
    void StartExport(const ConvertOptions& options);
    bool Exporting() const { return thread_ != nullptr; }
    TExportDrawConfigFrm* ConfigForm() const { return config_.get(); }

protected:
    void Button1Click() override;

private:
    friend class TExportThread;
    void ThreadEnded();

    std::unique_ptr<TExportDrawConfigFrm> config_;
    std::unique_ptr<TExportThread> thread_;
    bool closing_ = false;
};
