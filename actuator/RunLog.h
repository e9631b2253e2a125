#pragma once
// The run log: output.log in the output folder, one line per step of a project run.
// In the design program's debug run most steps also send a twin line to the debug window.
#include <functional>
#include <string>

class RunLog {
public:
    using DebugSink = std::function<void(const std::wstring&)>;

    // outDir ends in "\"; debugLine is empty outside the debug run.
    RunLog(std::wstring outDir, DebugSink debugLine);

    static std::wstring FileName(const std::wstring& outDir) { return outDir + L"output.log"; }
    const std::wstring& Path() const { return path_; }

    void Write(const std::wstring& line);
    void Write(const std::wstring& line, const std::wstring& twin);
    // A line for the debug window only.
    void Twin(const std::wstring& twin);
    // The current date and time, "yyyy-mm-dd" and the long time format.
    void DateTimeLine();

private:
    std::wstring path_;
    DebugSink debugLine_;
};
