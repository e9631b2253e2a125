#pragma once
// The one seam through which every modal form, file or folder dialog and popup menu goes.
// Tests switch it to record each one and answer it, so no test ever waits on a window:
//  - in-process: ScopedModalDriver drives modal forms through their controls and answers
//    file and folder dialogs with queued paths;
//  - in a program started by a test (a build with BREV_TEST_SEAMS only): with BREV_DIALOG_LOG
//    set (as for message boxes), file and folder dialogs append "kind|title|filter" to that
//    file and answer with the paths in BREV_FILE_ANSWER (several separated by '|'; empty or
//    unset: cancelled).
// Popup menus are answered with the caption of the item to choose.
// Message boxes have their own seam in MessageBox.h.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Form;

struct ModalRecord {
    std::wstring kind; // "form", "open", "save", "folder" or "popup"
    std::wstring title; // the form's caption or the dialog's title
    std::wstring filter; // file dialogs: the filter in the VCL's "text|pattern|..." form
    std::vector<std::wstring> items; // popup menus: the captions shown, in order
};

class ScopedModalDriver {
public:
    using FormDriver = std::function<void(Form&)>;

    ScopedModalDriver();
    ~ScopedModalDriver();
    ScopedModalDriver(const ScopedModalDriver&) = delete;
    ScopedModalDriver& operator=(const ScopedModalDriver&) = delete;

    // Drives the next modal form in place of its message loop: the form is created and shown,
    // the driver works its controls; the result is the form's modal result, or mrCancel when
    // the driver left it open (the form is then closed). Without a queued driver a modal form
    // is closed at once with mrCancel.
    void QueueForm(FormDriver drive) { forms_.push_back(std::move(drive)); }
    // Answers the next file or folder dialog; an empty list cancels it (also the default).
    void QueueFiles(std::vector<std::wstring> paths) { files_.push_back(std::move(paths)); }
    // Answers the next popup menu with the item of that caption (an item of a submenu too);
    // empty, or nothing queued: the menu is dismissed.
    void QueueChoice(std::wstring caption) { choices_.push_back(std::move(caption)); }

    const std::vector<ModalRecord>& Records() const { return records_; }

    // Used by the layer.
    static ScopedModalDriver* Active();
    FormDriver TakeForm(const ModalRecord& r);
    std::vector<std::wstring> TakeFiles(const ModalRecord& r);
    std::wstring TakeChoice(const ModalRecord& r);

private:
    ScopedModalDriver* previous_;
    std::vector<ModalRecord> records_;
    std::deque<FormDriver> forms_;
    std::deque<std::vector<std::wstring>> files_;
    std::deque<std::wstring> choices_;
};

// Programs started by tests: the logged answer for a file dialog, or nothing when not logging.
std::optional<std::vector<std::wstring>> LoggedFileAnswer(const ModalRecord& r);

} // namespace ui
