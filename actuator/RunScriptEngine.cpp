#include "RunScriptEngine.h"

#include "MessageBox.h"
#include "OleAuto.h"

namespace {

void ShowComErrorBox() { ui::ShowMessageBox(nullptr, L"Com   对象错误，无法解析", L"错误", MB_OK | MB_ICONERROR); }

void ShowCallErrorBox(const std::wstring& description, const std::wstring& text) {
    ui::ShowMessageBox(nullptr, L"描述:" + description + L"\r\n" + L"代码:" + text, L"错误", MB_OK | MB_ICONERROR);
}

} // namespace

void ShowScriptErrorBox(const ScriptError& e, HWND owner) {
    std::wstring text = L"错误号:" + e.number + L"\r\n" +
                        L"源:" + e.source + L"\r\n" +
                        L"描述:" + e.description + L"\r\n" +
                        L"行:" + e.line + L",列:" + e.column + L"\r\n" +
                        L"代码:" + e.text + L"\r\n";
    ui::ShowMessageBox(owner, text, L"错误", MB_OK | MB_ICONERROR);
}

void ShowScriptErrorBox(const ole::Dispatch& scriptControl) { ShowScriptErrorBox(ReadScriptError(scriptControl)); }

RunScriptEngine::RunScriptEngine(std::wstring hostProgram, DWORD limitMs)
    : hostProgram_(std::move(hostProgram)), limitMs_(limitMs) {}

void RunScriptEngine::ReleaseScriptEngine() {
    host_.Stop();
    assigned_ = false;
}

ScriptEnd RunScriptEngine::Ask(const std::vector<std::wstring>& request, std::vector<std::wstring>& reply) {
    reply.clear();
    if (!host_.Send(request)) return ScriptEnd::Done;
    uint64_t started = GetTickCount64();
    const HANDLE process = host_.Process();
    // Short waits first: most rules answer within a millisecond or two.
    DWORD wait = 1;
    for (;;) {
        if (host_.ReplyWaiting()) {
            if (!host_.Receive(reply)) reply.clear();
            if (reply.size() != 2 || reply[0] != scripthost::kStep) return ScriptEnd::Done;
            // A step of the load begins: it has the whole limit for itself.
            loadStep_ = reply[1];
            started = GetTickCount64();
            wait = 1;
            continue;
        }
        if (host_.Ended()) return ScriptEnd::Done;
        if (whileWaiting && whileWaiting()) {
            ReleaseScriptEngine();
            return ScriptEnd::Stopped;
        }
        if (GetTickCount64() - started >= limitMs_) {
            // The helper is stuck in the script: it is ended without the grace an idle one gets.
            host_.Stop(0);
            assigned_ = false;
            return ScriptEnd::TimedOut;
        }
        MsgWaitForMultipleObjects(1, &process, FALSE, wait, QS_ALLINPUT);
        wait = wait < 8 ? wait * 2 : 10;
    }
}

ScriptEnd RunScriptEngine::CreateScriptEngine(const std::wstring& program, bool& loaded,
                                              const std::vector<std::wstring>& steps) {
    ReleaseScriptEngine();
    loaded = false;
    loadStep_.clear();
    std::wstring stepList;
    for (const std::wstring& step : steps) stepList += step + L"\r\n";
    if (hostProgram_.empty() || !host_.Start(hostProgram_, kRunScriptHostSwitch)) {
        ShowComErrorBox();
        return ScriptEnd::Done;
    }
    assigned_ = true;
    std::vector<std::wstring> reply;
    ScriptEnd end = Ask({scripthost::kLoad, program, stepList}, reply);
    if (end != ScriptEnd::Done) return end;
    if (reply.size() == 1 && reply[0] == scripthost::kLoaded) {
        loaded = true;
    } else if (reply.size() == 7 && reply[0] == scripthost::kFailed) {
        ShowScriptErrorBox(ScriptError{reply[1], reply[2], reply[3], reply[4], reply[5], reply[6]});
    } else {
        // No Script Control in the helper, or no helper.
        ReleaseScriptEngine();
        ShowComErrorBox();
    }
    return ScriptEnd::Done;
}

ScriptValue RunScriptEngine::RunScriptFunction(const std::wstring& functionName) {
    // Without an engine the COM error box has already been shown when the run started.
    if (!assigned_) return {};
    std::vector<std::wstring> reply;
    ScriptEnd end = Ask({scripthost::kRun, functionName}, reply);
    if (end != ScriptEnd::Done) return {end, L""};
    if (reply.size() == 2 && reply[0] == scripthost::kValue) return {ScriptEnd::Done, reply[1]};
    if (reply.size() == 3 && reply[0] == scripthost::kError) {
        ShowCallErrorBox(reply[1], reply[2]);
    } else {
        // The helper went away under the call (it crashed or was ended from outside).
        ReleaseScriptEngine();
        ShowCallErrorBox(L"运行脚本的程序意外结束", functionName);
    }
    return {};
}
