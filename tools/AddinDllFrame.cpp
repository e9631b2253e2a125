#include "AddinDllFrame.h"


#include "ConstUnit.h"
#include "ShellStart.h"

void InitAddinExport() { InitPaths(); }

HostedToolForm::HostedToolForm(HWND& hostWnd, HostedArgs hosted) : hostWnd_(hostWnd), hosted_(std::move(hosted)) {}

void HostedToolForm::CloseHost() {
    if (hostWnd_) SendMessageW(hostWnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void HostedToolForm::InitHosted() {
    // Keeps the host's frame drawn active while the embedded window has the focus.
    onActivate = [this] {
        if (hostWnd_) SendMessageW(hostWnd_, WM_NCACTIVATE, 1, 0);
    };
    onKeyUp = [this](WORD key) {
        if (key != VK_F1 || hosted_.helpTopic.empty()) return;
        std::wstring topic = AppPath + L"Brevanto Help.chm::/Brevanto" + hosted_.helpTopic;
        shell::ShowHelpTopic(Handle(), topic);
    };
}

TAddinDll::TAddinDll(std::unique_ptr<HostedToolForm> form) : FDllFrm(std::move(form)) {
    FDllFrm->SetBorderStyle(ui::bsNone);
    // Shown and hidden at once so the window exists before the host re-parents it.
    FDllFrm->Show();
    FDllFrm->Hide();
}

TAddinDll::~TAddinDll() = default;

HRESULT __stdcall TAddinDll::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IAddinDll) {
        *ppv = static_cast<IAddinDll*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG __stdcall TAddinDll::AddRef() { return InterlockedIncrement(&refs_); }

ULONG __stdcall TAddinDll::Release() {
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return n;
}

// The interface's methods have no result to fail with (FilesAddTo: false); a failure leaves
// its text in the thread's error object for the host.
void __stdcall TAddinDll::SetParentWnd(void*, HWND parentWnd, RECT rect) {
    GuardExport([&] {
        FDllFrm->HostWindow() = parentWnd;
        // A list window that closed itself is gone; its host may still resize.
        if (!FDllFrm->Handle()) return;
        FDllFrm->SetParentWindow(parentWnd);
        SetWindowPos(FDllFrm->Handle(), nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

void __stdcall TAddinDll::GetFormInfo(VARIANT* caption, int32_t* minHeight, int32_t* minWidth, uint8_t* borderStyle,
                                      uint8_t* borderIcons) {
    GuardExport([&] {
        if (caption) SetVariantText(caption, FDllFrm->Text());
        SIZE min = FDllFrm->MinClientSize();
        if (minHeight) *minHeight = min.cy;
        if (minWidth) *minWidth = min.cx;
        if (borderStyle) *borderStyle = FDllFrm->Hosted().borderStyle;
        if (borderIcons) *borderIcons = FDllFrm->Hosted().borderIcons;
    });
}

bool __stdcall TAddinDll::FilesAddTo(VARIANT* files) {
    return GuardExport(false, [&] {
        FDllFrm->AddFiles(VariantText(files));
        return true;
    });
}

void __stdcall TAddinDll::ShowForm() {
    GuardExport([&] {
        if (FDllFrm->Handle()) FDllFrm->Show();
    });
}
