/*
 * Sends paths between windows as WM_COPYDATA and checks both ends: SendPathMessage must deliver
 * the text with its null and hand back the receiver's answer, and ReadPathMessage must respect the
 * byte count and the id. A receiver on a second thread that handles no messages shows that the
 * send ends without an answer once its time is up.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <thread>

#include "PathMessage.h"
#include "TestSupport.h"

namespace {

struct Received {
    DWORD bytes = 0;
    // Starts at a value other than the expected 0, so a message that never arrived cannot pass for
    // one with a zero id.
    ULONG_PTR id = 99;
    WPARAM wParam = 99;
    std::wstring text;
};
Received gReceived;

LRESULT CALLBACK ReceiverProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COPYDATA) {
        auto cds = reinterpret_cast<COPYDATASTRUCT*>(lp);
        gReceived.bytes = cds->cbData;
        gReceived.id = cds->dwData;
        gReceived.wParam = wp;
        // The text is copied here because WM_COPYDATA memory is valid only while the message is
        // being handled.
        gReceived.text = ReadPathMessage(wp, lp).value_or(L"(none)");
        return 1;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

} // namespace

TEST(PathMessage, CarriesTheTextWithItsNull) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ReceiverProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"BrevPathMessageTest";
    RegisterClassW(&wc);
    HWND h = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(h);

    const std::wstring path = L"C:\\BOM\\汇总表\\a1234.bvs"; // 20 characters
    ASSERT_EQ(path.size(), 20u);
    // The window belongs to this thread, so ReceiverProc has run and filled gReceived by the time
    // the send returns; 1 is its result.
    EXPECT_EQ(SendPathMessage(h, path), 1);
    // 20 characters and the null make 21 units of two bytes, 42 in all.
    EXPECT_EQ(gReceived.bytes, 42u);
    EXPECT_EQ(gReceived.id, 0u);
    EXPECT_EQ(gReceived.wParam, 0u);
    EXPECT_EQ(gReceived.text, path);
    DestroyWindow(h);
}

TEST(PathMessage, ReadsNoFurtherThanTheByteCount) {
    wchar_t noNull[3] = {L'a', L'b', L'c'};
    // The count covers 4 of the 6 bytes, so the reader must stop after "ab" although no null
    // follows.
    COPYDATASTRUCT cds{0, sizeof(wchar_t) * 2, noNull};
    EXPECT_EQ(ReadPathMessage(0, reinterpret_cast<LPARAM>(&cds)).value(), L"ab");
    COPYDATASTRUCT other{7, sizeof(noNull), noNull};
    EXPECT_FALSE(ReadPathMessage(0, reinterpret_cast<LPARAM>(&other)).has_value());
}

// A receiver that hangs never holds its sender: the send gives up after its bound.
TEST(PathMessage, ASenderDoesNotWaitForAHungReceiver) {
    HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HWND receiver = nullptr;
    std::thread owner([&] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"BrevPathMessageHung";
        RegisterClassW(&wc);
        // A window's messages are handled by the thread that created it, and only that thread can
        // destroy it, so both calls stay in this lambda.
        receiver = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
        SetEvent(created);
        // Busy without answering its messages.
        WaitForSingleObject(release, kPatienceMs);
        DestroyWindow(receiver);
    });
    // The event also orders the threads: receiver is assigned before it is set and read only after
    // this wait.
    WaitForSingleObject(created, kPatienceMs);
    ASSERT_TRUE(receiver);
    DWORD start = GetTickCount();
    EXPECT_FALSE(SendPathMessage(receiver, L"C:\\x\\a.bvs", 300).has_value());
    DWORD waited = GetTickCount() - start;
    EXPECT_LT(waited, 300u + kSlackMs);
    SetEvent(release);
    owner.join();
    EXPECT_FALSE(SendPathMessage(receiver, L"C:\\x\\a.bvs", 300).has_value()) << "a window that is gone";
    CloseHandle(created);
    CloseHandle(release);
}
