/*
 * Starts programs, documents and help topics through one function, Start. ShellStart and
 * ShowHelpTopic wrap their arguments in a record whose kind selects the route. An installed hook
 * answers first, then in test builds the log file, and otherwise RealStart calls Windows.
 */
#include "ShellStart.h"

#include <shellapi.h>
#include <htmlhelp.h>

#include <cstdio>
#include <mutex>

#include "MessageBox.h"

namespace shell {
namespace {

std::mutex gHookMutex;
StartHook gHook;

// The help file is installed apart from the suite: without it the viewer would open empty.
bool ShowHelp(HWND owner, const std::wstring& topic) {
    // "a.chm::/p.htm" gives "a.chm"; a topic without "::" is taken whole as the file.
    std::wstring file = topic.substr(0, topic.find(L"::"));
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
        ui::ShowInfo(owner, L"没有安装帮助文件：" + file);
        return false;
    }
    return HtmlHelpW(owner, topic.c_str(), HH_DISPLAY_TOPIC, 0) != nullptr;
}

bool RealStart(const StartRecord& r) {
    if (r.kind == L"help") return ShowHelp(r.args.owner, r.args.file);
    const StartArgs& a = r.args;
    // ShellExecute takes null, not an empty string, for the default verb and the current folder.
    auto orNull = [](const std::wstring& s) { return s.empty() ? nullptr : s.c_str(); };
    HINSTANCE h = ShellExecuteW(a.owner, orNull(a.verb), a.file.c_str(), orNull(a.arguments), orNull(a.folder), a.show);
    // The returned HINSTANCE is no real handle: a value above 32 means success, a lower one is an
    // error code.
    return reinterpret_cast<INT_PTR>(h) > 32;
}

#ifdef BREV_TEST_SEAMS
std::wstring EnvText(const wchar_t* name) {
    // The size asked for here counts the terminating null, while the second call returns the
    // length without it. The resize cuts that null off.
    DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (!n) return {};
    std::wstring s(n, L'\0');
    n = GetEnvironmentVariableW(name, s.data(), n);
    s.resize(n);
    return s;
}

// Programs started by tests log their starts instead of making them.
bool LogToFile(const StartRecord& r, bool& result) {
    std::wstring path = EnvText(L"BREV_START_LOG");
    if (path.empty()) return false;
    std::wstring line = r.kind + L"|";
    if (r.kind == L"help") {
        line += r.args.file;
    } else {
        const StartArgs& a = r.args;
        line += a.verb + L"|" + a.file + L"|" + a.arguments + L"|" + a.folder + L"|" + std::to_wstring(a.show);
    }
    int n = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(), n, nullptr, nullptr);
    utf8 += '\n';
    if (FILE* f = _wfopen(path.c_str(), L"ab")) {
        fwrite(utf8.data(), 1, utf8.size(), f);
        fclose(f);
    }
    // Just the exact text 0 reports a failure; an unset variable counts as success.
    result = EnvText(L"BREV_START_RESULT") != L"0";
    return true;
}
#endif

bool Start(const StartRecord& r) {
    StartHook hook;
    {
        // Copied under the lock and called after it, so a hook can replace itself or start
        // something without a deadlock.
        std::lock_guard lock(gHookMutex);
        hook = gHook;
    }
    if (hook) return hook(r);
#ifdef BREV_TEST_SEAMS
    bool result = false;
    if (LogToFile(r, result)) return result;
#endif
    return RealStart(r);
}

} // namespace

StartHook SetStartHook(StartHook hook) {
    std::lock_guard lock(gHookMutex);
    std::swap(gHook, hook);
    return hook;
}

bool ShellStart(const StartArgs& args) { return Start({L"shell", args}); }

bool ShowHelpTopic(HWND owner, const std::wstring& topic) {
    StartArgs a;
    a.owner = owner;
    a.file = topic;
    return Start({L"help", a});
}

ScopedStartRecorder::ScopedStartRecorder(bool result, bool passThrough) : result_(result), passThrough_(passThrough) {
    previous_ = SetStartHook([this](const StartRecord& r) {
        records_.push_back(r);
        // Passing through goes to RealStart, since Start would call this hook again without end.
        return passThrough_ ? RealStart(r) : result_;
    });
}

ScopedStartRecorder::~ScopedStartRecorder() { SetStartHook(std::move(previous_)); }

} // namespace shell
