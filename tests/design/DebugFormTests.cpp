/*
 * Checks that closing the debug window only hides it, so its lines are still there at the next
 * Show.
 */
#include <gtest/gtest.h>

#include "DebugUnit.h"

TEST(DebugWindow, HidesOnCloseAndKeepsItsLines) {
    TDebugForm f;
    EXPECT_EQ(f.Text(), L"调试信息窗口");
    RECT r;
    GetClientRect(f.Handle(), &r);
    EXPECT_EQ(r.right, 560);
    EXPECT_EQ(r.bottom, 103);
    DWORD memoStyle = GetWindowLongW(f.Memo1.Handle(), GWL_STYLE);
    EXPECT_TRUE(memoStyle & ES_READONLY);
    EXPECT_EQ(memoStyle & (WS_HSCROLL | WS_VSCROLL), DWORD(WS_HSCROLL | WS_VSCROLL));
    GetClientRect(f.Memo1.Handle(), &r);
    RECT w;
    // The outer rectangle counts the vertical scroll bar, which the memo's client rectangle leaves
    // out, so its width compares with the form's 560.
    GetWindowRect(f.Memo1.Handle(), &w);
    EXPECT_EQ(w.right - w.left, 560); // fills the window

    f.Show();
    f.Memo1.AddLine(L"2024-01-01 10:00:00 打开项目");
    f.Memo1.AddLine(L"第二行");
    // Sent, not posted, so the close is handled before the checks below.
    SendMessageW(f.Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(f.Handle()));
    EXPECT_FALSE(IsWindowVisible(f.Handle()));
    EXPECT_EQ(f.Memo1.Lines(), (std::vector<std::wstring>{L"2024-01-01 10:00:00 打开项目", L"第二行"}));
    f.Show();
    EXPECT_TRUE(IsWindowVisible(f.Handle()));
}
