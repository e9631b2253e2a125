// Windows driven by keys as a user's keys arrive: SendInput puts them into the system's input
// queue, so the modifier states, the message loop and the dialog manager all take part.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Containers.h"
#include "Form.h"
#include "Grid.h"
#include "Menus.h"
#include "MessageBox.h"
#include "StdControls.h"
#include "TestSupport.h"
#include "TreeView.h"

using namespace ui;

namespace {

void Pump() {
    for (int i = 0; i < 4; ++i) {
        ProcessMessages();
        Sleep(5);
    }
    ProcessMessages();
}

// A chord: the keys go down in order and come up in reverse.
void SendChord(std::initializer_list<WORD> keys) {
    SendKeyChord(keys);
}

void Press(std::initializer_list<WORD> keys) {
    SendChord(keys);
    Pump();
}

// A form in front, as the user's window is when they type.
struct KeyForm : Form {
    explicit KeyForm(SIZE client = {420, 300}, uint8_t border = bsSizeable) {
        Create({.caption = L"键盘", .clientSize = client, .borderStyle = border});
    }
    void Front() {
        Show();
        SetForegroundWindow(Handle());
        Pump();
    }
};

// Runs `work` once from inside whatever loop is running (a modal form's, a message box's).
struct Soon {
    static inline std::function<void()> work;
    static void CALLBACK Fire(HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        auto w = std::move(work);
        work = nullptr;
        if (w) w();
    }
    explicit Soon(std::function<void()> w, UINT ms = 50) {
        work = std::move(w);
        SetTimer(nullptr, 0, ms, Fire);
    }
};

// A modal loop that the test's keys should end; the timer ends it instead of hanging.
struct Deadline {
    UINT_PTR id;
    static inline HWND target;
    static inline bool passed;
    explicit Deadline(HWND form) {
        target = form;
        passed = false;
        id = SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR, DWORD) {
            passed = true;
            ShowWindow(target, SW_HIDE);
        });
    }
    ~Deadline() {
        KillTimer(nullptr, id);
        EXPECT_FALSE(passed) << "the keys did not end the modal loop";
    }
};

bool HasDefaultFrame(const Button& b) {
    return (GetWindowLongW(b.Handle(), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

} // namespace

// A memo posts WM_CLOSE to its parent on Esc; the panel around it stays.
TEST(KeyboardEsc, EscInAMemoLeavesItsPanel) {
    KeyForm f;
    Panel panel;
    panel.Create(f, {.bounds = {10, 10, 300, 200}});
    Memo memo;
    memo.Create(panel, {.bounds = {8, 8, 280, 120}, .text = L"第一行"});
    Button apply;
    apply.Create(panel, {.bounds = {8, 150, 75, 25}, .text = L"应用"});
    f.Front();
    memo.SetFocus();
    Press({VK_ESCAPE});
    EXPECT_TRUE(IsWindow(panel.Handle()));
    EXPECT_TRUE(IsWindowVisible(panel.Handle()));
    EXPECT_TRUE(IsWindow(memo.Handle()));
    EXPECT_TRUE(IsWindowVisible(f.Handle())); // not a dialog: Esc closes nothing
    // Whoever sends it, a container does not close.
    PostMessageW(panel.Handle(), WM_CLOSE, 0, 0);
    Pump();
    EXPECT_TRUE(IsWindow(panel.Handle()));
}

// Esc closes a dialog that has no Cancel button, from an edit and from a memo alike.
TEST(KeyboardEsc, EscClosesADialogWithoutCancel) {
    for (bool inMemo : {false, true}) {
        KeyForm owner;
        owner.Front();
        KeyForm dlg({300, 160}, bsDialog);
        Edit name;
        name.Create(dlg, {.bounds = {10, 10, 200, 21}});
        Memo note;
        note.Create(dlg, {.bounds = {10, 40, 200, 60}});
        Button ok;
        ok.Create(dlg, {.bounds = {110, 120, 75, 25}, .text = L"确定", .isDefault = true, .modalResult = mrOk});
        dlg.onShow = [&] { (inMemo ? static_cast<Control&>(note) : name).SetFocus(); };
        Soon esc([&] {
            (inMemo ? static_cast<Control&>(note) : name).SetFocus();
            SendChord({VK_ESCAPE});
        });
        Deadline d(dlg.Handle());
        EXPECT_EQ(dlg.ShowModal(), mrCancel) << inMemo;
        EXPECT_FALSE(IsWindowVisible(dlg.Handle()));
        EXPECT_TRUE(IsWindow(note.Handle()));
    }
}

// Clicks and Tab leave each group's choice to that group; Tab stops once per group, at its
// checked button; the arrows move the choice within the group only.
TEST(KeyboardRadio, TwoGroupsSideBySideKeepTheirChoices) {
    KeyForm f;
    Edit first;
    first.Create(f, {.bounds = {10, 10, 150, 21}});
    RadioGroup left, right;
    left.Create(f, {.bounds = {10, 40, 150, 100}, .caption = L"计数", .items = {L"一", L"二", L"三"}, .itemIndex = 1});
    right.Create(f, {.bounds = {170, 40, 150, 100}, .caption = L"输出", .items = {L"甲", L"乙"}, .itemIndex = 0});
    // Plain radio buttons of one parent are one group, also with an edit made between them.
    RadioButton plainA, plainB;
    Edit custom;
    plainA.Create(f, {.bounds = {10, 150, 100, 17}, .text = L"新建", .checked = true});
    custom.Create(f, {.bounds = {110, 150, 80, 21}});
    plainB.Create(f, {.bounds = {200, 150, 100, 17}, .text = L"打开"});
    Button ok;
    ok.Create(f, {.bounds = {10, 180, 75, 25}, .text = L"确定"});
    f.Front();
    auto state = [&] {
        return std::vector<int>{left.ItemIndex(), right.ItemIndex(), plainA.Checked() ? 0 : plainB.Checked() ? 1 : -1};
    };
    auto click = [&](HWND h) {
        PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        PostMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
        Pump();
    };

    click(plainB.Handle());
    EXPECT_EQ(state(), (std::vector<int>{1, 0, 1}));
    click(right.Button(1).Handle());
    EXPECT_EQ(state(), (std::vector<int>{1, 1, 1}));
    click(left.Button(2).Handle());
    EXPECT_EQ(state(), (std::vector<int>{2, 1, 1}));

    first.SetFocus();
    std::vector<HWND> stops;
    for (int i = 0; i < 6; ++i) {
        Press({VK_TAB});
        stops.push_back(GetFocus());
        EXPECT_EQ(state(), (std::vector<int>{2, 1, 1})) << i;
    }
    EXPECT_EQ(stops, (std::vector<HWND>{left.Button(2).Handle(), right.Button(1).Handle(), plainB.Handle(),
                                        custom.Handle(), ok.Handle(), first.Handle()}));
    Press({VK_SHIFT, VK_TAB});
    EXPECT_EQ(GetFocus(), ok.Handle());

    left.Button(2).SetFocus();
    Press({VK_DOWN}); // wraps within the group
    EXPECT_EQ(state(), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(GetFocus(), left.Button(0).Handle());
    Press({VK_UP});
    EXPECT_EQ(state(), (std::vector<int>{2, 1, 1}));
    plainB.SetFocus();
    Press({VK_LEFT});
    EXPECT_EQ(state(), (std::vector<int>{2, 1, 0}));
    // The tab stop followed the choice.
    first.SetFocus();
    Press({VK_TAB});
    EXPECT_EQ(GetFocus(), left.Button(2).Handle());
}

// Wine's own tree control keeps the system keys for itself: with the focus on a bare tree,
// Alt+F4 never reaches the window (after Tab, on a button, it does). The layer's tree hands
// them to the window, so Alt+F4 closes it from the tree as from any other control.
TEST(KeyboardTree, AltF4ClosesTheWindowFromTheTree) {
    for (bool bare : {true, false}) {
        SCOPED_TRACE(bare ? "a bare tree control" : "the layer's tree");
        KeyForm f;
        int asked = 0;
        f.onCloseQuery = [&] {
            ++asked;
            return false; // stays open for the next press
        };
        TreeView tree;
        HWND treeHandle = nullptr;
        if (bare) {
            treeHandle = CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"",
                                         WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASLINES | TVS_LINESATROOT, 10, 10, 200,
                                         150, f.Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
            TVINSERTSTRUCTW ins{};
            ins.hParent = TVI_ROOT;
            ins.hInsertAfter = TVI_LAST;
            ins.item.mask = TVIF_TEXT;
            ins.item.pszText = const_cast<wchar_t*>(L"机架");
            TreeView_SelectItem(treeHandle, TreeView_InsertItem(treeHandle, &ins));
        } else {
            tree.Create(f, {.bounds = {10, 10, 200, 150}, .checkBoxes = true});
            tree.Select(tree.AddChild(nullptr, L"机架"));
            treeHandle = tree.Handle();
        }
        Button ok;
        ok.Create(f, {.bounds = {220, 10, 75, 25}, .text = L"确定"});
        f.Front();
        SetFocus(treeHandle);
        Pump();
        ASSERT_EQ(GetFocus(), treeHandle);
        Press({VK_MENU, VK_F4});
        EXPECT_EQ(asked, bare ? 0 : 1);
        Press({VK_TAB});
        ASSERT_EQ(GetFocus(), ok.Handle());
        Press({VK_MENU, VK_F4});
        EXPECT_EQ(asked, bare ? 1 : 2);
        if (bare) DestroyWindow(treeHandle);
    }
}

// Space ticks or unticks the selected node once, and says so after the tick changed; a key
// that moves the selection says that it was a key.
TEST(KeyboardTree, SpaceTicksTheSelectedNodeAndArrowsSayTheyMovedIt) {
    KeyForm f;
    TreeView tree;
    tree.Create(f, {.bounds = {10, 10, 200, 150}, .checkBoxes = true});
    TreeView::Node frame = tree.AddChild(nullptr, L"机架");
    TreeView::Node bolt = tree.AddChild(frame, L"螺栓");
    tree.Expand(frame);
    tree.Select(frame);
    std::vector<std::wstring> events;
    tree.onKeyCheck = [&](TreeView::Node n) {
        events.push_back(L"tick " + tree.NodeText(n) + (tree.Checked(n) ? L" on" : L" off"));
    };
    tree.onKeySelect = [&](TreeView::Node n) { events.push_back(L"key select " + tree.NodeText(n)); };
    f.Front();
    tree.SetFocus();
    Pump();
    Press({VK_SPACE});
    EXPECT_TRUE(tree.Checked(frame));
    Press({VK_DOWN});
    EXPECT_EQ(tree.Selected(), bolt);
    Press({VK_SPACE});
    Press({VK_SPACE});
    EXPECT_FALSE(tree.Checked(bolt));
    // Selected by the program: no key.
    tree.Select(frame);
    Pump();
    EXPECT_EQ(events, (std::vector<std::wstring>{L"tick 机架 on", L"key select 螺栓", L"tick 螺栓 on", L"tick 螺栓 off"}));
}

// Alt with a label's mnemonic moves to the edit after the label.
TEST(KeyboardMnemonics, AltNReachesTheLabelledEdit) {
    KeyForm f;
    LabeledEdit path, name;
    path.Create(f, {.bounds = {10, 30, 200, 21}, .label = L"路径(&P)："});
    name.Create(f, {.bounds = {10, 80, 200, 21}, .label = L"名称(&N)：", .text = L"零件"});
    Button ok;
    ok.Create(f, {.bounds = {10, 120, 75, 25}, .text = L"确定"});
    f.Front();
    ok.SetFocus();
    Press({VK_MENU, 'N'});
    EXPECT_EQ(GetFocus(), name.Handle());
    DWORD start = 0, end = 0;
    SendMessageW(name.Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(end - start, 2u); // its text selected, as the dialog manager does
    Press({VK_MENU, 'P'});
    EXPECT_EQ(GetFocus(), path.Handle());
}

// Tab takes the dialog manager's default frame off; the form keeps it on the default button,
// which Enter presses, while another push button that has the focus is framed in its place.
TEST(KeyboardDefaultButton, EnterAfterTabPressesTheFramedDefault) {
    KeyForm f({300, 160}, bsDialog);
    Edit a, b;
    a.Create(f, {.bounds = {10, 10, 200, 21}});
    b.Create(f, {.bounds = {10, 40, 200, 21}});
    Button ok, other;
    ok.Create(f, {.bounds = {60, 120, 75, 25}, .text = L"确定", .isDefault = true});
    other.Create(f, {.bounds = {150, 120, 75, 25}, .text = L"其它"});
    int okClicks = 0, otherClicks = 0;
    ok.onClick = [&] { ++okClicks; };
    other.onClick = [&] { ++otherClicks; };
    f.Front();
    EXPECT_EQ(LOWORD(SendMessageW(f.Handle(), DM_GETDEFID, 0, 0)), GetDlgCtrlID(ok.Handle()));
    EXPECT_EQ(HIWORD(SendMessageW(f.Handle(), DM_GETDEFID, 0, 0)), DC_HASDEFID);
    a.SetFocus();
    Press({VK_TAB});
    EXPECT_EQ(GetFocus(), b.Handle());
    EXPECT_TRUE(HasDefaultFrame(ok));
    Press({VK_RETURN});
    EXPECT_EQ(okClicks, 1);

    Press({VK_TAB}); // onto the default button itself
    EXPECT_EQ(GetFocus(), ok.Handle());
    EXPECT_TRUE(HasDefaultFrame(ok));
    Press({VK_TAB}); // onto the other button: the frame goes with the focus
    EXPECT_EQ(GetFocus(), other.Handle());
    EXPECT_TRUE(HasDefaultFrame(other));
    EXPECT_FALSE(HasDefaultFrame(ok));
    Press({VK_RETURN});
    EXPECT_EQ(otherClicks, 1);
    Press({VK_TAB}); // back in an edit: the default button again
    EXPECT_EQ(GetFocus(), a.Handle());
    EXPECT_TRUE(HasDefaultFrame(ok));
    EXPECT_FALSE(HasDefaultFrame(other));
    Press({VK_RETURN});
    EXPECT_EQ(okClicks, 2);
    EXPECT_EQ(otherClicks, 1);
}

// Del belongs to the cell editor while it is open; on the grid itself it runs the action.
TEST(KeyboardShortcuts, DelInTheCellEditorDeletesTextNotARow) {
    KeyForm f;
    Grid g;
    g.Create(f, {.bounds = {10, 10, 380, 200}, .columns = {{L"文件名", 150}, {L"名称", 150}}});
    g.AddRow({L"a.SLDPRT", L"零件A"});
    g.AddRow({L"b.SLDPRT", L"零件B"});
    Edit find;
    find.Create(f, {.bounds = {10, 220, 150, 21}, .text = L"abc"});
    Action deleteRow, run;
    deleteRow.Create(f, {.caption = L"删除", .shortcut = VK_DELETE});
    deleteRow.onExecute = [&] { g.DeleteRow(g.Row()); };
    int runs = 0;
    run.Create(f, {.caption = L"运行", .shortcut = VK_F9});
    run.onExecute = [&] { ++runs; };
    f.Front();
    g.SetRow(0);
    g.SetCol(1);
    g.SetFocus();
    g.StartEdit();
    ASSERT_TRUE(g.Editing());
    Press({VK_HOME});
    Press({VK_DELETE});
    EXPECT_EQ(g.RowCount(), 2);
    EXPECT_EQ(g.InplaceEditor().Text(), L"件A");
    EXPECT_EQ(g.Cell(0, 1), L"件A");
    Press({VK_F9}); // a function key still reaches its action
    EXPECT_EQ(runs, 1);
    Press({VK_RETURN});
    EXPECT_FALSE(g.Editing());
    Press({VK_DELETE});
    EXPECT_EQ(g.RowCount(), 1);
    EXPECT_EQ(g.Cell(0, 0), L"b.SLDPRT");
    // The same in a plain edit.
    find.SetFocus();
    Press({VK_HOME});
    Press({VK_DELETE});
    EXPECT_EQ(find.Text(), L"bc");
    EXPECT_EQ(g.RowCount(), 1);
}

// Ctrl+Tab and its relatives turn the pages; the tab strip comes before the page in Tab order.
TEST(KeyboardPages, CtrlTabChangesThePage) {
    KeyForm f;
    Edit before;
    before.Create(f, {.bounds = {10, 10, 150, 21}});
    PageControl pages;
    pages.Create(f, {.bounds = {10, 40, 380, 240}});
    TabSheet s1, s2, s3;
    s1.Create(pages, {.caption = L"项目"});
    s2.Create(pages, {.caption = L"文件结构"});
    s3.Create(pages, {.caption = L"属性"});
    Edit e1, e2, e3;
    e1.Create(s1, {.bounds = {10, 10, 150, 21}});
    e2.Create(s2, {.bounds = {10, 10, 150, 21}});
    e3.Create(s3, {.bounds = {10, 10, 150, 21}});
    int changes = 0;
    pages.onChange = [&] { ++changes; };
    f.Front();

    before.SetFocus();
    Press({VK_TAB});
    EXPECT_EQ(GetFocus(), pages.TabHandle());
    Press({VK_TAB});
    EXPECT_EQ(GetFocus(), e1.Handle());

    std::vector<std::pair<std::vector<WORD>, int>> steps = {
        {{VK_CONTROL, VK_TAB}, 1},           {{VK_CONTROL, VK_TAB}, 2}, {{VK_CONTROL, VK_TAB}, 0},
        {{VK_CONTROL, VK_SHIFT, VK_TAB}, 2}, {{VK_CONTROL, VK_PRIOR}, 1}, {{VK_CONTROL, VK_NEXT}, 2},
    };
    HWND edits[] = {e1.Handle(), e2.Handle(), e3.Handle()};
    for (size_t i = 0; i < steps.size(); ++i) {
        const auto& keys = steps[i].first;
        if (keys.size() == 2) Press({keys[0], keys[1]});
        else Press({keys[0], keys[1], keys[2]});
        EXPECT_EQ(pages.ActivePageIndex(), steps[i].second) << i;
        EXPECT_EQ(TabCtrl_GetCurSel(pages.TabHandle()), steps[i].second) << i;
        EXPECT_EQ(GetFocus(), edits[steps[i].second]) << i; // the focus goes along into the page
    }
    EXPECT_EQ(changes, 6);
    // From the tab strip too.
    ::SetFocus(pages.TabHandle());
    Press({VK_CONTROL, VK_NEXT});
    EXPECT_EQ(pages.ActivePageIndex(), 0);
    EXPECT_EQ(GetFocus(), pages.TabHandle());
}

namespace {

HWND FindBox() {
    HWND box = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM p) {
            wchar_t cls[16] = {};
            GetClassNameW(w, cls, 16);
            if (IsWindowVisible(w) && wcscmp(cls, L"#32770") == 0) {
                *reinterpret_cast<HWND*>(p) = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&box));
    return box;
}

} // namespace

// A box without an owner, or with a child window or another thread's window for one, belongs to
// the program's active window: that window is disabled while the box shows.
TEST(Owners, MessageBoxWithoutOwnerDisablesTheProgramsWindow) {
    KeyForm f;
    Edit edit;
    edit.Create(f, {.bounds = {10, 10, 150, 21}});
    f.Front();
    // Another thread's window, as SolidWorks' would be.
    HWND foreign = nullptr;
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD threadId = 0;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            auto* args = static_cast<std::pair<HWND*, HANDLE>*>(p);
            *args->first = CreateWindowExW(0, L"STATIC", L"SolidWorks", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                           nullptr, nullptr);
            SetEvent(args->second);
            MSG m;
            while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
            DestroyWindow(*args->first);
            return 0;
        },
        new std::pair<HWND*, HANDLE>(&foreign, ready), 0, &threadId);
    WaitForSingleObject(ready, kPatienceMs);
    ASSERT_TRUE(foreign);

    for (HWND given : {HWND(nullptr), edit.Handle(), foreign}) {
        EXPECT_EQ(DialogOwner(given), f.Handle());
        struct Seen {
            HWND box = nullptr, owner = nullptr;
            bool formEnabled = true;
        } seen;
        Soon check([&] {
            seen.box = FindBox();
            seen.owner = seen.box ? GetWindow(seen.box, GW_OWNER) : nullptr;
            seen.formEnabled = IsWindowEnabled(f.Handle());
            if (seen.box) PostMessageW(seen.box, WM_COMMAND, IDOK, 0);
        }, 200);
        int answer = ShowMessageBox(given, L"已保存。", L"信息", MB_OK | MB_ICONINFORMATION);
        EXPECT_EQ(answer, IDOK);
        ASSERT_TRUE(seen.box);
        EXPECT_EQ(seen.owner, f.Handle());
        EXPECT_FALSE(seen.formEnabled);
        EXPECT_TRUE(IsWindowEnabled(f.Handle()));
    }
    PostThreadMessageW(threadId, WM_QUIT, 0, 0);
    WaitForSingleObject(thread, kPatienceMs);
    CloseHandle(thread);
    CloseHandle(ready);
}

// A modal form shown without an owner is owned by the program's active window while it shows.
TEST(Owners, ModalFormWithoutOwnerTakesTheActiveWindow) {
    KeyForm main;
    main.Front();
    KeyForm dlg({200, 100}, bsDialog);
    HWND ownerSeen = nullptr;
    Soon check([&] {
        ownerSeen = GetWindow(dlg.Handle(), GW_OWNER);
        SendChord({VK_ESCAPE});
    });
    Deadline d(dlg.Handle());
    EXPECT_EQ(dlg.ShowModal(), mrCancel);
    EXPECT_EQ(ownerSeen, main.Handle());
}
