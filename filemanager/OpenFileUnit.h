#pragma once
// Opening a row's part, assembly or drawing in SolidWorks, as the bodies of short-lived worker
// threads: the paths come from the main thread; the thread's action is switched off and on
// through `setEnabled`, which the caller runs on the main thread.
#include <functional>
#include <string>

using SetActionEnabled = std::function<void(bool enabled)>;

// The drawing beside a model for opening: its folder, its name without extension, ".slddrw".
std::wstring DrawingPathForOpening(const std::wstring& fullPath);
// For deletion: the model's path with its extension replaced by ".slddrw".
std::wstring DrawingPathForDeletion(const std::wstring& fullPath);

void OpenSelectedFile(const std::wstring& fullPath, const std::wstring& configName, const SetActionEnabled& setEnabled);
void OpenSelectedDrawing(const std::wstring& fullPath, const SetActionEnabled& setEnabled);
