/*
 * Finds the first value of type "num" in the page's JSON whose text the program could not read as
 * a number. FirstNonNumber walks the members in the order they were written and hands each text to
 * IsProgramNumber, which reads it from left to right with one index that Digits moves forward.
 * Nothing is kept between calls.
 */
#include "PageNumbers.h"

#include <nlohmann/json.hpp>

#include "commonfunction.h"

namespace {

bool Digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Advances over digits; false when there were none.
bool Digits(std::wstring_view s, size_t& i) {
    const size_t start = i;
    while (i < s.size() && Digit(s[i])) ++i;
    return i > start;
}

} // namespace

bool IsProgramNumber(std::wstring_view s) {
    size_t i = 0, end = s.size();
    while (i < end && (s[i] == L' ' || s[i] == L'\t')) ++i;
    while (end > i && (s[end - 1] == L' ' || s[end - 1] == L'\t')) --end;
    // Only the tail is cut, so i remains a valid index just past the leading blanks.
    s = s.substr(0, end);
    if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) ++i;
    const bool whole = Digits(s, i);
    bool fraction = false;
    // "5." is 5 to the program, as ".5" is 0.5; a point alone is nothing.
    if (i < s.size() && s[i] == L'.') {
        ++i;
        fraction = Digits(s, i);
    }
    if (!whole && !fraction) return false;
    if (i < s.size() && (s[i] == L'e' || s[i] == L'E')) {
        ++i;
        if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) ++i;
        if (!Digits(s, i)) return false;
    }
    // Whatever is left over refuses the text: "1e5" ends at index 3 of 3, while "1 2" stops at the
    // inner blank, index 1.
    return i == s.size();
}

std::optional<PageValue> FirstNonNumber(const std::wstring& varsJson) {
    // With exceptions off, malformed JSON gives a discarded value, which is no object, so it
    // reports nothing.
    nlohmann::ordered_json vars = nlohmann::ordered_json::parse(WideToUtf8(varsJson), nullptr, false);
    if (!vars.is_object()) return std::nullopt;
    for (const auto& [control, member] : vars.items()) {
        if (!member.is_object()) continue;
        auto type = member.find("vartype");
        auto value = member.find("varvalue");
        if (type == member.end() || !type->is_string() || type->get<std::string>() != "num") continue;
        // A JSON number is written as a number; only text can be anything.
        if (value == member.end() || !value->is_string()) continue;
        const std::wstring text = Utf8ToWide(value->get<std::string>());
        if (!IsEmptyNumberText(text) && !IsProgramNumber(text)) return PageValue{Utf8ToWide(control), text};
    }
    return std::nullopt;
}
