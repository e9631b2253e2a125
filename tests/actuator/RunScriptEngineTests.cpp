#include <gtest/gtest.h>

#include <algorithm>

#include "MessageBox.h"
#include "RunScriptEngine.h"
#include "TestSupport.h"

namespace {

const wchar_t* kProgram =
    L"Function Formula_1()\r\n"
    L"  Formula_1 = \"新名称\" & 12\r\n"
    L"End Function\r\n"
    L"Function Formula_2()\r\n"
    L"  Formula_2 = 1 / 0\r\n"
    L"End Function\r\n"
    L"Function Formula_3()\r\n"
    L"  Formula_3 = 2.5 * 3\r\n"
    L"End Function\r\n"
    L"Function Formula_4()\r\n"
    L"  Formula_4 = (1 < 2)\r\n"
    L"End Function\r\n";

std::vector<std::wstring> Lines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t start = 0, at;
    while ((at = text.find(L"\r\n", start)) != std::wstring::npos) {
        lines.push_back(text.substr(start, at - start));
        start = at + 2;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// The suite's program that serves the engine, as the window's own program does.
std::wstring Host() { return BinDir() + L"\\Actuator.exe"; }

bool ProcessGone(DWORD id) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!h) return true;
    bool gone = WaitForSingleObject(h, kPatienceMs) == WAIT_OBJECT_0;
    CloseHandle(h);
    return gone;
}

void ExpectTwoLineBox(const ui::DialogRecord& r) {
    EXPECT_EQ(r.caption, L"错误");
    EXPECT_EQ(r.flags, UINT(MB_OK | MB_ICONERROR));
    auto lines = Lines(r.text);
    ASSERT_EQ(lines.size(), 2u) << "two lines, the last without a line end";
    EXPECT_EQ(lines[0].substr(0, 3), L"描述:");
    EXPECT_EQ(lines[1].substr(0, 3), L"代码:");
}

} // namespace

TEST(RunScriptEngine, RulesGiveTheirValuesAsTextAndAFailingRuleGivesEmptyText) {
    ui::ScopedDialogRecorder rec;
    RunScriptEngine engine(Host());
    EXPECT_TRUE(engine.CreateScriptEngine(kProgram));
    ASSERT_TRUE(engine.Assigned());
    EXPECT_TRUE(rec.Records().empty());

    EXPECT_EQ(engine.RunScriptFunction(L"Formula_1").text, L"新名称12");
    EXPECT_EQ(engine.RunScriptFunction(L"Formula_2").text, L"");
    // The run goes on after a failing rule.
    EXPECT_EQ(engine.RunScriptFunction(L"Formula_3").text, L"7.5");
    EXPECT_EQ(engine.RunScriptFunction(L"Formula_4").text, L"True");
    EXPECT_EQ(engine.RunScriptFunction(L"Formula_99").text, L"");

    ASSERT_EQ(rec.Records().size(), 2u);
    ExpectTwoLineBox(rec.Records()[0]);
    ExpectTwoLineBox(rec.Records()[1]);

    engine.ReleaseScriptEngine();
    EXPECT_FALSE(engine.Assigned());
}

TEST(RunScriptEngine, AProgramThatFailsToLoadShowsTheFiveLineBoxOnceThenTwoLinesPerRule) {
    ui::ScopedDialogRecorder rec;
    RunScriptEngine engine(Host());
    EXPECT_FALSE(engine.CreateScriptEngine(L"Function Formula_1()\r\n  Formula_1 = (\r\nEnd Function\r\n"
                                           L"Function Formula_2()\r\n  Formula_2 = 1\r\nEnd Function\r\n"));
    ASSERT_EQ(rec.Records().size(), 1u);
    const auto& box = rec.Records()[0];
    EXPECT_EQ(box.caption, L"错误");
    EXPECT_EQ(box.flags, UINT(MB_OK | MB_ICONERROR));
    auto lines = Lines(box.text);
    ASSERT_EQ(lines.size(), 6u) << "five lines, each ended by CR LF";
    EXPECT_EQ(lines[0].substr(0, 4), L"错误号:");
    EXPECT_EQ(lines[1].substr(0, 2), L"源:");
    EXPECT_EQ(lines[2].substr(0, 3), L"描述:");
    EXPECT_EQ(lines[3].substr(0, 5), L"行:2,列") << "the error is on the program's second line";
    EXPECT_EQ(lines[4].substr(0, 3), L"代码:");
    EXPECT_EQ(lines[5], L"");
    EXPECT_NE(lines[0], L"错误号:") << "the error number is shown";

    // The engine stays; every rule now fails on its own.
    EXPECT_TRUE(engine.Assigned());
    EXPECT_EQ(engine.RunScriptFunction(L"Formula_1").text, L"");
    EXPECT_EQ(engine.RunScriptFunction(L"Formula_2").text, L"");
    ASSERT_EQ(rec.Records().size(), 3u);
    ExpectTwoLineBox(rec.Records()[1]);
    ExpectTwoLineBox(rec.Records()[2]);
}

TEST(RunScriptEngine, TheProgramIsLoadedOnceSoItsVariablesLiveFromRuleToRule) {
    ui::ScopedDialogRecorder rec;
    RunScriptEngine engine(Host());
    ASSERT_TRUE(engine.CreateScriptEngine(L"Dim calls\r\ncalls = 10\r\n"
                                          L"Function Formula_1()\r\n  calls = calls + 1\r\n  Formula_1 = calls\r\nEnd Function\r\n"));
    EXPECT_EQ(engine.RunScriptFunction(L"Formula_1").text, L"11");
    EXPECT_EQ(engine.RunScriptFunction(L"Formula_1").text, L"12");
    EXPECT_TRUE(rec.Records().empty());
}

// Each program that runs projects serves the engine itself: Actuator, Actupack and the
// design program for its debug run.
TEST(RunScriptEngine, EveryProgramThatRunsProjectsServesTheEngine) {
    for (const wchar_t* program : {L"Actuator.exe", L"Actupack.exe", L"Brevanto.exe"}) {
        SCOPED_TRACE(program);
        ui::ScopedDialogRecorder rec;
        RunScriptEngine engine(BinDir() + L"\\" + program);
        ASSERT_TRUE(engine.CreateScriptEngine(kProgram));
        EXPECT_EQ(engine.RunScriptFunction(L"Formula_1").text, L"新名称12");
        EXPECT_TRUE(rec.Records().empty());
        const DWORD helper = GetProcessId(engine.HostProcess());
        engine.ReleaseScriptEngine();
        EXPECT_TRUE(ProcessGone(helper));
        EXPECT_FALSE(FindWindowW(L"TActuatorFrm", nullptr)) << "no window of its own";
    }
}

// A formula that never ends (Wine's script engine cannot be interrupted) ends with the helper
// that runs it; the caller's window is served all the while, and nothing is left running.
TEST(RunScriptEngine, ACallThatOutlastsTheLimitOrIsStoppedEndsWithItsHelper) {
    const wchar_t* program = L"Function Formula_1()\r\n  Do\r\n  Loop\r\nEnd Function\r\n"
                             L"Function Formula_2()\r\n  Formula_2 = \"ok\"\r\nEnd Function\r\n";
    struct Case {
        const char* name;
        DWORD stopAfterMs; // 0: never asked to stop
        ScriptEnd end;
        DWORD atLeastMs, atMostMs;
    };
    const Case cases[] = {
        {"time limit", 0, ScriptEnd::TimedOut, 1500, 1500 + kSlackMs},
        {"stopped by the caller", 400, ScriptEnd::Stopped, 400, 400 + kSlackMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ScopedDialogRecorder rec;
        RunScriptEngine engine(Host(), 1500);
        ASSERT_TRUE(engine.CreateScriptEngine(program));
        EXPECT_EQ(engine.RunScriptFunction(L"Formula_2").text, L"ok");
        const DWORD helper = GetProcessId(engine.HostProcess());

        uint64_t started = GetTickCount64(), last = started, longestGap = 0;
        int calls = 0;
        engine.whileWaiting = [&] {
            uint64_t now = GetTickCount64();
            longestGap = std::max(longestGap, now - last);
            last = now;
            ++calls;
            return c.stopAfterMs && now - started >= c.stopAfterMs;
        };
        ScriptValue v = engine.RunScriptFunction(L"Formula_1");
        const uint64_t took = GetTickCount64() - started;
        EXPECT_EQ(v.end, c.end);
        EXPECT_EQ(v.text, L"");
        EXPECT_GE(took, c.atLeastMs);
        EXPECT_LE(took, c.atMostMs);
        // Called back all the while (every few milliseconds; scripts/bench times it): a caller
        // left alone for the wait would see one long gap.
        EXPECT_GT(calls, 5);
        EXPECT_LT(longestGap, 1000u);
        EXPECT_TRUE(ProcessGone(helper));
        EXPECT_FALSE(engine.Assigned());
        // No box: the run says which rule it was. Later calls give nothing.
        EXPECT_EQ(engine.RunScriptFunction(L"Formula_2").end, ScriptEnd::Done);
        EXPECT_EQ(engine.RunScriptFunction(L"Formula_2").text, L"");
        EXPECT_TRUE(rec.Records().empty());
    }
}

TEST(RunScriptEngine, AProgramWhoseOwnStatementsNeverEndTimesOutAsItLoads) {
    ui::ScopedDialogRecorder rec;
    RunScriptEngine engine(Host(), 1000);
    bool loaded = true;
    EXPECT_EQ(engine.CreateScriptEngine(L"Do While True\r\nLoop\r\nFunction Formula_1()\r\nEnd Function\r\n", loaded),
              ScriptEnd::TimedOut);
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(engine.Assigned());
    EXPECT_TRUE(rec.Records().empty());
}

TEST(RunScriptEngine, AHelperThatCannotStartShowsTheComErrorBox) {
    ui::ScopedDialogRecorder rec;
    RunScriptEngine engine(BinDir() + L"\\NoSuchProgram.exe");
    EXPECT_FALSE(engine.CreateScriptEngine(L"Function Formula_1()\r\nEnd Function\r\n"));
    EXPECT_FALSE(engine.Assigned());
    ASSERT_EQ(rec.Records().size(), 1u);
    EXPECT_EQ(rec.Records()[0].text, L"Com   对象错误，无法解析");
    EXPECT_EQ(rec.Records()[0].caption, L"错误");
}

// The window's own work while it waits (a question it asks, a move of the window) is not the
// helper's time: a reply that came in meanwhile is taken, and a formula that never ends gets
// the whole limit of its own time.
TEST(RunScriptEngine, OnlyTheHelpersOwnTimeCountsAgainstTheLimit) {
    const wchar_t* program = L"Function Formula_1()\r\n  For i = 1 To 20000\r\n    n = n + i\r\n  Next\r\n"
                             L"  Formula_1 = n\r\nEnd Function\r\n"
                             L"Function Formula_2()\r\n  Do\r\n  Loop\r\nEnd Function\r\n";
    struct Case {
        const char* name;
        const wchar_t* function;
        ScriptEnd end;
        const wchar_t* text;
        uint64_t atLeastMs;
    };
    const DWORD limitMs = 1500, busyMs = 2500;
    const Case cases[] = {
        {"answered while the window was busy", L"Formula_1", ScriptEnd::Done, L"200010000", busyMs},
        {"never ends", L"Formula_2", ScriptEnd::TimedOut, L"", busyMs + limitMs - 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ScopedDialogRecorder rec;
        RunScriptEngine engine(Host(), limitMs);
        ASSERT_TRUE(engine.CreateScriptEngine(program));
        bool first = true;
        engine.whileWaiting = [&] {
            if (first) Sleep(busyMs); // longer than the limit, as a question left open would be
            first = false;
            return false;
        };
        const uint64_t started = GetTickCount64();
        ScriptValue v = engine.RunScriptFunction(c.function);
        const uint64_t took = GetTickCount64() - started;
        EXPECT_FALSE(first);
        EXPECT_EQ(v.end, c.end);
        EXPECT_EQ(v.text, c.text);
        EXPECT_GE(took, c.atLeastMs);
        EXPECT_LT(took, c.atLeastMs + kSlackMs);
        EXPECT_TRUE(rec.Records().empty());
    }
}

// The reply wakes the waiting window at once: calls take far less than the tick at which the
// window looks at its stop question, which no call could beat if it waited for the tick. Even
// on a loaded machine many do (how fast they are, scripts/bench measures).
TEST(RunScriptEngine, TheReplyItselfWakesTheWait) {
    ui::ScopedDialogRecorder rec;
    RunScriptEngine engine(Host());
    ASSERT_TRUE(engine.CreateScriptEngine(kProgram));
    engine.whileWaiting = [] { return false; };
    LARGE_INTEGER frequency, before, after;
    QueryPerformanceFrequency(&frequency);
    constexpr int kCalls = 300;
    int quick = 0;
    for (int i = 0; i < kCalls; ++i) {
        QueryPerformanceCounter(&before);
        ASSERT_EQ(engine.RunScriptFunction(L"Formula_3").text, L"7.5");
        QueryPerformanceCounter(&after);
        if ((after.QuadPart - before.QuadPart) * 1000 < 8 * frequency.QuadPart) ++quick;
    }
    EXPECT_GT(quick, kCalls / 10) << "calls under 8 ms, with a tick of 10 ms";
    EXPECT_TRUE(rec.Records().empty());
}

// A helper that ends under a call, or cannot carry a value back, ends the call as Lost with
// its reason and no box (the run says which rule it was); the helper is gone and the next call
// gives nothing.
TEST(RunScriptEngine, AHelperLostOrUnableToCarryTheValueEndsTheCallAsLost) {
    const wchar_t* program = L"Function Formula_1()\r\n  Do\r\n  Loop\r\nEnd Function\r\n"
                             L"Function Formula_2()\r\n  Formula_2 = String(70000000, \"a\")\r\nEnd Function\r\n"
                             L"Function Formula_3()\r\n  Formula_3 = \"ok\"\r\nEnd Function\r\n";
    struct Case {
        const char* name;
        const wchar_t* function;
        bool kill;
        const wchar_t* failure;
    };
    const Case cases[] = {
        {"ended from outside", L"Formula_1", true, L"运行脚本的程序意外结束"},
        {"a value too long to carry", L"Formula_2", false, L"公式的结果太长（70000000 个字符，最多 16777216 个）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ScopedDialogRecorder rec;
        RunScriptEngine engine(Host(), 2 * kPatienceMs);
        ASSERT_TRUE(engine.CreateScriptEngine(program));
        const HANDLE helperProcess = engine.HostProcess();
        const DWORD helper = GetProcessId(helperProcess);
        engine.whileWaiting = [&] {
            if (c.kill) TerminateProcess(helperProcess, 3);
            return false;
        };
        const uint64_t started = GetTickCount64();
        ScriptValue v = engine.RunScriptFunction(c.function);
        EXPECT_LT(GetTickCount64() - started, engine.LimitMs()) << "before the limit would have ended it";
        EXPECT_EQ(v.end, ScriptEnd::Lost);
        EXPECT_EQ(v.text, L"");
        EXPECT_EQ(engine.Failure(), c.failure);
        EXPECT_FALSE(engine.Assigned());
        EXPECT_TRUE(ProcessGone(helper));
        engine.whileWaiting = nullptr;
        EXPECT_EQ(engine.RunScriptFunction(L"Formula_3").text, L"");
        EXPECT_TRUE(rec.Records().empty());
    }
}

// The helper inherits its two pipe ends and nothing else of the program that starts it: an
// inheritable handle of that program is not in the helper.
TEST(RunScriptEngine, TheHelperInheritsNoOtherHandle) {
    TempDir dir;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE file = CreateFileW(dir.File(L"mine.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inherit, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION mine{};
    ASSERT_TRUE(GetFileInformationByHandle(file, &mine));

    ui::ScopedDialogRecorder rec;
    RunScriptEngine engine(Host());
    ASSERT_TRUE(engine.CreateScriptEngine(kProgram));
    EXPECT_EQ(engine.RunScriptFunction(L"Formula_1").text, L"新名称12");
    // Every handle of the helper that is a file, compared with this one.
    int files = 0, same = 0;
    for (uintptr_t value = 4; value < 0x10000; value += 4) {
        HANDLE copy = nullptr;
        if (!DuplicateHandle(engine.HostProcess(), reinterpret_cast<HANDLE>(value), GetCurrentProcess(), &copy, 0, FALSE,
                             DUPLICATE_SAME_ACCESS))
            continue;
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileType(copy) == FILE_TYPE_DISK && GetFileInformationByHandle(copy, &info)) {
            ++files;
            if (info.dwVolumeSerialNumber == mine.dwVolumeSerialNumber && info.nFileIndexHigh == mine.nFileIndexHigh &&
                info.nFileIndexLow == mine.nFileIndexLow)
                ++same;
        }
        CloseHandle(copy);
    }
    CloseHandle(file);
    EXPECT_EQ(same, 0) << "of " << files << " files in the helper";
    EXPECT_TRUE(rec.Records().empty());
}
