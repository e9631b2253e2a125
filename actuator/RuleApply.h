#pragma once
// Applying a model file's output rules to its opened copy in SolidWorks: dimensions,
// suppression of features, folders, patterns and components, component configurations,
// custom properties and the active configuration.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class RunLog;
class SwModelDoc;

struct RuleRow {
    std::wstring type;      // "Configuration", "Custom Property", "Dimension"; others are passed over
    int64_t outputRuleId = 0;
    std::wstring fieldName; // property name of a Custom Property rule
    std::wstring parameter; // SolidWorks name of a Dimension rule's target
};

struct RuleContext {
    std::wstring newName;   // new file name without folder and extension
    std::wstring extension; // ".sldprt" or ".sldasm"
    // Value of the rule's function "Formula_<id>"; empty text when it fails.
    std::function<std::wstring(int64_t outputRuleId)> ruleValue;
    // Value of the File Name rule of the component file with that stem; nothing without one.
    std::function<std::optional<std::wstring>(const std::wstring& stem)> evalFileNameRule;
    std::function<void()> processMessages;
};

// A name with an instance tag becomes the SolidWorks instance name: "Part1<2>" gives "Part1-2".
// Text without a tag comes back unchanged.
std::wstring ComposeTaggedName(const std::wstring& text);

// Applies the rows in their order (the query orders them by type) and logs each step.
void ApplyRules(const std::vector<RuleRow>& rows, SwModelDoc& doc, const RuleContext& ctx, RunLog& log);
