// The round trip of a formula of a project run: 10,000 calls of a trivial formula through the
// run's script helper (the program given, as the run starts it), and the same calls on a
// Script Control in this process. Prints microseconds per call, and how many calls beat the
// 10 ms tick at which the waiting window looks at its stop question.
// Then the waiting window while a formula that never ends runs in the helper until its limit:
// how soon it answers messages another thread sends it every 20 ms, and the longest gap
// between the calls back to the waiting caller.
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "OleAuto.h"
#include "RunScriptEngine.h"

namespace {

constexpr int kCalls = 10000;
const wchar_t* kProgram = L"Function Formula_1()\r\n  Formula_1 = \"Block\" & 250\r\nEnd Function\r\n"
                          L"Function Formula_2()\r\n  Do\r\n  Loop\r\nEnd Function\r\n";
constexpr DWORD kEndlessLimitMs = 3000;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double Ms(const LARGE_INTEGER& from, const LARGE_INTEGER& to, const LARGE_INTEGER& frequency) {
    return 1000.0 * double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// While Formula_2 runs until the limit, as the run's window waits for it.
bool WindowWhileAFormulaRuns(const wchar_t* host) {
    HWND window = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (!window) return false;
    RunScriptEngine engine(host, kEndlessLimitMs);
    ULONGLONG last = 0, longestGap = 0;
    long callbacks = 0;
    engine.whileWaiting = [&] {
        const ULONGLONG now = GetTickCount64();
        if (last) longestGap = std::max(longestGap, now - last);
        last = now;
        ++callbacks;
        PumpMessages();
        return false;
    };
    if (!engine.CreateScriptEngine(kProgram)) return false;
    WindowAnswers answering(window, 20);
    const ScriptValue v = engine.RunScriptFunction(L"Formula_2");
    const std::vector<double> answers = answering.Stop();
    DestroyWindow(window);
    if (v.end != ScriptEnd::TimedOut || answers.empty()) return false;
    std::printf("window while a formula runs %.0f s in the helper: %u messages answered, median %.2f ms, 99th %.2f ms, "
                "slowest %.2f ms; called back %ld times, longest gap %lu ms\n",
                kEndlessLimitMs / 1000.0, static_cast<unsigned>(answers.size()), answers[answers.size() / 2],
                answers[answers.size() * 99 / 100], answers.back(), callbacks, static_cast<unsigned long>(longestGap));
    std::fflush(stdout);
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: formulabench <Actuator.exe>\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    RunScriptEngine engine(argv[1]);
    // As the run's window does while it waits.
    engine.whileWaiting = [] {
        PumpMessages();
        return false;
    };
    if (!engine.CreateScriptEngine(kProgram)) return 1;
    int underTick = 0;
    auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i) {
        LARGE_INTEGER before, after;
        QueryPerformanceCounter(&before);
        if (engine.RunScriptFunction(L"Formula_1").text != L"Block250") return 1;
        QueryPerformanceCounter(&after);
        if (Ms(before, after, frequency) < 8) ++underTick;
    }
    const double helper = Seconds(begin);
    engine.ReleaseScriptEngine();

    ole::Dispatch control = CreateScriptControl(true);
    control.Call(L"AddCode", kProgram);
    begin = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i) {
        ole::Variant params = ole::Variant::Array({});
        if (control.Call(L"Run", L"Formula_1", ole::ArrayRef(params)).Text() != L"Block250") return 1;
    }
    const double inProcess = Seconds(begin);

    std::printf("formula round trip, %d calls: through the helper %.1f us per call, in-process %.1f us per call\n",
                kCalls, helper * 1e6 / kCalls, inProcess * 1e6 / kCalls);
    std::printf("calls through the helper under 8 ms (the waiting window's tick is 10 ms): %.1f %%\n",
                100.0 * underTick / kCalls);
    if (!WindowWhileAFormulaRuns(argv[1])) return 1;
    CoUninitialize();
    return 0;
}
