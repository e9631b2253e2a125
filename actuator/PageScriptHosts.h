#pragma once
// The input page's control scripts run in helper copies of the program (RunScriptHost.h), one
// script at a time in each, so that the endpoint's threads never hang on a script: a script
// still working at the limit is ended with its helper, and Stop ends every helper at once.
// Helpers that answered are kept for the next requests, when their job ends them with the
// program.
#include <windows.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RunScriptHost.h"

class PipeProcess;

struct PageScriptResult {
    enum class End {
        Value,     // GetResultFunc returned `value`
        Error,     // the script failed: `error`
        NoControl, // the helper has no Script Control
        TimedOut,  // it worked longer than the limit and was ended
        Lost,      // no helper could be started, or it went away under the script
        Stopped,   // the hosts were stopped meanwhile
    };
    End end = End::Lost;
    std::wstring value;
    ScriptError error;
};

class PageScriptHosts {
public:
    // `hostProgram` serves scripts when started with kRunScriptHostSwitch.
    PageScriptHosts(std::wstring hostProgram, DWORD limitMs);
    ~PageScriptHosts();
    PageScriptHosts(const PageScriptHosts&) = delete;
    PageScriptHosts& operator=(const PageScriptHosts&) = delete;

    // GetResultFunc of the program in a Script Control of its own; any thread, several at once.
    PageScriptResult Evaluate(const std::wstring& program);
    // Ends every helper, the busy ones too; evaluations then end at once as Stopped.
    void Stop();
    DWORD LimitMs() const { return limitMs_; }

private:
    struct Busy {
        PipeProcess* host;
        ULONGLONG deadline;
        bool timedOut = false;
    };
    std::unique_ptr<PipeProcess> Take();
    void Watch();

    const std::wstring hostProgram_;
    const DWORD limitMs_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<PipeProcess>> idle_;
    std::vector<Busy*> busy_;
    bool stopped_ = false;
    std::thread watchdog_;
};
