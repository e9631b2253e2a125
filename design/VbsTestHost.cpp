// The formula test program: runs the scripts that the design program's formula pages send on
// its input, one after another, and answers each with its result and error text. The design
// program ends it when a script outlasts the test's limit.
#include <windows.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "BrevError.h"
#include "FormulaTestUnit.h"
#include "PipeProcess.h"
#include "commonfunction.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    EndWithStarter();
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    std::vector<std::wstring> request;
    while (ReadFields(in, request) && request.size() == 4) {
        ScriptOutcome outcome;
        try {
            outcome = EvaluateScript(request[0], request[1], request[2], true, _wtoi(request[3].c_str()));
        } catch (const BrevError& e) {
            outcome = {kRunError, L"错误:" + e.Text() + L"\r\n", {}};
        }
        const ScriptError& error = outcome.error;
        if (!WriteFields(out, {outcome.result, outcome.errorText, error.number, error.source, error.description, error.line,
                               error.column, error.text}))
            break;
    }
    CoUninitialize();
    return 0;
}
