#pragma once
// The open, save and folder dialogs. They go through the modal seam (Modal.h), so tests
// answer them with paths instead of waiting on a window.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace ui {

struct FileDialogArgs {
    std::wstring title;      // empty: the system's title
    std::wstring filter;     // the VCL's form: "项目文件|*.bvx|所有文件|*.*"
    std::wstring initialDir;
    std::wstring fileName;   // proposed name
    std::wstring defaultExt; // without the dot; added to a typed name without an extension
    bool multiSelect = false;  // open dialog only
    bool overwritePrompt = true; // save dialog only
};

// The chosen files, or none when cancelled.
std::vector<std::wstring> OpenFileDialog(HWND owner, const FileDialogArgs& args);
std::optional<std::wstring> SaveFileDialog(HWND owner, const FileDialogArgs& args);

struct FolderDialogArgs {
    std::wstring caption;
    bool newFolderButton = true;
};
// The chosen folder without a trailing backslash, or nothing when cancelled.
std::optional<std::wstring> FolderDialog(HWND owner, const FolderDialogArgs& args);

} // namespace ui
