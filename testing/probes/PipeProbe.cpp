// Stands in for a helper on the far side of a PipeProcess: it reads one request and answers
// as its first text says.
//   "stderr"  writes a line on its standard error, then answers {"ok"}
//   "cut"     writes the start of a reply and stays, without ever finishing it
//   "echo"    answers with the request itself, and so every request after it
//   "starter" starts a copy of itself as its own helper, asks it to "cut", answers {its
//             process id, "job" or "nojob"} and stays
#include <windows.h>

#include <cstdio>
#include <cstdint>
#include <string>

#include "PipeProcess.h"

int wmain() {
    EndWithStarter();
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    std::vector<std::wstring> request;
    if (!ReadFields(in, request) || request.empty()) return 1;
    if (request[0] == L"stderr") {
        std::fputs("a runtime's complaint\n", stderr);
        std::fflush(stderr);
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), "more of it\n", 11, &written, nullptr);
        return WriteFields(out, {L"ok"}) ? 0 : 1;
    }
    if (request[0] == L"echo") {
        do {
            if (!WriteFields(out, request)) return 1;
        } while (ReadFields(in, request));
        return 0;
    }
    if (request[0] == L"starter") {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        PipeProcess helper;
        if (!helper.Start(self) || !helper.Send({L"cut"})) return 1;
        if (!WriteFields(out, {std::to_wstring(GetProcessId(helper.Process())), helper.InJob() ? L"job" : L"nojob"}))
            return 1;
        Sleep(60000);
        return 0;
    }
    if (request[0] == L"cut") {
        const uint32_t start[] = {1, 100};
        DWORD written = 0;
        WriteFile(out, start, sizeof start, &written, nullptr);
        Sleep(60000);
    }
    return 0;
}
