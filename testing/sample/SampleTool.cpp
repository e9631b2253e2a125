// brevsample.exe: the sample project for scripts/run.
//   brevsample make <folder> <swstub.exe> <fixture models>
//       the models in <folder>\model, the project <folder>\sample.bvx, the empty output
//       folder <folder>\out and the page's values in <folder>\page.json
//   brevsample drive <output folder> [seconds]
//       works the running Actuator as a user would: types the output folder, presses
//       "运行...", waits for the run to end and closes the window; says how fast the window
//       answered messages during the run
//   brevsample rule <project> <rule id> <formula>
//       gives one output rule another formula (to try a run other than the sample's)
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BrevError.h"
#include "Database.h"
#include "DbKey.h"
#include "SampleProject.h"
#include "commonfunction.h"

namespace {

void Print(const std::wstring& text) {
    std::string utf8 = WideToUtf8(text) + "\n";
    fwrite(utf8.data(), 1, utf8.size(), stdout);
    fflush(stdout);
}

int Make(const std::wstring& folder, const std::wstring& swstub, const std::wstring& fixtures) {
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW((folder + L"\\out").c_str(), nullptr);
    sample::MakeModels(swstub, fixtures, folder + L"\\model");
    sample::CreateSampleProject(folder + L"\\sample.bvx", folder + L"\\model");
    if (FILE* f = _wfopen((folder + L"\\page.json").c_str(), L"wb")) {
        std::string page = WideToUtf8(sample::kPage);
        fwrite(page.data(), 1, page.size(), f);
        fclose(f);
    }
    return 0;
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

bool RunEnded(const std::wstring& log) {
    std::string bytes;
    if (FILE* f = _wfopen(log.c_str(), L"rb")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
        fclose(f);
    }
    return AnsiToWide(bytes).find(L"━━━执行结束━━━") != std::wstring::npos;
}

int Drive(const std::wstring& out, int seconds) {
    const DWORD deadline = GetTickCount() + seconds * 1000;
    auto waitFor = [&](auto done) {
        while (!done()) {
            if (GetTickCount() > deadline) return false;
            Sleep(100);
        }
        return true;
    };
    HWND form = nullptr;
    Controls c;
    if (!waitFor([&] {
            form = FindWindowW(L"TActuatorFrm", nullptr);
            if (form) EnumChildWindows(form, FindControl, reinterpret_cast<LPARAM>(&c));
            return form && c.edit && c.run && IsWindowVisible(form);
        })) {
        Print(L"brevsample: no actuator window");
        return 1;
    }
    const std::wstring log = IncludeTrailingBackslash(out) + L"output.log";
    SendMessageW(c.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(out.c_str()));
    PostMessageW(c.run, BM_CLICK, 0, 0);
    // The run ends with its last log line; the button comes back when its last box is answered.
    // Meanwhile the window is sent a message every 20 ms, and each answer is timed.
    std::vector<double> answers;
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    bool ended = waitFor([&] {
        DWORD_PTR result = 0;
        QueryPerformanceCounter(&t0);
        if (SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result)) {
            QueryPerformanceCounter(&t1);
            answers.push_back(1000.0 * double(t1.QuadPart - t0.QuadPart) / double(freq.QuadPart));
        } else {
            answers.push_back(5000.0);
        }
        Sleep(20);
        return RunEnded(log);
    });
    if (!answers.empty()) {
        std::sort(answers.begin(), answers.end());
        wchar_t line[200];
        swprintf(line, 200, L"brevsample: during the run the window answered %u messages, median %.2f ms, slowest %.2f ms",
                 static_cast<unsigned>(answers.size()), answers[answers.size() / 2], answers.back());
        Print(line);
    }
    ended = ended && waitFor([&] { return IsWindowEnabled(c.run) != FALSE; });
    PostMessageW(form, WM_CLOSE, 0, 0);
    if (!ended) Print(L"brevsample: the run did not end");
    return ended ? 0 : 1;
}

int SetRule(const std::wstring& project, int ruleId, const std::wstring& formula) {
    db::Connection c;
    c.Open(project, DbKeyText());
    c.Execute(L"UPDATE OutputData SET Formula = ? WHERE OutputRuleId = ?", formula, ruleId);
    if (c.QueryInt(L"SELECT changes()").value_or(0) != 1) throw BrevError(L"no rule " + std::to_wstring(ruleId));
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::vector<std::wstring> args(argv + 1, argv + argc);
    try {
        if (args.size() == 4 && args[0] == L"make") return Make(args[1], args[2], args[3]);
        if ((args.size() == 2 || args.size() == 3) && args[0] == L"drive")
            return Drive(args[1], args.size() == 3 ? _wtoi(args[2].c_str()) : 120);
        if (args.size() == 4 && args[0] == L"rule") return SetRule(args[1], _wtoi(args[2].c_str()), args[3]);
    } catch (const BrevError& e) {
        Print(L"brevsample: " + e.Text());
        return 1;
    }
    Print(L"usage: brevsample make <folder> <swstub.exe> <fixture models> | drive <output folder> [seconds] | "
          L"rule <project> <rule id> <formula>");
    return 2;
}
