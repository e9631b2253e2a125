#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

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
