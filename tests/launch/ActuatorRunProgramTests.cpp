// The Actuator program running the sample project with a formula that never ends, driven from
// outside as a user would: the output folder typed, "运行..." pressed, the window asked for an
// answer again and again while the formula works, closed with Alt+F4.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "Database.h"
#include "DbKey.h"
#include "OleConstUnit.h"
#include "SampleRun.h"
#include "SwStubSupport.h"
#include "TestSupport.h"
#include "commonfunction.h"

namespace {

using namespace sample;

std::map<std::wstring, std::string> FolderBytes(const std::wstring& dir) {
    std::map<std::wstring, std::string> files;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return files;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files[fd.cFileName] = ReadFileBytes(dir + L"\\" + fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return files;
}

// Copies of Actuator that `parent` started: its script engine's helper.
int HelpersOf(DWORD parent) {
    int n = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W pe{sizeof pe};
    for (BOOL more = Process32FirstW(snap, &pe); more; more = Process32NextW(snap, &pe))
        if (pe.th32ParentProcessID == parent && _wcsicmp(pe.szExeFile, L"Actuator.exe") == 0) ++n;
    CloseHandle(snap);
    return n;
}

struct Controls {
    HWND edit = nullptr;
    HWND run = nullptr;
};

BOOL CALLBACK FindControl(HWND hwnd, LPARAM param) {
    auto* c = reinterpret_cast<Controls*>(param);
    wchar_t cls[32], text[64];
    GetClassNameW(hwnd, cls, 32);
    GetWindowTextW(hwnd, text, 64);
    if (_wcsicmp(cls, L"Edit") == 0 && !(GetWindowLongW(hwnd, GWL_STYLE) & ES_MULTILINE)) c->edit = hwnd;
    if (_wcsicmp(cls, L"Button") == 0 && std::wstring(text) == L"运行...") c->run = hwnd;
    return TRUE;
}

bool LogHas(const std::wstring& out, const std::wstring& line) {
    std::vector<std::wstring> log = LogLines(out);
    return std::find(log.begin(), log.end(), line) != log.end();
}

// Actuator on the sample project, its output folder typed and "运行..." pressed; boxes are
// answered with `answer`.
class ActuatorRun : public testing::Test {
protected:
    void SetUp() override {
        MakeTestModels(models);
        CreateDirectoryW(out.c_str(), nullptr);
        CreateSampleProject(bvx, models);
    }
    void Launch(int answer, const std::wstring& page = kPage) {
        originals = FolderBytes(models);
        ASSERT_FALSE(originals.empty());
        SetEnvironmentVariableW(L"BREV_PAGE_VALUES", page.c_str());
        SetEnvironmentVariableW(L"BREV_DIALOG_LOG", boxes.c_str());
        SetEnvironmentVariableW(L"BREV_DIALOG_ANSWER", std::to_wstring(answer).c_str());
        actuator = std::make_unique<ChildProcess>(L"\"" + BinDir() + L"\\Actuator.exe\" \"" + bvx + L"\"");
        ASSERT_TRUE(actuator->Started());
        for (DWORD waited = 0; waited < kPatienceMs && !(form && c.edit && c.run && IsWindowVisible(form)); waited += 100) {
            Sleep(100);
            form = FindWindowW(L"TActuatorFrm", nullptr);
            if (form) EnumChildWindows(form, FindControl, reinterpret_cast<LPARAM>(&c));
        }
        ASSERT_TRUE(form && c.edit && c.run) << "no actuator window";
        SendMessageW(c.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(out.c_str()));
        PostMessageW(c.run, BM_CLICK, 0, 0);
        clicked = GetTickCount64();
    }
    // The boxes shown so far once `lines` of them are there, or after a minute.
    std::string BoxesOnce(size_t lines) {
        std::string text;
        for (DWORD waited = 0; waited < kPatienceMs; waited += 100) {
            text = ReadFileBytes(boxes);
            if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
            Sleep(100);
        }
        return text;
    }
    void TearDown() override {
        for (const wchar_t* name : {L"BREV_PAGE_VALUES", L"BREV_DIALOG_LOG", L"BREV_DIALOG_ANSWER"})
            SetEnvironmentVariableW(name, nullptr);
    }

    TempDir dir;
    std::wstring models = dir.File(L"model"), out = dir.File(L"out"), bvx = dir.File(L"sample.bvx");
    std::wstring boxes = dir.File(L"boxes.txt");
    std::map<std::wstring, std::string> originals;
    std::unique_ptr<ChildProcess> actuator;
    HWND form = nullptr;
    Controls c;
    uint64_t clicked = 0;
};

// The sample with one rule that never ends.
class NeverEndingRule : public ActuatorRun {
protected:
    void Start(int rule, int answer) {
        {
            db::Connection c;
            c.Open(bvx, DbKeyText());
            c.Execute(L"UPDATE OutputData SET Formula = ? WHERE OutputRuleId = ?", std::wstring(L"Do\r\nLoop"), rule);
        }
        Launch(answer);
    }
};

TEST_F(NeverEndingRule, TheRunEndsByItselfAtTheLimitAndTheWindowAnswersAllTheWhile) {
    ASSERT_NO_FATAL_FAILURE(Start(2, IDOK));

    // Until the run's last log line: a message to the window every 20 ms, each answer timed.
    // The formula runs in the helper from the moment it has loaded the program (well within
    // a second of its start) until the helper is ended.
    struct Answer {
        double ms;
        bool inFormula;
    };
    std::vector<Answer> answers;
    uint64_t helperSeen = 0;
    int helpers = 0;
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    // The window's own work does not count against the formula's 30 s: on a loaded machine,
    // busy answering, the run takes longer.
    while (!LogHas(out, L"━━━执行结束━━━") && GetTickCount64() - clicked < 30000 + 3 * kPatienceMs) {
        DWORD_PTR result = 0;
        QueryPerformanceCounter(&t0);
        LRESULT sent = SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
        QueryPerformanceCounter(&t1);
        ASSERT_NE(sent, 0) << "the window did not answer within 10 s";
        const int running = HelpersOf(actuator->Id());
        helpers = std::max(helpers, running);
        if (running && !helperSeen) helperSeen = GetTickCount64();
        const bool inFormula = running && GetTickCount64() - helperSeen >= 1000;
        answers.push_back({1000.0 * double(t1.QuadPart - t0.QuadPart) / double(freq.QuadPart), inFormula});
        Sleep(20);
    }
    const uint64_t ended = GetTickCount64() - clicked;
    auto report = [](const char* what, std::vector<double> ms) {
        std::sort(ms.begin(), ms.end());
        if (ms.empty()) return 0.0;
        std::printf("[ window answers %s ] %u messages: median %.2f ms, 99th %.2f ms, slowest %.2f ms\n", what,
                    static_cast<unsigned>(ms.size()), ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back());
        std::fflush(stdout);
        return ms.back();
    };
    std::vector<double> all, inFormula;
    for (const Answer& a : answers) {
        all.push_back(a.ms);
        if (a.inFormula) inFormula.push_back(a.ms);
    }
    report("from the click to the run's end", all);
    const double slowest = report("while the formula runs", inFormula);
    // Answered all the while (within milliseconds; scripts/bench times it): a window held by
    // the formula would answer once in 30 s.
    EXPECT_GT(inFormula.size(), 50u) << "about 30 s of the formula";
    EXPECT_LT(slowest, 2000.0) << "every message answered while the formula runs";
    EXPECT_GE(ended, 30000u) << "the formula has 30 s";
    EXPECT_LT(ended, 30000u + 3 * kPatienceMs) << "the run ends by itself";

    // The box is answered (the run's button comes back), then the user closes the window.
    for (DWORD waited = 0; waited < kPatienceMs && !IsWindowEnabled(c.run); waited += 100) Sleep(100);
    EXPECT_EQ(ReadFileBytes(boxes),
              WideToUtf8(L"错误|16|描述:公式运行超过 30 秒仍未结束，执行已停止（公式中是否有不会结束的循环？）\\n"
                         L"规则:2\\n类型:File Name\\n文件:Block.sldprt\n"));
    std::vector<std::wstring> expected = SampleLog(models);
    expected.resize(5);
    expected.insert(expected.end(), {L"┝■规则 2（File Name，Block.sldprt）的公式运行超过 30 秒仍未结束，执行在此停止",
                                     L"┕━执行已停止，原文件没有改动", L"<date time>", L"━━━执行结束━━━"});
    EXPECT_EQ(LogLines(out), expected);
    EXPECT_EQ(FolderBytes(models), originals) << "the originals byte for byte, nothing added beside them";
    EXPECT_EQ(FolderBytes(out).size(), 1u) << "only output.log";

    EXPECT_EQ(helpers, 1) << "the formula ran in a helper";
    EXPECT_EQ(HelpersOf(actuator->Id()), 0) << "the helper stuck in the formula was ended at the limit";

    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(actuator->Wait(kPatienceMs), 0);
}

TEST_F(NeverEndingRule, AltF4DuringTheRunAsksThenEndsTheProgramWithTheOriginalsUntouched) {
    ASSERT_NO_FATAL_FAILURE(Start(10, IDYES));
    // Block's Configuration rule runs first in its open copy, after the first copies are made.
    const std::wstring opened = L"┝━打开文件：" + models + L"\\Block250.sldprt";
    for (DWORD waited = 0; waited < kPatienceMs && !LogHas(out, opened); waited += 50) Sleep(50);
    ASSERT_TRUE(LogHas(out, opened));
    Sleep(500);
    PostMessageW(form, WM_SYSCOMMAND, SC_CLOSE, 0);
    const uint64_t closing = GetTickCount64();
    EXPECT_EQ(actuator->Wait(kPatienceMs), 0);
    std::printf("[ closed during the run ] the program ended %.1f s after Alt+F4\n", (GetTickCount64() - closing) / 1000.0);
    std::fflush(stdout);

    EXPECT_EQ(ReadFileBytes(boxes), WideToUtf8(L"询问|36|项目正在执行，是否停止执行并关闭？\n"));
    std::vector<std::wstring> log = LogLines(out);
    ASSERT_GE(log.size(), 4u);
    EXPECT_NE(std::find(log.begin(), log.end(), L"┝■执行被用户停止"), log.end());
    EXPECT_EQ(log[log.size() - 3], L"┕━执行已停止，原文件没有改动");
    EXPECT_EQ(FolderBytes(models), originals) << "the originals byte for byte, the run's copies gone";
    EXPECT_EQ(FolderBytes(out).size(), 1u) << "only output.log";
    EXPECT_EQ(HelpersOf(actuator->Id()), 0) << "the formula's helper went with the program";
}

// Where the program's own job allows its formula helper none (Windows 7, some launchers), the
// helper runs without one: the run is the sample's, and no helper outlives the run or the
// program.
TEST_F(ActuatorRun, WithoutAJobForItsHelperTheRunCompletes) {
    ScopedEnvironmentVariable noJob(L"BREV_HELPER_JOB_FAILS", L"1");
    ASSERT_NO_FATAL_FAILURE(Launch(IDOK));
    EXPECT_EQ(BoxesOnce(1), WideToUtf8(L"信息|64|已完成新项目输出！\n"));
    EXPECT_EQ(LogLines(out), SampleLog(models));
    for (DWORD waited = 0; waited < kPatienceMs && !IsWindowEnabled(c.run); waited += 100) Sleep(100);
    EXPECT_EQ(HelpersOf(actuator->Id()), 0) << "the run's helper ended with the run";
    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(actuator->Wait(kPatienceMs), 0);
    EXPECT_EQ(HelpersOf(actuator->Id()), 0);
}

// The same helper stuck in a formula when the program ends by an error (ended from outside,
// nothing of its own runs): the helper goes with it.
TEST_F(NeverEndingRule, WithoutAJobTheHelperStuckInAFormulaEndsWithTheProgram) {
    ScopedEnvironmentVariable noJob(L"BREV_HELPER_JOB_FAILS", L"1");
    ASSERT_NO_FATAL_FAILURE(Start(2, IDOK));
    for (DWORD waited = 0; waited < kPatienceMs && HelpersOf(actuator->Id()) == 0; waited += 100) Sleep(100);
    ASSERT_EQ(HelpersOf(actuator->Id()), 1) << "the formula runs in a helper";
    Sleep(1000);
    ASSERT_EQ(HelpersOf(actuator->Id()), 1) << "still in the formula";
    actuator->Kill();
    int left = 1;
    for (DWORD waited = 0; waited < kPatienceMs && (left = HelpersOf(actuator->Id())) != 0; waited += 100) Sleep(100);
    EXPECT_EQ(left, 0) << "the helper went with the program";

    // The stand-in the program had attached keeps a reference no one will release: ended as
    // a user ends SolidWorks, so the next test finds none.
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W pe{sizeof pe};
    for (BOOL more = Process32FirstW(snap, &pe); more; more = Process32NextW(snap, &pe)) {
        if (_wcsicmp(pe.szExeFile, L"swstub.exe") != 0) continue;
        if (HANDLE stub = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pe.th32ProcessID)) {
            TerminateProcess(stub, 1);
            WaitForSingleObject(stub, 5000);
            CloseHandle(stub);
        }
    }
    CloseHandle(snap);
    EXPECT_TRUE(swtest::WaitForStubs(0));
}

// A number typed with a point after it is the number itself: "250." runs as 250 does.
TEST_F(ActuatorRun, ANumberTypedWithATrailingPointRuns) {
    ASSERT_NO_FATAL_FAILURE(Launch(IDOK, LR"({"EdtL":{"varname":"L","varvalue":"250.","vartype":"num"}})"));
    EXPECT_EQ(BoxesOnce(1), WideToUtf8(L"信息|64|已完成新项目输出！\n"));
    EXPECT_EQ(LogLines(out), SampleLog(models));
    for (DWORD waited = 0; waited < kPatienceMs && !IsWindowEnabled(c.run); waited += 100) Sleep(100);
    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(actuator->Wait(kPatienceMs), 0);
}

// SolidWorks holds a document with changes not yet saved: Actuator asks before its run closes
// every document; "否" ends the run there, the document still open with its changes.
TEST_F(ActuatorRun, UnsavedChangesInSolidWorksAreKeptWhenTheUserSaysNo) {
    ASSERT_TRUE(swtest::WaitForStubs(0));
    ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
    const std::wstring plate = models + L"\\Plate.sldprt";
    long errors = 0, warnings = 0;
    ole::Dispatch doc = sw.Call(L"OpenDoc6", plate, 1, 0, L"", ole::Ref(errors), ole::Ref(warnings)).Object();
    ASSERT_TRUE(doc);
    doc.Call(L"AddCustomInfo3", L"", L"Note", 30, L"not saved");
    ASSERT_TRUE(doc.Call(L"GetSaveFlag").Bool());

    ASSERT_NO_FATAL_FAILURE(Launch(IDNO));
    EXPECT_EQ(BoxesOnce(1), WideToUtf8(L"询问|292|SolidWorks 中以下文件有未保存的更改：\\n" + plate +
                                       L"\\n\\n执行会关闭所有文件，这些未保存的更改将会丢失。是否继续？\n"));
    for (DWORD waited = 0; waited < kPatienceMs && !LogHas(out, L"━━━执行结束━━━"); waited += 100) Sleep(100);
    std::vector<std::wstring> expected = SampleLog(models);
    expected.resize(5);
    expected.insert(expected.end(), {L"┝■SolidWorks 中有未保存的文件，执行已取消", L"┕━执行已停止，没有改动任何文件",
                                     L"<date time>", L"━━━执行结束━━━"});
    EXPECT_EQ(LogLines(out), expected);
    for (DWORD waited = 0; waited < kPatienceMs && !IsWindowEnabled(c.run); waited += 100) Sleep(100);
    EXPECT_TRUE(IsWindowEnabled(c.run));
    EXPECT_EQ(sw.Call(L"GetDocumentCount").Int(), 1);
    EXPECT_TRUE(doc.Call(L"GetSaveFlag").Bool()) << "still open with its change";
    EXPECT_EQ(FolderBytes(models), originals);
    EXPECT_EQ(FolderBytes(out).size(), 1u) << "only output.log";
    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(actuator->Wait(kPatienceMs), 0);
}

// A number typed with its unit: refused at the click with the control and the value named,
// and nothing runs.
TEST_F(ActuatorRun, ANumberValueWithAUnitIsRefusedAndNothingRuns) {
    ASSERT_NO_FATAL_FAILURE(Launch(IDOK, LR"({"EdtL":{"varname":"L","varvalue":"10mm","vartype":"num"}})"));
    EXPECT_EQ(BoxesOnce(1), WideToUtf8(L"错误|16|输入项 EdtL 的值“10mm”不是数字，请改正后再运行。\n"));
    for (DWORD waited = 0; waited < kPatienceMs && !IsWindowEnabled(c.run); waited += 100) Sleep(100);
    EXPECT_TRUE(IsWindowEnabled(c.run));
    Sleep(500);
    EXPECT_EQ(HelpersOf(actuator->Id()), 0) << "no program was loaded";
    EXPECT_EQ(FolderBytes(models), originals);
    EXPECT_TRUE(FolderBytes(out).empty()) << "no output.log: nothing ran";
    EXPECT_EQ(ReadFileBytes(boxes), WideToUtf8(L"错误|16|输入项 EdtL 的值“10mm”不是数字，请改正后再运行。\n"));
    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(actuator->Wait(kPatienceMs), 0);
}

} // namespace
