/*
 * Runs PCRE2 searches and replacements on wide strings, with a compiled pattern owned by one
 * object from constructor to destructor. The exports build such an object for the call, treat a
 * null argument string as empty text, and trim what comes back before handing it out through
 * ReturnText. PCRE2 errors travel as BrevError up to the GuardExport around the call, which holds
 * the fallback result.
 */
#include "RegExUnit.h"

#include <windows.h>
#include <oaidl.h>

#include <pcre2.h>

#define BREVEDITOR_BUILD
#include "DLLfunc.h"
#include "ExportGuard.h"

static_assert(sizeof(wchar_t) == sizeof(PCRE2_UCHAR16), "UTF-16 text goes to PCRE2 as it is");

namespace {

std::wstring ErrorText(int code) {
    PCRE2_UCHAR16 buf[256];
    int n = pcre2_get_error_message(code, buf, 256);
    return n > 0 ? std::wstring(reinterpret_cast<const wchar_t*>(buf), n) : L"PCRE2 error " + std::to_wstring(code);
}

PCRE2_SPTR16 Ptr(const std::wstring& s) { return reinterpret_cast<PCRE2_SPTR16>(s.c_str()); }

// Match data freed on every path.
struct MatchData {
    // Sized from the pattern, so the offset vector has a pair for the whole match and one for each
    // capture group.
    explicit MatchData(const pcre2_code* code) : d(pcre2_match_data_create_from_pattern(code, nullptr)) {
        if (!d) throw std::bad_alloc();
    }
    ~MatchData() { pcre2_match_data_free(d); }
    pcre2_match_data* d;
};

} // namespace

RegEx::RegEx(const std::wstring& pattern) {
    pcre2_compile_context* ctx = pcre2_compile_context_create(nullptr);
    if (!ctx) throw std::bad_alloc();
    // Decides what $ accepts: it matches at the very end and also before one final line break of
    // any kind, so a tag followed by CR LF still counts as trailing.
    pcre2_set_newline(ctx, PCRE2_NEWLINE_ANY);
    int err = 0;
    PCRE2_SIZE offset = 0;
    // PCRE2_MATCH_INVALID_UTF lets a subject with a lone surrogate be searched instead of failing
    // the call.
    code_ = pcre2_compile(Ptr(pattern), pattern.size(),
                          PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_CASELESS | PCRE2_DOTALL, &err, &offset, ctx);
    pcre2_compile_context_free(ctx);
    if (!code_) throw BrevError(ErrorText(err) + L" at offset " + std::to_wstring(offset));
}

RegEx::~RegEx() { pcre2_code_free(code_); }

std::optional<std::wstring> RegEx::FirstMatch(const std::wstring& subject, int group) const {
    MatchData md(code_);
    int rc = pcre2_match(code_, Ptr(subject), subject.size(), 0, 0, md.d, nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
    if (rc < 0) throw BrevError(ErrorText(rc));
    uint32_t groups = pcre2_get_ovector_count(md.d);
    // rc is one more than the highest group that took part: (a)|b on "b" gives rc 1, so group 1
    // yields empty text here.
    if (group < 0 || static_cast<uint32_t>(group) >= groups || group >= rc) return std::wstring();
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.d);
    // A lower group can be unset although rc covers it: (a)|(b) on "b" gives rc 3 with group 1
    // unset.
    if (ov[2 * group] == PCRE2_UNSET) return std::wstring();
    return subject.substr(ov[2 * group], ov[2 * group + 1] - ov[2 * group]);
}

std::wstring RegEx::ReplaceAll(const std::wstring& subject, const std::wstring& replacement) const {
    std::wstring out(subject.size() + replacement.size() + 16, L'\0');
    for (;;) {
        PCRE2_SIZE len = out.size();
        int rc = pcre2_substitute(code_, Ptr(subject), subject.size(), 0,
                                  PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_LITERAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH,
                                  nullptr, nullptr, Ptr(replacement), replacement.size(),
                                  reinterpret_cast<PCRE2_UCHAR16*>(out.data()), &len);
        // With the overflow option, len now holds the full size needed, including the closing
        // zero, so the next pass fits.
        if (rc == PCRE2_ERROR_NOMEMORY) {
            out.resize(len);
            continue;
        }
        if (rc < 0) throw BrevError(ErrorText(rc));
        // On success len leaves out the closing zero.
        out.resize(len);
        return out;
    }
}

std::wstring TrimControls(const std::wstring& s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] <= L' ') ++b;
    while (e > b && s[e - 1] <= L' ') --e;
    return s.substr(b, e - b);
}

namespace {
std::wstring Arg(const wchar_t* s) { return s ? s : L""; }
} // namespace

extern "C" {

// The fixed patterns always compile; only running out of memory can fail these two.
const wchar_t* __stdcall ExtractTrailingTag(const wchar_t* text) {
    // The match begins at the leftmost < that can reach the end: "a<b><c>" gives "b><c".
    return GuardExport(L"", [&] {
        return ReturnText<21>(TrimControls(RegEx(L"<(.+?)>$").FirstMatch(Arg(text), 1).value_or(L"")));
    });
}

const wchar_t* __stdcall StripTrailingTag(const wchar_t* text) {
    return GuardExport(L"", [&] { return ReturnText<22>(TrimControls(RegEx(L"<.+?>$").ReplaceAll(Arg(text), L""))); });
}

// A pattern that does not compile gives False, or the empty text, with PCRE2's text in the
// thread's error object.
bool __stdcall RegexMatches(const VARIANT* subject, const wchar_t* pattern) {
    // Group 0 is the whole match, so even an empty match counts as True.
    return GuardExport(false, [&] { return RegEx(Arg(pattern)).FirstMatch(VariantText(subject), 0).has_value(); });
}

const wchar_t* __stdcall RegexFirstGroup(const wchar_t* subject, const wchar_t* pattern) {
    return GuardExport(L"", [&] {
        return ReturnText<32>(TrimControls(RegEx(Arg(pattern)).FirstMatch(Arg(subject), 1).value_or(L"")));
    });
}

} // extern "C"
