#pragma once
// breveditor's regular-expression exports over PCRE2: UTF mode, caseless, dot matches line
// breaks, any newline sequence ends a line. Results are trimmed of characters up to 32.
#include <optional>
#include <string>

// Compiles `pattern` once for one search; throws BrevError with PCRE2's text when it does not compile.
class RegEx {
public:
    explicit RegEx(const std::wstring& pattern);
    ~RegEx();
    RegEx(const RegEx&) = delete;
    RegEx& operator=(const RegEx&) = delete;
    // Capture group `group` of the leftmost match; nothing when there is no match, empty
    // when the group did not take part or does not exist.
    std::optional<std::wstring> FirstMatch(const std::wstring& subject, int group) const;
    // Every match replaced by `replacement` (taken literally).
    std::wstring ReplaceAll(const std::wstring& subject, const std::wstring& replacement) const;

private:
    struct pcre2_real_code_16* code_ = nullptr;
};

std::wstring TrimControls(const std::wstring& s);
