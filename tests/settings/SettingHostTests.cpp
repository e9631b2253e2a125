// setcore.dll hosted as the design program, BrevTools and Launcher host it: the frame the
// host takes over, OK writing the user's configuration database, the tool's close closing the host.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "AddinMainUnit.h"
#include "ConstUnit.h"
#include "Database.h"
#include "Form.h"
#include "ReadOptionUnit.h"
#include "TestSupport.h"
#include "commonfunction.h"

namespace {

// Searches depth first: child is both result and cursor, since FindWindowExW given the previous
// child returns the next sibling. Class names compare without case, captions exactly. The parent
// must be a real window, because with null FindWindowExW looks among the desktop's windows. Null
// means no match.
HWND FindButton(HWND parent, const wchar_t* text) {
    HWND child = nullptr;
    while ((child = FindWindowExW(parent, child, nullptr, nullptr))) {
        wchar_t cls[32] = {}, caption[64] = {};
        GetClassNameW(child, cls, 32);
        GetWindowTextW(child, caption, 64);
        if (!_wcsicmp(cls, L"Button") && !wcscmp(caption, text)) return child;
        if (HWND inner = FindButton(child, text)) return inner;
    }
    return nullptr;
}

TEST(HostedSettings, TheDialogFillsItsHostAndOkWritesTheOptions) {
    // The DLL's boxes are answered through the environment: No to creating a property file.
    TempDir dir;
    const std::wstring log = dir.File(L"boxes.txt");
    // The DLL runs in this process, so it sees these variables; they are cleared at the end so
    // that later tests do not inherit them.
    SetEnvironmentVariableW(L"BREV_DIALOG_LOG", log.c_str());
    SetEnvironmentVariableW(L"BREV_DIALOG_ANSWER", L"7");
    InitPaths(); // the same user configuration database as the DLL's own set-up
    {
        // With both rows gone, the 7 and 4 expected at the end can come only from OK. The block
        // closes the connection before the dialog opens.
        db::Connection c;
        OpenConfigDb(c);
        c.Exec(L"DELETE FROM BrevOptions WHERE OptionName IN ('BrevVersion', 'DrawToDXFVer')");
    }

    AddinDllFile = BinDir() + L"\\setcore.dll";
    AddinDllOrdinal = 1;
    // Held by pointer so that reset() can destroy the host in mid-test, before the check that the
    // DLL is unloaded.
    auto host = std::make_unique<TAddinForm>();
    ASSERT_TRUE(host->HasAddin());
    host->Show();
    ui::ProcessMessages();
    EXPECT_EQ(host->Text(), L"选项  - Brevanto");
    RECT rc;
    GetClientRect(host->Handle(), &rc);
    EXPECT_EQ(rc.right, 668);
    EXPECT_EQ(rc.bottom, 441);
    LONG style = GetWindowLongW(host->Handle(), GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    // The tool's client area must be as large as the host's, 668 by 441, or it would not fill the
    // frame.
    HWND tool = FindWindowExW(host->Handle(), nullptr, L"TSettingFrm", nullptr);
    ASSERT_TRUE(tool);
    RECT toolRc;
    GetClientRect(tool, &toolRc);
    EXPECT_EQ(toolRc.right, 668);
    EXPECT_EQ(toolRc.bottom, 441);

    HWND ok = FindButton(tool, L"确定");
    ASSERT_TRUE(ok);
    SendMessageW(ok, BM_CLICK, 0, 0);
    ui::ProcessMessages();
    EXPECT_FALSE(IsWindowVisible(host->Handle())) << "OK closes the host";
    host.reset();
    // GetModuleHandleW adds no reference, so null shows that destroying the host released the
    // DLL's last one.
    EXPECT_EQ(GetModuleHandleW(L"setcore.dll"), nullptr);
    SetEnvironmentVariableW(L"BREV_DIALOG_LOG", nullptr);
    SetEnvironmentVariableW(L"BREV_DIALOG_ANSWER", nullptr);

    // Comparing the whole log proves that exactly one box appeared. Its line is caption, flags and
    // text, with the flags in decimal: 4 + 32 = 36.
    EXPECT_EQ(Utf8ToWide(ReadFileBytes(log)),
              L"询问|" + std::to_wstring(MB_YESNO | MB_ICONQUESTION) + L"|没有设置SolidWorks自定义属性文件路径，是否自动创建？\n");
    EXPECT_EQ(ReadOptionInt(L"BrevVersion", 0), 7);
    EXPECT_EQ(ReadOptionInt(L"DrawToDXFVer", -1), 4);
}

TEST(HostedSettings, CancelClosesTheHost) {
    AddinDllFile = BinDir() + L"\\setcore.dll";
    AddinDllOrdinal = 1;
    auto host = std::make_unique<TAddinForm>();
    host->Show();
    ui::ProcessMessages();
    HWND tool = FindWindowExW(host->Handle(), nullptr, L"TSettingFrm", nullptr);
    ASSERT_TRUE(tool);
    SendMessageW(FindButton(tool, L"取消"), BM_CLICK, 0, 0);
    ui::ProcessMessages();
    EXPECT_FALSE(IsWindowVisible(host->Handle()));
    host.reset();
    EXPECT_EQ(GetModuleHandleW(L"setcore.dll"), nullptr);
}

} // namespace
