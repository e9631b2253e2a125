// The list window that sheetstd and drawout share: what enters the list, by text, folder,
// drop and host, the status texts, and a window that closes itself while hosted.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <optional>
#include <thread>

#include "DrawListFrame.h"
#include "MessageBox.h"
#include "Modal.h"
#include "PathMessage.h"
#include "TestSupport.h"

namespace {

using Items = std::vector<std::wstring>;

// Lays out what WM_DROPFILES carries: a DROPFILES header, then the names, each with its own null,
// then one more null that ends the list. chars starts at 1 for that last null: F:\d.slddrw and
// F:\e.txt need 1 + 12 + 9 = 22 characters. GHND fills the block with zeros, so the closing null
// needs no write. The block is not freed here.
HDROP MakeDrop(const Items& files) {
    size_t chars = 1;
    for (const auto& f : files) chars += f.size() + 1;
    HGLOBAL mem = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto df = static_cast<DROPFILES*>(GlobalLock(mem));
    df->pFiles = sizeof(DROPFILES);
    df->fWide = TRUE;
    // Going through char* counts the offset in bytes, as pFiles does; adding to df itself would
    // step by whole structures.
    auto p = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(df) + sizeof(DROPFILES));
    for (const auto& f : files) {
        wcscpy(p, f.c_str());
        p += f.size() + 1;
    }
    GlobalUnlock(mem);
    return static_cast<HDROP>(mem);
}

// The tests only read this handle; the hosted test expects the host's window in it after
// SetParentWnd and ShowForm.
HWND TestHostWnd = nullptr;

// A list window as the tools make theirs; its start button only counts.
class TListFrm : public DrawListForm {
public:
    // The hosted test looks for this window below its host by className, so the name here and the
    // one given to FindWindowExW must stay equal.
    TListFrm()
        : DrawListForm(TestHostWnd, {.caption = L"Brevanto - 列表",
                                     .title = L"工程图列表",
                                     .note = L"说明",
                                     .startCaption = L"开始...",
                                     .helpTopic = L"",
                                     .className = L"TListFrm"}) {
        AcceptPathMessages();
    }
    int starts = 0;

protected:
    void Button1Click() override { ++starts; }
};

// SHCreateDirectoryExW also makes the folders in between, so sub\deeper\two.slddrw needs no
// earlier step, and its error for a folder that exists is ignored. The path must hold a backslash:
// without one the whole name would be made as a folder.
void Touch(const std::wstring& path) {
    SHCreateDirectoryExW(nullptr, path.substr(0, path.rfind(L'\\')).c_str(), nullptr);
    WriteFileBytes(path, "x");
}

} // namespace

// Each row merges text into before and compares exact spelling. In the first row four lines leave
// one: ~$B.slddrw is an owner file, c.sldprt has another extension, and c:\A\b.slddrw differs from
// the first line only in case, so the first spelling stays.
TEST(DrawingList, MergeKeepsDrawingsSortedOnceEachWithoutOwnerFiles) {
    struct Case {
        const wchar_t* what;
        Items before;
        std::wstring text;
        Items after;
    } cases[] = {
        {L"the four lines of one drawing", {},
         L"C:\\a\\B.SLDDRW\r\nC:\\a\\~$B.slddrw\r\nC:\\a\\c.sldprt\r\nc:\\A\\b.slddrw", {L"C:\\a\\B.SLDDRW"}},
        {L"sorted without regard to case", {L"C:\\m.slddrw"}, L"c:\\Z.slddrw\nC:\\b.SLDDRW\n",
         {L"C:\\b.SLDDRW", L"C:\\m.slddrw", L"c:\\Z.slddrw"}},
        {L"a listed drawing in other letters is not added", {L"C:\\x\\Plan.slddrw"}, L"C:\\X\\PLAN.slddrw",
         {L"C:\\x\\Plan.slddrw"}},
        {L"blank lines, no extension and a folder named like a drawing", {},
         L"\r\n\r\nC:\\a\\drawing\r\nC:\\a.slddrw\\x.txt\r\nC:\\q\\x.slddrw.slddrw", {L"C:\\q\\x.slddrw.slddrw"}},
        {L"one path without a line break", {}, L"D:\\图纸\\总装.slddrw", {L"D:\\图纸\\总装.slddrw"}},
    };
    for (const auto& c : cases) EXPECT_EQ(MergeDrawingList(c.before, c.text), c.after) << c.what;
    EXPECT_EQ(ListCountText(1), L"共 1 文件");
    EXPECT_EQ(RemainingText(2), L"剩余 2 个文件");
}

// Members go in reverse order: the driver and the recorder first, then the form, and the folder
// last, so the window never outlives its files.
class ListWindow : public testing::Test {
protected:
    TempDir dir;
    TListFrm form;
    ui::ScopedDialogRecorder boxes;
    ui::ScopedModalDriver driver;
};

TEST_F(ListWindow, TextsFoldersDropsAndTheButtonsFillAndEmptyTheList) {
    form.AddToList(L"C:\\a\\B.SLDDRW\r\nC:\\a\\~$B.slddrw\r\nC:\\a\\c.sldprt\r\nc:\\A\\b.slddrw");
    EXPECT_EQ(form.Items(), Items{L"C:\\a\\B.SLDDRW"});
    EXPECT_EQ(form.StatusBar1.PanelText(0), L"共 1 文件");

    // A folder brings the drawings of its subfolders along.
    for (auto f : {L"top.slddrw", L"sub\\one.SLDDRW", L"sub\\deeper\\two.slddrw", L"sub\\part.sldprt",
                   L"sub\\~$one.slddrw"})
        Touch(dir.File(f));
    // Answers the next folder dialog only. The second click on btnAddDir finds the queue empty,
    // which counts as a cancel.
    driver.QueueFiles({dir.Path()});
    form.btnAddDir.Click();
    // Whole paths are sorted, so sub\deeper comes before sub\one and both before top. The
    // temporary folder must sort after C:\a\B.SLDDRW for this order to hold.
    EXPECT_EQ(form.Items(), (Items{L"C:\\a\\B.SLDDRW", dir.File(L"sub\\deeper\\two.slddrw"), dir.File(L"sub\\one.SLDDRW"),
                                   dir.File(L"top.slddrw")}));
    EXPECT_EQ(form.StatusBar1.PanelText(0), L"共 4 文件");
    ASSERT_EQ(driver.Records().size(), 1u);
    EXPECT_EQ(driver.Records()[0].kind, L"folder");
    EXPECT_EQ(driver.Records()[0].title, L"选择文件夹...");
    form.btnAddDir.Click(); // cancelled: nothing changes
    EXPECT_EQ(form.Items().size(), 4u);

    driver.QueueFiles({L"E:\\x\\1.slddrw", L"E:\\x\\2.slddrw"});
    form.ADDFILE.Click();
    EXPECT_EQ(driver.Records().back().filter, L"Solidworks工程图|*.slddrw");
    EXPECT_EQ(form.Items().size(), 6u);

    // Dropped on the tool window itself, each name on its own.
    SendMessageW(form.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({L"F:\\d.slddrw", L"F:\\e.txt"})), 0);
    EXPECT_EQ(form.Items().size(), 7u);
    EXPECT_EQ(form.Items()[6], L"F:\\d.slddrw");

    // The first and the last of seven go in one click, so a removal that let the indexes slip
    // after the first deletion would take the wrong entry or miss one.
    form.ListBox1.SetSelected(0, true);
    form.ListBox1.SetSelected(6, true);
    form.delfile.Click();
    EXPECT_EQ(form.Items().size(), 5u);
    EXPECT_EQ(form.StatusBar1.PanelText(0), L"共 5 文件");
    form.clearfile.Click();
    EXPECT_EQ(form.Items().size(), 0u);
    EXPECT_EQ(form.StatusBar1.PanelText(0), L"共 0 文件");

    form.Button1.Click();
    EXPECT_EQ(form.starts, 1);
    EXPECT_TRUE(boxes.Records().empty());
}

TEST_F(ListWindow, TheProgressBarSitsInTheSecondPanel) {
    form.Show();
    form.ShowProgress(9);
    ui::ProcessMessages();
    EXPECT_EQ(GetParent(form.ProgressBar1.Handle()), form.StatusBar1.Handle());
    EXPECT_TRUE(GetWindowLongW(form.StatusBar1.Handle(), GWL_STYLE) & SBARS_SIZEGRIP) << "a sizeable host";
    EXPECT_TRUE(IsWindowVisible(form.ProgressBar1.Handle()));
    RECT panel = form.StatusBar1.PanelRect(1);
    ui::Bounds b = form.ProgressBar1.GetBounds();
    EXPECT_EQ(b.left, panel.left);
    EXPECT_EQ(b.top, panel.top);
    // The bar is a child of the status bar, so both rectangles share its coordinates. It ends 15
    // pixels before the panel does: a panel from 100 to 300 gives a width of 185.
    EXPECT_EQ(b.width, panel.right - panel.left - 15);
    EXPECT_EQ(form.ProgressBar1.Max(), 9);
    form.HideProgress();
    EXPECT_FALSE(IsWindowVisible(form.ProgressBar1.Handle()));
}


TEST_F(ListWindow, PathMessagesAddTheirDrawingsAfterTheSenderIsAnswered) {
    form.Show();
    form.AddToList(L"C:\\a\\one.slddrw");
    std::optional<LRESULT> answer;
    // The send blocks until the window's thread answers, so it comes from a second thread while
    // this one, which owns the window, keeps looking for messages. The loop waits at most about
    // 500 times 10 ms, five seconds.
    std::thread sender([&] { answer = SendPathMessage(form.Handle(), L"C:\\a\\one.slddrw\r\nC:\\b\\two.SLDDRW"); });
    for (int i = 0; i < 500 && !answer; ++i) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        // Only sent messages: the drawings come after the answer, from the posted follow-up.
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    sender.join();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(form.Items().size(), 1u) << "nothing done before the sender was answered";
    // Now the posted follow-up runs. The drawing listed before is merged, not repeated, so the
    // count is 2 and not 3.
    ui::ProcessMessages();
    EXPECT_EQ(form.Items(), (Items{L"C:\\a\\one.slddrw", L"C:\\b\\two.SLDDRW"}));
    EXPECT_EQ(form.StatusBar1.PanelText(0), L"共 2 文件");
}

// The DLL's object owns the window; a window that closed itself is freed once, by the object.
TEST(ListFrame, AListWindowThatClosedItselfIsFreedOnceByItsObject) {
    ui::Form parent;
    parent.Create({.caption = L"host", .clientSize = {700, 500}});
    // The object takes the form through the unique_ptr; intf itself is a counted reference that
    // ends with Release, not with delete.
    IAddinDll* intf = new TAddinDll(std::make_unique<TListFrm>());
    intf->SetParentWnd(nullptr, parent.Handle(), {0, 0, 700, 500});
    intf->ShowForm();
    HWND tool = FindWindowExW(parent.Handle(), nullptr, L"TListFrm", nullptr);
    ASSERT_TRUE(tool);
    EXPECT_EQ(TestHostWnd, parent.Handle());
    SendMessageW(tool, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(tool));
    // The host goes on calling until it lets go.
    intf->SetParentWnd(nullptr, parent.Handle(), {0, 0, 800, 600});
    intf->ShowForm();
    VARIANT files;
    VariantInit(&files);
    files.vt = VT_BSTR;
    files.bstrVal = SysAllocString(L"C:\\x.slddrw");
    EXPECT_TRUE(intf->FilesAddTo(&files));
    VariantClear(&files);
    EXPECT_EQ(intf->Release(), 0u);
}
