#include <gtest/gtest.h>

#include <windows.h>

#include "BrevError.h"
#include "ConstUnit.h"
#include "TestSupport.h"
#include "commonfunction.h"

namespace {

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
    EXPECT_EQ(FormatDateTime(L"yyyy/mm/dd hh:nn 'at' d", Date(2009, 11, 2, 8, 30)), L"2009-11-02 08:30 at 2");

    SYSTEMTIME t{};
    ASSERT_TRUE(TryStrToDateTime(L"2012-03-05", t));
    EXPECT_EQ(DateToStr(t), L"2012-03-05");
    EXPECT_EQ(t.wDayOfWeek, 1); // a Monday
    ASSERT_TRUE(TryStrToDateTime(L"2012-03-05 14:07:09", t));
    EXPECT_EQ(DateTimeToStr(t), L"2012-03-05 14:07:09");

    for (const wchar_t* bad : {L"", L"2012/03/05", L"2012-02-30", L"2012-13-01", L"05.03.2012", L"2012-03-05x",
                               L"2012-03-05 25:00:00", L"abc"})
        EXPECT_FALSE(TryStrToDateTime(bad, t)) << WideToUtf8(bad);
}

TEST(AppFormatSettings, ParsingFollowsTheRecordNotTheProcessLocale) {
    FormatSettings dmy = LocaleFormatSettings();
    dmy.DateSeparator = L'.';
    dmy.ShortDateFormat = L"dd/mm/yyyy";
    EXPECT_EQ(DateToStr(Date(2012, 3, 5), dmy), L"05.03.2012");
    SYSTEMTIME t{};
    ASSERT_TRUE(TryStrToDateTime(L"05.03.2012", t, dmy));
    EXPECT_EQ(DateToStr(t), L"2012-03-05");
    EXPECT_FALSE(TryStrToDateTime(L"2012-03-05", t, dmy));
}

TEST(AppendLineToFile, AppendsAnsiLinesWithCrLf) {
    TempDir dir;
    std::wstring log = dir.File(L"output.log");
    AppendLineToFile(L"第一行", log);
    AppendLineToFile(L"", log);
    AppendLineToFile(L"second", log);
    // Code page 936, as on a Chinese Windows.
    EXPECT_EQ(ReadFileBytes(log), "\xB5\xDA\xD2\xBB\xD0\xD0\r\n\r\nsecond\r\n");
    EXPECT_THROW(AppendLineToFile(L"x", dir.File(L"missing\\output.log")), BrevError);
}

TEST(GetTempFileNameEx, NamesFromThreePrefixCharactersAndTheDrawnNumber) {
    wchar_t tmp[MAX_PATH];
    std::wstring folder(tmp, GetTempPathW(MAX_PATH, tmp));
    for (int i = 0; i < 5; ++i) {
        std::wstring name = GetTempFileNameEx(L"~btver");
        EXPECT_EQ(name.substr(0, folder.size() + 3), folder + L"~bt") << WideToUtf8(name);
        ASSERT_GT(name.size(), folder.size() + 7);
        EXPECT_EQ(_wcsicmp(name.substr(name.size() - 4).c_str(), L".tmp"), 0);
        // Windows writes four hexadecimal digits, Wine as many as the number needs.
        std::wstring number = name.substr(folder.size() + 3, name.size() - folder.size() - 7);
        EXPECT_TRUE(number.size() <= 4 && number.find_first_not_of(L"0123456789ABCDEFabcdef") == std::wstring::npos)
            << WideToUtf8(name);
        DeleteFileW(name.c_str()); // created only when the drawn number was 0
    }
}
