/*
 * Keeps a sorted list of drawing paths on screen and gives tool windows a status bar, a progress
 * bar and an intake for path messages. The dialogs, drops, the host and path messages all end as
 * text with one path per line in AddToList, which rebuilds the list through MergeDrawingList and
 * refreshes the count. Path messages first wait in arrived_ until a posted message drains it. A
 * window calls Create, InitHosted and InitListWindow in that order before adding its other
 * controls, and AcceptPathMessages as well if it wants path messages.
 */
#include "DrawListFrame.h"

#include <algorithm>

#include "FileDialogs.h"
#include "PathMessage.h"
#include "commonfunction.h"

namespace {

constexpr SIZE kClientSize = {550, 450};
constexpr UINT kPathsArrived = WM_APP + 16;

// The platform's sorted list without regard to case: the user's locale decides order and sameness.
int CompareDrawings(const std::wstring& a, const std::wstring& b) {
    // CompareStringW answers 1, 2 or 3 for less, equal and greater; taking off CSTR_EQUAL (2)
    // turns that into -1, 0 or 1, so callers can test the sign.
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                          static_cast<int>(b.size())) -
           CSTR_EQUAL;
}

// Splits at CR, LF or CR LF. "a\r\nb" gives "a" and "b"; a blank line in the middle gives an empty
// string, while a break at the very end adds nothing.
std::vector<std::wstring> Lines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(L"\r\n", start);
        if (end == std::wstring::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end;
        // CR is skipped before LF so that the pair counts as one break; two separate breaks still
        // leave an empty line between them.
        if (start < text.size() && text[start] == L'\r') ++start;
        if (start < text.size() && text[start] == L'\n') ++start;
    }
    return lines;
}

// Relies on the list already being in CompareDrawings order, since the binary search is
// meaningless otherwise. A path that differs only in case from a listed one is dropped, so the
// spelling that came first stays.
void AddSorted(std::vector<std::wstring>& list, const std::wstring& path) {
    auto at = std::lower_bound(list.begin(), list.end(), path,
                               [](const std::wstring& a, const std::wstring& b) { return CompareDrawings(a, b) < 0; });
    if (at != list.end() && CompareDrawings(*at, path) == 0) return;
    list.insert(at, path);
}

} // namespace

// Starts from an empty list and inserts the old items one by one, so the result is sorted even if
// `items` was not. The extension and "~$" tests apply to the new lines alone.
std::vector<std::wstring> MergeDrawingList(const std::vector<std::wstring>& items, const std::wstring& filesText) {
    std::vector<std::wstring> list;
    for (const auto& i : items) AddSorted(list, i);
    for (const auto& line : Lines(filesText)) {
        // This also discards blank lines and dropped folders without the extension. Lines are not
        // trimmed, so a path with a trailing space fails the test.
        if (LowerCase(ExtractFileExt(line)) != L".slddrw") continue;
        const std::wstring name = ExtractFileName(line);
        if (name.size() >= 2 && name[0] == L'~' && name[1] == L'$') continue;
        AddSorted(list, line);
    }
    return list;
}

std::wstring FindDrawingsIn(const std::wstring& folder) {
    std::wstring out;
    ForEachFileIn(folder, L"*.slddrw", [&](const std::wstring& path) { out += path + L"\r\n"; });
    return out;
}

std::wstring ListCountText(size_t count) { return L"共 " + std::to_wstring(count) + L" 文件"; }

std::wstring RemainingText(size_t count) { return L"剩余 " + std::to_wstring(count) + L" 个文件"; }

// ---------------------------------------------------------------- ListToolForm

void ListToolForm::InitListWindow() {
    // A size grip only where the host window can be sized.
    const uint8_t border = Hosted().borderStyle;
    // The second panel is owner-drawn because its draw call is what tells the window where the
    // progress bar belongs.
    StatusBar1.Create(*this, {.panels = {{.width = 200}, {.width = 50, .ownerDraw = true}},
                              .sizeGrip = border == ui::bsSizeable || border == ui::bsSizeToolWin});
    ProgressBar1.Create(*this, {.bounds = {0, 0, 35, 16}});
    ProgressBar1.SetVisible(false);
    // From here on the bar's bounds count from the status bar's corner, which lets
    // StatusBar1DrawPanel use the panel rectangle unchanged.
    ProgressBar1.SetParentWindow(StatusBar1.Handle());
    StatusBar1.onDrawPanel = [this](int index, const RECT& rect) { StatusBar1DrawPanel(index, rect); };
    onDropFiles = [this](const std::vector<std::wstring>& files) { MyDrag(files); };
    // A closed list window is gone; the DLL's object later frees only what is left of it.
    onClose = [](ui::CloseAction& action) { action = ui::CloseAction::Free; };
}

// Paints nothing itself: it moves the progress bar onto the panel, so the bar follows when the
// status bar is resized. The width is 15 less than the panel's; a rectangle from 200 to 250 gives
// a bar 35 wide.
void ListToolForm::StatusBar1DrawPanel(int index, const RECT& rect) {
    if (index != 1) return;
    ProgressBar1.SetBounds({rect.left, rect.top, rect.right - rect.left - 15, rect.bottom - rect.top});
}

void ListToolForm::ShowProgress(int max) {
    ProgressBar1.SetRange(0, std::max(max, 0));
    ProgressBar1.SetPosition(0);
    ProgressBar1.SetVisible(true);
    // Places the bar at once instead of waiting for the next time the panel is drawn.
    StatusBar1DrawPanel(1, StatusBar1.PanelRect(1));
}

void ListToolForm::StepProgress() { ProgressBar1.StepBy(1); }

void ListToolForm::HideProgress() {
    ProgressBar1.SetPosition(0);
    ProgressBar1.SetVisible(false);
}

// Takes over onMessage, so a window that sets its own handler afterwards loses the path messages.
// Returning false leaves a message to the normal handling, as happens with WM_COPYDATA that
// ReadPathMessage does not recognise.
void ListToolForm::AcceptPathMessages() {
    onMessage = [this](UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
        if (msg == kPathsArrived) {
            PathMessagesArrived();
            result = 0;
            return true;
        }
        if (msg != WM_COPYDATA) return false;
        std::optional<std::wstring> text = ReadPathMessage(wp, lp);
        if (!text) return false;
        // The sender waits for this answer: keep the text and act on it afterwards.
        arrived_.push_back(std::move(*text));
        // One message is posted per text, but the first to be handled empties the whole queue; the
        // later ones find it empty and return.
        PostMessageW(Handle(), kPathsArrived, 0, 0);
        result = 1;
        return true;
    };
}

// Works on the top-level ancestor because the tool window itself sits inside the host's window and
// cannot be restored or brought forward alone.
void ListToolForm::PathMessagesArrived() {
    if (arrived_.empty()) return;
    HWND root = GetAncestor(Handle(), GA_ROOT);
    if (IsIconic(root)) ShowWindow(root, SW_RESTORE);
    SetForegroundWindow(root);
    while (!arrived_.empty()) {
        std::wstring text = std::move(arrived_.front());
        // The text leaves the queue before PathArrived runs, so a nested message loop in there
        // cannot deliver it a second time.
        arrived_.pop_front();
        PathArrived(text);
    }
}

// ---------------------------------------------------------------- DrawListForm

DrawListForm::DrawListForm(HWND& hostWnd, const ListArgs& a)
    : ListToolForm(hostWnd, {ui::bsSizeable, ui::biSystemMenu | ui::biMinimize | ui::biMaximize, a.helpTopic}) {
    Create({.caption = a.caption,
            .clientSize = kClientSize,
            .minClientSize = kClientSize,
            .className = a.className,
            .acceptFiles = true,
            .keyPreview = true});
    // Both calls need the window that Create has just made, and the status bar goes in before the
    // panels and the list.
    InitHosted();
    InitListWindow();

    Panel1.Create(*this, {.bounds = {0, 0, kClientSize.cx, 57}, .bevelOuter = ui::Panel::kBevelNone, .align = ui::Align::Top});
    Label1.Create(Panel1, {.bounds = {12, 8, 500, 24}, .text = a.title});
    Label1.SetFont({.face = L"Tahoma", .points = 14, .bold = true});
    Label2.Create(Panel1, {.bounds = {14, 36, 500, 14}, .text = a.note});
    Panel2.Create(*this, {.bounds = {0, 0, kClientSize.cx, 41}, .bevelOuter = ui::Panel::kBevelNone,
                          .align = ui::Align::Bottom});
    ADDFILE.Create(Panel2, {.bounds = {8, 8, 75, 25}, .text = L"添加文件"});
    btnAddDir.Create(Panel2, {.bounds = {89, 8, 90, 25}, .text = L"添加文件夹..."});
    delfile.Create(Panel2, {.bounds = {185, 8, 75, 25}, .text = L"移除选中"});
    clearfile.Create(Panel2, {.bounds = {266, 8, 75, 25}, .text = L"清除所有"});
    Button1.Create(Panel2, {.bounds = {kClientSize.cx - 98, 8, 90, 25}, .text = a.startCaption, .isDefault = true,
                            .anchors = ui::kAnchorTop | ui::kAnchorRight});
    ListBox1.Create(*this, {.multiSelect = true, .align = ui::Align::Client});
    ListBox1.SetHint(L"文件列表，可以直接将文件拖入");
    // The list comes first in the Tab order, before the buttons below it.
    SetWindowPos(ListBox1.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetDefaultButton(&Button1);

    ADDFILE.onClick = [this] { ADDFILEClick(); };
    btnAddDir.onClick = [this] { btnAddDirClick(); };
    delfile.onClick = [this] { delfileClick(); };
    clearfile.onClick = [this] { clearfileClick(); };
    Button1.onClick = [this] { Button1Click(); };
}

void DrawListForm::ShowCount() {
    SetStatus(ListCountText(ListBox1.Count()));
    // Long paths scroll sideways; short ones need no scroll bar.
    HWND list = ListBox1.Handle();
    HDC dc = GetDC(list);
    // A fresh DC carries the system font; without the list's own font the measured widths would
    // not match what is drawn. The old font goes back before the DC is released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0)));
    int widest = 0;
    for (const auto& item : ListBox1.Items()) {
        SIZE size{};
        GetTextExtentPoint32W(dc, item.c_str(), static_cast<int>(item.size()), &size);
        widest = std::max<int>(widest, size.cx);
    }
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    ListBox1.SetHorizontalExtent(widest + 8);
}

void DrawListForm::AddToList(const std::wstring& filesText) {
    // Files can still come from the host when there is no window; they are then ignored.
    if (!Handle()) return;
    ListBox1.SetItems(MergeDrawingList(ListBox1.Items(), filesText));
    ShowCount();
}

// Leaves the status text and the scroll width alone; a caller that wants them renewed calls
// ShowCount.
bool DrawListForm::RemoveFromList(const std::wstring& path) {
    int i = ListBox1.IndexOf(path);
    if (i < 0) return false;
    ListBox1.DeleteItem(i);
    return true;
}

// Compares exactly, case included, so the paths must be spelled as in the list. Items not named
// lose their selection.
void DrawListForm::MarkItems(const std::vector<std::wstring>& paths) {
    for (int i = 0, n = ListBox1.Count(); i < n; ++i)
        ListBox1.SetSelected(i, std::find(paths.begin(), paths.end(), ListBox1.Item(i)) != paths.end());
}

void DrawListForm::ADDFILEClick() {
    std::vector<std::wstring> files =
        ui::OpenFileDialog(Handle(), {.filter = L"Solidworks工程图|*.slddrw", .multiSelect = true});
    if (files.empty()) return;
    std::wstring text;
    for (const auto& f : files) text += f + L"\r\n";
    AddToList(text);
}

void DrawListForm::btnAddDirClick() {
    std::optional<std::wstring> folder =
        ui::FolderDialog(Handle(), {.caption = L"选择文件夹...", .newFolderButton = true});
    if (!folder) return;
    AddToList(FindDrawingsIn(*folder));
}

void DrawListForm::delfileClick() {
    // Runs from the end because a deletion shifts the items after it: with 1 and 2 selected,
    // deleting 1 first would turn 2 into 1 and the loop would skip it.
    for (int i = ListBox1.Count() - 1; i >= 0; --i)
        if (ListBox1.Selected(i)) ListBox1.DeleteItem(i);
    ShowCount();
}

void DrawListForm::clearfileClick() {
    ListBox1.Clear();
    ShowCount();
}

void DrawListForm::MyDrag(const std::vector<std::wstring>& files) {
    for (const auto& f : files) AddToList(f);
}

// Button1 is among them, so a run cannot be started again from its button while they are off.
void DrawListForm::SetListButtonsEnabled(bool enabled) {
    for (ui::Button* b : {&Button1, &ADDFILE, &btnAddDir, &delfile, &clearfile}) b->SetEnabled(enabled);
}
