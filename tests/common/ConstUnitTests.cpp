/*
 * Tests date and time formatting and parsing, the ANSI line appender and the temporary file namer,
 * mostly against literal expected text. A format record drives the date functions: calls that pass
 * none are expected to follow AppFormatSettings, while the others pass a record taken from
 * LocaleFormatSettings, with or without changes. The file tests work on real files and read their
 * bytes back, so they also show what a call creates or leaves untouched.
 */
#include <gtest/gtest.h>

#include <set>

#include <windows.h>

#include "BrevError.h"
#include "ConstUnit.h"
#include "TestSupport.h"
#include "commonfunction.h"

namespace {

// Fields that are not passed stay zero, and so does wDayOfWeek: Date(2012, 3, 5) carries weekday 0
// although that day is a Monday.
SYSTEMTIME Date(WORD y, WORD m, WORD d, WORD h = 0, WORD n = 0, WORD s = 0) {
    SYSTEMTIME t{};
    t.wYear = y;
    t.wMonth = m;
    t.wDay = d;
    t.wHour = h;
    t.wMinute = n;
    t.wSecond = s;
    return t;
}

} // namespace

TEST(AppFormatSettings, DatesAreYearMonthDayWhateverTheLocale) {
    EXPECT_EQ(AppFormatSettings.ShortDateFormat, L"yyyy-mm-dd");
    EXPECT_EQ(AppFormatSettings.ShortTimeFormat, L"hh:nn:ss");
    EXPECT_EQ(DateToStr(Date(2012, 3, 5)), L"2012-03-05");
    EXPECT_EQ(DateTimeToStr(Date(2012, 3, 5, 14, 7, 9)), L"2012-03-05 14:07:09");
    // A slash in a pattern stands for the record's date separator, so it prints as a dash here. nn
    // means minutes, quoted text is copied as it is, and a single d prints 2 without a leading
    // zero.
    EXPECT_EQ(FormatDateTime(L"yyyy/mm/dd hh:nn 'at' d", Date(2009, 11, 2, 8, 30)), L"2009-11-02 08:30 at 2");

    SYSTEMTIME t{};
    ASSERT_TRUE(TryStrToDateTime(L"2012-03-05", t));
    EXPECT_EQ(DateToStr(t), L"2012-03-05");
    // The parser has to work the weekday out itself, as the text holds none. SYSTEMTIME counts
    // from Sunday as 0.
    EXPECT_EQ(t.wDayOfWeek, 1); // a Monday
    ASSERT_TRUE(TryStrToDateTime(L"2012-03-05 14:07:09", t));
    EXPECT_EQ(DateTimeToStr(t), L"2012-03-05 14:07:09");

    // Bad input is refused, not adjusted: 30 February does not roll over into March, and the
    // trailing x is not cut off.
    for (const wchar_t* bad : {L"", L"2012/03/05", L"2012-02-30", L"2012-13-01", L"05.03.2012", L"2012-03-05x",
                               L"2012-03-05 25:00:00", L"abc"})
        EXPECT_FALSE(TryStrToDateTime(bad, t)) << WideToUtf8(bad);
}

TEST(AppFormatSettings, ParsingFollowsTheRecordNotTheProcessLocale) {
    // Only the separator and the date pattern are fixed below. The other fields still come from
    // the system, so this test keeps to dates without a time.
    FormatSettings dmy = LocaleFormatSettings();
    dmy.DateSeparator = L'.';
    dmy.ShortDateFormat = L"dd/mm/yyyy";
    EXPECT_EQ(DateToStr(Date(2012, 3, 5), dmy), L"05.03.2012");
    SYSTEMTIME t{};
    ASSERT_TRUE(TryStrToDateTime(L"05.03.2012", t, dmy));
    // Printing with the suite's own record shows that day and month were not swapped while
    // parsing.
    EXPECT_EQ(DateToStr(t), L"2012-03-05");
    EXPECT_FALSE(TryStrToDateTime(L"2012-03-05", t, dmy));
}

// An English-language system's time format ends in "tt": its hours count 1 to 12 and the
// marker is the locale's AM or PM, as the system prints them.
TEST(LocaleFormatSettings, AmPmMarkersAndTwelveHourClock) {
    const FormatSettings en = LocaleFormatSettings(L"en-US");
    // The cases below depend on a marker in the pattern, so without one the test stops here and
    // prints the pattern it got.
    ASSERT_NE(en.LongTimeFormat.find(L"tt"), std::wstring::npos) << WideToUtf8(en.LongTimeFormat);
    struct Case {
        WORD h, n, s;
        const wchar_t* want;
    } cases[] = {{13, 5, 7, L"1:05:07 PM"}, {0, 5, 7, L"12:05:07 AM"}, {12, 0, 0, L"12:00:00 PM"}, {9, 30, 1, L"9:30:01 AM"}};
    // Hour 13 becomes 1 PM, hour 0 becomes 12 AM and hour 12 stays 12 PM.
    for (const auto& c : cases) EXPECT_EQ(TimeToStr(Date(2012, 3, 5, c.h, c.n, c.s), en), c.want);
    // The marker changes hours that stand before it too: hh already gives 01 although t comes
    // later. A single t prints just the first letter of PM.
    EXPECT_EQ(FormatDateTime(L"hh:nn t 'at' h", Date(2012, 3, 5, 13, 5), en), L"01:05 P at 1");
    // Without a marker the hours stay 0 to 23, a quoted t is text.
    EXPECT_EQ(FormatDateTime(L"hh:nn 'tt'", Date(2012, 3, 5, 13, 5), en), L"13:05 tt");
    EXPECT_EQ(TimeToStr(Date(2012, 3, 5, 13, 5, 7), LocaleFormatSettings(L"zh-CN")), L"13:05:07");
    // The suite's own record keeps its 24-hour times on any system.
    EXPECT_EQ(DateTimeToStr(Date(2012, 3, 5, 13, 5, 7)), L"2012-03-05 13:05:07");
}

TEST(AppendLineToFile, AppendsAnsiLinesWithCrLf) {
    TempDir dir;
    std::wstring log = dir.File(L"output.log");
    AppendLineToFile(L"第一行", log);
    // An empty text still writes its line end, hence the two CR LF pairs in a row in the expected
    // bytes.
    AppendLineToFile(L"", log);
    AppendLineToFile(L"second", log);
    // Code page 936, as on a Chinese Windows.
    EXPECT_EQ(ReadFileBytes(log), "\xB5\xDA\xD2\xBB\xD0\xD0\r\n\r\nsecond\r\n");
    // A missing file is created, a missing folder is not.
    EXPECT_THROW(AppendLineToFile(L"x", dir.File(L"missing\\output.log")), BrevError);
}

TEST(GetTempFileNameEx, EveryCallCreatesItsOwnNewFile) {
    wchar_t tmp[MAX_PATH];
    // GetTempPathW fills tmp before the constructor reads it, and returns the length without the
    // closing zero. The path ends in a backslash, so a name can follow directly.
    std::wstring folder(tmp, GetTempPathW(MAX_PATH, tmp));
    // More names than a number below 100 could give: two programs must never share one.
    std::set<std::wstring> names;
    for (int i = 0; i < 150; ++i) {
        std::wstring name = GetTempFileNameEx(L"~btver");
        // Three characters of the prefix survive: ~btver becomes ~bt.
        EXPECT_EQ(name.substr(0, folder.size() + 3), folder + L"~bt") << WideToUtf8(name);
        EXPECT_EQ(_wcsicmp(name.substr(name.size() - 4).c_str(), L".tmp"), 0) << WideToUtf8(name);
        EXPECT_TRUE(FileExists(name)) << "created by the call, so nobody else takes it";
        EXPECT_TRUE(names.insert(name).second) << WideToUtf8(name);
    }
    // A file that is there already is neither reused nor touched.
    std::wstring theirs = *names.begin();
    WriteFileBytes(theirs, "another program's data");
    for (int i = 0; i < 20; ++i) EXPECT_NE(GetTempFileNameEx(L"~btver"), theirs);
    EXPECT_EQ(ReadFileBytes(theirs), "another program's data");
    for (const auto& n : names) DeleteFileW(n.c_str());
}

TEST(GetTempFileNameEx, AnExtensionTakesThePlaceOfTmp) {
    std::set<std::wstring> names;
    for (int i = 0; i < 20; ++i) {
        std::wstring name = GetTempFileNameEx(L"~UIHtml", L".html");
        EXPECT_EQ(name.substr(name.size() - 5), L".html") << WideToUtf8(name);
        EXPECT_TRUE(FileExists(name));
        // Cuts the five characters of .html and looks for the .tmp file of the same base name,
        // which must be gone.
        EXPECT_FALSE(FileExists(name.substr(0, name.size() - 5) + L".tmp")) << "the reservation is given back";
        EXPECT_TRUE(names.insert(name).second);
    }
    for (const auto& n : names) DeleteFileW(n.c_str());
}
