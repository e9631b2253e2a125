/*
 * Lets the user collect summary files with a factor each and starts their merge. Files from the
 * dialog, drops, the command line and the host go through AddSummaryFile, while path messages
 * insert their row directly; the list's refusal of a repeated key keeps the paths unique.
 * BtnStartImportClick checks the rows, has MergeSummaryFiles build a temporary result and only
 * then asks where to save it.
 */
#include "ImportListUnit.h"

#include <shellapi.h>

#include <algorithm>

#include "BrevError.h"
#include "ImportListRun.h"
#include "MessageBox.h"
#include "commonfunction.h"

HWND TImportListFrm::HostWnd = nullptr;

namespace {

constexpr SIZE kClientSize = {600, 400};
constexpr wchar_t kSummaryFilter[] = L"Brevanto汇总文件|*.bvs";

// The extension is compared in lower case, so "A.BVS" passes too; an empty path does not.
bool IsSummaryFileName(const std::wstring& path) { return LowerCase(ExtractFileExt(path)) == L".bvs"; }

std::wstring SecondArgument() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    // argv[0] is the program, so the second argument is argv[2] and needs argc above 2. The text
    // is copied into arg before the array is freed.
    std::wstring arg = argv && argc > 2 ? Trim(argv[2]) : std::wstring();
    if (argv) LocalFree(argv);
    return arg;
}

} // namespace

// Works on the wording of the list's own error: "A key with the name of X already exists" becomes
// " X 已经存在". Text in another wording would pass through with only the ending added.
std::wstring DuplicateFileText(const std::wstring& listError) {
    std::wstring text = ReplaceNoCase(listError, L"A key with the name of", L"");
    return ReplaceNoCase(text, L"already exists", L"") + L"已经存在";
}

std::wstring ReceivedSummaryFile(const std::wstring& text) {
    // The colon counts as a separator as well, so a drive prefix without a backslash is kept.
    // "C:\a\b.sldasm" splits after "C:\a\" and gives "C:\a\b.bvs"; a bare name gets no folder.
    size_t sep = text.find_last_of(L"\\:");
    std::wstring folder = sep == std::wstring::npos ? std::wstring() : text.substr(0, sep + 1);
    return folder + GetFileNameNoExt(text) + L".bvs";
}

TImportListFrm::TImportListFrm()
    : ListToolForm(HostWnd, {ui::bsSingle, ui::biSystemMenu | ui::biMinimize,
                             L"/4.BrevTools%20工具/2.合并汇总文件/1.汇总文件.htm"}) {
    Create({.caption = L"Brevanto - 合并汇总文件",
            .clientSize = kClientSize,
            .minClientSize = kClientSize,
            .borderStyle = ui::bsSingle,
            .borderIcons = ui::biSystemMenu | ui::biMinimize,
            .className = L"TImportListFrm",
            .acceptFiles = true,
            .keyPreview = true});
    InitHosted();
    InitListWindow();

    Panel1.Create(*this, {.bounds = {0, 0, kClientSize.cx, 30}, .bevelOuter = ui::Panel::kBevelNone,
                          .align = ui::Align::Top});
    Label1.Create(Panel1, {.bounds = {8, 10, 584, 16}, .text = L"要合并的 .bvs 汇总文件列表，“倍率” 将与统计数量相乘。"});
    Panel2.Create(*this, {.bounds = {0, 0, kClientSize.cx, 41}, .bevelOuter = ui::Panel::kBevelNone,
                          .align = ui::Align::Bottom});
    Button3.Create(Panel2, {.bounds = {8, 8, 110, 25}, .text = L"添加汇总文件..."});
    Button4.Create(Panel2, {.bounds = {124, 8, 75, 25}, .text = L"移除"});
    BtnStartImport.Create(Panel2, {.bounds = {kClientSize.cx - 98, 8, 90, 25}, .text = L"开始合并", .isDefault = true,
                                   .anchors = ui::kAnchorTop | ui::kAnchorRight});
    bomfilelist.Create(*this, {.keyTitle = L"汇总文件", .valueTitle = L"×数量倍率", .keyWidth = 488, .valueWidth = 90,
                               .align = ui::Align::Client});
    bomfilelist.SetHint(L"文件列表，可以直接将文件拖入");
    // The list comes first in the Tab order, before the buttons below it.
    SetWindowPos(bomfilelist.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetDefaultButton(&BtnStartImport);
    filePath = {.filter = kSummaryFilter, .multiSelect = true};
    SaveDlg = {.filter = kSummaryFilter, .fileName = L"合并的汇总文件.bvs", .defaultExt = L"bvs", .overwritePrompt = true};

    onShow = [this] { FormShow(); };
    Button3.onClick = [this] { Button3Click(); };
    Button4.onClick = [this] { Button4Click(); };
    BtnStartImport.onClick = [this] { BtnStartImportClick(); };
    bomfilelist.onSetEditText = [this](int row, int col, const std::wstring& text) {
        bomfilelistSetEditText(row, col, text);
    };
    AcceptPathMessages();
}

TImportListFrm::~TImportListFrm() = default;

void TImportListFrm::FormShow() {
    // The frame shows the window once before the host does: take the argument only once.
    if (commandLineTaken_) return;
    commandLineTaken_ = true;
    std::wstring arg = SecondArgument();
    if (IsSummaryFileName(arg)) AddSummaryFile(arg);
}

// InsertRow throws BrevError for a path that is already listed. It is caught here, so when several
// files are added one duplicate does not stop the rest.
bool TImportListFrm::AddSummaryFile(const std::wstring& path) {
    try {
        bomfilelist.InsertRow(path, L"1");
        return true;
    } catch (const BrevError& e) {
        ui::ShowInfo(Handle(), DuplicateFileText(e.Text()));
        return false;
    }
}

void TImportListFrm::Button3Click() {
    for (const std::wstring& file : ui::OpenFileDialog(Handle(), filePath)) AddSummaryFile(Trim(file));
}

void TImportListFrm::Button4Click() {
    int row = bomfilelist.Row();
    if (bomfilelist.RowCount() == 0 || row < 0) return;
    bomfilelist.DeleteRow(row);
    // The row that took its place is current, so 移除 can be pressed again.
    bomfilelist.SetRow(std::min(row, bomfilelist.RowCount() - 1));
}

void TImportListFrm::MyDrag(const std::vector<std::wstring>& files) {
    // Dropped files with another extension are passed over without a message.
    for (const std::wstring& file : files)
        if (IsSummaryFileName(file)) AddSummaryFile(file);
}

void TImportListFrm::PathArrived(const std::wstring& text) {
    try {
        // The extension is replaced rather than tested, so the message may name a document and the
        // summary file beside it is listed.
        bomfilelist.InsertRow(ReceivedSummaryFile(text), L"1");
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
}

void TImportListFrm::bomfilelistSetEditText(int, int col, const std::wstring& text) {
    // Column 1 holds the factor; column 0 is the path. This only shows or clears the hint while
    // typing, and BtnStartImportClick decides whether the value is accepted.
    if (col != 1) return;
    SetStatus(MergeFactor(text) ? L"" : kFactorInvalid);
}

void TImportListFrm::BtnStartImportClick() {
    // An open cell edit is ended first, so that the factors read below include what was just
    // typed.
    if (bomfilelist.Editing()) bomfilelist.EndEdit(true);
    if (bomfilelist.RowCount() < 2) {
        ui::ShowWarning(Handle(), kTooFewSummaryFiles);
        return;
    }
    // Every factor must be a whole number above 0 before anything is written.
    std::vector<MergeRow> rows;
    for (int r = 0; r < bomfilelist.RowCount(); ++r) {
        std::optional<int64_t> factor = MergeFactor(bomfilelist.Value(r));
        if (!factor) {
            // The cursor goes to the first bad factor, so the user lands on the cell to correct.
            // Later rows are not looked at until the next attempt.
            bomfilelist.SetRow(r);
            bomfilelist.SetCol(1);
            SetStatus(kFactorInvalid);
            ui::ShowWarning(Handle(), kFactorInvalid);
            return;
        }
        rows.push_back({bomfilelist.Key(r), *factor});
    }
    try {
        // Lives to the end of this block, so the temporary file is removed after saving, after a
        // cancelled save dialog and after an error. As the name is asked for only once the merge
        // has succeeded, a failed merge leaves an existing output file as it was.
        TempSummaryFile merged;
        MergeSummaryFiles(Handle(), rows, merged);
        if (std::optional<std::wstring> chosen = ui::SaveFileDialog(Handle(), SaveDlg)) SaveMergedFile(merged, *chosen);
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
}
