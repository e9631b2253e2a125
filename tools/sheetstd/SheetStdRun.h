#pragma once
// The run of sheetstd: for each drawing, load the drafting standard and replace the sheet
// format of every sheet by the template chosen for its paper size, then save. Takes its
// inputs as arguments, so tests run it without a window against the SolidWorks stand-in.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "OleAuto.h"

// Rows of the template list, in this order.
inline constexpr const wchar_t* kPaperRows[7] = {L"A0", L"A1", L"A2", L"A3", L"A4竖", L"A4横", L"其他"};
inline constexpr int kOtherPaperRow = 6;

struct SheetStdOptions {
    bool replaceStandard = false;     // ReplaceStandard
    std::wstring standardFile;        // StandardFile
    bool replaceDraw = false;         // ReplaceDraw
    std::wstring templateFolder;      // LastSheetStdFolder
    std::array<std::wstring, 7> templates; // DrawPaperA0 ... DrawPaperOther, by row
};

// The options as stored (the configuration database, own connection); missing ones default.
SheetStdOptions ReadSheetStdOptions();
// Writes them in one transaction; a failure rolls back and is not reported.
void WriteSheetStdOptions(const SheetStdOptions& options);
// SolidWorks' own sheet-format folder from the settings (SheetStdFolders).
std::wstring ReadSheetStdFolders();

// The template row and the paper code of the first set-up call for a sheet's paper size:
// 6 A4横, 7 A4竖, 8 A3, 9 A2, 10 A1, 11 A0; anything else "其他" with the A3 code 8.
struct PaperChoice {
    int row;
    long code;
};
PaperChoice PaperOfSheet(long swPaperSize);

struct SheetStdHost {
    // A drawing was saved and closed; `remaining` drawings are still to do.
    std::function<void(const std::wstring& path, size_t remaining)> drawingDone;
    // A drawing that did not open or save stays listed; the run goes on.
    std::function<void(const std::wstring& path, size_t remaining)> drawingFailed;
    std::function<void(const std::wstring& text)> showError; // a sheet's missing template
};

struct SheetStdResult {
    std::vector<std::wstring> done;
    std::vector<std::wstring> notOpened; // OpenDoc6 gave no document: nothing was touched
    std::vector<std::wstring> notSaved;  // Save3 failed: the drawing keeps its old state on disk
};

// Works on `drawings` from the last to the first. `sldVersion` 0 or less sets sheets up with
// SetupSheet4, 1 or more with SetupSheet5. An automation failure throws BrevError; what was
// done so far is reported through the host as it happened.
SheetStdResult ReplaceDrawings(const ole::Dispatch& sw, const std::vector<std::wstring>& drawings,
                               const SheetStdOptions& options, long sldVersion, SheetStdHost& host);

// The closing message: "更换完成！      " and, when some drawings stay listed, which and why.
std::wstring SheetStdClosingText(const SheetStdResult& result);
