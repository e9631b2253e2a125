#pragma once
// The run of drawout: each drawing of a snapshot saved as PDF, DXF and DWG through SolidWorks,
// beside the drawing or flat in one folder. Takes its inputs as arguments, so tests run it
// without a window or a thread against the SolidWorks stand-in.
#include <functional>
#include <string>
#include <vector>

#include "OleAuto.h"

// What the run works on, taken when it starts: later changes to the list or the dialog do
// not reach it.
struct ExportSnapshot {
    std::vector<std::wstring> drawings;
    bool pdf = false;
    bool dxf = false;
    bool dwg = false;
    bool newDir = false;  // flat into `folder` instead of beside each drawing
    std::wstring folder;
};

// The dialog's choices as stored (DC_*), read and written on an own connection; writing
// rolls back on any error and reports nothing.
struct ConvertOptions {
    bool pdf = false, dxf = false, dwg = false;
    std::wstring exportPath;
    bool newDir = false;
};
ConvertOptions ReadConvertOptions();
void WriteConvertOptions(const ConvertOptions& options);

// DrawReadOnlyOpen and DrawToDXFVer; missing ones take their defaults.
struct DrawSettings {
    int openMode;
    int dxfVersion;
};
DrawSettings ReadDrawSettings();

struct ExportHost {
    // Called on the run's thread; the window passes them on to its own thread.
    std::function<void()> progress;
    std::function<void(const std::wstring& path, size_t remaining)> drawingDone;
    std::function<void(const std::wstring& path, size_t remaining)> drawingFailed;
    std::function<void(const std::wstring& text)> warn; // returns when the user closed it
    std::function<bool()> stopped;                       // the window is closing
};

struct ExportResult {
    std::vector<std::wstring> done;
    std::vector<std::wstring> notOpened;  // OpenDoc6 gave no document: nothing was touched
    std::vector<std::wstring> failed;     // a save or an export failed: earlier output kept
    std::vector<std::wstring> replaced;   // flat output written twice in this run: the later won
};

// Works from the last drawing to the first. An automation failure throws BrevError.
ExportResult ExportDrawings(const ole::Dispatch& sw, const ExportSnapshot& snapshot, const DrawSettings& settings,
                            ExportHost& host);

// "转换完成！      " and, when something needs the user's eye, what and why.
std::wstring ExportClosingText(const ExportResult& result);
