#pragma once
// The probe program (testing/probes, startprobe.exe): copied under a program's name, it
// records how it was started. Set BREV_PROBE_LOG in the test process (ScopedProbeLog); programs started from
// here, by the shell too, inherit it.
#include <string>
#include <vector>

struct ProbeStart {
    std::wstring program; // its file name
    std::wstring arguments;
    std::wstring workDir;
    std::wstring commandLine; // the whole, program path and quotes included
};

// startprobe.exe beside the test programs.
std::wstring ProbeProgram();

// Points BREV_PROBE_LOG at a file for as long as it lives.
class ScopedProbeLog {
public:
    explicit ScopedProbeLog(std::wstring path);
    ~ScopedProbeLog();
    ScopedProbeLog(const ScopedProbeLog&) = delete;
    ScopedProbeLog& operator=(const ScopedProbeLog&) = delete;

    std::vector<ProbeStart> Starts() const;
    // The starts once there are at least `count`, or what there is after `timeoutMs`.
    std::vector<ProbeStart> WaitForStarts(size_t count, unsigned long timeoutMs) const;

private:
    std::wstring path_;
};
