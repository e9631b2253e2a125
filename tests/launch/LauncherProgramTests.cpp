// Launcher as a program: which command words end it, which host a tool DLL (from the suite's
// own folder only), the hand-over of a later "-BomImport" to the merge window, and the start
// window's buttons and update check, recorded by probe programs in an installation folder.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>

#include "BrevError.h"
#include "BvsFixture.h"
#include "ConstUnit.h"
#include "DbKey.h"
#include "ProbeLog.h"
#include "TestSupport.h"
#include "commonfunction.h"

namespace {

std::wstring Quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

struct ProcessWindow {
    DWORD pid;
    const wchar_t* className; // of the top-level window; null: any
    HWND found = nullptr;
};

BOOL CALLBACK FindProcessWindow(HWND w, LPARAM lp) {
    auto* p = reinterpret_cast<ProcessWindow*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != p->pid || !IsWindowVisible(w)) return TRUE;
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    if (p->className && std::wstring(cls) != p->className) return TRUE;
    p->found = w;
    return FALSE;
}

// The visible top-level window of a process, once it is there.
HWND WaitForProcessWindow(const ChildProcess& p, const wchar_t* className, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    do {
        ProcessWindow pw{p.Id(), className};
        EnumWindows(FindProcessWindow, reinterpret_cast<LPARAM>(&pw));
        if (pw.found) return pw.found;
        Sleep(50);
    } while (GetTickCount() - start < timeoutMs);
    return nullptr;
}

// The host window of a process once the tool window sits in it (the tool window shows for
// a moment on its own before it is embedded).
HWND WaitForHost(const ChildProcess& p, const wchar_t* toolClass, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    do {
        ProcessWindow pw{p.Id(), L"TBrevForm"};
        EnumWindows(FindProcessWindow, reinterpret_cast<LPARAM>(&pw));
        if (pw.found && FindWindowExW(pw.found, nullptr, toolClass, nullptr)) return pw.found;
        Sleep(50);
    } while (GetTickCount() - start < timeoutMs);
    return nullptr;
}

std::wstring WindowText(HWND w) {
    wchar_t text[256] = {};
    GetWindowTextW(w, text, 256);
    return text;
}

std::wstring Launcher() { return Quoted(BinDir() + L"\\Launcher.exe"); }

TEST(LauncherProgram, EndsAtOnceForAnythingItDoesNotKnow) {
    const std::wstring arguments[] = {
        L"standard",            // words compare exactly
        L"PARTSWAP",
        L"Standard x y",        // three arguments
        L"-BomImport a.bvs b.bvs",
        L"-BomExport C:\\x\\list.xls",
        L"-BomExport",          // the switch alone is no command word
        L"Brevanto",
    };
    for (const std::wstring& a : arguments) {
        ChildProcess p(Launcher() + L" " + a);
        ASSERT_TRUE(p.Started());
        EXPECT_EQ(p.Wait(kPatienceMs), 0) << a;
    }
}

TEST(LauncherProgram, HostsTheToolOfATrimmedCommandWord) {
    struct Case {
        std::wstring arguments;
        const wchar_t* toolClass;
        const wchar_t* caption;
    } cases[] = {
        {L"\" ExportDraw \"", L"TExportDrawFrm", L"Brevanto - 工程图转换"},
        {L"Standard", L"TSheetStdFrm", L"Brevanto - 图纸格式和标准"},
        {L"PartSwap", L"TPartSwapFrm", L"Brevanto - 替换依赖文件"},
        {L"G_SetAddin", L"TguiderFrm", L"Brevanto 新功能介绍"},
        // A summary file opened from Explorer: the export window over it.
        {L"-BomExport \"C:\\BOM\\x.BVS\"", L"TExportListFrm", L"Brevanto - 导出材料明细表"},
    };
    for (const Case& c : cases) {
        ChildProcess p(Launcher() + L" " + c.arguments);
        HWND host = WaitForHost(p, c.toolClass, kPatienceMs);
        ASSERT_TRUE(host) << c.arguments;
        EXPECT_EQ(WindowText(host), c.caption) << c.arguments;
        PostMessageW(host, WM_CLOSE, 0, 0);
        EXPECT_EQ(p.Wait(kPatienceMs), 0) << c.arguments;
    }
}

// A tool that is not installed, or there but not loading, says so by name and leaves no
// window: the outside printing tools are not part of the suite, and a Launcher whose own
// folder lacks a tool does not take it from its working folder.
TEST(LauncherProgram, AMissingOrFailingToolSaysWhichAndOpensNoWindow) {
    TempDir inst;
    for (const wchar_t* f : {L"Launcher.exe", L"brevanto.cfg", L"brevlib.dll"})
        ASSERT_TRUE(CopyFileW((BinDir() + L"\\" + f).c_str(), inst.File(f).c_str(), FALSE)) << f;
    WriteFileBytes(inst.File(L"partswap.dll"), "MZ not a library");
    struct Case {
        std::wstring program;
        const wchar_t* word;
        const wchar_t* message;
    } cases[] = {
        {Launcher(), L"PrintSlddrw", L"没有安装工具 drwplot.dll，无法打开。"},
        {Launcher(), L"DwgPlot", L"没有安装工具 dwgplot.dll，无法打开。"},
        {Quoted(inst.File(L"Launcher.exe")), L"ExportDraw", L"没有安装工具 drawout.dll，无法打开。"},
        {Quoted(inst.File(L"Launcher.exe")), L"PartSwap", L"工具 partswap.dll 加载失败，无法打开。"},
    };
    const std::wstring dialogs = inst.File(L"dialogs.txt");
    SetEnvironmentVariableW(L"BREV_DIALOG_LOG", dialogs.c_str());
    for (const Case& c : cases) {
        DeleteFileW(dialogs.c_str());
        ChildProcess p(c.program + L" " + c.word, BinDir());
        ASSERT_TRUE(p.Started());
        long rc = -1;
        bool windowSeen = false;
        for (DWORD start = GetTickCount(); rc == -1 && GetTickCount() - start < kPatienceMs;) {
            ProcessWindow pw{p.Id(), nullptr};
            EnumWindows(FindProcessWindow, reinterpret_cast<LPARAM>(&pw));
            windowSeen = windowSeen || pw.found;
            rc = p.Wait(20);
        }
        EXPECT_NE(rc, -1) << c.word << ": it ends by itself";
        EXPECT_FALSE(windowSeen) << c.word;
        EXPECT_EQ(Utf8ToWide(ReadFileBytes(dialogs)), std::wstring(L"错误|16|") + c.message + L"\n") << c.word;
    }
    SetEnvironmentVariableW(L"BREV_DIALOG_LOG", nullptr);
    EXPECT_EQ(GetFileAttributesW(inst.File(L"drawout.dll").c_str()), INVALID_FILE_ATTRIBUTES);
}

// The first Launcher's merge window, as the test's own: a host window with the merge window
// embedded. The test holds the mutex as the first Launcher does.
struct Received {
    DWORD bytes = 0;
    ULONG_PTR id = 99;
    std::wstring text;
    int count = 0;
};
Received gReceived;

LRESULT CALLBACK MergeWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COPYDATA) {
        auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lp);
        gReceived.bytes = cds->cbData;
        gReceived.id = cds->dwData;
        gReceived.text.assign(static_cast<const wchar_t*>(cds->lpData), cds->cbData / sizeof(wchar_t));
        ++gReceived.count;
        return 1;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

// Answers messages until the process ends; the merge window appears after `windowAfterMs`.
long PumpUntilEnded(ChildProcess& p, DWORD windowAfterMs, HWND& host, DWORD timeoutMs = kPatienceMs) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        if (!host && GetTickCount() - start >= windowAfterMs) {
            host = CreateWindowW(L"STATIC", L"merge host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
            CreateWindowW(L"TImportListFrm", L"", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, host, nullptr,
                          GetModuleHandleW(nullptr), nullptr);
        }
        long rc = p.Wait(0);
        if (rc != -1) return rc;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
    return -1;
}

TEST(LauncherProgram, ALaterBomImportHandsItsSummaryFileToTheMergeWindow) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = MergeWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TImportListFrm";
    ASSERT_TRUE(RegisterClassW(&wc));
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"BrevantoBomImport");
    ASSERT_TRUE(mutex);
    ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "another first Launcher is running";

    struct Case {
        std::wstring argument; // as given, untrimmed
        DWORD windowAfterMs;   // the first Launcher's window comes late
        bool sent;
    } cases[] = {
        {L"C:\\BOM\\汇总表\\a1234.bvs", 1500, true}, // 20 characters: 42 bytes with the null
        {L" C:\\BOM\\b.BVS ", 0, true},
        {L"jhjhj.jj", 0, false},
        {L"C:\\BOM\\list.xls", 0, false},
    };
    for (const Case& c : cases) {
        gReceived = {};
        HWND host = nullptr;
        ChildProcess p(Launcher() + L" -BomImport " + Quoted(c.argument));
        const DWORD start = GetTickCount();
        EXPECT_EQ(PumpUntilEnded(p, c.windowAfterMs, host), 0) << c.argument;
        EXPECT_GE(GetTickCount() - start, c.windowAfterMs) << c.argument;
        EXPECT_EQ(gReceived.count, c.sent ? 1 : 0) << c.argument;
        if (c.sent) {
            EXPECT_EQ(gReceived.bytes, (c.argument.size() + 1) * 2) << c.argument;
            EXPECT_EQ(gReceived.id, 0u);
            EXPECT_EQ(gReceived.text, c.argument + L'\0');
        }
        if (host) DestroyWindow(host);
    }
    EXPECT_EQ(std::wstring(L"C:\\BOM\\汇总表\\a1234.bvs").size(), 20u);
    CloseHandle(mutex);
    UnregisterClassW(L"TImportListFrm", GetModuleHandleW(nullptr));
}

// Two real Launchers: the first hosts the merge window with its file, the second hands its
// file over and ends within its wait; the one merge window then merges both files.
TEST(LauncherProgram, ASecondBomImportAddsItsFileToTheFirstOnesMergeWindow) {
    TempDir dir;
    ConfigDbPassword = DbKeyText();
    const std::wstring a = dir.File(L"a.bvs"), b = dir.File(L"b.bvs"), merged = dir.File(L"merged.bvs");
    for (const auto& [path, part] : {std::pair{a, L"Plate"}, {b, L"Shaft"}}) {
        bvs_test::BvsFile f(path, bvs_test::ThreeProps(), 2, L"");
        f.Add({L"Bolt", L"Default", 1, 2, L"C:\\m\\Bolt.sldprt"});
        f.Add({part, L"Default", 1, 1, L"C:\\m\\" + std::wstring(part) + L".sldprt"});
    }
    // The first Launcher's dialogs are logged and its save dialog answered.
    const std::wstring dialogs = dir.File(L"dialogs.txt");
    SetEnvironmentVariableW(L"BREV_DIALOG_LOG", dialogs.c_str());
    SetEnvironmentVariableW(L"BREV_FILE_ANSWER", merged.c_str());
    ChildProcess first(Launcher() + L" -BomImport " + Quoted(a));
    SetEnvironmentVariableW(L"BREV_DIALOG_LOG", nullptr);
    SetEnvironmentVariableW(L"BREV_FILE_ANSWER", nullptr);
    HWND host = WaitForHost(first, L"TImportListFrm", kPatienceMs);
    ASSERT_TRUE(host);
    EXPECT_EQ(WindowText(host), L"Brevanto - 合并汇总文件");
    HWND tool = FindWindowExW(host, nullptr, L"TImportListFrm", nullptr);
    HWND list = FindWindowExW(tool, nullptr, L"SysListView32", nullptr);
    ASSERT_TRUE(list);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1) << "the first file from the command line";

    ChildProcess second(Launcher() + L" -BomImport " + Quoted(b));
    EXPECT_EQ(second.Wait(kPatienceMs), 0) << "the second ends within its wait";
    DWORD waited = GetTickCount();
    while (SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) < 2 && GetTickCount() - waited < kPatienceMs) Sleep(50);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
    HWND other = nullptr;
    int windows = 0;
    while ((other = FindWindowExW(nullptr, other, nullptr, nullptr)))
        if (FindWindowExW(other, nullptr, L"TImportListFrm", nullptr)) ++windows;
    EXPECT_EQ(windows, 1) << "one merge window";

    // The merge of what is listed: both files, factor 1 each.
    HWND merge = nullptr;
    for (HWND c = FindWindowExW(tool, nullptr, nullptr, nullptr); c && !merge; c = GetWindow(c, GW_HWNDNEXT))
        merge = FindWindowExW(c, nullptr, L"Button", L"开始合并");
    ASSERT_TRUE(merge);
    PostMessageW(merge, BM_CLICK, 0, 0);
    waited = GetTickCount();
    while (!FileExists(merged) && GetTickCount() - waited < kPatienceMs) Sleep(100);
    ASSERT_TRUE(FileExists(merged));
    // Read once the copy is whole.
    std::vector<std::wstring> rows;
    waited = GetTickCount();
    do {
        try {
            db::Connection c;
            c.Open(merged, ConfigDbPassword);
            rows = bvs_test::AsmRows(c);
        } catch (const BrevError&) {
        }
    } while (rows.size() < 3 && GetTickCount() - waited < kPatienceMs && (Sleep(100), true));
    EXPECT_EQ(rows, (std::vector<std::wstring>{L"Bolt|Default|1|4|", L"Plate|Default|1|1|", L"Shaft|Default|1|1|"}));
    EXPECT_EQ(Utf8ToWide(ReadFileBytes(dialogs)), L"save||Brevanto汇总文件|*.bvs\n") << "no message on the way";
    PostMessageW(host, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.Wait(kPatienceMs), 0);
}

// Summary files made elsewhere, handed to a real Launcher's merge window: a view that never
// ends and one of 3 million rows are skipped at once, the first file's triggers do not run,
// and the window answers throughout.
TEST(LauncherProgram, TheMergeWindowSkipsViewsAndKeepsAnswering) {
    TempDir dir;
    ConfigDbPassword = DbKeyText();
    const std::wstring a = dir.File(L"a.bvs"), endless = dir.File(L"endless.bvs"), huge = dir.File(L"huge.bvs"),
                       b = dir.File(L"b.bvs"), merged = dir.File(L"merged.bvs");
    for (const auto& [path, part] : {std::pair{a, L"Plate"}, {b, L"Shaft"}, {endless, L"Nut"}, {huge, L"Pin"}}) {
        bvs_test::BvsFile f(path, bvs_test::ThreeProps(), 2, L"");
        f.Add({L"Bolt", L"Default", 1, 2, L"C:\\m\\Bolt.sldprt"});
        f.Add({part, L"Default", 1, 1, L"C:\\m\\" + std::wstring(part) + L".sldprt"});
        if (path == a)
            f.Exec(L"CREATE TRIGGER wipe AFTER UPDATE ON AsmFiles BEGIN DELETE FROM AsmFiles WHERE id <> NEW.id; END");
        if (path == endless) f.ReplaceWithView(L"AsmFiles", 0);
        if (path == huge) f.ReplaceWithView(L"AsmFiles", 3000000);
    }
    const std::wstring dialogs = dir.File(L"dialogs.txt");
    SetEnvironmentVariableW(L"BREV_DIALOG_LOG", dialogs.c_str());
    SetEnvironmentVariableW(L"BREV_FILE_ANSWER", merged.c_str());
    ChildProcess first(Launcher() + L" -BomImport " + Quoted(a));
    SetEnvironmentVariableW(L"BREV_DIALOG_LOG", nullptr);
    SetEnvironmentVariableW(L"BREV_FILE_ANSWER", nullptr);
    HWND host = WaitForHost(first, L"TImportListFrm", kPatienceMs);
    ASSERT_TRUE(host);
    HWND tool = FindWindowExW(host, nullptr, L"TImportListFrm", nullptr);
    HWND list = FindWindowExW(tool, nullptr, L"SysListView32", nullptr);
    ASSERT_TRUE(list);
    for (const std::wstring& file : {endless, huge, b}) {
        ChildProcess later(Launcher() + L" -BomImport " + Quoted(file));
        EXPECT_EQ(later.Wait(kPatienceMs), 0);
    }
    DWORD waited = GetTickCount();
    while (SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) < 4 && GetTickCount() - waited < kPatienceMs) Sleep(50);
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 4);

    HWND merge = nullptr;
    for (HWND c = FindWindowExW(tool, nullptr, nullptr, nullptr); c && !merge; c = GetWindow(c, GW_HWNDNEXT))
        merge = FindWindowExW(c, nullptr, L"Button", L"开始合并");
    ASSERT_TRUE(merge);
    const DWORD start = GetTickCount();
    PostMessageW(merge, BM_CLICK, 0, 0);
    while (!FileExists(merged) && GetTickCount() - start < kPatienceMs) {
        DWORD_PTR answer = 0;
        EXPECT_TRUE(SendMessageTimeoutW(host, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer)) << "the window answers";
        Sleep(100);
    }
    ASSERT_TRUE(FileExists(merged));
    EXPECT_LT(GetTickCount() - start, kSlackMs) << "the views skipped, not read through";
    std::vector<std::wstring> rows;
    waited = GetTickCount();
    do {
        try {
            db::Connection c;
            c.OpenExisting(merged, ConfigDbPassword);
            rows = bvs_test::AsmRows(c);
        } catch (const BrevError&) {
        }
    } while (rows.size() < 3 && GetTickCount() - waited < kPatienceMs && (Sleep(100), true));
    EXPECT_EQ(rows, (std::vector<std::wstring>{L"Bolt|Default|1|4|", L"Plate|Default|1|1|", L"Shaft|Default|1|1|"}));
    const std::wstring unknown = L"信息|" + std::to_wstring(MB_OK | MB_ICONINFORMATION) + L"|无法识别的文件格式！      \n";
    auto skipped = [](const std::wstring& file) {
        return L"警告|" + std::to_wstring(MB_OK | MB_ICONWARNING) + L"|文件：\"" + file + L"\"无法合并，将自动跳过！\n";
    };
    EXPECT_EQ(Utf8ToWide(ReadFileBytes(dialogs)),
              unknown + skipped(endless) + unknown + skipped(huge) + L"save||Brevanto汇总文件|*.bvs\n");
    DWORD_PTR answer = 0;
    EXPECT_TRUE(SendMessageTimeoutW(host, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer));
    PostMessageW(host, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.Wait(kPatienceMs), 0);
}

// The start window in an installation folder whose programs are probes; Launcher itself runs
// under another name there, so the Launcher it starts is a probe too.
class LauncherStartWindow : public testing::Test {
protected:
    void SetUp() override {
        CreateDirectoryW(inst_.c_str(), nullptr);
        CreateDirectoryW(work_.c_str(), nullptr);
        ASSERT_TRUE(CopyFileW((BinDir() + L"\\Launcher.exe").c_str(), (inst_ + L"Starter.exe").c_str(), FALSE));
        for (const wchar_t* f : {L"brevanto.cfg", L"brevlib.dll"})
            ASSERT_TRUE(CopyFileW((BinDir() + L"\\" + f).c_str(), (inst_ + f).c_str(), FALSE)) << f;
        for (const wchar_t* name : {L"Launcher.exe", L"BrevTools.exe", L"BrevUpChkr.exe"})
            ASSERT_TRUE(CopyFileW(ProbeProgram().c_str(), (inst_ + name).c_str(), FALSE));
    }

    TempDir dir_;
    std::wstring inst_ = dir_.File(L"Brev Install") + L"\\";
    std::wstring work_ = dir_.File(L"Work");
};

HWND ChildWithText(HWND parent, const std::wstring& text) {
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (WindowText(c) == text) return c;
    return nullptr;
}

TEST_F(LauncherStartWindow, ButtonsStartTheirProgramAndTheUpdateCheckerStartsOnce) {
    struct Case {
        const wchar_t* button;
        std::wstring commandLine;
    } cases[] = {
        {L"工程图批量转换", Quoted(inst_ + L"Launcher.exe") + L" ExportDraw"},
        {L"合并汇总文件", Quoted(inst_ + L"Launcher.exe") + L" -BomImport \"jhjhj.jj\""},
        {L"文件管理器", Quoted(inst_ + L"BrevTools.exe")},
    };
    for (const Case& c : cases) {
        ScopedProbeLog log(dir_.File(L"starts.txt"));
        DeleteFileW(dir_.File(L"starts.txt").c_str());
        ChildProcess p(Quoted(inst_ + L"Starter.exe"), work_);
        const DWORD start = GetTickCount();
        HWND form = WaitForProcessWindow(p, L"TLauncherFrm", kPatienceMs);
        ASSERT_TRUE(form) << c.button;
        EXPECT_EQ(WindowText(form), L"BrevTools  — SolidWorks设计师辅助软件");
        RECT rc{};
        GetClientRect(form, &rc);
        EXPECT_EQ(rc.right, 436);
        EXPECT_EQ(rc.bottom, 270);
        EXPECT_FALSE(GetWindowLongW(form, GWL_STYLE) & WS_THICKFRAME);

        std::vector<ProbeStart> starts = log.WaitForStarts(1, kPatienceMs);
        const DWORD checkerAfter = GetTickCount() - start;
        ASSERT_EQ(starts.size(), 1u) << c.button;
        EXPECT_EQ(starts[0].program, L"BrevUpChkr.exe");
        EXPECT_EQ(starts[0].arguments, L"-hide");
        EXPECT_GE(checkerAfter, 900u) << "the checker waits for the timer's second";
        // A timer that fired again would start a second checker by now.
        Sleep(2500);
        ASSERT_EQ(log.Starts().size(), 1u) << c.button;

        HWND button = ChildWithText(form, c.button);
        ASSERT_TRUE(button) << c.button;
        PostMessageW(button, BM_CLICK, 0, 0);
        EXPECT_EQ(p.Wait(kPatienceMs), 0) << "the start window closes after starting";
        starts = log.WaitForStarts(2, kPatienceMs);
        ASSERT_EQ(starts.size(), 2u) << c.button;
        EXPECT_EQ(starts[1].commandLine, c.commandLine) << c.button;
        // No working folder of its own: the program starts in Launcher's.
        EXPECT_EQ(starts[1].workDir, work_) << c.button;
    }
}

// The help file is installed apart from the suite: without it the help label and F1 say so
// instead of opening an empty viewer.
TEST_F(LauncherStartWindow, HelpWithoutTheHelpFileSaysItIsNotInstalled) {
    const std::wstring dialogs = dir_.File(L"dialogs.txt");
    SetEnvironmentVariableW(L"BREV_DIALOG_LOG", dialogs.c_str());
    ChildProcess p(Quoted(inst_ + L"Starter.exe"), work_);
    SetEnvironmentVariableW(L"BREV_DIALOG_LOG", nullptr);
    HWND form = WaitForProcessWindow(p, L"TLauncherFrm", kPatienceMs);
    ASSERT_TRUE(form);
    HWND help = ChildWithText(form, L"帮助");
    ASSERT_TRUE(help);
    PostMessageW(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(help), STN_CLICKED), reinterpret_cast<LPARAM>(help));
    PostMessageW(form, WM_KEYDOWN, VK_F1, 1);
    PostMessageW(form, WM_KEYUP, VK_F1, 0xC0000001);
    const std::wstring line = L"信息|64|没有安装帮助文件：" + inst_ + L"Brevanto Help.chm\n";
    std::wstring text;
    for (DWORD start = GetTickCount(); text.size() < 2 * line.size() && GetTickCount() - start < kPatienceMs; Sleep(50))
        text = Utf8ToWide(ReadFileBytes(dialogs));
    EXPECT_EQ(text, line + line);
    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(p.Wait(kPatienceMs), 0);
}

} // namespace
