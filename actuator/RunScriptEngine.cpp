#include "RunScriptEngine.h"

#include <algorithm>

#include "MessageBox.h"
#include "OleAuto.h"

namespace {

constexpr DWORD kTickMs = 10;
const wchar_t kHostEnded[] = L"运行脚本的程序意外结束";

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

ScriptEnd RunScriptEngine::Lose(std::wstring why) {
    // Its state is unknown: it is ended without the grace an idle one gets.
    host_.Stop(0);
    assigned_ = false;
    failure_ = std::move(why);
    return ScriptEnd::Lost;
}

ScriptEnd RunScriptEngine::Ask(const std::vector<std::wstring>& request, std::vector<std::wstring>& reply) {
    reply.clear();
    failure_.clear();
    if (!host_.Send(request)) return Lose(kHostEnded);
    // The helper's own time: the waits for it, not the window's own work between them.
    uint64_t own = 0;
    for (;;) {
        // A reply that came in, even during the window's own work, is taken before the limit
        // is looked at.
        PipeProcess::Reply r = host_.TakeReply(reply);
        if (r == PipeProcess::Reply::None && host_.Ended()) r = host_.TakeReply(reply);
        if (r == PipeProcess::Reply::Whole) {
            if (reply.size() == 2 && reply[0] == scripthost::kStep) {
                // A step of the load begins: it has the whole limit for itself.
                loadStep_ = reply[1];
                own = 0;
                continue;
            }
            if (reply.size() == 2 && reply[0] == scripthost::kFault) return Lose(reply[1]);
            return ScriptEnd::Done;
        }
        if (r == PipeProcess::Reply::Lost || host_.Ended()) return Lose(kHostEnded);
        if (own >= limitMs_) {
            // The helper is stuck in the script.
            host_.Stop(0);
            assigned_ = false;
            return ScriptEnd::TimedOut;
        }
        // Woken by the reply itself, the helper's end or a message for the window; the tick
        // only keeps whileWaiting's stop question answered.
        HANDLE wake[] = {host_.ReplyEvent(), host_.Process()};
        const uint64_t before = GetTickCount64();
        MsgWaitForMultipleObjects(2, wake, FALSE, static_cast<DWORD>(std::min<uint64_t>(kTickMs, limitMs_ - own)),
                                  QS_ALLINPUT);
        own += GetTickCount64() - before;
        if (whileWaiting && whileWaiting()) {
            ReleaseScriptEngine();
            return ScriptEnd::Stopped;
        }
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
        return {};
    }
    // No reply this side knows: the helper is not to be trusted with the next call.
    return {Lose(kHostEnded), L""};
}
