/*
 * Passes a log path to started programs through the environment and parses the lines found there
 * into records. The file is read afresh on each call, so waiting is just reading again until
 * enough lines are there.
 */
#include "ProbeLog.h"

#include <windows.h>

#include "TestSupport.h"
#include "commonfunction.h"

std::wstring ProbeProgram() {
    wchar_t buf[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH * 2);
    std::wstring self(buf, n);
    return self.substr(0, self.find_last_of(L'\\') + 1) + L"startprobe.exe";
}

ScopedProbeLog::ScopedProbeLog(std::wstring path) : path_(std::move(path)) {
    // Lines left from an earlier use of this path would count as starts.
    DeleteFileW(path_.c_str());
    SetEnvironmentVariableW(L"BREV_PROBE_LOG", path_.c_str());
}

ScopedProbeLog::~ScopedProbeLog() { SetEnvironmentVariableW(L"BREV_PROBE_LOG", nullptr); }

std::vector<ProbeStart> ScopedProbeLog::Starts() const {
    std::vector<ProbeStart> starts;
    for (const std::wstring& line : SplitString(Utf8ToWide(ReadFileBytes(path_)), L"\n")) {
        if (line.empty()) continue;
        // The command line comes last and may hold the separator itself.
        std::vector<std::wstring> parts = SplitString(line, L"|");
        ProbeStart start;
        if (parts.size() > 0) start.program = parts[0];
        if (parts.size() > 1) start.arguments = parts[1];
        if (parts.size() > 2) start.workDir = parts[2];
        // A line `a.exe|x|C:\w|p 1|2` splits into five parts; the last two join again as `p 1|2`.
        for (size_t i = 3; i < parts.size(); ++i) start.commandLine += (i > 3 ? L"|" : L"") + parts[i];
        starts.push_back(std::move(start));
    }
    return starts;
}

std::vector<ProbeStart> ScopedProbeLog::WaitForStarts(size_t count, unsigned long timeoutMs) const {
    // Reading comes before the limit check, so a time-out of 0 still reads once.
    for (unsigned long waited = 0;; waited += 50) {
        std::vector<ProbeStart> starts = Starts();
        if (starts.size() >= count || waited >= timeoutMs) return starts;
        Sleep(50);
    }
}
