/*
 * Carries out output rules, row by row, on an open SolidWorks document. ApplyRules picks a handler
 * by the row's type, and the handler gets the rule's text through ctx.ruleValue and reads tags,
 * JSON or a plain value out of it. For a Dimension row the shape of the parameter, and then the
 * value, decide whether a pattern, folder, component, feature or dimension is meant. The
 * document's selection is shared state: the suppress and configuration calls act on it, so a
 * target is selected just before them and the selection is cleared after.
 */
#include "RuleApply.h"

#include <nlohmann/json.hpp>

#include "DLLfunc.h"
#include "RunLog.h"
#include "SwModelDoc.h"
#include "commonfunction.h"

namespace {

// The lazy group stops at the first ">" that follows at least one character, so "Part1<2>" gives
// "2".
constexpr const wchar_t* kTagPattern = L"<(.+?)>";
constexpr const wchar_t* kSuppressPattern = L"<Suppress>(.+?)</Suppress>";
constexpr const wchar_t* kCompConfigPattern = L"<CompConfig>(.+?)</CompConfig>";

bool ContainsNoCase(const std::wstring& text, const std::wstring& sub) {
    return LowerCase(text).find(LowerCase(sub)) != std::wstring::npos;
}

// Suppresses, unsuppresses or leaves the selected target by the value's state.
void ApplySuppressState(SwModelDoc& doc, const std::wstring& value) {
    // The comparison is exact: a state such as "true" matches neither branch and leaves the target
    // as it is.
    std::wstring state = brev::RegexFirstGroup(value, kSuppressPattern);
    if (state == L"True")
        doc.EditSuppress2();
    else if (state == L"False")
        doc.EditUnsuppress2();
}

bool HasSuppressToken(const std::wstring& value) { return brev::RegexMatches(value, kSuppressPattern); }

void ApplyDimension(const RuleRow& row, SwModelDoc& doc, const RuleContext& ctx, RunLog& log) {
    const std::wstring& param = row.parameter;
    log.Write(L"┝━" + param);

    // These two markers are tested before the general tag pattern, which they match as well; in
    // the other order patterns and folders would be taken for component instances.
    bool pattern = ContainsNoCase(param, L"<a>");
    if (pattern || ContainsNoCase(param, L"<f>")) {
        std::wstring value = ctx.ruleValue(row.outputRuleId);
        if (!HasSuppressToken(value)) return;
        // EditSuppress2 and EditUnsuppress2 are given no target, so anything still selected from
        // before must go first.
        doc.ClearSelection2();
        if (pattern)
            doc.SelectByID2(ReplaceNoCase(param, L"<a>", L""), L"COMPPATTERN");
        else
            doc.SelectByID2(ReplaceNoCase(param, L"<f>", L""), L"FTRFOLDER");
        ApplySuppressState(doc, value);
        doc.ClearSelection2();
        return;
    }

    if (brev::RegexMatches(param, kTagPattern)) {
        // A component instance: its file may have been renamed by its own File Name rule.
        std::wstring name = param;
        std::wstring base = brev::StripTrailingTag(param);
        std::optional<std::wstring> rule = ctx.evalFileNameRule(base);
        std::wstring newBase = rule ? Trim(*rule) : std::wstring();
        // A blank value renamed the file "Rename " + its stem, and the instance with it.
        if (rule && newBase.empty()) newBase = L"Rename " + base;
        // Without a File Name rule newBase is empty and the instance keeps its name.
        if (!newBase.empty() && !base.empty()) name = ReplaceNoCase(name, base, newBase);
        // With the parameter "Part1<2>", a File Name rule giving "Shaft" and the new file name
        // "Asm", name becomes "Shaft<2>" and the selection "Shaft-2@Asm".
        std::wstring selection = ComposeTaggedName(name) + L"@" + ctx.newName;
        std::wstring value = ctx.ruleValue(row.outputRuleId);
        // Suppression is tested first, so a value that holds both tags does not reach the
        // configuration change.
        if (HasSuppressToken(value)) {
            doc.SelectByID2(selection, L"COMPONENT");
            ApplySuppressState(doc, value);
            doc.ClearSelection2();
        } else if (brev::RegexMatches(value, kCompConfigPattern)) {
            doc.SelectByID2(selection, L"COMPONENT");
            std::wstring config = brev::RegexFirstGroup(value, kCompConfigPattern);
            if (!config.empty()) doc.CompConfigProperties4(config);
            doc.ClearSelection2();
        }
        return;
    }

    // A parameter without a tag can name a feature or a dimension; the value tells which, as a
    // Suppress tag makes it a feature.
    std::wstring value = ctx.ruleValue(row.outputRuleId);
    if (HasSuppressToken(value)) {
        doc.SelectByID2(param, L"BODYFEATURE");
        ApplySuppressState(doc, value);
        doc.ClearSelection2();
        return;
    }
    std::vector<std::wstring> pieces = SplitString(param, L"@");
    if (pieces.size() < 2) {
        log.Write(L"┝■尺寸名称无效：" + param, L"[错误]尺寸名称无效：" + param);
        return;
    }
    std::wstring fullName = pieces[0] + L"@" + pieces[1] + L"@" + ctx.newName + ctx.extension;
    switch (doc.SetDimensionValue(fullName, value)) {
    case SwModelDoc::DimensionSet::NoDimension:
        log.Write(L"┝■找不到尺寸：" + fullName, L"[错误]找不到尺寸：" + fullName);
        return;
    case SwModelDoc::DimensionSet::ValueRefused:
        log.Write(L"┝■无法改变尺寸：" + fullName + L"=" + value, L"[错误]无法改变尺寸：" + fullName + L"=" + value);
        return;
    case SwModelDoc::DimensionSet::Done:
        break;
    }
    log.Write(L"┝━改变尺寸：" + fullName, L"[提示]改变尺寸：" + fullName);
    log.Write(L"┝━改变为：" + value, L"[提示]改变为：" + value);
}

// A missing or null member gives empty text, a string its content, and anything else its JSON
// spelling, so the number 5 gives "5".
std::wstring MemberText(const nlohmann::ordered_json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return {};
    if (it->is_string()) return Utf8ToWide(it->get<std::string>());
    return Utf8ToWide(it->dump());
}

// An empty config addresses the document-level property, any other text the property of the
// configuration with that name.
void WriteProperty(SwModelDoc& doc, const std::wstring& config, const std::wstring& field, const std::wstring& value) {
    // Deleting first replaces the type of an existing property as well as its value.
    doc.DeleteCustomInfo2(config, field);
    doc.AddCustomInfo3(config, field, value);
    doc.SetCustomInfo2(config, field, value);
}

void ApplyCustomProperty(const RuleRow& row, SwModelDoc& doc, const RuleContext& ctx, RunLog& log) {
    const std::wstring& field = row.fieldName;
    std::wstring value = ctx.ruleValue(row.outputRuleId);
    // A failed rule function gives empty text, which does not parse either: the row is logged as
    // invalid and no property is touched.
    nlohmann::ordered_json obj = nlohmann::ordered_json::parse(WideToUtf8(value), nullptr, false);
    if (!obj.is_object()) {
        log.Write(L"┝■属性值无效：" + field + L"=" + value, L"[错误]属性值无效：" + field + L"=" + value);
        return;
    }
    std::wstring config = MemberText(obj, "config");
    std::wstring delConfig = MemberText(obj, "delconfig");
    std::wstring fieldValue = MemberText(obj, "FieldValue");
    // The deletion comes before the writes, so a configuration named both here and as a target
    // ends up with the new value.
    if (!delConfig.empty()) doc.DeleteCustomInfo2(delConfig, field);

    // Values for several configurations at once: each member names a configuration.
    // When they are given without a single configuration, the document-level property
    // is left alone rather than overwritten with the (then unused) plain value.
    auto configs = obj.find("configs");
    bool perConfig = configs != obj.end() && configs->is_object() && !configs->empty();
    // With both "config" and "configs" given, the single one is written first, so a member of
    // "configs" with the same name has the last word.
    if (!config.empty() || !perConfig) WriteProperty(doc, config, field, fieldValue);
    if (perConfig) {
        for (auto& [name, member] : configs->items()) {
            std::wstring memberValue = member.is_string() ? Utf8ToWide(member.get<std::string>())
                                       : member.is_null() ? std::wstring()
                                                          : Utf8ToWide(member.dump());
            WriteProperty(doc, Utf8ToWide(name), field, memberValue);
        }
    }
    log.Write(L"┝━改变属性：" + field, L"[提示]改变属性：" + field);
    log.Write(L"┝━改变为：" + value, L"[提示]改变为：" + value);
}

void ApplyConfiguration(const RuleRow& row, SwModelDoc& doc, const RuleContext& ctx, RunLog& log) {
    std::wstring value = ctx.ruleValue(row.outputRuleId);
    // A blank value, as a failed function gives, keeps the active configuration.
    if (!Trim(value).empty()) doc.ShowConfiguration2(value);
    log.Write(L"┝━切换配置为：" + value, L"[提示]切换配置为：" + value);
}

} // namespace

std::wstring ComposeTaggedName(const std::wstring& text) {
    if (!brev::RegexMatches(text, kTagPattern)) return text;
    // Both parts are trimmed, so "Part1 < 2 >" gives "Part1-2" too.
    return Trim(brev::StripTrailingTag(text)) + L"-" + Trim(brev::RegexFirstGroup(text, kTagPattern));
}

void ApplyRules(const std::vector<RuleRow>& rows, SwModelDoc& doc, const RuleContext& ctx, RunLog& log) {
    for (const RuleRow& row : rows) {
        if (row.type == L"Dimension")
            ApplyDimension(row, doc, ctx, log);
        else if (row.type == L"Custom Property")
            ApplyCustomProperty(row, doc, ctx, log);
        else if (row.type == L"Configuration")
            ApplyConfiguration(row, doc, ctx, log);
        else
            continue;
        // The callback may be left unset, and calling an empty std::function would throw. Rows of
        // other types skip this through the continue.
        if (ctx.processMessages) ctx.processMessages();
    }
}
