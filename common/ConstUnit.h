#pragma once
// Start-up set-up that every program and tool DLL runs first: the process-wide paths,
// the configuration database's path and key, the user-interface language, and the one
// set of date and time formats of the suite. Also small file helpers several programs use.
#include <windows.h>

#include <string>
#include <string_view>

// A locale's format record. Format texts use the tokens yyyy yy mmmm mmm mm m dddd ddd dd d
// hh h nn n ss s zzz z and tt t (TimeAMString or TimePMString, or its first character; with
// either, hours count 1 to 12); "/" stands for DateSeparator and ":" for TimeSeparator; text
// in single or double quotes is copied as it is.
struct FormatSettings {
    wchar_t DateSeparator = L'/';
    wchar_t TimeSeparator = L':';
    std::wstring ShortDateFormat;
    std::wstring LongDateFormat;
    std::wstring ShortTimeFormat;
    std::wstring LongTimeFormat;
    wchar_t DecimalSeparator = L'.';
    wchar_t ThousandSeparator = L',';
    std::wstring CurrencyString;
    std::wstring TimeAMString;
    std::wstring TimePMString;
    std::wstring ShortMonthNames[12];
    std::wstring LongMonthNames[12];
    std::wstring ShortDayNames[7]; // Sunday first
    std::wstring LongDayNames[7];
};

// The user's default locale (or the named one) as the system describes it.
FormatSettings LocaleFormatSettings(const wchar_t* localeName = LOCALE_NAME_USER_DEFAULT);

extern std::wstring AppPath;          // folder of the running program, with a trailing backslash
extern std::wstring UserDataDir;      // per-user application data, no trailing backslash
extern std::wstring CommonDataDir;    // all-users application data, no trailing backslash
extern std::wstring ConfigDbPassword; // key of brevanto.cfg
extern std::wstring ConfigDbPath;     // UserDataDir\Brevanto\brevanto.cfg
extern std::wstring ProgramVersion;   // set by the program blocks that show it
extern std::wstring LanguageName;     // option BVT_Language
// The user's locale with dates as yyyy-mm-dd and times as hh:nn:ss, whatever the locale.
// Dates stored as text are written and read with this record only.
extern FormatSettings AppFormatSettings;

// Fills the globals above but ProgramVersion and AppFormatSettings; copies the seed
// brevanto.cfg from the program folder on a user's first start.
void InitPaths();
// InitPaths with the two data folders given; AppPath still comes from the program file.
void InitPathsIn(const std::wstring& userDataDir, const std::wstring& commonDataDir);

// Appends Line and CR LF in the system's ANSI code page, creating the file when missing.
// Throws BrevError when the file cannot be opened or written.
void AppendLineToFile(std::wstring_view line, const std::wstring& fileName);

// A new empty file in the user's temporary folder, named by the system from the first three
// characters of Prefix and a number no other file there has, and created exclusively: the
// caller owns it and is the only one who may delete it. With an extension (".html") the file
// carries that extension in place of ".tmp". Throws BrevError when no file can be created.
std::wstring GetTempFileNameEx(const std::wstring& prefix, const std::wstring& extension = L"");

std::wstring FormatDateTime(std::wstring_view format, const SYSTEMTIME& t,
                            const FormatSettings& fs = AppFormatSettings);
std::wstring DateToStr(const SYSTEMTIME& t, const FormatSettings& fs = AppFormatSettings);
std::wstring TimeToStr(const SYSTEMTIME& t, const FormatSettings& fs = AppFormatSettings);
std::wstring DateTimeToStr(const SYSTEMTIME& t, const FormatSettings& fs = AppFormatSettings);
// A date in the order of ShortDateFormat with DateSeparator, optionally followed by a blank
// and a time (hours, minutes, optional seconds with TimeSeparator). False when it is not one.
bool TryStrToDateTime(std::wstring_view text, SYSTEMTIME& out, const FormatSettings& fs = AppFormatSettings);

// Shell associations under HKEY_CLASSES_ROOT: .bvx (BrevantoFile) when Brevanto.exe is in
// AppPath, .bvs (BrevBom) when Launcher.exe is. An entry that cannot be written is left out
// and the rest is still written; the result is false when any entry failed.
bool RegisterFileTypes();
// Deletes .bvx, BrevantoFile, .bvs and BrevBom with everything below them; a missing key is
// skipped. False when a key that exists could not be deleted.
bool UnregisterFileTypes();
