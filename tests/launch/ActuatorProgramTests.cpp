/*
 * Starts Actuator.exe and Actupack.exe as real processes and judges them from outside, by their
 * exit codes, windows and message boxes and by the answers of the HTTP endpoint behind the project
 * page. Two fixtures build the projects in a temporary folder; environment variables steer a child
 * and must be set before it starts. A window is found by its class and process id, and a test ends
 * its program by posting WM_CLOSE and waiting for exit code 0. That wait matters: a window of this
 * class still open makes the next Actuator.exe refuse to start.
 */
#include <httplib.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "DLLfunc.h"
#include "Database.h"
#include "DbKey.h"
#include "PasswordUnit.h"
#include "PathMessage.h"
#include "TestSupport.h"
#include "commonfunction.h"

namespace {

// Boxes of the programs started here go to a file instead of the screen.
class ActuatorPrograms : public testing::Test {
protected:
    // A child gets its copy of the environment when it is created, so the variable is set before
    // any test body starts a program.
    void SetUp() override { SetEnvironmentVariableW(L"BREV_DIALOG_LOG", dialogLog_.c_str()); }
    // Passing null removes the variable. Left in place it would also send the boxes of later tests
    // to a file, and one of those tests needs a real box on the screen.
    void TearDown() override { SetEnvironmentVariableW(L"BREV_DIALOG_LOG", nullptr); }

    // One line for each box in the form caption|number|text, so an empty result means that no box
    // came up.
    std::string Boxes() const { return ReadFileBytes(dialogLog_); }
    std::wstring Program(const wchar_t* name) const { return L"\"" + BinDir() + L"\\" + name + L"\""; }
    // The project points to a model file that is never created; a run therefore gets as far as
    // looking for the model and stops there, without SolidWorks.
    std::wstring NewProject(const wchar_t* name) const {
        std::wstring path = dir_.File(name);
        brev::CreateProjectDb(path, L"demo", dir_.File(L"missing.SLDASM"));
        return path;
    }

    TempDir dir_;
    // Initialised from dir_, so it has to stay declared after it.
    std::wstring dialogLog_ = dir_.File(L"boxes.txt");
};

// Looks every 100 ms for a window of the actuator's class that belongs to the given process and
// returns null once the time is up. The time counts only the pauses, so the real wait can be a
// little longer.
HWND WaitForActuatorWindow(DWORD processId, DWORD ms) {
    for (DWORD waited = 0; waited < ms; waited += 100) {
        // Goes through all top-level windows of the class, since the first one found may belong to
        // another process, as FakeActuatorWindow does.
        for (HWND h = FindWindowW(L"TActuatorFrm", nullptr); h; h = FindWindowExW(nullptr, h, L"TActuatorFrm", nullptr)) {
            DWORD pid = 0;
            GetWindowThreadProcessId(h, &pid);
            if (pid == processId) return h;
        }
        Sleep(100);
    }
    return nullptr;
}

// A window of the actuator's class in this process, as a running actuator would have.
struct FakeActuatorWindow {
    HWND h = nullptr;
    FakeActuatorWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TActuatorFrm";
        // The class stays registered after the destructor. Registering it again in the same
        // process fails, but CreateWindowW then still finds the first registration, so the result
        // is not needed.
        RegisterClassW(&wc);
        // The window is never shown; FindWindowW finds hidden windows as well.
        h = CreateWindowW(L"TActuatorFrm", L"running", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                          wc.hInstance, nullptr);
    }
    ~FakeActuatorWindow() { DestroyWindow(h); }
};

// The four bytes at the end of a pack, lowest first: 8196 is 0x2004 and becomes 04 20 00 00.
// Shifting keeps this order whatever the byte order of the machine.
std::string Trailer(uint32_t n) {
    return std::string{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                       static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
}

// Counts the matches in the temporary folder, 0 if there are none. Other programs may keep such
// files there too, so the tests compare a count from before with one from after and expect no
// fixed number.
int CountTempFiles(const wchar_t* pattern) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((std::wstring(temp) + pattern).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    // FindFirstFileW has already delivered the first match, so it is counted before the next is
    // asked for.
    do ++n;
    while (FindNextFileW(h, &fd));
    FindClose(h);
    return n;
}

} // namespace

TEST_F(ActuatorPrograms, ActuatorWithoutArgumentEndsAtOnce) {
    // Blanks after the program's name must count as no argument and not as an empty path.
    ChildProcess p(Program(L"Actuator.exe") + L"   ");
    ASSERT_TRUE(p.Started());
    EXPECT_EQ(p.Wait(kPatienceMs), 0);
    EXPECT_EQ(Boxes(), "");
}

TEST_F(ActuatorPrograms, SecondActuatorShowsTheMessageAndEnds) {
    // Has to exist before the child starts, because the child looks for a running actuator at its
    // start.
    FakeActuatorWindow running;
    ASSERT_TRUE(running.h);
    ChildProcess p(Program(L"Actuator.exe") + L" \"" + NewProject(L"a.bvx") + L"\"");
    EXPECT_EQ(p.Wait(kPatienceMs), 0);
    EXPECT_EQ(Boxes(), "Actuator|0|有另一个Brevanto 执行器正在运行，请先关闭。\n");
}

TEST_F(ActuatorPrograms, ActuatorOpensItsWindowOnTheProject) {
    ChildProcess p(Program(L"Actuator.exe") + L" \"" + NewProject(L"b.bvx") + L"\"");
    HWND w = WaitForActuatorWindow(p.Id(), kPatienceMs);
    ASSERT_TRUE(w) << Boxes();
    // A path message is accepted and changes nothing.
    EXPECT_EQ(SendPathMessage(w, L"C:\\other\\project.bvx"), 1);
    EXPECT_TRUE(IsWindow(w));
    // Posted, not sent: the call returns at once and the wait for the process below takes over.
    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(p.Wait(kPatienceMs), 0);
}

TEST_F(ActuatorPrograms, ActupackRunsTheProjectAppendedToItself) {
    std::string project = ReadFileBytes(NewProject(L"c.bvx"));
    // Program, project, then a length that includes its own four bytes, so the project starts that
    // many bytes before the end of the file. A project of 8192 bytes gets the trailer 8196.
    std::string pack = ReadFileBytes(BinDir() + L"\\Actupack.exe") + project + Trailer(static_cast<uint32_t>(project.size() + 4));
    WriteFileBytes(dir_.File(L"DemoPack.exe"), pack);
    // Taken before the start, since the running pack adds a file of this pattern for its project.
    int before = CountTempFiles(L"~bv*.tmp");

    ChildProcess p(L"\"" + dir_.File(L"DemoPack.exe") + L"\"");
    HWND w = WaitForActuatorWindow(p.Id(), kPatienceMs);
    ASSERT_TRUE(w) << Boxes();
    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(p.Wait(kPatienceMs), 0);
    // The extracted project goes when the window closes.
    EXPECT_EQ(CountTempFiles(L"~bv*.tmp"), before);
}

TEST_F(ActuatorPrograms, ActupackWithoutAValidTrailerEndsAndLeavesNothing) {
    std::string program = ReadFileBytes(BinDir() + L"\\Actupack.exe");
    // Three lengths that cannot be right: 4 leaves no bytes for a project, 0 is shorter than the
    // trailer itself, and 0x7FFFFFFF reaches back beyond the start of the file.
    for (uint32_t n : {4u, 0u, 0x7FFFFFFFu}) {
        WriteFileBytes(dir_.File(L"Broken.exe"), program + Trailer(n));
        int before = CountTempFiles(L"~bv*.tmp");
        ChildProcess p(L"\"" + dir_.File(L"Broken.exe") + L"\"");
        EXPECT_EQ(p.Wait(kPatienceMs), 0) << n;
        EXPECT_EQ(CountTempFiles(L"~bv*.tmp"), before) << n;
    }
    EXPECT_EQ(Boxes(), "");
}

// A packed project with a run password, its Actupack copied alone into an empty folder: the
// password dialog checks through the driver that Actupack unpacked for its own connection, and
// the run button assembles the project's program through it too.
TEST_F(ActuatorPrograms, ActupackAloneAsksForTheRunPasswordAndTakesOnlyTheRightOne) {
    const std::wstring project = NewProject(L"locked.bvx");
    // The password is set before the file is read below, because the pack carries a copy of the
    // project as it is at that moment.
    SetProjectPassword(project, PasswordKind::Run, L"运行口令1");
    std::string bytes = ReadFileBytes(project);
    const std::wstring alone = dir_.File(L"alone");
    ASSERT_TRUE(CreateDirectoryW(alone.c_str(), nullptr));
    const std::wstring pack = alone + L"\\LockedPack.exe";
    WriteFileBytes(pack, ReadFileBytes(BinDir() + L"\\Actupack.exe") + bytes + Trailer(static_cast<uint32_t>(bytes.size() + 4)));

    // Set only around the start: the child keeps its copy, and programs started later do not
    // inherit it.
    SetEnvironmentVariableW(L"BREV_PAGE_VALUES", L"{}");
    ChildProcess p(L"\"" + pack + L"\"");
    SetEnvironmentVariableW(L"BREV_PAGE_VALUES", nullptr);
    ASSERT_TRUE(p.Started());
    HWND dialog = nullptr;
    for (DWORD waited = 0; waited < kPatienceMs && !dialog; waited += 100) {
        Sleep(100);
        HWND h = FindWindowW(nullptr, L"运行该项目文件需要验证密码！");
        DWORD pid = 0;
        if (h) GetWindowThreadProcessId(h, &pid);
        // The title alone is not enough: the window must be this child's and already visible
        // before it is used.
        if (h && pid == p.Id() && IsWindowVisible(h)) dialog = h;
    }
    ASSERT_TRUE(dialog) << Boxes();
    HWND edit = FindWindowExW(dialog, nullptr, L"Edit", nullptr);
    HWND ok = FindWindowExW(dialog, nullptr, L"Button", L"确认");
    ASSERT_TRUE(edit && ok);

    // Wrong: the box says so and the dialog stays for another try.
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"运行口令2"));
    // Sent, so the click has been handled when the call returns and the log can be read at once.
    // This works because the box goes to the log and waits for nobody.
    SendMessageW(ok, BM_CLICK, 0, 0);
    EXPECT_EQ(Boxes(), WideToUtf8(L"错误|16|密码错误！\n"));
    EXPECT_TRUE(IsWindow(dialog) && IsWindowVisible(dialog));

    // Right: the dialog closes and the project's window stays with its page.
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"运行口令1"));
    // Posted this time, as the click destroys the dialog; the loop then waits until its handle is
    // gone.
    PostMessageW(ok, BM_CLICK, 0, 0);
    for (DWORD waited = 0; waited < kPatienceMs && IsWindow(dialog); waited += 100) Sleep(100);
    EXPECT_FALSE(IsWindow(dialog));
    HWND w = WaitForActuatorWindow(p.Id(), kPatienceMs);
    ASSERT_TRUE(w);
    // Gives a late failure time to close the window or to write a box before both are checked.
    Sleep(500);
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(Boxes(), WideToUtf8(L"错误|16|密码错误！\n")) << "nothing else: no driver failure, no refusal";

    // "运行...": the project's program is assembled through the same driver; the run then
    // looks for the project's model, which is missing here.
    struct Controls {
        HWND edit = nullptr, run = nullptr;
        // EnumChildWindows reaches controls at every depth, while FindWindowExW sees direct
        // children only. Returning TRUE keeps it going, so the last match counts. Class names are
        // compared without regard to case, and multi-line edits are passed over.
        static BOOL CALLBACK Find(HWND h, LPARAM param) {
            auto* c = reinterpret_cast<Controls*>(param);
            wchar_t cls[32], text[64];
            GetClassNameW(h, cls, 32);
            GetWindowTextW(h, text, 64);
            if (_wcsicmp(cls, L"Edit") == 0 && !(GetWindowLongW(h, GWL_STYLE) & ES_MULTILINE)) c->edit = h;
            if (_wcsicmp(cls, L"Button") == 0 && std::wstring(text) == L"运行...") c->run = h;
            return TRUE;
        }
    } controls;
    EnumChildWindows(w, Controls::Find, reinterpret_cast<LPARAM>(&controls));
    HWND edit2 = controls.edit, run = controls.run;
    ASSERT_TRUE(edit2 && run);
    // The system carries the text of WM_SETTEXT over to the other process, so a pointer into this
    // one may be passed.
    SendMessageW(edit2, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(alone.c_str()));
    PostMessageW(run, BM_CLICK, 0, 0);
    const std::string missing = WideToUtf8(L"错误|16|找不到SolidWorks文件！      \n");
    // The click was only posted, so the log is read again until the message appears or the time is
    // up.
    for (DWORD waited = 0; waited < kPatienceMs && Boxes().find(missing) == std::string::npos; waited += 100) Sleep(100);
    const std::string boxes = Boxes();
    EXPECT_EQ(boxes.find("Could not load"), std::string::npos) << boxes;
    EXPECT_NE(boxes.find(missing), std::string::npos) << boxes;
    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(p.Wait(kPatienceMs), 0);
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((alone + L"\\*.dll").c_str(), &fd);
    // An invalid handle means that the search found no DLL in the folder.
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "no driver beside the program";
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
}

namespace {

// Actuator on a project whose page has two controls with scripts: `w` whose script is given,
// and `h` whose script answers at once. The page's requests are sent as jQuery posts them.
class ActuatorPageScripts : public testing::Test {
protected:
    // Only one test sets the variable, but clearing it here also covers a test that an ASSERT ends
    // early.
    void TearDown() override { SetEnvironmentVariableW(L"BREV_DIALOG_LOG", nullptr); }

    // Makes the project database and stores the script of each control under its name. The answer
    // "ok" from h is the mark by which EndpointPort knows the right server.
    std::wstring Project(const std::wstring& scriptOfW) {
        std::wstring path = dir_.File(L"page.bvx");
        brev::CreateProjectDb(path, L"demo", dir_.File(L"missing.SLDASM"));
        db::Connection c;
        c.Open(path, DbKeyText());
        c.Execute(L"CREATE TABLE IF NOT EXISTS \"ServerFormula\" (\"id\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL "
                  L"DEFAULT 0, \"EditName\" TEXT, \"FuncName\" TEXT, \"Formula\" TEXT)");
        c.Execute(L"INSERT INTO ServerFormula (EditName, Formula) VALUES ('w', ?)", scriptOfW);
        c.Execute(L"INSERT INTO ServerFormula (EditName, Formula) VALUES ('h', ?)", std::wstring(L"  h.value = \"ok\""));
        return path;
    }

    // Status 0 with an empty body means that no answer came; the time is measured in that case
    // too.
    struct Timed {
        int status = 0;
        std::string body;
        double seconds = 0;
    };
    static Timed Post(int port, const char* id) {
        const auto begin = std::chrono::steady_clock::now();
        httplib::Client cli("127.0.0.1", port);
        cli.set_connection_timeout(2, 0);
        // Must be longer than the 15 seconds a script may run, or the failure answer to an endless
        // script would never be read.
        cli.set_read_timeout(kPatienceMs / 1000, 0);
        // {"w":{"varname":"w","vartype":"text","varvalue":"1"},"h":{...}}, URI-encoded twice as the page sends it.
        const std::string input = "%257B%2522w%2522%253A%257B%2522varname%2522%253A%2522w%2522%252C%2522vartype%2522%253A"
                                  "%2522text%2522%252C%2522varvalue%2522%253A%25221%2522%257D%252C%2522h%2522%253A%257B"
                                  "%2522varname%2522%253A%2522h%2522%252C%2522vartype%2522%253A%2522text%2522%252C"
                                  "%2522varvalue%2522%253A%2522%2522%257D%257D";
        // Decoding the form turns %257B into %7B, and the second decoding turns that into an
        // opening brace. Encoded once only, the input would not reach the page's handler in the
        // form it expects.
        auto r = cli.Post("/", std::string("action=datafilter&id=") + id + "&r=0.5&input=" + input,
                          "application/x-www-form-urlencoded; charset=UTF-8");
        Timed t;
        t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (r) {
            t.status = r->status;
            t.body = r->body;
        }
        return t;
    }
    // Runs Post in the background. The lambda copies the pointer and not the characters of id, so
    // callers pass string literals.
    static Background<Timed> StartPost(int port, const char* id) {
        return Background<Timed>([=] { return Post(port, id); });
    }
    // The port of the window's endpoint: the first that answers h's script.
    static int EndpointPort() {
        // Tries ports 6480 to 6490 in turn until one answers or the time is up; 0 means none did.
        // It asks for h because w may never end or may raise a box. A different server on one of
        // these ports is passed over, as its answer lacks "ok".
        for (const ULONGLONG until = GetTickCount64() + kPatienceMs; GetTickCount64() < until;) {
            for (int port = 6480; port <= 6490; ++port)
                if (Post(port, "h").body.find("\"ok\"") != std::string::npos) return port;
            Sleep(100);
        }
        return 0;
    }
    static std::string Message(const Timed& t) {
        // Parsing without exceptions turns a broken body into a value that is no object. The
        // caller then gets "(no failure)" and the raw body, which shows up in the failed
        // comparison.
        auto j = nlohmann::json::parse(t.body, nullptr, false);
        return j.is_object() && j["result"] == "failure" ? j["message"].get<std::string>() : "(no failure) " + t.body;
    }

    TempDir dir_;
};

// Passed through EnumWindows: owner goes in, and box comes out or stays null if nothing matched.
struct OwnedBox {
    HWND owner;
    HWND box = nullptr;
};
BOOL CALLBACK FindOwnedBox(HWND w, LPARAM p) {
    auto* f = reinterpret_cast<OwnedBox*>(p);
    wchar_t cls[16] = {};
    GetClassNameW(w, cls, 16);
    // #32770 is the window class of the system's dialogs and message boxes. Comparing the owner
    // leaves out the boxes of other programs.
    if (wcscmp(cls, L"#32770") == 0 && GetWindow(w, GW_OWNER) == f->owner && IsWindowVisible(w)) {
        f->box = w;
        return FALSE;
    }
    return TRUE;
}

// Appends the captions of all child windows without a separator, so the result is good for
// searching but not for comparing as a whole.
BOOL CALLBACK CollectText(HWND w, LPARAM p) {
    wchar_t text[1024] = {};
    GetWindowTextW(w, text, 1024);
    *reinterpret_cast<std::wstring*>(p) += text;
    return TRUE;
}

} // namespace

// A control script that never ends: its request is answered with a failure that names the
// control, the other controls are answered meanwhile, the window closes while a script still
// works, and the next Actuator starts.
TEST_F(ActuatorPageScripts, AnEndlessScriptIsAnsweredWithAFailureAndTheWindowStillCloses) {
    std::wstring project = Project(L"  Do\r\n  Loop");
    SetEnvironmentVariableW(L"BREV_DIALOG_LOG", dir_.File(L"boxes.txt").c_str());
    // Held by pointer so that the first process object can be released before the next Actuator
    // starts.
    auto p = std::make_unique<ChildProcess>(L"\"" + BinDir() + L"\\Actuator.exe\" \"" + project + L"\"");
    HWND window = WaitForActuatorWindow(p->Id(), kPatienceMs);
    ASSERT_TRUE(window);
    const int port = EndpointPort();
    ASSERT_NE(port, 0) << "no endpoint answers";

    auto endless = StartPost(port, "w");
    // Lets the endless script get going first; otherwise the requests for h could be answered
    // before it and prove nothing.
    Sleep(1000);
    for (int i = 0; i < 3; ++i) {
        Timed other = Post(port, "h");
        EXPECT_LT(other.seconds, 15.0) << "answered before the endless script's limit";
        EXPECT_NE(other.body.find("\"value\": \"ok\""), std::string::npos) << other.body;
    }
    EXPECT_FALSE(endless.Ready());
    // Waits for the answer, which is due about 15 seconds after the request was sent.
    Timed failed = endless.Get();
    EXPECT_LT(failed.seconds, (15000 + kSlackMs) / 1000.0);
    EXPECT_GT(failed.seconds, 14.0);
    // A script's failure is reported in the JSON body, so the HTTP status is 200 all the same.
    EXPECT_EQ(failed.status, 200);
    EXPECT_EQ(Message(failed), WideToUtf8(L"控件 w 的脚本运行超过 15 秒仍未结束，已停止（脚本中是否有不会结束的循环？）"));

    // WM_CLOSE while two scripts never end.
    auto stuck1 = StartPost(port, "w");
    auto stuck2 = StartPost(port, "w");
    // Both scripts have then used about 1.5 of their 15 seconds. An end within 10 seconds of the
    // close can only come from the close and not from their limit.
    Sleep(1500);
    const ULONGLONG closed = GetTickCount64();
    PostMessageW(window, WM_CLOSE, 0, 0);
    // Well before the stuck scripts' limit would have ended them, 13.5 s after the close.
    EXPECT_EQ(p->Wait(kPatienceMs), 0) << "the window's process did not end";
    EXPECT_LT(GetTickCount64() - closed, 10000u);
    // The requests have to return as well, cut off when the process ended; what they contain does
    // not matter.
    for (auto* stuck : {&stuck1, &stuck2}) EXPECT_LT(stuck->Get().seconds, 15.0);
    p.reset();

    ChildProcess next(L"\"" + BinDir() + L"\\Actuator.exe\" \"" + project + L"\"");
    HWND again = WaitForActuatorWindow(next.Id(), kPatienceMs);
    EXPECT_TRUE(again) << ReadFileBytes(dir_.File(L"boxes.txt"));
    // The second start wrote no box, so it met no leftover window and opened the same project
    // again.
    EXPECT_EQ(ReadFileBytes(dir_.File(L"boxes.txt")), "");
    PostMessageW(again, WM_CLOSE, 0, 0);
    EXPECT_EQ(next.Wait(kPatienceMs), 0);
}

// A script error of a control: the real box, owned by the window; closing the window does
// not wait for the box.
TEST_F(ActuatorPageScripts, TheScriptErrorBoxIsTheWindowsAndGoesWithIt) {
    std::wstring project = Project(L"  w.value = 1 / 0");
    // Started without BREV_DIALOG_LOG, so the error comes up as a real box that can be looked for.
    ChildProcess p(L"\"" + BinDir() + L"\\Actuator.exe\" \"" + project + L"\"");
    HWND window = WaitForActuatorWindow(p.Id(), kPatienceMs);
    ASSERT_TRUE(window);
    const int port = EndpointPort();
    ASSERT_NE(port, 0);
    Timed t = Post(port, "w");
    EXPECT_LT(t.seconds, 15.0) << "answered before the script's limit, without waiting for the box";
    // The error goes to the user through the box; the page is told success with no output.
    EXPECT_EQ(t.body, "{\n  \"output\": null,\n  \"result\": \"success\"\n}");

    OwnedBox found{window};
    // The box may appear after the answer has arrived, so the top-level windows are searched again
    // every 100 ms.
    for (DWORD waited = 0; waited < kPatienceMs && !found.box; waited += 100) {
        Sleep(100);
        EnumWindows(FindOwnedBox, reinterpret_cast<LPARAM>(&found));
    }
    ASSERT_TRUE(found.box) << "no box owned by the window";
    wchar_t caption[64] = {};
    GetWindowTextW(found.box, caption, 64);
    EXPECT_STREQ(caption, L"错误");
    std::wstring text;
    EnumChildWindows(found.box, CollectText, reinterpret_cast<LPARAM>(&text));
    EXPECT_NE(text.find(L"错误号:"), std::wstring::npos) << WideToUtf8(text);
    EXPECT_FALSE(IsWindowEnabled(window)) << "the box is modal to the window";
    // Other controls are still answered while the box is up.
    EXPECT_NE(Post(port, "h").body.find("\"ok\""), std::string::npos);

    // Nobody answers the box, so the process ends only if closing the window takes the box down
    // too.
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(p.Wait(kPatienceMs), 0) << "the window's process did not end";
}
