#include <gtest/gtest.h>

#include "BrevError.h"
#include "DLLfunc.h"
#include "TestSupport.h"
#include "commonfunction.h"

TEST(RegexExports, TrailingTags) {
    struct Case {
        const wchar_t* text;
        const wchar_t* tag;
        const wchar_t* stripped;
    } cases[] = {
        {L"bracket.SLDPRT<Default>", L"Default", L"bracket.SLDPRT"},
        {L"bracket.SLDPRT", L"", L"bracket.SLDPRT"},
        {L"bracket.SLDPRT<>", L"", L"bracket.SLDPRT<>"}, // the lazy group needs one character
        {L"  bracket.SLDPRT<Default>  ", L"", L"bracket.SLDPRT<Default>"}, // blanks after ">" stop the match
        {L"bracket.SLDPRT <Config 2 >", L"Config 2", L"bracket.SLDPRT"},
        {L"bracket.SLDPRT<Config 2>\r\n", L"Config 2", L"bracket.SLDPRT"}, // "$" before a final line break
        {L"name<a>mid<b>", L"a>mid<b", L"name"},                          // leftmost start
        {L"name<配置\nA>", L"配置\nA", L"name"},                           // the dot takes line breaks
    };
    for (const auto& c : cases) {
        EXPECT_EQ(brev::ExtractTrailingTag(c.text), c.tag) << WideToUtf8(c.text);
        EXPECT_EQ(brev::StripTrailingTag(c.text), c.stripped) << WideToUtf8(c.text);
    }
}

TEST(RegexExports, MatchesAndFirstGroup) {
    const wchar_t* varName = L"^[_a-zA-Z]{1,}[_a-zA-Z0-9]{1,}$";
    EXPECT_TRUE(brev::RegexMatches(L"Width_2", varName));
    EXPECT_FALSE(brev::RegexMatches(L"2Width", varName));
    EXPECT_FALSE(brev::RegexMatches(L"a", varName));
    EXPECT_TRUE(brev::RegexMatches(L"ABC", L"^[a-c]+$")); // caseless
    EXPECT_TRUE(brev::RegexMatches(L"line1\r\nline2", L"1.+line"));

    EXPECT_EQ(brev::RegexFirstGroup(L"底板.SLDPRT<加长 型>", L"<(.+?)>"), L"加长 型");
    EXPECT_EQ(brev::RegexFirstGroup(L"x<  a  >", L"<(.+?)>"), L"a");
    EXPECT_EQ(brev::RegexFirstGroup(L"no tag", L"<(.+?)>"), L"");
    EXPECT_EQ(brev::RegexFirstGroup(L"abc", L"b"), L""); // no group 1
    EXPECT_EQ(brev::RegexFirstGroup(L"ÄÖ", L"(äö)"), L"ÄÖ");
}

TEST(RegexExports, NonTextSubjectIsConvertedFirst) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = 1234;
    EXPECT_TRUE(RegexMatches(&v, L"^12\\d\\d$"));
    EXPECT_EQ(TakeErrorInfo(), L"(none)");
}

TEST(RegexExports, BadPatternFailsWithTheLibrarysText) {
    try {
        brev::RegexMatches(L"abc", L"(unclosed");
        ADD_FAILURE() << "no error";
    } catch (const BrevError& e) {
        EXPECT_EQ(e.Text(), L"missing closing parenthesis at offset 9");
    }
    EXPECT_THROW(brev::RegexFirstGroup(L"abc", L"[z-a]"), BrevError);
}

// The exports keep the table's two arguments and plain results: a pattern that does not
// compile gives False or the empty text, and the library's text in the thread's error object.
TEST(RegexExports, BadPatternGivesTheFallbackResultAndTheErrorObject) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(L"(abc)");
    EXPECT_FALSE(RegexMatches(&v, L"(unclosed"));
    EXPECT_EQ(TakeErrorInfo(), L"missing closing parenthesis at offset 9");
    VariantClear(&v);

    const wchar_t* group = RegexFirstGroup(L"abc", L"(");
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group, L"");
    EXPECT_EQ(TakeErrorInfo(), L"missing closing parenthesis at offset 1");

    // A good pattern after a bad one leaves no error behind.
    EXPECT_STREQ(RegexFirstGroup(L"a<b>", L"<(.+?)>"), L"b");
    EXPECT_EQ(TakeErrorInfo(), L"(none)");
}
