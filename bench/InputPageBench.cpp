// 1,000 sequential datafilter requests against the input page's endpoint, as the page sends
// them: prints requests per second and the median latency.
#include <httplib.h>

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>
#include <vector>

#include "BrevError.h"
#include "InputPageEndpoint.h"

int main() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    constexpr int kRequests = 1000;

    InputPageServices services;
    // The look-ups are stubs that answer at once, so the figures show the endpoint, the script
    // host and HTTP without real database reads.
    services.findServerFormula = [](const std::wstring&) -> std::optional<std::wstring> {
        return std::wstring(L"  out.value = w.revalue * 2");
    };
    services.readConfigInt = [](const std::wstring&) { return 0; };
    services.readConfigStr = [](const std::wstring&) { return std::wstring(); };
    // Run from the bin folder, whose Actuator serves the scripts.
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    services.scriptHost = std::wstring(folder) + L"\\Actuator.exe";
    InputPageEndpoint endpoint(services);
    int port = endpoint.Start();
    if (!endpoint.Listening()) {
        std::fprintf(stderr, "no port\n");
        return 1;
    }

    // jQuery's form body for {"w": 21, "out": ""}, its input URI-encoded by the page.
    const std::string body =
        "action=datafilter&id=w&r=0.5&input=%257B%2522w%2522%253A%257B%2522varname%2522%253A%2522w%2522%252C"
        "%2522vartype%2522%253A%2522num%2522%252C%2522varvalue%2522%253A%252221%2522%257D%252C%2522out%2522%253A"
        "%257B%2522varname%2522%253A%2522out%2522%252C%2522vartype%2522%253A%2522text%2522%252C%2522varvalue"
        "%2522%253A%2522%2522%257D%257D";

    // The worker alone writes ms and firstReply, and this thread reads them after work.get(),
    // which orders the accesses, so they need no lock.
    std::vector<double> ms;
    std::string firstReply;
    // The client needs a thread of its own: posting from this one would block the message loop
    // that the endpoint's reads depend on, and the reply could not come.
    auto work = std::async(std::launch::async, [&] {
        httplib::Client cli("127.0.0.1", port);
        cli.set_keep_alive(true);
        cli.set_tcp_nodelay(true); // as browsers do
        cli.set_read_timeout(30, 0);
        auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < kRequests; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            auto r = cli.Post("/", body, "application/x-www-form-urlencoded; charset=UTF-8");
            auto t1 = std::chrono::steady_clock::now();
            // Minus one stands for failure, as elapsed time on a steady clock cannot be negative;
            // r is empty when no response came at all.
            if (!r || r->status != 200) return -1.0;
            if (i == 0) firstReply = r->body;
            ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    });
    // The window's thread: the endpoint's database reads run here.
    while (work.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        // Sleeps until a message arrives or 5 ms pass, so the loop neither spins nor notices the
        // worker's end much later than that.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    double seconds = work.get();
    if (seconds < 0) {
        std::fprintf(stderr, "a request failed after %zu\n", ms.size());
        return 1;
    }
    // Of 1,000 sorted times, index 500 is taken as the median and index 950 as the 95th
    // percentile; the rate divides by the whole loop's time, not by the sum of these.
    std::sort(ms.begin(), ms.end());
    std::printf("first reply: %s\n", firstReply.c_str());
    std::printf("%d sequential datafilter requests: %.1f requests/s, median %.2f ms, 95th percentile %.2f ms\n",
                kRequests, kRequests / seconds, ms[ms.size() / 2], ms[ms.size() * 95 / 100]);
    endpoint.Stop();
    CoUninitialize();
    return 0;
}
