#include "SwStubSupport.h"

#include <tlhelp32.h>

#include "TestSupport.h"
#include "commonfunction.h"

namespace swtest {

namespace {

// A path of the build machine as Wine sees it.
std::wstring HostPath(const char* unixPath) {
    std::wstring p = Utf8ToWide(unixPath);
    for (auto& c : p)
        if (c == L'/') c = L'\\';
    return L"Z:" + p;
}

} // namespace

std::wstring FixtureModels() { return HostPath(BREV_FIXTURE_MODELS); }
std::wstring StubExe() { return HostPath(BREV_SWSTUB); }
std::wstring FixtureAddin() { return HostPath(BREV_SWADDIN); }

int RunStub(const std::vector<std::wstring>& args) {
    std::wstring exe = StubExe();
    std::wstring cmd = L"\"" + exe + L"\"";
    for (const auto& a : args) cmd += L" \"" + a + L"\"";
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer. A failed
    // start gives -1, which Dump turns into null.
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
    // A child still running after 60 seconds reports 259 (STILL_ACTIVE), which Dump also takes as
    // a failure.
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD rc = 0;
    GetExitCodeProcess(pi.hProcess, &rc);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(rc);
}

void MakeFixtures(const std::wstring& dir) { RunStub({L"make", FixtureModels(), dir}); }

Json Dump(const std::wstring& document) {
    TempDir tmp;
    std::wstring out = tmp.File(L"dump.json");
    if (RunStub({L"dump", document, out}) != 0) return nullptr;
    // With exceptions off, malformed text gives a discarded value, for which is_object() is false.
    return Json::parse(ReadFileBytes(out), nullptr, false);
}

int StubProcesses() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return -1;
    PROCESSENTRY32W pe{sizeof pe};
    int n = 0;
    for (BOOL ok = Process32FirstW(snap, &pe); ok; ok = Process32NextW(snap, &pe))
        if (_wcsicmp(pe.szExeFile, L"swstub.exe") == 0) ++n;
    CloseHandle(snap);
    return n;
}

bool WaitForStubs(int count, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (StubProcesses() != count) {
        // The unsigned difference stays right when the tick count wraps to zero.
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(50);
    }
    return true;
}

std::vector<std::wstring> JournalLines(const std::wstring& path) {
    std::wstring text = Utf8ToWide(ReadFileBytes(path));
    std::vector<std::wstring> lines;
    size_t start = 0, at;
    while ((at = text.find(L"\r\n", start)) != std::wstring::npos) {
        lines.push_back(text.substr(start, at - start));
        // Text after the last line break is not returned.
        start = at + 2;
    }
    return lines;
}

} // namespace swtest
