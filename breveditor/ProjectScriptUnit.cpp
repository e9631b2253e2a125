/*
 * Builds a VBScript text from a compressed template, variables, the project's stored program and
 * its formula rules. Both exports run the same assembly, which adds these parts in that order and
 * puts the declarations of dimension fields before the rule functions. One takes the variables
 * from its caller and also hands back the main file and relative path. The other uses the
 * variables stored in the project and leaves out one rule. The database is only read, and the
 * script is not run here.
 */
#include "ProjectScriptUnit.h"

#include <windows.h>

#include <optional>
#include <nlohmann/json.hpp>

#define BREVEDITOR_BUILD
#include "BrevantoLibUnit.h"
#include "BrevError.h"
#include "DLLfunc.h"
#include "Database.h"
#include "ExportGuard.h"
#include "ZlibCompress.h"
#include "commonfunction.h"

namespace {

HMODULE ThisModule() {
    HMODULE m = nullptr;
    // Looking the module up by an address inside it finds this DLL, where a null name would give
    // the program's executable. The reference count is unchanged, so nothing has to be freed.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &m);
    return m;
}

// The name is written into the script as code, so anything but a plain identifier is refused.
// VBScript allows at most 255 characters.
bool IsScriptIdentifier(const std::string& s) {
    if (s.empty() || s.size() > 255) return false;
    if (!((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'))) return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// A member's text: a JSON string as it is, a number as JSON writes it.
bool MemberText(const nlohmann::json& o, const char* key, std::string& out) {
    auto it = o.find(key);
    if (it == o.end()) return false;
    if (it->is_string()) {
        out = it->get<std::string>();
        return true;
    }
    if (it->is_number()) {
        out = it->dump();
        return true;
    }
    return false;
}

std::wstring JoinLines(const std::vector<std::wstring>& lines) {
    std::wstring out;
    for (const auto& l : lines) out += l + L"\r\n";
    return out;
}

// Rule 12 becomes the function Formula_12. Types are compared with exact case, and a rule of a
// type not listed here adds nothing.
void AddRuleFunctions(std::vector<std::wstring>& lines, db::Statement& rules) {
    while (rules.Step()) {
        std::wstring id = std::to_wstring(rules.Int(0));
        std::wstring type = rules.Text(1), formula = rules.Text(2), field = rules.Text(3);
        std::wstring func = L"Formula_" + id;
        if (type == L"Custom Property") {
            // This function returns a JSON object, the other types just Result. Configs.JSON goes
            // in without quotes as it is JSON already. VBScript ignores case, so config and Config
            // are one variable.
            lines.insert(lines.end(),
                         {L"Function " + func + L"()", L"Dim Result,Config,Configs,DelConfig", L"Config = \"\"",
                          L"Set Configs = new ConfigsObject", L"DelConfig = \"\"", formula,
                          // Texts go in JSON-escaped: a quote, backslash or line break arrives whole.
                          func + L"= \"{\"\"config\"\":\"\"\" & JsonText(config) & \"\"\",\"\"configs\"\":\" & "
                                 L"Configs.JSON & \",\"\"delconfig\"\":\"\"\" & JsonText(delconfig) & "
                                 L"\"\"\",\"\"FieldValue\"\":\"\"\" & JsonText(Result) & \"\"\"}\"",
                          L"Set Configs = nothing", L"End Function"});
        } else if (type == L"File Name" || type == L"Configuration" || type == L"Dimension") {
            lines.insert(lines.end(), {L"Function " + func + L"()", L"Dim Result,Config,Configs", formula,
                                       func + L" = Result", L"End Function"});
            // Runs at the script's top level and stores the result in the field's variable.
            if (type == L"Dimension") lines.push_back(field + L"= " + func);
        }
    }
}

// Steps shared by both exports; `excluded` is the rule left out of a formula test.
std::wstring Assemble(const std::wstring* varsJson, const std::optional<int>& excluded, const std::wstring& dbPath,
                      ProjectScript* info) {
    std::vector<std::wstring> lines = TemplateLines(L"VBSTemp");
    // A non-null pointer selects the caller's variables, even when its text is empty.
    if (varsJson) AddScriptVariables(lines, *varsJson);

    db::Connection conn;
    OpenProjectDb(conn, dbPath);
    db::Statement proj = conn.Prepare(L"SELECT mainfile, RelativePath, UIVars, program FROM ProjInfo WHERE id = 1");
    if (proj.Step()) {
        if (info) {
            info->hasProjInfo = true;
            info->mainFile = proj.Text(0);
            info->relativePath = proj.Text(1);
        }
        if (!varsJson) AddScriptVariables(lines, proj.Text(2));
        lines.push_back(proj.Text(3));
    }

    // Type ignores case in the schema; BINARY makes this pick the same rules as the exact
    // comparison in AddRuleFunctions. The excluded rule's field is declared too, so other formulas
    // can still name it.
    db::Statement fields =
        conn.Prepare(L"SELECT FieldName FROM OutputData WHERE Type = 'Dimension' COLLATE BINARY");
    while (fields.Step()) lines.push_back(L"Dim " + fields.Text(0));

    const wchar_t* ruleSql =
        L"SELECT o.OutputRuleId, o.Type, o.Formula, o.FieldName FROM OutputData o "
        L"INNER JOIN AssemblyType a ON o.AssemblyName = a.AssemblyType";
    db::Statement rules = excluded ? conn.Prepare(std::wstring(ruleSql) + L" WHERE o.OutputRuleId <> ?")
                                   : conn.Prepare(ruleSql);
    if (excluded) rules.Bind(1, *excluded);
    AddRuleFunctions(lines, rules);
    return JoinLines(lines);
}

} // namespace

std::vector<std::wstring> TemplateLines(const wchar_t* name) {
    HMODULE module = ThisModule();
    HRSRC res = FindResourceW(module, name, RT_HTML);
    HGLOBAL data = res ? LoadResource(module, res) : nullptr;
    const char* bytes = data ? static_cast<const char*>(LockResource(data)) : nullptr;
    if (!bytes) throw BrevError(std::wstring(L"Resource not found: ") + name);
    auto size = SizeofResource(module, res);
    uint32_t pos = 0;
    std::string text;
    ZlibDecompress(
        [&](void* b, uint32_t n) {
            // Never copies past the resource's end: 100 bytes read in requests of 64 give 64, then
            // 36, then 0.
            uint32_t take = std::min<uint32_t>(n, size - pos);
            memcpy(b, bytes + pos, take);
            pos += take;
            return take;
        },
        [&](const void* d, uint32_t n) { text.append(static_cast<const char*>(d), n); });
    // Converted only once complete, so a character split between two chunks stays whole.
    return SplitLines(AnsiToWide(text));
}

// A "num" value goes in bare, or as 0 when empty. Other types become a string literal with quotes
// doubled, so 5" is written as "5""".
std::wstring FormatScriptValue(const std::wstring& value, const std::wstring& varType) {
    if (varType == L"num") return IsEmptyNumberText(value) ? L"0" : value;
    std::wstring out = L"\"";
    for (wchar_t c : value) {
        out += c;
        if (c == L'"') out += c;
    }
    return out + L"\"";
}

void AddScriptVariables(std::vector<std::wstring>& lines, const std::wstring& varsJson) {
    // The last argument turns off exceptions: invalid JSON gives a value that is no object, and no
    // variables are added.
    nlohmann::json vars = nlohmann::json::parse(WideToUtf8(varsJson), nullptr, false);
    if (!vars.is_object()) return;
    for (const auto& [control, member] : vars.items()) {
        std::string name, value, type;
        // An entry lacking a usable member is skipped and the rest still count. Name W, value 12
        // and type num give "Dim W" and "W=12".
        if (!member.is_object() || !MemberText(member, "varname", name) || !MemberText(member, "varvalue", value) ||
            !MemberText(member, "vartype", type) || !IsScriptIdentifier(name))
            continue;
        std::wstring n = Utf8ToWide(name);
        lines.push_back(L"Dim " + n);
        lines.push_back(n + L"=" + FormatScriptValue(Utf8ToWide(value), Utf8ToWide(type)));
    }
}

ProjectScript AssembleProjectScript(const std::wstring& varsJson, const std::wstring& dbPath) {
    ProjectScript p;
    p.script = Assemble(&varsJson, std::nullopt, dbPath, &p);
    return p;
}

std::wstring AssembleFormulaTestScript(int excludedRuleId, const std::wstring& dbPath) {
    return Assemble(nullptr, excludedRuleId, dbPath, nullptr);
}

namespace {
std::wstring Arg(const wchar_t* s) { return s ? s : L""; }
thread_local std::wstring tMainFile, tRelativePath; // valid until the next call on the thread
} // namespace

extern "C" {

HRESULT __stdcall BuildProjectScript(const VARIANT* varsJson, const wchar_t* dbPath, VARIANT* script,
                                     const wchar_t** mainFile, const wchar_t** relativePath) {
    return GuardExport([&] {
        ProjectScript p = AssembleProjectScript(VariantText(varsJson), Arg(dbPath));
        if (p.hasProjInfo) {
            // The returned pointers must outlive p, so the texts move to per-thread storage.
            // Without a ProjInfo row the caller's pointers are left untouched.
            tMainFile = p.mainFile;
            tRelativePath = p.relativePath;
            if (mainFile) *mainFile = tMainFile.c_str();
            if (relativePath) *relativePath = tRelativePath.c_str();
        }
        SetVariantText(script, p.script);
    });
}

HRESULT __stdcall BuildFormulaTestScript(int32_t excludedRuleId, const wchar_t* dbPath, VARIANT* script) {
    // The script is assembled before the variant is touched, so a failure leaves its old content.
    return GuardExport([&] { SetVariantText(script, AssembleFormulaTestScript(excludedRuleId, Arg(dbPath))); });
}

} // extern "C"
