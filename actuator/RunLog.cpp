#include "RunLog.h"

#include <windows.h>

#include "ConstUnit.h"

RunLog::RunLog(std::wstring outDir, DebugSink debugLine)
    : path_(FileName(outDir)), debugLine_(std::move(debugLine)) {}

// The file is opened and closed for every line, so the log is complete up to the step
// that was running if the program dies.
void RunLog::Write(const std::wstring& line) { AppendLineToFile(line, path_); }

void RunLog::Write(const std::wstring& line, const std::wstring& twin) {
    Write(line);
    Twin(twin);
}

void RunLog::Twin(const std::wstring& twin) {
    if (debugLine_) debugLine_(twin);
}

void RunLog::DateTimeLine() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    Write(DateToStr(now) + L" " + TimeToStr(now));
}
