#include "RunScriptEngine.h"

#include <objbase.h>

#include "MessageBox.h"

namespace {

// One property of the Script Control's Error object as text; empty when it cannot be read.
std::wstring ErrorField(const ole::Dispatch& error, const wchar_t* name) {
    try {
        return error.Get(name).Text();
    } catch (const BrevError&) {
        return {};
    }
}

ole::Dispatch ErrorObject(const ole::Dispatch& scriptControl) {
    try {
        return scriptControl.Get(L"Error").Object();
    } catch (const BrevError&) {
        return {};
    }
}

ole::Dispatch CreateScriptControl() {
    CLSID clsid;
    ole::Check(CLSIDFromProgID(L"ScriptControl", &clsid), L"ScriptControl");
    ole::Dispatch d;
    ole::Check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(d.Receive())),
               L"ScriptControl");
    return d;
}

} // namespace

void ShowScriptErrorBox(const ole::Dispatch& scriptControl) {
    ole::Dispatch e = ErrorObject(scriptControl);
    std::wstring text = L"错误号:" + ErrorField(e, L"Number") + L"\r\n" +
                        L"源:" + ErrorField(e, L"Source") + L"\r\n" +
                        L"描述:" + ErrorField(e, L"Description") + L"\r\n" +
                        L"行:" + ErrorField(e, L"Line") + L",列:" + ErrorField(e, L"Column") + L"\r\n" +
                        L"代码:" + ErrorField(e, L"Text") + L"\r\n";
    ui::ShowMessageBox(nullptr, text, L"错误", MB_OK | MB_ICONERROR);
}

bool RunScriptEngine::CreateScriptEngine(const std::wstring& program) {
    engine_.Reset();
    try {
        engine_ = CreateScriptControl();
        engine_.Put(L"Language", L"VbScript");
        engine_.Put(L"AllowUI", false);
        engine_.Put(L"UseSafeSubset", true);
    } catch (const BrevError&) {
        engine_.Reset();
        ui::ShowMessageBox(nullptr, L"Com   对象错误，无法解析", L"错误", MB_OK | MB_ICONERROR);
        return false;
    }
    try {
        engine_.Call(L"AddCode", program);
    } catch (const BrevError&) {
        ShowScriptErrorBox(engine_);
        return false;
    }
    return true;
}

std::wstring RunScriptEngine::RunScriptFunction(const std::wstring& functionName) {
    // Without an engine the COM error box has already been shown when the run started.
    if (!engine_) return {};
    try {
        // Run takes the procedure's arguments as an array by reference, even when there are none.
        ole::Variant params = ole::Variant::Array({});
        return engine_.Call(L"Run", functionName, ole::ArrayRef(params)).Text();
    } catch (const BrevError&) {
        ole::Dispatch e = ErrorObject(engine_);
        ui::ShowMessageBox(nullptr,
                           L"描述:" + ErrorField(e, L"Description") + L"\r\n" + L"代码:" + ErrorField(e, L"Text"),
                           L"错误", MB_OK | MB_ICONERROR);
        return {};
    }
}
