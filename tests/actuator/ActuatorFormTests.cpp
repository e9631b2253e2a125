// The actuator window driven through its controls: a run of the sample project from the
// run button, the window while the run goes on, and the debug run's window.
#include <httplib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>

#include "ActuatorUnit.h"
#include "ConstUnit.h"
#include "DbKey.h"
#include "InputPageEndpoint.h"
#include "MessageBox.h"
#include "Modal.h"
#include "PageNumbers.h"
#include "SampleRun.h"
#include "TestSupport.h"
#include "commonfunction.h"

namespace {

using namespace sample;

// Closing a main form ends the message loop; the tests go on.
void DropQuitMessage() {
    MSG msg;
    // The filter takes only WM_QUIT and leaves other messages queued. A quit left behind would end
    // the next message loop on this thread as soon as it starts, so the loop runs until none is
    // pending.
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

// The window's own program serves the run's scripts; here a suite's program that does.
std::wstring ScriptHost() { return BinDir() + L"\\Actuator.exe"; }

struct Sample {
    TempDir dir;
    // The paths are built from dir, so dir has to stay declared before them: members are
    // initialized in the order they are declared.
    std::wstring models = dir.File(L"model");
    std::wstring out = dir.File(L"out");
    std::wstring bvx = dir.File(L"sample.bvx");
    Sample() {
        MakeTestModels(models);
        // The output folder must exist: the tests that set it as the save path have no answer
        // ready for the folder dialog, which comes up for a folder that is not there.
        CreateDirectoryW(out.c_str(), nullptr);
        CreateSampleProject(bvx, models);
    }
};

TEST(ActuatorForm, TheRunButtonRunsTheProjectWhileTheWindowHoldsStill) {
    Sample s;
    // The path goes in with a blank on each side; after Show the global ActuatorProjectFile has to
    // hold it without them.
    TActuatorFrm frm(ActuatorBuild::Actuator, nullptr, L" " + s.bvx + L" ");
    // The run takes the input values from this callback, so no page has to be loaded and filled
    // in.
    frm.readPageValues = [] { return std::wstring(kPage); };
    frm.scriptHost = ScriptHost();
    EXPECT_EQ(frm.Text(), L"Brevanto 执行器 " + StripFileExt(ProgramVersion));

    ui::ScopedModalDriver modal;
    // One folder is queued, and the check on Records() below wants exactly one dialog, so a second
    // question for a folder fails the test.
    modal.QueueFiles({s.out});
    std::vector<std::wstring> boxes;
    bool sawRunEnd = false;
    // The hook answers every box. It checks the window from inside the run's last box, the one
    // moment when the run is still going on and its end is already shown.
    ui::DialogHook previous = ui::SetDialogHook([&](const ui::DialogRecord& r) {
        boxes.push_back(r.caption + L"|" + r.text);
        if (r.text == L"已完成新项目输出！") {
            sawRunEnd = true;
            EXPECT_FALSE(frm.BtnOK.Enabled());
            EXPECT_FALSE(frm.BtnBrowser.Enabled());
            EXPECT_EQ(frm.StatusBar1.PanelText(0), L"完成！");
            // Closing during a run asks first; "no" keeps the run and the window.
            frm.Close();
            EXPECT_TRUE(IsWindow(frm.Handle()) && frm.Visible()) << "the window stays while its run goes on";
        }
        // IDOK closes the information box, and for the question about stopping it counts as a
        // "no", because only IDYES stops the run.
        return IDOK;
    });

    // Show is what opens the project: the global path, the open database and the group caption are
    // checked right after it.
    frm.Show();
    EXPECT_EQ(ActuatorProjectFile, s.bvx);
    EXPECT_TRUE(frm.SQLite3DB.IsOpen());
    EXPECT_EQ(frm.GroupBox1.Text(), L"演示项目");
    // A folder that does not exist: the folder dialog asks first.
    frm.savetopath.SetText(s.dir.File(L"nowhere"));
    // Click returns only when the run is over, so the lines below see its finished state and the
    // hook can be put back.
    frm.BtnOK.Click();
    ui::SetDialogHook(previous);

    ASSERT_EQ(modal.Records().size(), 1u);
    EXPECT_EQ(modal.Records()[0].kind, L"folder");
    EXPECT_EQ(modal.Records()[0].title, L"输出到...");
    // The chosen folder comes back with a trailing backslash, which s.out does not have.
    EXPECT_EQ(frm.savetopath.Text(), s.out + L"\\");
    EXPECT_TRUE(sawRunEnd);
    EXPECT_EQ(boxes, (std::vector<std::wstring>{L"信息|已完成新项目输出！", L"询问|项目正在执行，是否停止执行并关闭？"}));
    EXPECT_EQ(LogLines(s.out), SampleLog(s.models));
    // The program assembled for the run stays in the memo after the run, so it can be searched for
    // one of its functions.
    EXPECT_NE(frm.MemoOutPutCode.Text().find(L"Function Formula_17()"), std::wstring::npos);
    EXPECT_TRUE(frm.BtnOK.Enabled());
    EXPECT_TRUE(frm.BtnBrowser.Enabled());
    EXPECT_FALSE(frm.ProgressBar1.Visible());

    // With no run going on, Close takes the window down and closes the database it opened itself.
    frm.Close();
    EXPECT_FALSE(IsWindow(frm.Handle()));
    EXPECT_FALSE(frm.SQLite3DB.IsOpen());
    DropQuitMessage();
    // The global outlives the form; cleared here, it does not carry this project's path into the
    // next test.
    ActuatorProjectFile.clear();
}

TEST(ActuatorForm, TheDebugRunMirrorsItsStepsIntoTheDebugWindow) {
    Sample s;
    // A rule that fails: its box shows the debug window in the middle of a file.
    {
        // The block ends this connection before the design connection below opens the same file.
        db::Connection c;
        c.Open(s.bvx, DbKeyText());
        // Nothing defines NoSuchVariable, so this rule brings up the error box that the hook below
        // waits for.
        c.Execute(L"UPDATE OutputData SET Formula = 'Result = NoSuchVariable' WHERE OutputRuleId = 17");
    }
    db::Connection design;
    design.Open(s.bvx, DbKeyText());
    // The debug build gets an open connection instead of a path, so the global has to name the
    // project before the form is made.
    ActuatorProjectFile = s.bvx;
    TActuatorFrm frm(ActuatorBuild::Debug, &design);
    frm.readPageValues = [] { return std::wstring(kPage); };
    frm.scriptHost = ScriptHost();
    EXPECT_EQ(frm.Text(), L"调试模式 - Brevanto 执行器 " + StripFileExt(ProgramVersion));

    std::vector<std::wstring> debugLines;
    HWND debugWindow = nullptr;
    ui::DialogHook previous = ui::SetDialogHook([&](const ui::DialogRecord& r) {
        // rfind with position 0 looks only at the start of the text, so this is a prefix test:
        // other boxes are just answered with OK.
        if (r.text.rfind(L"描述:", 0) == 0) {
            debugWindow = FindWindowW(nullptr, L"调试信息窗口");
            // The lines are in the debug window's first child. The string is sized without the
            // terminator; the + 1 in the next call makes room for it, and it lands on the string's
            // own closing null.
            std::wstring text(GetWindowTextLengthW(FindWindowExW(debugWindow, nullptr, nullptr, nullptr)), L'\0');
            GetWindowTextW(FindWindowExW(debugWindow, nullptr, nullptr, nullptr), text.data(),
                           static_cast<int>(text.size() + 1));
            size_t start = 0, at;
            // Splits at each line break: "a\r\nb\r\n" gives "a" and "b". Text after the last break
            // would be dropped. Nothing clears debugLines between boxes, so the lines of a second
            // error box would be added to the list compared below.
            while ((at = text.find(L"\r\n", start)) != std::wstring::npos) {
                debugLines.push_back(text.substr(start, at - start));
                start = at + 2;
            }
        }
        return IDOK;
    });
    frm.Show();
    // The debug window is up as soon as the form is shown, before any run.
    EXPECT_TRUE(IsWindowVisible(FindWindowW(nullptr, L"调试信息窗口")));
    frm.savetopath.SetText(s.out);
    frm.BtnOK.Click();
    ui::SetDialogHook(previous);

    const std::wstring m = s.models;
    // The list stops where the failing rule raised its box: the new Frame250 has just been opened,
    // and no line of a later step may be there yet.
    EXPECT_EQ(debugLines, (std::vector<std::wstring>{
                              L"[提示]当前文件：" + m + L"\\Frame.sldasm",
                              L"[提示]新文件名：Frame250",
                              L"[提示]完整新文件名：" + m + L"\\Frame250.sldasm",
                              L"[提示]处理工程图",
                              L"[提示]当前工程图：" + m + L"\\Frame.slddrw",
                              L"[提示]默认名新工程图",
                              L"[提示]工程图处理完毕！",
                              L"[提示]打开文件：" + m + L"\\Frame250.sldasm",
                          }));
    std::vector<std::wstring> log = LogLines(s.out);
    // find compares whole lines, so this wants a log line with nothing after the colon. That step
    // is in the log but not in the debug lines above.
    EXPECT_NE(std::find(log.begin(), log.end(), L"┝━切换配置为："), log.end());

    // Closing the form takes the debug window with it but must leave alone the connection it was
    // handed.
    frm.Close();
    EXPECT_FALSE(IsWindow(frm.Handle()));
    EXPECT_FALSE(IsWindow(debugWindow));
    EXPECT_TRUE(design.IsOpen()) << "the design program's connection stays its own";
    ActuatorProjectFile.clear();
}

// Alt+F4 while a formula never ends: the window answers, asks, and on "yes" the run stops
// where it is, removes its own copies and the window closes; the originals stay as they were.
struct CloseWhenReached {
    HWND form = nullptr;
    // log is the full path of the run's log file, and line is the whole line to wait for in it.
    std::wstring log, line;
    UINT_PTR timer = 0;
};
// A timer callback without a window has no argument for user data, so it finds its state here. It
// is set before the timer starts and cleared only after the timer is killed.
CloseWhenReached* closeWhenReached = nullptr;

void CALLBACK CloseWhenReachedTimer(HWND, UINT, UINT_PTR, DWORD) {
    CloseWhenReached& c = *closeWhenReached;
    // LogLines takes the folder, not the file, so the file name is cut off. The log is read anew
    // at each tick.
    std::vector<std::wstring> log = LogLines(ExtractFileDir(c.log));
    if (std::find(log.begin(), log.end(), c.line) == log.end()) return;
    // Killed before the close is posted, so that a later tick cannot post a second one.
    KillTimer(nullptr, c.timer);
    // This is the message Alt+F4 leads to. Posting it lets the timer callback return before the
    // window handles the close and asks its question.
    PostMessageW(c.form, WM_SYSCOMMAND, SC_CLOSE, 0);
}

TEST(ActuatorForm, ClosingWhileAFormulaNeverEndsAsksThenStopsTheRunAndCloses) {
    Sample s;
    {
        db::Connection c;
        c.Open(s.bvx, DbKeyText());
        // A loop with no exit: the run can end only by being stopped or by reaching its time
        // limit.
        c.Execute(L"UPDATE OutputData SET Formula = ? WHERE OutputRuleId = 10", std::wstring(L"Do\r\nLoop"));
    }
    // The bytes of the originals before the run, compared again at the end, since the run works in
    // the same folder.
    std::map<std::wstring, std::string> before;
    for (const wchar_t* f : {L"Block.sldprt", L"Block.slddrw", L"Frame.sldasm", L"Bolt.sldprt"})
        before[f] = ReadFileBytes(s.models + L"\\" + f);
    TActuatorFrm frm(ActuatorBuild::Actuator, nullptr, s.bvx);
    frm.readPageValues = [] { return std::wstring(kPage); };
    frm.scriptHost = ScriptHost();
    frm.Show();
    frm.savetopath.SetText(s.out);

    std::vector<std::wstring> boxes;
    // Every box is answered with "yes", so the question about stopping ends the run.
    ui::DialogHook previous = ui::SetDialogHook([&](const ui::DialogRecord& r) {
        boxes.push_back(r.caption + L"|" + r.text);
        return IDYES;
    });
    // Block's Configuration rule runs first in its open copy.
    CloseWhenReached close{frm.Handle(), s.out + L"\\output.log", L"┝━打开文件：" + s.models + L"\\Block250.sldprt"};
    // timer is still 0 here. SetTimer without a window ignores the id passed in and returns a new
    // one, which the callback needs in order to kill its own timer.
    closeWhenReached = &close;
    close.timer = SetTimer(nullptr, 0, 50, CloseWhenReachedTimer);
    const uint64_t started = GetTickCount64();
    // Click blocks until the run has stopped. The timer can fire meanwhile only because the run
    // keeps dispatching messages, and the posted close arrives the same way.
    frm.BtnOK.Click();
    const uint64_t took = GetTickCount64() - started;
    // The callback has normally killed the timer already, and then this does nothing. If the line
    // never turned up the timer is still live, and its next tick would go through the null pointer
    // set below.
    KillTimer(nullptr, close.timer);
    closeWhenReached = nullptr;
    // Handles whatever the close left in the queue while the hook is still there to answer a box.
    ui::ProcessMessages();
    ui::SetDialogHook(previous);

    EXPECT_EQ(boxes, std::vector<std::wstring>{L"询问|项目正在执行，是否停止执行并关闭？"});
    EXPECT_LT(took, RunRequest{}.scriptLimitMs) << "stopped before the formula's limit";
    EXPECT_FALSE(IsWindow(frm.Handle())) << "the window closes once the run has stopped";
    std::vector<std::wstring> log = LogLines(s.out);
    // Keeps the size() - 3 index and back() below within the log.
    ASSERT_GE(log.size(), 4u);
    EXPECT_NE(std::find(log.begin(), log.end(), L"┝■执行被用户停止"), log.end());
    // The line saying the originals are unchanged is third from the end and the closing line is
    // last; the one between them is not checked.
    EXPECT_EQ(log[log.size() - 3], L"┕━执行已停止，原文件没有改动");
    EXPECT_EQ(log.back(), L"━━━执行结束━━━");
    for (const auto& [f, bytes] : before) EXPECT_EQ(ReadFileBytes(s.models + L"\\" + f), bytes) << f;
    // None of the run's files may be left, neither next to the models nor in the output folder.
    for (const std::wstring& f : kOutputs) {
        EXPECT_FALSE(FileExists(s.models + L"\\" + f)) << f;
        EXPECT_FALSE(FileExists(s.out + L"\\" + f)) << f;
    }
    DropQuitMessage();
    ActuatorProjectFile.clear();
}

// A value of type number goes into the run's program as it is typed: one that the program
// would not read as a number is refused at the click, naming the control and the value, and
// nothing runs; one it reads ("250." is 250) runs, and an empty value, blanks only too, is 0.
TEST(ActuatorForm, ANumberValueThatIsNotANumberIsRefusedBeforeAnythingRuns) {
    Sample s;
    std::map<std::wstring, std::string> before;
    for (const wchar_t* f : {L"Block.sldprt", L"Frame.sldasm", L"Bolt.sldprt"})
        before[f] = ReadFileBytes(s.models + L"\\" + f);
    TActuatorFrm frm(ActuatorBuild::Actuator, nullptr, s.bvx);
    std::wstring typed; // as JSON text
    // typed is captured by reference, so each click sends the value set just before it. It is
    // pasted in as JSON text, so a line break in it has to be written as a JSON escape.
    frm.readPageValues = [&] { return LR"({"EdtL":{"varname":"L","varvalue":")" + typed + LR"(","vartype":"num"}})"; };
    frm.scriptHost = ScriptHost();
    frm.Show();
    frm.savetopath.SetText(s.out);

    // json is what is pasted into the page's values, and value is the same text once decoded, as
    // the message has to quote it. They differ only where json holds an escape: \r\n there is a
    // real line break in value.
    struct Case {
        const wchar_t* json;
        const wchar_t* value;
    };
    // Near misses of a number: a unit, a decimal comma, a second point, no digit at all, an
    // exponent without digits, a hexadecimal literal, full-width digits, a blank beside the point.
    // With a colon or a line break the text after the digit would be a statement of its own in the
    // program.
    const Case refused[] = {
        {L"10mm", L"10mm"},       {L"1: MsgBox 1", L"1: MsgBox 1"}, {L"1\\r\\nMsgBox 1", L"1\r\nMsgBox 1"},
        {L"2,5", L"2,5"},         {L"1.2.", L"1.2."},               {L".", L"."},
        {L"-", L"-"},             {L"1e", L"1e"},                   {L"&H10", L"&H10"},
        {L"-.", L"-."},           {L"１０", L"１０"},               {L"L", L"L"},
        {L". 5", L". 5"},         {L"5 .", L"5 ."},
    };
    for (const Case& c : refused) {
        typed = c.json;
        ui::ScopedDialogRecorder boxes;
        frm.BtnOK.Click();
        // Stops the test when there is no box, since the lines below read the first record.
        ASSERT_EQ(boxes.Records().size(), 1u) << c.value;
        EXPECT_EQ(boxes.Records()[0].caption, L"错误");
        EXPECT_EQ(boxes.Records()[0].text, L"输入项 EdtL 的值“" + std::wstring(c.value) + L"”不是数字，请改正后再运行。");
        EXPECT_EQ(boxes.Records()[0].owner, frm.Handle());
        // This holds only because the refused values come before the accepted ones: a run that
        // goes through leaves its program in the memo and its log in a folder.
        EXPECT_TRUE(frm.MemoOutPutCode.Text().empty()) << "no program was assembled";
        EXPECT_FALSE(FileExists(s.out + L"\\output.log")) << c.value;
        EXPECT_TRUE(frm.BtnOK.Enabled());
    }
    for (const auto& [f, bytes] : before) EXPECT_EQ(ReadFileBytes(s.models + L"\\" + f), bytes) << f;

    // The program reads each as 250, and the run is the sample's; empty and blank values are 0.
    struct Accepted {
        // sample says whether the value comes to 250, the length the sample's expected log is made
        // for.
        const wchar_t* json;
        const wchar_t* line; // L's line in the program
        bool sample;
    };
    // 2.5E2 and 25.E1 both come to 250. Blanks around a number stay in the program's line, while a
    // value of blanks or tabs alone is replaced by 0.
    const Accepted accepted[] = {
        {L" +2.5E2 ", L"L= +2.5E2 ", true}, {L"250.", L"L=250.", true}, {L"25.E1", L"L=25.E1", true},
        {L"", L"L=0", false},               {L"   ", L"L=0", false},   {L"\\t \\t", L"L=0", false},
    };
    int run = 0;
    for (const Accepted& c : accepted) {
        SCOPED_TRACE(testing::Message() << "typed: \"" << WideToUtf8(c.json) << "\"");
        typed = c.json;
        // Each run gets a folder of its own, 1 to 6, so the log read below holds that run alone.
        const std::wstring out = s.out + L"\\" + std::to_wstring(++run);
        CreateDirectoryW(out.c_str(), nullptr);
        frm.savetopath.SetText(out);
        ui::ScopedDialogRecorder boxes;
        frm.BtnOK.Click();
        ASSERT_EQ(boxes.Records().size(), 1u);
        // Only the start of the text is compared, so the box may go on after this sentence.
        EXPECT_EQ(boxes.Records()[0].text.rfind(L"已完成新项目输出！", 0), 0u) << boxes.Records()[0].text;
        // The line breaks on both sides make this a match of the whole line: L=0 would not be
        // found in L=0.5.
        EXPECT_NE(frm.MemoOutPutCode.Text().find(L"\r\n" + std::wstring(c.line) + L"\r\n"), std::wstring::npos);
        if (c.sample) EXPECT_EQ(LogLines(out), SampleLog(s.models));
    }
    frm.Close();
    DropQuitMessage();
    ActuatorProjectFile.clear();
}

TEST(PageNumbers, TheProgramsDecimalNumbersAndNothingElse) {
    // Blanks and tabs around the number are allowed, as are one sign, a point with digits on at
    // least one side, and an exponent with digits after an optional sign.
    for (const wchar_t* n : {L"0", L"250", L"-1", L"+1", L".5", L"2.5", L"1e3", L"1E-3", L"2.5e+2", L" 7 ", L"\t7",
                             L"5.", L"-5.", L" 5. ", L"5.e3", L"5.E-1"})
        EXPECT_TRUE(IsProgramNumber(n)) << n;
    // An empty or blank text is not a number here, though the click accepts it as 0; that
    // exception is made in FirstNonNumber. A trailing line break is refused where a trailing blank
    // is taken.
    for (const wchar_t* n : {L"", L" ", L".", L"-.", L".e3", L"1..2", L"1.2.3", L"1.2.", L"e3", L"1e", L"1e+", L"--1",
                             L"+-1", L"1 2", L"1,5", L"5 .", L". 5",
                             L"0x10", L"&H10", L"1\n", L"1:", L"Pi", L"１"})
        EXPECT_FALSE(IsProgramNumber(n)) << n;
    // The first number value that is not one, in the page's order; text values are the program's strings.
    auto bad = FirstNonNumber(LR"({"A":{"varname":"a","varvalue":"abc","vartype":"txt"},)"
                              LR"("B":{"varname":"b","varvalue":"","vartype":"num"},)"
                              LR"("B2":{"varname":"b2","varvalue":" \t ","vartype":"num"},)"
                              LR"("B3":{"varname":"b3","varvalue":"7.","vartype":"num"},)"
                              LR"("C":{"varname":"c","varvalue":3.5,"vartype":"num"},)"
                              LR"("D":{"varname":"d","varvalue":"4 mm","vartype":"num"},)"
                              LR"("E":{"varname":"e","varvalue":"x","vartype":"num"}})");
    // A is text, B and B2 are empty or blank, B3 reads as 7 and C is a JSON number instead of a
    // string, so all five pass. D is the first bad one; E is bad too but comes later.
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->control, L"D");
    EXPECT_EQ(bad->value, L"4 mm");
    EXPECT_FALSE(FirstNonNumber(LR"({"A":{"varname":"a","varvalue":"x","vartype":"Num"}})")) << "Num is text";
}

// The debug run in the design program: with a control script that never ends and another's
// script error box up, the window closes at once. The box is the window's own.
struct DebugClose {
    TActuatorFrm* form = nullptr;
    UINT_PTR timer = 0;
    // Each result is the seconds the request took and the body of its answer. They are optional
    // because the requests start only once the server listens; an empty endless tells the timer
    // that this has not happened yet.
    std::optional<Background<std::pair<double, std::string>>> endless, failing;
    HWND box = nullptr;
    std::wstring boxCaption;
    bool boxWasModal = false;
    // The tick count when the close was posted, from which the test measures how long the window
    // took.
    ULONGLONG closed = 0;
};
DebugClose* debugClose = nullptr;

Background<std::pair<double, std::string>> PostDataFilter(int port, const char* id) {
    // The request runs in the background because the window's thread must stay free for its
    // messages. The capture copies the pointer id, not its text, so callers pass literals.
    return Background<std::pair<double, std::string>>([=] {
        const auto begin = std::chrono::steady_clock::now();
        httplib::Client cli("127.0.0.1", port);
        cli.set_read_timeout(30, 0);
        // The input is encoded twice, as the page sends it: %257B%257D decodes to %7B%7D and then
        // to {}.
        auto r = cli.Post("/", std::string("action=datafilter&id=") + id + "&input=%257B%257D",
                          "application/x-www-form-urlencoded; charset=UTF-8");
        // A request that fails gives an empty body, so callers need not tell it from an empty
        // answer.
        return std::make_pair(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(),
                              r ? r->body : std::string());
    });
}

BOOL CALLBACK FindDebugBox(HWND w, LPARAM) {
    wchar_t cls[16] = {};
    GetClassNameW(w, cls, 16);
    // #32770 is the window class of system dialogs. The owner test leaves out any dialog that does
    // not belong to the form. Returning FALSE ends the enumeration at the first match.
    if (wcscmp(cls, L"#32770") == 0 && GetWindow(w, GW_OWNER) == debugClose->form->Handle()) {
        debugClose->box = w;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK DebugCloseTimer(HWND, UINT, UINT_PTR, DWORD) {
    DebugClose& d = *debugClose;
    // The first stage repeats until the server listens, then sends both requests. Later ticks skip
    // it and look for the box.
    if (!d.endless) {
        if (!d.form->IdHTTPServer || !d.form->IdHTTPServer->Listening()) return;
        d.endless.emplace(PostDataFilter(d.form->IdHTTPServer->Port(), "w"));
        // The pause gives the endless script half a second's lead, so it should be running when
        // the failing one is asked for.
        Sleep(500);
        d.failing.emplace(PostDataFilter(d.form->IdHTTPServer->Port(), "h"));
        // The box needs this thread's message loop to come up, so it is looked for on a later
        // tick.
        return;
    }
    // The timer runs on the window's thread, so this finds only a box shown on that same thread.
    EnumThreadWindows(GetCurrentThreadId(), FindDebugBox, 0);
    if (!d.box) return;
    KillTimer(nullptr, d.timer);
    wchar_t caption[32] = {};
    GetWindowTextW(d.box, caption, 32);
    d.boxCaption = caption;
    // A modal box disables its owner while it is up.
    d.boxWasModal = !IsWindowEnabled(d.form->Handle());
    // Taken before the close is posted, so the time measured covers all of the closing.
    d.closed = GetTickCount64();
    PostMessageW(d.form->Handle(), WM_CLOSE, 0, 0);
}

TEST(ActuatorForm, TheDebugWindowClosesAtOnceWhateverItsControlScriptsDo) {
    Sample s;
    {
        db::Connection c;
        c.Open(s.bvx, DbKeyText());
        FindServerFormula(c, L"w"); // creates the table
        // The controls' scripts: w never ends, and h fails with a division by zero, which brings
        // up the error box.
        c.Execute(L"INSERT INTO ServerFormula (EditName, Formula) VALUES ('w', ?)", std::wstring(L"  Do\r\n  Loop"));
        c.Execute(L"INSERT INTO ServerFormula (EditName, Formula) VALUES ('h', ?)", std::wstring(L"  x = 1 / 0"));
    }
    db::Connection design;
    design.Open(s.bvx, DbKeyText());
    ActuatorProjectFile = s.bvx;
    TActuatorFrm frm(ActuatorBuild::Debug, &design);
    frm.scriptHost = ScriptHost();

    DebugClose d;
    d.form = &frm;
    debugClose = &d;
    d.timer = SetTimer(nullptr, 0, 50, DebugCloseTimer);
    const ULONGLONG shown = GetTickCount64();
    // Blocks until the window is closed. The timer ticks inside this loop, and inside the box's
    // own loop once that is up.
    frm.ShowModal();
    const ULONGLONG ended = GetTickCount64();
    KillTimer(nullptr, d.timer);
    debugClose = nullptr;

    // The timer looks for a box only after sending both requests, so past this line failing and
    // endless both hold a value.
    ASSERT_TRUE(d.box) << "no script error box owned by the window";
    EXPECT_EQ(d.boxCaption, L"错误");
    EXPECT_TRUE(d.boxWasModal);
    EXPECT_LT(ended - d.closed, 10000u) << "the window waited for its scripts or its box";
    EXPECT_LT(ended - shown, InputPageServices{}.scriptLimitMs) << "closed before the script's limit";
    EXPECT_FALSE(IsWindow(d.box));
    // Get waits for the answer. A script that fails still gives "success", with null as its
    // output.
    auto [failingSeconds, failingBody] = d.failing->Get();
    EXPECT_EQ(failingBody, "{\n  \"output\": null,\n  \"result\": \"success\"\n}");
    // The stopped script must not be answered as if it had finished.
    auto [endlessSeconds, endlessBody] = d.endless->Get();
    EXPECT_EQ(endlessBody.find("success"), std::string::npos) << endlessBody;
    EXPECT_LT(endlessSeconds, InputPageServices{}.scriptLimitMs / 1000.0) << "ended before its limit";
    EXPECT_FALSE(frm.Visible());
    ActuatorProjectFile.clear();
}

// A temporary folder longer than a path buffer comes back whole, or not at all where the
// system refuses it (Wine gives none beyond MAX_PATH): never cut, never read past a buffer.
TEST(ActuatorTempFolder, ALongTemporaryFolderComesBackWholeOrNotAtAll) {
    wchar_t saved[4096];
    // n is 0 when TMP is not set and at least 4096 when its value does not fit in the buffer.
    DWORD n = GetEnvironmentVariableW(L"TMP", saved, 4096);
    // MAX_PATH is 260. The second length gives 3 + 256 = 259 characters, which the closing
    // backslash makes 260, so the terminator no longer fits in a MAX_PATH buffer. The last two are
    // well past it.
    for (size_t length : {size_t(20), size_t(MAX_PATH - 4), size_t(MAX_PATH + 40), size_t(700)}) {
        std::wstring folder = L"C:\\" + std::wstring(length, L'x');
        SetEnvironmentVariableW(L"TMP", folder.c_str());
        std::wstring got = TempFolder();
        // Only the short folder has to come back; for the longer ones empty is allowed, but a cut
        // path is not.
        if (length == 20)
            EXPECT_EQ(got, folder + L"\\") << length;
        else
            EXPECT_TRUE(got.empty() || got == folder + L"\\") << length << L" " << got;
    }
    // Passing null removes the variable, which restores the state in which it was not set.
    SetEnvironmentVariableW(L"TMP", n && n < 4096 ? saved : nullptr);
}

} // namespace
