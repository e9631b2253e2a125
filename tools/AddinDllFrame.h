#pragma once
// The frame every tool DLL shares: the export hands out a TAddinDll that owns the tool
// window, and the window behaves as a hosted window (activation and close go to the host,
// F1 opens help, a progress bar sits in the status bar).
#include <windows.h>

#include <memory>
#include <string>

#include "ExportGuard.h"
#include "Form.h"
#include "IAddinDllUnit.h"

// A tool window that a host embeds. `hostWnd` is the module-wide handle of the window's
// unit: zero until the host places the window, then the host's window.
class HostedToolForm : public ui::Form {
public:
    struct HostedArgs {
        uint8_t borderStyle;  // the host window's border, as GetFormInfo answers it
        uint8_t borderIcons;
        std::wstring helpTopic; // path inside "Brevanto Help.chm"; empty: no help on F1
    };
    HostedToolForm(HWND& hostWnd, HostedArgs hosted);

    HWND& HostWindow() { return hostWnd_; }
    const HostedArgs& Hosted() const { return hosted_; }

    // What the host hands over with FilesAddTo; the default ignores it.
    virtual void AddFiles(const std::wstring& files) {}

    // The tool asks to close: the host window closes, releases the interface and unloads the DLL.
    void CloseHost();

protected:
    // Wires activation and F1; call after Create.
    void InitHosted();

private:
    HWND& hostWnd_;
    HostedArgs hosted_;
};

// The IAddinDll object of one export call; it owns its tool window.
class TAddinDll final : public IAddinDll {
public:
    explicit TAddinDll(std::unique_ptr<HostedToolForm> form);

    HRESULT __stdcall QueryInterface(REFIID riid, void** ppv) override;
    ULONG __stdcall AddRef() override;
    ULONG __stdcall Release() override;

    void __stdcall SetParentWnd(void* hostObject, HWND parentWnd, RECT rect) override;
    void __stdcall GetFormInfo(VARIANT* caption, int32_t* minHeight, int32_t* minWidth, uint8_t* borderStyle,
                               uint8_t* borderIcons) override;
    bool __stdcall FilesAddTo(VARIANT* files) override;
    void __stdcall ShowForm() override;

private:
    ~TAddinDll();
    LONG refs_ = 1;
    std::unique_ptr<HostedToolForm> FDllFrm;
};

// Runs the path set-up for the DLL's own copy of the globals (AppPath: the host's folder).
void InitAddinExport();

// The body of every tool-DLL export: path set-up, then a new object and window. Runs through
// the boundary guard: a failure leaves the host no interface and its text in the error object.
template <class TForm>
void CreateAddinExport(IAddinDll** intf) noexcept {
    if (!intf) return;
    *intf = nullptr;
    GuardExport([&] {
        InitAddinExport();
        *intf = new TAddinDll(std::make_unique<TForm>());
    });
}

// Defines a tool-DLL export (listed by ordinal in the DLL's .def file) for the window TForm.
#define BREV_ADDIN_EXPORT(name, TForm) \
    extern "C" void __stdcall name(IAddinDll** intf) { CreateAddinExport<TForm>(intf); }
