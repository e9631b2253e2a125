/*
 * Runs VBScript in a helper process for the program that started it. ServeRunScriptHost recognises
 * the start switch, then reads requests from standard input and writes replies to standard output
 * until a read or write fails or a request has fewer than two fields. Answer passes each request
 * to Load, Page or Run. Load fills the engine that later Run requests use, so it has to come
 * first, while Page makes an engine of its own. Script errors travel back as texts taken from the
 * control's Error object.
 */
#include "RunScriptHost.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <exception>
#include <new>

#include "BrevError.h"
#include "OleAuto.h"
#include "PipeProcess.h"

namespace {

// Each field is read on its own, so one that cannot be read comes back empty without costing the
// others.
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

// The receivers check for exactly seven fields and fill their ScriptError by position, so count
// and order are part of the protocol.
std::vector<std::wstring> Failed(const ole::Dispatch& engine) {
    ScriptError e = ReadScriptError(engine);
    return {scripthost::kFailed, e.number, e.source, e.description, e.line, e.column, e.text};
}

std::vector<std::wstring> Load(ole::Dispatch& engine, const std::wstring& program, const std::wstring& steps,
                               HANDLE out) {
    try {
        engine = CreateScriptControl(true);
    } catch (const BrevError&) {
        // The failed assignment left engine as it was, perhaps holding the control of an earlier
        // load; a later Run must not call into that old program.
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
        // Skips the two characters of the line break. For "A\r\nB\r\n" start goes 0, 3, 6 and the
        // loop ends at the size, 6; a last step without a break puts start past the size, which
        // ends it as well.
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
    // With no control there is no Error object to read, so description and source text are sent
    // empty.
    if (!engine) return {scripthost::kError, L"", L""};
    std::wstring value;
    try {
        // Run takes the procedure's arguments as an array by reference, even when there are none.
        ole::Variant params = ole::Variant::Array({});
        value = engine.Call(L"Run", functionName, ole::ArrayRef(params)).Text();
    } catch (const BrevError&) {
        ScriptError e = ReadScriptError(engine);
        return {scripthost::kError, e.description, e.text};
    }
    // The waiting side takes a fault as a lost helper and keeps this text as the reason, so the
    // message states both lengths.
    if (value.size() > kMaxFieldChars)
        return {scripthost::kFault, L"公式的结果太长（" + std::to_wstring(value.size()) + L" 个字符，最多 " +
                                        std::to_wstring(kMaxFieldChars) + L" 个）"};
    return {scripthost::kValue, std::move(value)};
}

std::vector<std::wstring> Page(const std::wstring& program) {
    // Being local, the control is released on return, and no variable of one page script reaches
    // the next.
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

// A request that fails in the helper itself, not in the script, is answered all the same.
std::vector<std::wstring> Answer(ole::Dispatch& engine, const std::vector<std::wstring>& request, HANDLE out) {
    try {
        // The serving loop lets only requests of two or more fields through, so the first two can
        // be read unchecked; the steps are optional. A first field that is neither kLoad nor kPage
        // is treated as a function call.
        if (request[0] == scripthost::kLoad) return Load(engine, request[1], request.size() > 2 ? request[2] : L"", out);
        if (request[0] == scripthost::kPage) return Page(request[1]);
        return Run(engine, request[1]);
    } catch (const std::bad_alloc&) {
        return {scripthost::kFault, L"运行脚本的程序内存不足"};
    } catch (const std::exception& e) {
        std::string what = e.what();
        return {scripthost::kFault, L"运行脚本的程序出错：" + std::wstring(what.begin(), what.end())};
    } catch (...) {
        return {scripthost::kFault, L"运行脚本的程序出错"};
    }
}

bool StartedAsHost() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    bool host = argv && argc == 2 && lstrcmpW(argv[1], kRunScriptHostSwitch) == 0;
    // The argument array and its strings are one block, so a single LocalFree releases them, after
    // the comparison has used them.
    LocalFree(argv);
    return host;
}

} // namespace

ScriptError ReadScriptError(const ole::Dispatch& scriptControl) {
    ole::Dispatch e = ErrorObject(scriptControl);
    return {ErrorField(e, L"Number"), ErrorField(e, L"Source"), ErrorField(e, L"Description"),
            ErrorField(e, L"Line"),   ErrorField(e, L"Column"), ErrorField(e, L"Text")};
}

// False means an ordinary start, with exitCode untouched. True means the process was a helper and
// has finished, with exitCode set.
bool ServeRunScriptHost(int& exitCode) {
    if (!StartedAsHost()) return false;
    EndWithStarter();
    // A system error box would keep a crashed helper alive behind a window, and the waiting side
    // would see neither a reply nor its end.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    // Stands if COM cannot be started; the normal way out sets 0.
    exitCode = 1;
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return true;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    {
        // The inner block ends the engine's life before CoUninitialize, since a COM object must be
        // released while COM is still up.
        ole::Dispatch engine;
        std::vector<std::wstring> request;
        while (ReadFields(in, request) && request.size() >= 2) {
            bool written = false;
            try {
                written = WriteFields(out, Answer(engine, request, out));
            } catch (const std::bad_alloc&) {
                // The reply did not fit in memory: a short one does.
                written = WriteFields(out, {scripthost::kFault, L"运行脚本的程序内存不足"});
            }
            if (!written) break;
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
    // The control needs its language before AddCode can take any program text.
    d.Put(L"Language", L"VbScript");
    // A MsgBox in a script would otherwise wait for an answer in a helper process.
    d.Put(L"AllowUI", false);
    d.Put(L"UseSafeSubset", safeSubset);
    return d;
}
