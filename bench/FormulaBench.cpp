// The round trip of a formula of a project run: 10,000 calls of a trivial formula through the
// run's script helper (the program given, as the run starts it), and the same calls on a
// Script Control in this process. Prints microseconds per call.
#include <windows.h>
#include <objbase.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "OleAuto.h"
#include "RunScriptEngine.h"

namespace {

constexpr int kCalls = 10000;
const wchar_t* kProgram = L"Function Formula_1()\r\n  Formula_1 = \"Block\" & 250\r\nEnd Function\r\n";

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: formulabench <Actuator.exe>\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    RunScriptEngine engine(argv[1]);
    // As the run's window does while it waits.
    engine.whileWaiting = [] {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        return false;
    };
    if (!engine.CreateScriptEngine(kProgram)) return 1;
    auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i)
        if (engine.RunScriptFunction(L"Formula_1").text != L"Block250") return 1;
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
    CoUninitialize();
    return 0;
}
