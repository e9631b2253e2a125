#include "RunScriptHost.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "BrevError.h"
#include "OleAuto.h"
#include "PipeProcess.h"

namespace {

std::wstring ErrorField(const ole::Dispatch& error, const wchar_t* name) {
    if (!error) return {};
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

std::vector<std::wstring> Failed(const ole::Dispatch& engine) {
    ScriptError e = ReadScriptError(engine);
    return {scripthost::kFailed, e.number, e.source, e.description, e.line, e.column, e.text};
}

std::vector<std::wstring> Load(ole::Dispatch& engine, const std::wstring& program, const std::wstring& steps,
                               HANDLE out) {
    try {
        engine = CreateScriptControl(true);
    } catch (const BrevError&) {
        engine.Reset();
        return {scripthost::kNoControl};
    }
    try {
        engine.Call(L"AddCode", program);
    } catch (const BrevError&) {
        return Failed(engine);
    }
    size_t start = 0;
    while (start < steps.size()) {
        size_t end = steps.find(L"\r\n", start);
        if (end == std::wstring::npos) end = steps.size();
        const std::wstring step = steps.substr(start, end - start);
        start = end + 2;
        if (step.empty()) continue;
        // Said before it runs: a step that never ends is known by name.
        WriteFields(out, {scripthost::kStep, step});
        try {
            ole::Variant params = ole::Variant::Array({});
            engine.Call(L"Run", step, ole::ArrayRef(params));
        } catch (const BrevError&) {
            return Failed(engine);
        }
    }
    return {scripthost::kLoaded};
}

std::vector<std::wstring> Run(const ole::Dispatch& engine, const std::wstring& functionName) {
    if (!engine) return {scripthost::kError, L"", L""};
    try {
        // Run takes the procedure's arguments as an array by reference, even when there are none.
        ole::Variant params = ole::Variant::Array({});
        return {scripthost::kValue, engine.Call(L"Run", functionName, ole::ArrayRef(params)).Text()};
    } catch (const BrevError&) {
        ScriptError e = ReadScriptError(engine);
        return {scripthost::kError, e.description, e.text};
    }
}

std::vector<std::wstring> Page(const std::wstring& program) {
    ole::Dispatch engine;
    try {
        // Control scripts may create objects such as the ADO connection.
        engine = CreateScriptControl(false);
    } catch (const BrevError&) {
        return {scripthost::kNoControl};
    }
    try {
        engine.Call(L"AddCode", program);
        ole::Variant params = ole::Variant::Array({});
        return {scripthost::kValue, engine.Call(L"Run", L"GetResultFunc", ole::ArrayRef(params)).Text()};
    } catch (const BrevError&) {
        return Failed(engine);
    }
}

bool StartedAsHost() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    bool host = argv && argc == 2 && lstrcmpW(argv[1], kRunScriptHostSwitch) == 0;
    LocalFree(argv);
    return host;
}

} // namespace

ScriptError ReadScriptError(const ole::Dispatch& scriptControl) {
    ole::Dispatch e = ErrorObject(scriptControl);
    return {ErrorField(e, L"Number"), ErrorField(e, L"Source"), ErrorField(e, L"Description"),
            ErrorField(e, L"Line"),   ErrorField(e, L"Column"), ErrorField(e, L"Text")};
}

bool ServeRunScriptHost(int& exitCode) {
    if (!StartedAsHost()) return false;
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    exitCode = 1;
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return true;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    {
        ole::Dispatch engine;
        std::vector<std::wstring> request;
        while (ReadFields(in, request) && request.size() >= 2) {
            std::vector<std::wstring> reply = request[0] == scripthost::kLoad
                                                  ? Load(engine, request[1], request.size() > 2 ? request[2] : L"", out)
                                              : request[0] == scripthost::kPage ? Page(request[1])
                                                                                : Run(engine, request[1]);
            if (!WriteFields(out, reply)) break;
        }
    }
    CoUninitialize();
    exitCode = 0;
    return true;
}

ole::Dispatch CreateScriptControl(bool safeSubset) {
    CLSID clsid;
    ole::Check(CLSIDFromProgID(L"ScriptControl", &clsid), L"ScriptControl");
    ole::Dispatch d;
    ole::Check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(d.Receive())),
               L"ScriptControl");
    d.Put(L"Language", L"VbScript");
    d.Put(L"AllowUI", false);
    d.Put(L"UseSafeSubset", safeSubset);
    return d;
}
