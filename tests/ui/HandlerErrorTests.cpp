#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BrevError.h"
#include "Database.h"
#include "Form.h"
#include "Grid.h"
#include "Menus.h"
#include "MessageBox.h"
#include "StdControls.h"
#include "TestSupport.h"

using namespace ui;

namespace {

constexpr UINT_PTR kTimer = 77;

// A form whose click, menu, shortcut, timer and grid edit all run `fail` first.
struct FailingForm : Form {
    explicit FailingForm(std::function<void()> fail) : fail_(std::move(fail)) {
        Create({.caption = L"出错的窗口", .clientSize = {480, 300}});
        btn.Create(*this, {.bounds = {8, 8, 90, 25}, .text = L"执行"});
        btn.onClick = [this] { Run(); };
        act.Create(*this, {.caption = L"运行", .shortcut = kCtrl | 'R'});
        act.onExecute = [this] { Run(); };
        menu.Add(L"文件(&F)").Add(act);
        SetMenu(&menu);
        grid.Create(*this, {.bounds = {8, 40, 400, 200}, .columns = {{.title = L"名称", .width = 200}}});
        grid.AddRow({L"a"});
        grid.onEditDone = [this](int, int, const std::wstring&) { Run(); };
        onMessage = [this](UINT msg, WPARAM wp, LPARAM, LRESULT&) {
            if (msg != WM_TIMER || wp != kTimer) return false;
            KillTimer(Handle(), kTimer);
            Run();
            return true;
        };
        Show();
    }
    void Run() {
        ++runs;
        if (failing) fail_();
    }

    Button btn;
    Action act;
    MainMenu menu;
    Grid grid;
    int runs = 0;
    bool failing = true;

private:
    std::function<void()> fail_;
};

void Pump() {
    for (int i = 0; i < 3; ++i) ProcessMessages();
}

void PressKey(HWND h, WORD vk, bool ctrl = false) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = ctrl ? 0x80 : 0;
    SetKeyboardState(keys);
    PostMessageW(h, WM_KEYDOWN, vk, 1);
    PostMessageW(h, WM_KEYUP, vk, 0xC0000001);
    Pump();
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
}

struct Trigger {
    const char* name;
    std::function<void(FailingForm&)> fire;
};

const Trigger kTriggers[] = {
    {"click", [](FailingForm& f) { SendMessageW(f.btn.Handle(), BM_CLICK, 0, 0); }},
    {"menu",
     [](FailingForm& f) {
         HMENU sub = GetSubMenu(GetMenu(f.Handle()), 0);
         SendMessageW(f.Handle(), WM_COMMAND, GetMenuItemID(sub, 0), 0);
     }},
    {"shortcut",
     [](FailingForm& f) {
         ::SetFocus(f.btn.Handle());
         PressKey(f.btn.Handle(), 'R', true);
     }},
    {"timer",
     [](FailingForm& f) {
         SetTimer(f.Handle(), kTimer, 10, nullptr);
         for (int i = 0; i < 100 && f.runs == 0; ++i) {
             Sleep(10);
             ProcessMessages();
         }
     }},
    {"grid edit",
     [](FailingForm& f) {
         f.grid.SetRow(0);
         f.grid.SetCol(0);
         ::SetFocus(f.grid.Handle());
         PressKey(f.grid.Handle(), VK_F2);
         SetWindowTextW(f.grid.InplaceEditor().Handle(), L"b");
         PressKey(f.grid.InplaceEditor().Handle(), VK_RETURN);
     }},
};

struct Failure {
    const char* name;
    std::function<void()> fail;
    std::wstring text; // the box's text starts with it
};

} // namespace

// An exception from any handler becomes one error box owned by the window, with the error's own
// text; the window goes on answering and its next click runs normally.
TEST(HandlerErrors, EveryKindFromEveryHandlerBecomesOneBoxOwnedByTheWindow) {
    TempDir dir;
    std::wstring dbPath = dir.File(L"x.db");
    const Failure failures[] = {
        {"BrevError", [] { throw BrevError(L"项目文件出错"); }, L"项目文件出错"},
        {"database",
         [&] {
             db::Connection c;
             c.Open(dbPath, L"");
             c.Exec(L"SELECT * FROM NoSuchTable");
         },
         L"no such table: NoSuchTable\r\nSELECT * FROM NoSuchTable"},
        {"runtime_error", [] { throw std::runtime_error("stoi"); }, L"stoi"},
        {"unknown", [] { throw 42; }, L"Unknown error"},
    };
    for (const Failure& failure : failures) {
        for (const Trigger& t : kTriggers) {
            SCOPED_TRACE(std::string(failure.name) + " from " + t.name);
            FailingForm f(failure.fail);
            ScopedDialogRecorder boxes;
            t.fire(f);
            Pump();
            ASSERT_EQ(f.runs, 1);
            ASSERT_EQ(boxes.Records().size(), 1u);
            const DialogRecord& r = boxes.Records()[0];
            EXPECT_EQ(r.owner, f.Handle());
            EXPECT_EQ(r.caption, L"错误");
            EXPECT_TRUE(r.flags & MB_ICONERROR);
            EXPECT_EQ(r.text, failure.text);
            // Still there and answering: a message comes back, and the next click works.
            DWORD_PTR res = 0;
            EXPECT_TRUE(SendMessageTimeoutW(f.Handle(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &res));
            EXPECT_TRUE(IsWindowVisible(f.Handle()));
            f.failing = false;
            SendMessageW(f.btn.Handle(), BM_CLICK, 0, 0);
            EXPECT_EQ(f.runs, 2);
            EXPECT_EQ(boxes.Records().size(), 1u);
        }
    }
}

// A handler that fails again while its box is up (a repeating timer) adds no second box.
TEST(HandlerErrors, AFailureWhileTheBoxIsUpShowsNoSecondBox) {
    FailingForm f([] { throw BrevError(L"再次出错"); });
    int shown = 0;
    ScopedDialogRecorder outer;
    DialogHook previous = SetDialogHook([&](const DialogRecord&) {
        ++shown;
        SendMessageW(f.btn.Handle(), BM_CLICK, 0, 0); // fails again inside the box
        return IDOK;
    });
    SendMessageW(f.btn.Handle(), BM_CLICK, 0, 0);
    SetDialogHook(previous);
    EXPECT_EQ(f.runs, 2);
    EXPECT_EQ(shown, 1);
}

namespace {

// A form whose paint fails while `failing` is set.
struct FailingPaintForm : Form {
    FailingPaintForm() {
        Create({.caption = L"绘制出错的窗口", .clientSize = {640, 480}});
        onMessage = [this](UINT msg, WPARAM, LPARAM, LRESULT& result) {
            if (msg != WM_PAINT) return false;
            ++paints;
            if (failing) throw BrevError(L"绘制出错");
            PAINTSTRUCT ps;
            BeginPaint(Handle(), &ps);
            EndPaint(Handle(), &ps);
            result = 0;
            return true;
        };
        Show();
        // Over the middle of the screen, where the box comes up.
        SetWindowPos(Handle(), nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) - 40,
                     SWP_NOZORDER);
    }
    int paints = 0;
    bool failing = true;
};

// Closes each real message box of the thread as a user does, with Enter, a moment after it shows;
// once it is gone, the window it covered asks to be painted, as an uncovered window does
// (Wine keeps the window's picture and does not ask by itself).
struct BoxCloser {
    BoxCloser() {
        instance = this;
        timer = SetTimer(nullptr, 0, 100, Tick);
    }
    ~BoxCloser() {
        KillTimer(nullptr, timer);
        instance = nullptr;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        BoxCloser& self = *instance;
        if (self.covering && !IsWindow(self.covering)) {
            self.covering = nullptr;
            if (IsWindow(self.covered)) RedrawWindow(self.covered, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        }
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND w, LPARAM) -> BOOL {
                wchar_t cls[16] = {};
                GetClassNameW(w, cls, 16);
                if (wcscmp(cls, L"#32770") != 0 || !IsWindowVisible(w)) return TRUE;
                BoxCloser& self = *instance;
                if (std::find(self.closed.begin(), self.closed.end(), w) == self.closed.end()) {
                    self.closed.push_back(w);
                    self.covering = w;
                    self.covered = GetWindow(w, GW_OWNER);
                    wchar_t caption[64] = {};
                    GetWindowTextW(w, caption, 64);
                    self.captions.push_back(caption);
                    if (self.onBox) self.onBox();
                }
                PostMessageW(w, WM_KEYDOWN, VK_RETURN, 1);
                PostMessageW(w, WM_KEYUP, VK_RETURN, 0xC0000001);
                return TRUE;
            },
            0);
    }
    // Lets the window run for a while, boxes included.
    static void Run(DWORD ms) {
        DWORD start = GetTickCount();
        while (GetTickCount() - start < ms) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            ProcessMessages();
        }
    }

    static inline BoxCloser* instance = nullptr;
    UINT_PTR timer = 0;
    HWND covering = nullptr, covered = nullptr;
    std::vector<HWND> closed;
    std::vector<std::wstring> captions;
    std::function<void()> onBox;
};

} // namespace

// Closing the box of a failing paint uncovers the window, which paints and fails again: that
// shows no further box until a paint of the window has succeeded.
TEST(HandlerErrors, AFailingPaintShowsOneBoxUntilAPaintSucceeds) {
    FailingPaintForm f;
    BoxCloser closer;
    // A fault that would show box after box ends after the fifth, so the test ends.
    closer.onBox = [&] {
        if (closer.closed.size() >= 5) f.failing = false;
    };
    RedrawWindow(f.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    BoxCloser::Run(2000);
    EXPECT_EQ(closer.closed.size(), 1u);
    EXPECT_EQ(closer.captions, std::vector<std::wstring>{L"错误"});
    // Still failing, uncovered and asked again: no box.
    int paints = f.paints;
    RedrawWindow(f.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    BoxCloser::Run(500);
    EXPECT_GT(f.paints, paints);
    EXPECT_EQ(closer.closed.size(), 1u);

    // A paint that succeeds; the next failure shows its box again, once.
    f.failing = false;
    RedrawWindow(f.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    f.failing = true;
    RedrawWindow(f.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    BoxCloser::Run(2000);
    EXPECT_EQ(closer.closed.size(), 2u);
    f.failing = false;
}
