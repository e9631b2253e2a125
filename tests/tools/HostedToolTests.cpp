// The tool DLLs as the programs host them, in a program of their own: each DLL registers its
// window classes for itself.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>

#include "AddinMainUnit.h"
#include "Form.h"
#include "PathMessage.h"
#include "TestSupport.h"
#include "commonfunction.h"

// Hosted as the programs host it: the DLL answers by ordinal, and a list window that closed
// itself is freed once, by the DLL's object, when the host lets go.
TEST(HostedList, SheetstdAnswersTheFrameAndSurvivesClosingItself) {
    AddinDllFile = L"sheetstd.dll";
    AddinDllOrdinal = 1;
    auto host = std::make_unique<TAddinForm>();
    ASSERT_TRUE(host->HasAddin());
    host->Show();
    ui::ProcessMessages();
    EXPECT_EQ(host->Text(), L"Brevanto - 图纸格式和标准");
    RECT rc;
    GetClientRect(host->Handle(), &rc);
    EXPECT_EQ(rc.right, 550);
    EXPECT_EQ(rc.bottom, 450);
    EXPECT_TRUE(GetWindowLongW(host->Handle(), GWL_STYLE) & WS_THICKFRAME);
    EXPECT_TRUE(GetWindowLongW(host->Handle(), GWL_STYLE) & WS_MAXIMIZEBOX);
    HWND tool = FindWindowExW(host->Handle(), nullptr, L"TSheetStdFrm", nullptr);
    ASSERT_TRUE(tool);

    host->FilesAddTo(L"C:\\a\\x.slddrw\r\nC:\\a\\y.slddrw\r\n");
    HWND list = FindWindowExW(tool, nullptr, L"LISTBOX", nullptr);
    ASSERT_TRUE(list);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);

    SendMessageW(tool, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(tool));
    SetWindowPos(host->Handle(), nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
    host->FilesAddTo(L"C:\\a\\z.slddrw");
    ui::ProcessMessages();
    host.reset();
    EXPECT_EQ(GetModuleHandleW(L"sheetstd.dll"), nullptr);
}

// drawout hosted: two paths by the path message, sent as another program sends them, arrive
// in the list and bring the host to the front.
TEST(HostedList, DrawoutTakesPathMessagesAndComesToTheFront) {
    AddinDllFile = L"drawout.dll";
    AddinDllOrdinal = 1;
    auto host = std::make_unique<TAddinForm>();
    ASSERT_TRUE(host->HasAddin());
    host->Show();
    ui::ProcessMessages();
    EXPECT_EQ(host->Text(), L"Brevanto - 工程图转换");
    HWND tool = FindWindowExW(host->Handle(), nullptr, L"TExportDrawFrm", nullptr);
    ASSERT_TRUE(tool);
    HWND list = FindWindowExW(tool, nullptr, L"LISTBOX", nullptr);
    ASSERT_TRUE(list);

    ui::Form other;
    other.Create({.caption = L"another program", .clientSize = {300, 200}});
    other.Show();
    ui::ProcessMessages();
    ASSERT_EQ(GetForegroundWindow(), other.Handle());

    std::optional<LRESULT> answer;
    std::thread sender([&] { answer = SendPathMessage(tool, L"C:\\a\\one.slddrw\r\nC:\\b\\two.slddrw"); });
    for (int i = 0; i < 500 && !answer; ++i) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        ui::ProcessMessages();
    }
    sender.join();
    EXPECT_EQ(answer, 1);
    ui::ProcessMessages();
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(GetForegroundWindow(), host->Handle());
    host.reset();
    EXPECT_EQ(GetModuleHandleW(L"drawout.dll"), nullptr);
}

// F1 anywhere in a list window or in partswap's window opens its topic of the suite's help file (the DLL's own copy of
// the start seam logs it).
TEST(HostedList, F1OpensTheToolsHelpTopic) {
    TempDir dir;
    const std::wstring log = dir.File(L"starts.txt");
    SetEnvironmentVariableW(L"BREV_START_LOG", log.c_str());
    const std::pair<const wchar_t*, const wchar_t*> tools[] = {
        {L"sheetstd.dll", L"/4.BrevTools%20工具/7.替换图纸格式和标准/1.添加文件.htm"},
        {L"drawout.dll", L"/4.BrevTools%20工具/3.工程图批量转换/1.工程图批量转换.htm"},
        {L"partswap.dll", L"/4.BrevTools%20工具/4.替换依赖文件/1.替换依赖文件.htm"}};
    for (auto [dll, topic] : tools) {
        AddinDllFile = dll;
        AddinDllOrdinal = 1;
        auto host = std::make_unique<TAddinForm>();
        host->Show();
        ui::ProcessMessages();
        HWND tool = GetWindow(host->Handle(), GW_CHILD);
        HWND list = FindWindowExW(tool, nullptr, L"LISTBOX", nullptr);
        ASSERT_TRUE(list) << dll;
        MSG up{list, WM_KEYUP, VK_F1, 0};
        ui::DispatchOne(up);
        host.reset();
    }
    SetEnvironmentVariableW(L"BREV_START_LOG", nullptr);
    std::wstring logged = Utf8ToWide(ReadFileBytes(log));
    EXPECT_NE(logged.find(L"Brevanto Help.chm::/Brevanto" + std::wstring(tools[0].second)), std::wstring::npos) << WideToUtf8(logged);
    EXPECT_NE(logged.find(L"Brevanto Help.chm::/Brevanto" + std::wstring(tools[1].second)), std::wstring::npos) << WideToUtf8(logged);
    EXPECT_NE(logged.find(L"Brevanto Help.chm::/Brevanto" + std::wstring(tools[2].second)), std::wstring::npos) << WideToUtf8(logged);
    EXPECT_EQ(std::count(logged.begin(), logged.end(), L'\n'), 3);
}

// The two fixed windows hosted as Launcher hosts them: what the host takes over from
// GetFormInfo, and no help on F1 where the window has none.
TEST(HostedFixed, PartswapAndGuidekitGiveTheirFrameAndGuidekitHasNoHelp) {
    struct Case {
        const wchar_t* dll;
        int ordinal;
        const wchar_t* toolClass;
        const wchar_t* caption;
        LONG width, height;
        LONG styleOn, styleOff;
    } cases[] = {
        {L"partswap.dll", 1, L"TPartSwapFrm", L"Brevanto - 替换依赖文件", 555, 240, WS_SYSMENU | WS_MINIMIZEBOX,
         WS_THICKFRAME | WS_MAXIMIZEBOX},
        {L"guidekit.dll", 2, L"TguiderFrm", L"Brevanto 新功能介绍", 695, 508, WS_SYSMENU,
         WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX},
    };
    TempDir dir;
    const std::wstring log = dir.File(L"starts.txt");
    SetEnvironmentVariableW(L"BREV_START_LOG", log.c_str());
    for (const Case& c : cases) {
        AddinDllFile = c.dll;
        AddinDllOrdinal = c.ordinal;
        auto host = std::make_unique<TAddinForm>();
        ASSERT_TRUE(host->HasAddin()) << c.dll;
        host->Show();
        ui::ProcessMessages();
        EXPECT_EQ(host->Text(), c.caption);
        RECT rc;
        GetClientRect(host->Handle(), &rc);
        EXPECT_EQ(rc.right, c.width) << c.dll;
        EXPECT_EQ(rc.bottom, c.height) << c.dll;
        LONG style = GetWindowLongW(host->Handle(), GWL_STYLE);
        EXPECT_EQ(style & c.styleOn, c.styleOn) << c.dll;
        EXPECT_EQ(style & c.styleOff, 0) << c.dll;
        HWND tool = FindWindowExW(host->Handle(), nullptr, c.toolClass, nullptr);
        ASSERT_TRUE(tool) << c.dll;
        // Files handed over or dropped are taken and ignored.
        host->FilesAddTo(L"C:\\a\\x.slddrw\r\n");
        if (c.ordinal == 2) {
            MSG up{tool, WM_KEYUP, VK_F1, 0};
            ui::DispatchOne(up);
        }
        // The tool's close closes its host.
        SendMessageW(tool, WM_CLOSE, 0, 0);
        ui::ProcessMessages();
        EXPECT_FALSE(IsWindowVisible(host->Handle())) << c.dll;
        host.reset();
        EXPECT_EQ(GetModuleHandleW(c.dll), nullptr);
    }
    SetEnvironmentVariableW(L"BREV_START_LOG", nullptr);
    EXPECT_EQ(ReadFileBytes(log), "") << "guidekit has no help key";
}

// listjoin's two windows as Launcher hosts them: the merge window (2) takes the host's text as
// one row, opens its help topic on F1 and, closed on its own, leaves its host open; the export
// window (1) answers its dialog frame and closes its host with it.
TEST(HostedListjoin, TheMergeAndTheExportWindowGiveTheirFrames) {
    TempDir dir;
    const std::wstring log = dir.File(L"starts.txt");
    SetEnvironmentVariableW(L"BREV_START_LOG", log.c_str());
    AddinDllFile = L"listjoin.dll";
    AddinDllOrdinal = 2;
    auto host = std::make_unique<TAddinForm>();
    ASSERT_TRUE(host->HasAddin());
    host->Show();
    ui::ProcessMessages();
    EXPECT_EQ(host->Text(), L"Brevanto - 合并汇总文件");
    RECT rc;
    GetClientRect(host->Handle(), &rc);
    EXPECT_EQ(rc.right, 600);
    EXPECT_EQ(rc.bottom, 400);
    LONG style = GetWindowLongW(host->Handle(), GWL_STYLE);
    EXPECT_EQ(style & (WS_SYSMENU | WS_MINIMIZEBOX), WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0);
    HWND tool = FindWindowExW(host->Handle(), nullptr, L"TImportListFrm", nullptr);
    ASSERT_TRUE(tool);
    HWND list = FindWindowExW(tool, nullptr, WC_LISTVIEWW, nullptr);
    ASSERT_TRUE(list);
    host->FilesAddTo(L"C:\\bom\\a.bvs");
    host->FilesAddTo(L"C:\\bom\\b.bvs");
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
    MSG up{list, WM_KEYUP, VK_F1, 0};
    ui::DispatchOne(up);
    SendMessageW(tool, WM_CLOSE, 0, 0);
    ui::ProcessMessages();
    EXPECT_FALSE(IsWindow(tool));
    EXPECT_TRUE(IsWindowVisible(host->Handle())) << "a list window closes alone";
    host.reset();
    EXPECT_EQ(GetModuleHandleW(L"listjoin.dll"), nullptr);
    SetEnvironmentVariableW(L"BREV_START_LOG", nullptr);
    EXPECT_NE(Utf8ToWide(ReadFileBytes(log)).find(L"Brevanto Help.chm::/Brevanto/4.BrevTools%20工具/2.合并汇总文件/1.汇总文件.htm"),
              std::wstring::npos);

    AddinDllOrdinal = 1;
    host = std::make_unique<TAddinForm>();
    ASSERT_TRUE(host->HasAddin());
    host->Show();
    ui::ProcessMessages();
    EXPECT_EQ(host->Text(), L"Brevanto - 导出材料明细表");
    GetClientRect(host->Handle(), &rc);
    EXPECT_EQ(rc.right, 380);
    EXPECT_EQ(rc.bottom, 160);
    style = GetWindowLongW(host->Handle(), GWL_STYLE);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    tool = FindWindowExW(host->Handle(), nullptr, L"TExportListFrm", nullptr);
    ASSERT_TRUE(tool);
    SendMessageW(tool, WM_CLOSE, 0, 0);
    ui::ProcessMessages();
    EXPECT_FALSE(IsWindowVisible(host->Handle())) << "the export window closes its host";
    host.reset();
    EXPECT_EQ(GetModuleHandleW(L"listjoin.dll"), nullptr);
}
