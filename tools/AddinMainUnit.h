#pragma once
// The host window of a tool DLL: loads the DLL, obtains its IAddinDll by ordinal and
// embeds the DLL's window in its client area. One tool DLL per process at a time.
#include <windows.h>

#include <string>

#include "Form.h"
#include "IAddinDllUnit.h"

extern std::wstring AddinDllFile; // as a rule a bare name found by the DLL search
extern int AddinDllOrdinal;
extern HMODULE AddinDllHandle;

// Loads `dllFile` (handle kept in AddinDllHandle) and calls its export `ordinal` to fill
// `intf`. Failures are silent: `intf` stays null unless the export filled it.
void LoadAddinDll(const std::wstring& dllFile, int ordinal, IAddinDll** intf);

class TAddinForm : public ui::Form {
public:
    // Creates the window, loads the DLL named by AddinDllFile/AddinDllOrdinal and embeds
    // the tool window. `mainForm`: closing it ends the program's message loop.
    explicit TAddinForm(HWND owner = nullptr, bool mainForm = false);
    ~TAddinForm() override;

    // A host whose tool DLL is missing or failed to load shows no empty window: these say which
    // DLL (an error box owned by the owner) and leave the window hidden.
    void Show();
    int ShowModal();

    void FilesAddTo(const std::wstring& filesString);
    bool HasAddin() const { return FAddinDll != nullptr; }
    // Why the tool is not there ("" when it is): names the DLL.
    const std::wstring& LoadProblem() const { return loadProblem_; }

private:
    void FormShow();
    void FormResize();
    void MyDrag(const std::vector<std::wstring>& files);
    void PlaceAddin();

    IAddinDll* FAddinDll = nullptr;
    HWND owner_ = nullptr;
    std::wstring loadProblem_;
};

// The message for a tool DLL that gave no interface: not installed, or there but failing.
std::wstring AddinLoadProblemText(const std::wstring& dllFile);
