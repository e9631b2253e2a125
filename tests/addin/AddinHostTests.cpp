/*
 * Tests the host window for tool DLLs from loading to unloading, with fixture DLLs in the place of
 * real tools. A test picks the DLL and ordinal through AddinDllFile and AddinDllOrdinal, creates a
 * TAddinForm, which loads the tool in its constructor, and drives it with window messages. What
 * reached the DLL is read back from a journal file that the DLL writes, and its state from the
 * windows and the module list. Two tests leave the host out and call the DLL's interface directly,
 * so they release the interface and free the library themselves, in that order.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <oleauto.h>

#include <memory>

#include "AddinMainUnit.h"
#include "Containers.h"
#include "Form.h"
#include "TestSupport.h"
#include "commonfunction.h"

namespace {

// Each test gets a fresh journal of the fixture DLL's calls.
class AddinHost : public testing::Test {
protected:
    // Sets the DLL and ordinal anew for each test, since some tests change these globals.
    void SetUp() override {
        SetEnvironmentVariableW(L"BREV_FIXTURE_JOURNAL", journal_.c_str());
        AddinDllFile = L"fixturetool.dll";
        AddinDllOrdinal = 1;
    }
    void TearDown() override { SetEnvironmentVariableW(L"BREV_FIXTURE_JOURNAL", nullptr); }

    // The journal lines that begin with prefix, in the order of writing; the empty default matches
    // every line. Text after the last line break is not returned.
    std::vector<std::wstring> Journal(const wchar_t* prefix = L"") const {
        std::vector<std::wstring> lines;
        std::wstring text = Utf8ToWide(ReadFileBytes(journal_));
        size_t start = 0;
        for (size_t nl; (nl = text.find(L'\n', start)) != std::wstring::npos; start = nl + 1) {
            std::wstring line = text.substr(start, nl - start);
            if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        }
        return lines;
    }

    // Has to stand before journal_, whose initializer uses it: members are initialized in the
    // order of declaration.
    TempDir dir_;
    std::wstring journal_ = dir_.File(L"journal.txt");
};

// A client rectangle starts at 0,0, so its right and bottom are the width and height.
SIZE ClientOf(HWND h) {
    RECT rc;
    GetClientRect(h, &rc);
    return {rc.right, rc.bottom};
}

// Looks among the direct children of the host and gives null when no tool window is there.
HWND ToolWindow(HWND host) { return FindWindowExW(host, nullptr, L"TFixtureFrm", nullptr); }

// Resizes the whole window so that its client area would be `client`.
void ResizeClientTo(HWND h, SIZE client) {
    RECT rc{0, 0, client.cx, client.cy};
    // Grows the client rectangle by borders and caption; left and top become negative, so the
    // window size is the difference of the edges. FALSE stands for a window without a menu.
    AdjustWindowRectEx(&rc, GetWindowLongW(h, GWL_STYLE), FALSE, GetWindowLongW(h, GWL_EXSTYLE));
    SetWindowPos(h, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top, SWP_NOMOVE | SWP_NOZORDER);
    ui::ProcessMessages();
}

// Builds the memory block of a file drop: the DROPFILES header, then each path with its
// terminating null, then one more null that ends the list. The receiver of the message has to free
// the block.
HDROP MakeDrop(const std::vector<std::wstring>& files) {
    // Starts at 1 for the closing null. Three paths of 13 characters need 3 * 14 + 1 = 43
    // characters.
    size_t chars = 1;
    for (const auto& f : files) chars += f.size() + 1;
    // GHND zeroes the block, so the header fields not set below are 0.
    HGLOBAL mem = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto df = static_cast<DROPFILES*>(GlobalLock(mem));
    df->pFiles = sizeof(DROPFILES);
    df->fWide = TRUE;
    auto p = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(df) + sizeof(DROPFILES));
    for (const auto& f : files) {
        wcscpy(p, f.c_str());
        p += f.size() + 1;
    }
    *p = 0;
    GlobalUnlock(mem);
    return static_cast<HDROP>(mem);
}

} // namespace

// The tool's minimum client size is 600 by 400: a smaller request ends there, a larger one is
// taken and passed on to the tool window.
TEST_F(AddinHost, MinimumClientSizeHoldsAndTheToolWindowFollows) {
    auto host = std::make_unique<TAddinForm>();
    ASSERT_TRUE(host->HasAddin());
    host->Show();
    ui::ProcessMessages();
    HWND h = host->Handle();
    EXPECT_EQ(host->Text(), L"Brevanto - 测试工具");
    SIZE c = ClientOf(h);
    EXPECT_EQ(c.cx, 600);
    EXPECT_EQ(c.cy, 400);
    // Centred at the size the tool asked for, not at the host's own first size.
    MONITORINFO mi{sizeof mi};
    GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTOPRIMARY), &mi);
    RECT wr;
    GetWindowRect(h, &wr);
    // The sum of two edges is twice the centre, so a tolerance of 2 allows one pixel of rounding.
    EXPECT_LE(std::abs((wr.left + wr.right) - (mi.rcWork.left + mi.rcWork.right)), 2);
    EXPECT_LE(std::abs((wr.top + wr.bottom) - (mi.rcWork.top + mi.rcWork.bottom)), 2);

    ResizeClientTo(h, {300, 200});
    c = ClientOf(h);
    EXPECT_EQ(c.cx, 600);
    EXPECT_EQ(c.cy, 400);

    ResizeClientTo(h, {800, 500});
    c = ClientOf(h);
    EXPECT_EQ(c.cx, 800);
    EXPECT_EQ(c.cy, 500);
    HWND tool = ToolWindow(h);
    ASSERT_TRUE(tool);
    RECT rc;
    GetWindowRect(tool, &rc);
    EXPECT_EQ(rc.right - rc.left, 800);
    EXPECT_EQ(rc.bottom - rc.top, 500);
    // The last resize counts, since earlier ones are journaled too.
    EXPECT_EQ(Journal(L"Resize").back(), L"Resize 800x500");
}

// A drop reaches the DLL as one call per file, while a list given to FilesAddTo goes through as
// one string.
TEST_F(AddinHost, DroppedFilesAndListsReachTheDll) {
    auto host = std::make_unique<TAddinForm>();
    host->Show();
    ui::ProcessMessages();
    SendMessageW(host->Handle(), WM_DROPFILES,
                 reinterpret_cast<WPARAM>(MakeDrop({L"C:\\a\\1.slddrw", L"C:\\b\\2.slddrw", L"C:\\c\\3.slddrw"})), 0);
    // The journal writes the line breaks as the characters \r\n, so the whole list stays on one
    // journal line.
    host->FilesAddTo(L"C:\\x.slddrw\r\nC:\\y.slddrw\r\n");
    EXPECT_EQ(Journal(L"FilesAddTo"),
              (std::vector<std::wstring>{L"FilesAddTo C:\\a\\1.slddrw", L"FilesAddTo C:\\b\\2.slddrw",
                                         L"FilesAddTo C:\\c\\3.slddrw",
                                         L"FilesAddTo C:\\x.slddrw\\r\\nC:\\y.slddrw\\r\\n"}));
}

TEST_F(AddinHost, InterfaceIsReleasedBeforeTheDllIsUnloaded) {
    {
        // The block destroys the host before the journal is read; Release and Unload are written
        // during that destruction.
        TAddinForm host;
        host.Show();
        ui::ProcessMessages();
    }
    auto lines = Journal();
    // Guards the access to the last but one line below, which would be out of range in a shorter
    // journal.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), L"Export");
    EXPECT_EQ(lines[lines.size() - 2], L"Release");
    EXPECT_EQ(lines.back(), L"Unload");
    EXPECT_EQ(GetModuleHandleW(L"fixturetool.dll"), nullptr);
}

TEST_F(AddinHost, TheToolsCloseActionClosesTheHost) {
    auto host = std::make_unique<TAddinForm>();
    host->Show();
    ui::ProcessMessages();
    HWND close = FindWindowExW(ToolWindow(host->Handle()), nullptr, L"Button", L"关闭");
    ASSERT_TRUE(close);
    SendMessageW(close, BM_CLICK, 0, 0);
    // Handles whatever the click has posted, so that the close has taken effect before the check.
    ui::ProcessMessages();
    // Either a destroyed or a hidden window counts as closed.
    EXPECT_FALSE(IsWindow(host->Handle()) && IsWindowVisible(host->Handle()));
}

// An error in a handler of the tool DLL's window is the DLL's own box; the host goes on, and the
// DLL still unloads with it.
TEST_F(AddinHost, AnErrorInAToolWindowHandlerLeavesTheHostRunning) {
    std::wstring boxes = dir_.File(L"boxes.txt");
    // With this variable set, the message box goes to the file as text, which the test can read
    // without anybody having to answer a box.
    SetEnvironmentVariableW(L"BREV_DIALOG_LOG", boxes.c_str());
    {
        TAddinForm host;
        host.Show();
        ui::ProcessMessages();
        HWND fail = FindWindowExW(ToolWindow(host.Handle()), nullptr, L"Button", L"出错");
        ASSERT_TRUE(fail);
        SendMessageW(fail, BM_CLICK, 0, 0);
        ui::ProcessMessages();
        EXPECT_EQ(Utf8ToWide(ReadFileBytes(boxes)), L"错误|16|fixture: click failed\n");
        DWORD_PTR res = 0;
        // WM_NULL asks for no action, so a nonzero result shows just that the host's window still
        // answers.
        EXPECT_TRUE(SendMessageTimeoutW(host.Handle(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &res));
        EXPECT_TRUE(IsWindowVisible(host.Handle()));
        EXPECT_TRUE(IsWindow(ToolWindow(host.Handle())));
    }
    SetEnvironmentVariableW(L"BREV_DIALOG_LOG", nullptr);
    EXPECT_EQ(Journal().back(), L"Unload");
    EXPECT_EQ(GetModuleHandleW(L"fixturetool.dll"), nullptr);
}

// Tries a missing file, the failing export and a further ordinal. In each case the host has to
// stay usable without a tool: it shows its own caption and size, ignores files and closes
// normally.
TEST_F(AddinHost, WrongDllOrFailingExportLeavesAnEmptyHost) {
    for (auto [file, ordinal] : {std::pair{L"nosuchtool.dll", 1}, std::pair{L"fixturetool.dll", 2},
                                 std::pair{L"fixturetool.dll", 9}}) {
        // Both globals have to be set before the host is created, because the constructor reads
        // them.
        AddinDllFile = file;
        AddinDllOrdinal = ordinal;
        auto host = std::make_unique<TAddinForm>();
        EXPECT_FALSE(host->HasAddin());
        host->Show();
        ui::ProcessMessages();
        EXPECT_EQ(host->Text(), L"AddinForm");
        SIZE c = ClientOf(host->Handle());
        EXPECT_EQ(c.cx, 260);
        EXPECT_EQ(c.cy, 140);
        host->FilesAddTo(L"ignored");
        host->Close();
        ui::ProcessMessages();
        host.reset();
    }
    EXPECT_TRUE(Journal(L"FilesAddTo").empty());
    EXPECT_EQ(GetModuleHandleW(L"fixturetool.dll"), nullptr);
}

// The tool DLL's boundary hands back failures, never exceptions (on the 32-bit build an
// exception cannot pass from the DLL's frames into the host's). Called without a catch here.
TEST_F(AddinHost, ToolDllBoundaryReturnsItsFailure) {
    HMODULE dll = LoadLibraryW(L"fixturetool.dll");
    ASSERT_NE(dll, nullptr);
    // The exports are found by number: ordinal 2 is the one that fails, ordinal 1 the one that
    // works.
    auto failing = reinterpret_cast<AddinExportProc>(reinterpret_cast<void*>(GetProcAddress(dll, MAKEINTRESOURCEA(2))));
    auto working = reinterpret_cast<AddinExportProc>(reinterpret_cast<void*>(GetProcAddress(dll, MAKEINTRESOURCEA(1))));
    ASSERT_TRUE(failing && working);

    // Starts as a non-null value that is no real pointer, so the null found afterwards must have
    // been written by the export.
    IAddinDll* intf = reinterpret_cast<IAddinDll*>(1);
    failing(&intf);
    EXPECT_EQ(intf, nullptr);
    EXPECT_EQ(TakeErrorInfo(), L"fixture: window not created");

    working(&intf);
    ASSERT_NE(intf, nullptr);
    // Shows that a successful call leaves no error text behind, not even that of the failed call
    // before it.
    EXPECT_EQ(TakeErrorInfo(), L"(none)");
    VARIANT files;
    VariantInit(&files);
    files.vt = VT_BSTR;
    files.bstrVal = SysAllocString(L"<fail>");
    EXPECT_FALSE(intf->FilesAddTo(&files));
    EXPECT_EQ(TakeErrorInfo(), L"fixture: files refused");
    VariantClear(&files);
    // VariantClear has freed the string and reset the type to empty, so both are set again.
    files.vt = VT_BSTR;
    files.bstrVal = SysAllocString(L"a.slddrw");
    EXPECT_TRUE(intf->FilesAddTo(&files));
    EXPECT_EQ(TakeErrorInfo(), L"(none)");
    VariantClear(&files);
    // The interface's code lies in the DLL, so it has to be released while the DLL is still
    // loaded.
    intf->Release();
    FreeLibrary(dll);
    // The refused call left no journal line.
    EXPECT_EQ(Journal(L"FilesAddTo"), std::vector<std::wstring>{L"FilesAddTo a.slddrw"});
}

// On 64 bits the rectangle passed by value travels as a pointer to a copy; a caller
// written that way must reach the same method.
TEST_F(AddinHost, RectangleByValueIsAPointerOn64Bits) {
    static_assert(sizeof(void*) == 8, "the tests run on the 64-bit build");
    IAddinDll* intf = nullptr;
    LoadAddinDll(L"fixturetool.dll", 1, &intf);
    ASSERT_TRUE(intf);
    ui::Form parent;
    ui::Form::CreateArgs args;
    args.caption = L"parent";
    args.clientSize = {900, 700};
    parent.Create(args);

    using SetParentWndByPointer = void(__stdcall*)(IAddinDll*, void*, HWND, const RECT*);
    // The object begins with the pointer to its method table. Slots 0 to 2 belong to IUnknown, so
    // slot 3 is the interface's first own method.
    auto slots = *reinterpret_cast<void***>(intf);
    auto call = reinterpret_cast<SetParentWndByPointer>(slots[3]);
    // 800 by 600 in size, with an offset of 10,20. The checks below expect the tool at 0,0, so the
    // size is used and the offset is not.
    RECT r{10, 20, 810, 620};
    call(intf, nullptr, parent.Handle(), &r);
    HWND tool = FindWindowExW(parent.Handle(), nullptr, L"TFixtureFrm", nullptr);
    ASSERT_TRUE(tool);
    RECT wr;
    GetWindowRect(tool, &wr);
    POINT origin{wr.left, wr.top};
    // GetWindowRect gives screen coordinates, which have to be made relative to the parent before
    // they are compared.
    ScreenToClient(parent.Handle(), &origin);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    EXPECT_EQ(wr.right - wr.left, 800);
    EXPECT_EQ(wr.bottom - wr.top, 600);
    intf->Release();
    FreeLibrary(AddinDllHandle);
    // No host owns this handle here, so the test clears it itself and leaves no stale value for
    // later code.
    AddinDllHandle = nullptr;
}

namespace {

// The module whose code contains p, or null if there is none. The reference count is left
// unchanged; otherwise the lookup itself would keep a DLL loaded and spoil the unload checks.
HMODULE ModuleOfAddress(const void* p) {
    HMODULE m = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(p), &m);
    return m;
}

} // namespace

// Each tool DLL registers its window classes under its own instance and takes them away when
// it unloads; the host's windows of the same classes keep the host's own window procedure.
TEST_F(AddinHost, ToolDllsUnloadedInTurnLeaveTheHostsClassesWhole) {
    struct Tool {
        const wchar_t* file;
        const wchar_t* formClass;
        const wchar_t* containerClass;
    };
    for (Tool t : {Tool{L"fixturetool.dll", L"TFixtureFrm", L"BrevPanel"},
                   Tool{L"secondtool.dll", L"TSecondFrm", L"BrevPageControl"}}) {
        AddinDllFile = t.file;
        AddinDllOrdinal = 1;
        HINSTANCE dll = nullptr;
        {
            auto host = std::make_unique<TAddinForm>();
            ASSERT_TRUE(host->HasAddin()) << t.file;
            host->Show();
            ui::ProcessMessages();
            // Kept for after the unload, when it serves just as the key under which the classes
            // had been registered.
            dll = AddinDllHandle;
            WNDCLASSEXW wc{sizeof(wc)};
            ASSERT_TRUE(GetClassInfoExW(dll, t.formClass, &wc)) << t.file;
            EXPECT_EQ(ModuleOfAddress(reinterpret_cast<const void*>(wc.lpfnWndProc)), dll);
            ASSERT_TRUE(GetClassInfoExW(dll, t.containerClass, &wc)) << t.file;
            EXPECT_EQ(ModuleOfAddress(reinterpret_cast<const void*>(wc.lpfnWndProc)), dll);
            host->Close();
            ui::ProcessMessages();
        }
        EXPECT_EQ(GetModuleHandleW(t.file), nullptr);
        WNDCLASSEXW gone{sizeof(gone)};
        // A class left behind would still point to a window procedure in code that is no longer
        // mapped.
        EXPECT_FALSE(GetClassInfoExW(dll, t.formClass, &gone)) << t.file;
        EXPECT_FALSE(GetClassInfoExW(dll, t.containerClass, &gone)) << t.file;
    }

    // The host's own windows of the classes the DLLs used: created, laid out, painted.
    ui::Form f;
    f.Create({.caption = L"宿主", .clientSize = {400, 300}});
    ui::Panel panel;
    panel.Create(f, {.bounds = {0, 0, 0, 40}, .align = ui::Align::Top});
    ui::GroupBox box;
    box.Create(panel, {.bounds = {4, 4, 200, 30}, .caption = L"组"});
    ui::PageControl pages;
    pages.Create(f, {.align = ui::Align::Client});
    ui::TabSheet sheet;
    sheet.Create(pages, {.caption = L"页"});
    f.Show();
    // Changes the size after the window is shown, so that the aligned children have to be laid out
    // again.
    f.SetClientSize({500, 350});
    UpdateWindow(f.Handle());
    ui::ProcessMessages();
    HMODULE exe = GetModuleHandleW(nullptr);
    for (const wchar_t* cls : {L"TBrevForm", L"BrevPanel", L"BrevGroupBox", L"BrevPageControl", L"BrevTabSheet"}) {
        WNDCLASSEXW wc{sizeof(wc)};
        ASSERT_TRUE(GetClassInfoExW(exe, cls, &wc)) << cls;
        EXPECT_EQ(ModuleOfAddress(reinterpret_cast<const void*>(wc.lpfnWndProc)), exe) << cls;
    }
    // The panel at the top keeps its height of 40 and the pages fill the rest, 310 of 350; before
    // the resize it would have been 260.
    EXPECT_EQ(pages.GetBounds().height, 350 - 40);
}
