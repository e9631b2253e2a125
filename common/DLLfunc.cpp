/*
 * Converts between the std::wstring values callers use and the raw pointers and VARIANTs
 * breveditor's exports take. A wrapper builds a VariantArg for each VARIANT parameter, calls the
 * global export of the same name, and passes an HRESULT to CheckExport; the regex wrappers, which
 * get no HRESULT, call CheckExportError instead. Both read the failure text through
 * TakeExportError, which empties the thread's error object, so the check has to run on the calling
 * thread before another export is called.
 */
#include "DLLfunc.h"

#include <oleauto.h>

#include "BrevError.h"

namespace brev {
namespace {

// A VARIANT holding a BSTR for the length of one call.
class VariantArg {
public:
    // The length comes from the string, not from a terminator, so embedded null characters
    // survive. An empty text becomes a BSTR of length 0.
    explicit VariantArg(const std::wstring& text) {
        VariantInit(&v_);
        v_.vt = VT_BSTR;
        v_.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    // Frees what the VARIANT holds at the end, including a value an export stored in place of the
    // first one.
    ~VariantArg() { VariantClear(&v_); }
    // A copy would hold the same BSTR, and the second destructor would free it again.
    VariantArg(const VariantArg&) = delete;
    VariantArg& operator=(const VariantArg&) = delete;
    VARIANT* get() { return &v_; }
    std::wstring Text() const {
        return v_.vt == VT_BSTR && v_.bstrVal ? std::wstring(v_.bstrVal, SysStringLen(v_.bstrVal)) : std::wstring();
    }

private:
    VARIANT v_;
};

// Takes the thread's error object; true when there was one.
bool TakeExportError(std::wstring& text) {
    // GetErrorInfo hands the object over and clears it for the thread: a second call finds
    // nothing, and the reference must be released here.
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return false;
    BSTR desc = nullptr;
    // Without a description the caller's default text stays, yet the result is still true.
    if (SUCCEEDED(info->GetDescription(&desc)) && desc) {
        text.assign(desc, SysStringLen(desc));
        SysFreeString(desc);
    }
    info->Release();
    return true;
}

} // namespace

void CheckExport(HRESULT hr) {
    if (SUCCEEDED(hr)) return;
    std::wstring text = L"breveditor failed";
    TakeExportError(text);
    throw BrevError(text);
}

// For these exports the error object is the sign of failure, since false and the empty text are
// also ordinary results.
void CheckExportError() {
    std::wstring text = L"breveditor failed";
    if (TakeExportError(text)) throw BrevError(text);
}

void CreateProjectDb(const std::wstring& dbPath, const std::wstring& projName, const std::wstring& mainFile) {
    uint8_t ok = 0;
    // The leading :: is needed: inside brev the plain name finds the wrapper itself, not the
    // export.
    CheckExport(::CreateProjectDb(dbPath.c_str(), projName.c_str(), mainFile.c_str(), &ok));
    // S_OK with ok still 0 passes CheckExport and is turned into an exception here.
    if (!ok) throw BrevError(L"Cannot open database");
}

void SetComponentUseConfig(const std::wstring& componentName, const std::wstring& dbPath, bool useConfig) {
    CheckExport(::SetComponentUseConfig(componentName.c_str(), dbPath.c_str(), useConfig ? 1 : 0));
}

void SetProjectProgram(const std::wstring& program, const std::wstring& dbPath) {
    VariantArg v(program);
    CheckExport(::SetProjectProgram(v.get(), dbPath.c_str()));
}

void SetAssemblyDrawings(const std::wstring& componentName, const std::wstring& configName,
                         const std::wstring& drawings, const std::wstring& dbPath) {
    VariantArg v(drawings);
    CheckExport(::SetAssemblyDrawings(componentName.c_str(), configName.c_str(), v.get(), dbPath.c_str()));
}

void SetComponentProperties(const std::wstring& componentName, const std::wstring& configName,
                            const std::wstring& properties, const std::wstring& dbPath) {
    VariantArg v(properties);
    CheckExport(::SetComponentProperties(componentName.c_str(), configName.c_str(), v.get(), dbPath.c_str()));
}

void SetProjectUIVars(const std::wstring& uiVars, const std::wstring& dbPath) {
    VariantArg v(uiVars);
    CheckExport(::SetProjectUIVars(v.get(), dbPath.c_str()));
}

void SetProjectUIHtml(const std::wstring& html, const std::wstring& dbPath) {
    VariantArg v(html);
    CheckExport(::SetProjectUIHtml(v.get(), dbPath.c_str()));
}

std::wstring GetProjectProgram(const std::wstring& dbPath) {
    VariantArg v(L"");
    // An export that leaves the VARIANT alone gives the empty text.
    CheckExport(::GetProjectProgram(dbPath.c_str(), v.get()));
    return v.Text();
}

std::wstring GetProjectUIHtml(const std::wstring& dbPath) {
    VariantArg v(L"");
    CheckExport(::GetProjectUIHtml(dbPath.c_str(), v.get()));
    return v.Text();
}

std::wstring ExtractTrailingTag(const std::wstring& text) { return ::ExtractTrailingTag(text.c_str()); }

std::wstring StripTrailingTag(const std::wstring& text) { return ::StripTrailingTag(text.c_str()); }

bool RegexMatches(const std::wstring& subject, const std::wstring& pattern) {
    VariantArg v(subject);
    // The result is held back until the check has run, because false may also mean that the
    // pattern did not compile.
    bool matches = ::RegexMatches(v.get(), pattern.c_str());
    CheckExportError();
    return matches;
}

std::wstring RegexFirstGroup(const std::wstring& subject, const std::wstring& pattern) {
    std::wstring group = ::RegexFirstGroup(subject.c_str(), pattern.c_str());
    CheckExportError();
    return group;
}

ProjectScriptText BuildProjectScript(const std::wstring& varsJson, const std::wstring& dbPath) {
    VariantArg vars(varsJson), script(L"");
    const wchar_t* mainFile = nullptr;
    const wchar_t* relativePath = nullptr;
    CheckExport(::BuildProjectScript(vars.get(), dbPath.c_str(), script.get(), &mainFile, &relativePath));
    ProjectScriptText p;
    p.script = script.Text();
    // Null and empty differ here: a null mainFile gives hasProjInfo false, while L"" gives true
    // with an empty mainFile.
    p.hasProjInfo = mainFile != nullptr;
    p.mainFile = mainFile ? mainFile : L"";
    p.relativePath = relativePath ? relativePath : L"";
    return p;
}

std::wstring BuildFormulaTestScript(int excludedRuleId, const std::wstring& dbPath) {
    VariantArg script(L"");
    CheckExport(::BuildFormulaTestScript(excludedRuleId, dbPath.c_str(), script.get()));
    return script.Text();
}

} // namespace brev
