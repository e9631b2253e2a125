/*
 * Shows the system's file and folder dialogs, or takes their result from the modal seam without
 * opening a window. Each public function asks Answered first and calls the real dialog only when
 * that yields nothing, then applies the same final rules to either result. An empty list means no
 * choice was made.
 */
#include "FileDialogs.h"

#include <commdlg.h>
#include <shlobj.h>

#include "Modal.h"

namespace ui {
namespace {

// "a|b|c|d" -> "a\0b\0c\0d\0\0"
std::wstring SystemFilter(const std::wstring& filter) {
    // The zeros are part of the string, so its size counts them; the last two end the list for the
    // dialog.
    std::wstring f = filter;
    for (auto& c : f)
        if (c == L'|') c = L'\0';
    f.push_back(L'\0');
    f.push_back(L'\0');
    return f;
}

// A dot counts only after the last separator: in "C:\v1.2\part" the dot is at 5 and the slash at
// 7, so there is no extension.
bool HasExtension(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    size_t dot = path.rfind(L'.');
    return dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
}

// An answer from the seam, or nothing when the real dialog is to be shown.
std::optional<std::vector<std::wstring>> Answered(const ModalRecord& r) {
    // An active driver has the last word; LoggedFileAnswer is not asked then.
    if (ScopedModalDriver* d = ScopedModalDriver::Active()) return d->TakeFiles(r);
    return LoggedFileAnswer(r);
}

std::vector<std::wstring> RunFileDialog(HWND owner, const FileDialogArgs& a, bool save) {
    std::wstring filter = SystemFilter(a.filter);
    std::vector<wchar_t> buf(32768, L'\0');
    // At most size - 1 characters are copied, which keeps a closing zero in the buffer.
    a.fileName.copy(buf.data(), std::min(a.fileName.size(), buf.size() - 1));
    OPENFILENAMEW ofn{sizeof(ofn)};
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = a.filter.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buf.data();
    ofn.nMaxFile = static_cast<DWORD>(buf.size());
    ofn.lpstrInitialDir = a.initialDir.empty() ? nullptr : a.initialDir.c_str();
    ofn.lpstrTitle = a.title.empty() ? nullptr : a.title.c_str();
    ofn.lpstrDefExt = a.defaultExt.empty() ? nullptr : a.defaultExt.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    if (save) {
        if (a.overwritePrompt) ofn.Flags |= OFN_OVERWRITEPROMPT;
        if (!GetSaveFileNameW(&ofn)) return {};
        return {buf.data()};
    }
    if (a.multiSelect) ofn.Flags |= OFN_ALLOWMULTISELECT;
    if (!GetOpenFileNameW(&ofn)) return {};
    // Several files: the folder, then each name, each ended by a zero.
    std::wstring first = buf.data();
    // For a single file the next character is the second closing zero, and the first string is
    // already the full path.
    const wchar_t* p = buf.data() + first.size() + 1;
    if (!a.multiSelect || !*p) return {first};
    std::vector<std::wstring> files;
    // "C:\d", "a.txt", "b.txt" become "C:\d\a.txt" and "C:\d\b.txt". A drive root such as "C:\"
    // already ends in a backslash and gets no second one.
    for (; *p; p += wcslen(p) + 1) files.push_back(first + (first.back() == L'\\' ? L"" : L"\\") + p);
    return files;
}

} // namespace

std::vector<std::wstring> OpenFileDialog(HWND owner, const FileDialogArgs& a) {
    if (auto answer = Answered({L"open", a.title, a.filter})) {
        // A prepared answer may hold several paths; a single-select caller still gets one at most.
        if (!a.multiSelect && answer->size() > 1) answer->resize(1);
        return *answer;
    }
    return RunFileDialog(owner, a, false);
}

std::optional<std::wstring> SaveFileDialog(HWND owner, const FileDialogArgs& a) {
    std::vector<std::wstring> files;
    if (auto answer = Answered({L"save", a.title, a.filter})) {
        files = *answer;
        // As the dialog does with a typed name.
        if (!files.empty() && !a.defaultExt.empty() && !HasExtension(files[0])) files[0] += L"." + a.defaultExt;
    } else {
        files = RunFileDialog(owner, a, true);
    }
    if (files.empty()) return std::nullopt;
    return files[0];
}

// Trailing separators are cut only while more than three characters remain: "C:\a\" becomes
// "C:\a", but "C:\" stays a root.
std::optional<std::wstring> FolderDialog(HWND owner, const FolderDialogArgs& a) {
    std::wstring folder;
    if (auto answer = Answered({L"folder", a.caption, L""})) {
        if (answer->empty()) return std::nullopt;
        folder = answer->front();
    } else {
        BROWSEINFOW bi{};
        bi.hwndOwner = owner;
        bi.lpszTitle = a.caption.c_str();
        bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | (a.newFolderButton ? 0 : BIF_NONEWFOLDERBUTTON);
        PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
        if (!pidl) return std::nullopt;
        wchar_t path[MAX_PATH * 2] = {};
        BOOL ok = SHGetPathFromIDListW(pidl, path);
        // The shell allocates the ID list and the caller frees it, so this comes before the early
        // return on failure.
        CoTaskMemFree(pidl);
        if (!ok) return std::nullopt;
        folder = path;
    }
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return folder;
}

} // namespace ui
