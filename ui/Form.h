#pragma once
// A top-level window of the suite: the one window procedure of the layer, the VCL's
// client size, minimum size, border style and icons, centring, modal showing, closing,
// file drops and keyboard handling (default and cancel buttons, action shortcuts).
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Control.h"

namespace ui {

// The VCL's modal results (the same numbers as IDOK, IDCANCEL, ... of message boxes).
enum : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

enum class CloseAction { None, Hide, Free, Minimize };

// Border settings in the bytes that the tool-DLL interface passes.
enum : uint8_t { bsNone = 0, bsSingle = 1, bsSizeable = 2, bsDialog = 3, bsToolWindow = 4, bsSizeToolWin = 5 };
enum : uint8_t { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };

class Action;
class Button;
class MainMenu;

class Form : public Container {
public:
    struct CreateArgs {
        std::wstring caption;
        SIZE clientSize{};
        SIZE minClientSize{}; // 0 x 0: no minimum
        uint8_t borderStyle = bsSizeable;
        uint8_t borderIcons = biSystemMenu | biMinimize | biMaximize;
        bool centred = true; // placed in the middle of the screen when first shown
        HWND owner = nullptr;
        const wchar_t* className = L"TBrevForm"; // other programs find some windows by class
        bool mainForm = false; // closing it ends the program's message loop
        bool acceptFiles = false;
        bool keyPreview = false; // onKeyDown/onKeyUp see keys before the focused control
        FontSpec font{};
    };

    Form() = default;
    ~Form() override;

    void Create(const CreateArgs& args);

    void Show();
    void Hide();
    // Asks the form to close: onCloseQuery, then onClose with the action to take.
    void Close();
    // Shows the form modally through the layer's modal seam (Modal.h); returns the modal result.
    int ShowModal();
    bool IsModal() const { return modal_; }
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result) { modalResult_ = result; }

    void SetClientSize(SIZE size);
    SIZE MinClientSize() const { return minClientSize_; }
    void SetMinClientSize(SIZE size);
    uint8_t BorderStyle() const { return borderStyle_; }
    uint8_t BorderIcons() const { return borderIcons_; }
    // Both keep the client size.
    void SetBorderStyle(uint8_t style);
    void SetBorderIcons(uint8_t icons);
    void CenterOnScreen();
    // Makes the form a borderless child of another window (a hosted tool window), or top-level again.
    void SetParentWindow(HWND parent);

    void SetDefaultButton(Button* b) { defaultButton_ = b; }
    void SetCancelButton(Button* b) { cancelButton_ = b; }
    Button* DefaultButton() const { return defaultButton_; }
    Button* CancelButton() const { return cancelButton_; }
    void SetMenu(MainMenu* menu);
    MainMenu* Menu() const { return menu_; }
    // Actions whose shortcuts the form answers.
    void AddAction(Action* a);
    void RemoveAction(Action* a);

    // Keys before the focused control: shortcuts, Enter and Esc, key preview.
    bool PreTranslateMessage(MSG& msg) override;
    // Esc: clicks the cancel button, or closes a dialog that has none; false when nothing to do.
    bool CancelKey();
    // A dialog for Esc: shown modally, or a dialog border on a form that is not the main form.
    bool IsDialog() const;
    // Gives the default frame to the focused push button, else to the default button.
    void UpdateDefaultButton();

    std::function<void()> onShow;
    std::function<void()> onHide;
    std::function<void()> onResize;
    std::function<void()> onActivate;
    std::function<bool()> onCloseQuery; // false keeps the form open
    std::function<void(CloseAction&)> onClose;
    std::function<void(const std::vector<std::wstring>&)> onDropFiles;
    std::function<void(WORD key, bool& handled)> onKeyDown; // with keyPreview
    std::function<void(WORD key)> onKeyUp;                  // with keyPreview
    // Any message the form does not handle itself (WM_COPYDATA, private messages); true when handled.
    std::function<bool(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result)> onMessage;

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    DWORD StyleBits(DWORD& exStyle) const;
    SIZE WindowSizeFor(SIZE client) const;
    bool CloseModal();

    SIZE minClientSize_{};
    uint8_t borderStyle_ = bsSizeable;
    uint8_t borderIcons_ = biSystemMenu | biMinimize | biMaximize;
    bool centred_ = true;
    bool shownOnce_ = false;
    bool mainForm_ = false;
    bool keyPreview_ = false;
    bool modal_ = false;
    bool closing_ = false;
    int modalResult_ = mrNone;
    HWND owner_ = nullptr;
    HWND lastFocus_ = nullptr;
    Button* defaultButton_ = nullptr;
    Button* cancelButton_ = nullptr;
    MainMenu* menu_ = nullptr;
    std::vector<Action*> actions_;
};

// The paths of a file drop, each read into a buffer of 1025 characters.
std::vector<std::wstring> DroppedFiles(HDROP drop);

// One message through the layer: form keys first, then dialog navigation, then the window.
void DispatchOne(MSG& msg);
// Runs the message loop until the main form closes (WM_QUIT); returns its exit code.
int RunMessageLoop();
// Answers the pending window messages, for long work on the main thread.
void ProcessMessages();

} // namespace ui
