/*
 * Sets up the paths and settings that the program shares through globals, and supplies date texts,
 * temporary files, log lines and Explorer file types. InitPaths has to run before code that uses
 * the path globals, RegisterFileTypes among them; AppFormatSettings is ready from static
 * initialisation. Formatting and parsing both follow a FormatSettings record, so a text is read
 * back in the field order and with the separators of the record passed in.
 */
#include "ConstUnit.h"

#include <shlobj.h>

#include <cwctype>
#include <vector>

#include "BrevError.h"
#include "DLLfunc.h"
#include "DbKey.h"
#include "MessageBox.h"
#include "ReadOptionUnit.h"
#include "commonfunction.h"

// Empty until InitPathsIn has run. File names are appended to AppPath directly, so it must end in
// a backslash, while the two data folders get their separator added.
std::wstring AppPath;
std::wstring UserDataDir;
std::wstring CommonDataDir;
std::wstring ConfigDbPassword;
std::wstring ConfigDbPath;
std::wstring ProgramVersion;
std::wstring LanguageName;

namespace {

std::wstring LocaleText(const wchar_t* locale, LCTYPE type) {
    wchar_t buf[128];
    int n = GetLocaleInfoEx(locale, type, buf, static_cast<int>(std::size(buf)));
    // The count includes the closing zero; 0 means failure and gives empty text.
    return n > 0 ? std::wstring(buf, n - 1) : std::wstring();
}

// Keeps only the first character of a longer separator.
wchar_t LocaleChar(const wchar_t* locale, LCTYPE type, wchar_t fallback) {
    std::wstring s = LocaleText(locale, type);
    return s.empty() ? fallback : s[0];
}

// The system's pictures name months with M and minutes with m; ours use m and n.
std::wstring FromSystemPicture(const std::wstring& picture, bool isTime) {
    std::wstring out;
    for (wchar_t c : picture) {
        if (isTime && c == L'm')
            out += L'n';
        else if (c == L'M' || c == L'H')
            out += static_cast<wchar_t>(std::towlower(c));
        else
            out += c;
    }
    return out;
}

// Date order, separators and the short time format are fixed, whatever the user's regional
// settings. The long time format, names and AM/PM texts still come from the locale.
FormatSettings MakeAppFormatSettings() {
    FormatSettings fs = LocaleFormatSettings();
    fs.DateSeparator = L'-';
    fs.TimeSeparator = L':';
    fs.ShortDateFormat = L"yyyy-mm-dd";
    fs.ShortTimeFormat = L"hh:nn:ss";
    return fs;
}

std::wstring Copied(const wchar_t* s) { return s ? s : L""; }

// Pads with zeros but never cuts: 5 at width 2 gives "05", 123 stays "123".
std::wstring Pad(int value, int width) {
    std::wstring s = std::to_wstring(value);
    return s.size() < static_cast<size_t>(width) ? std::wstring(width - s.size(), L'0') + s : s;
}

// Reads an unsigned number at `pos`, at most `maxDigits` digits.
bool ReadNumber(std::wstring_view s, size_t& pos, int& value, size_t maxDigits = 4) {
    // The digit limit keeps the value from overflowing: by default "20240115" yields 2024 and
    // leaves pos at "0115".
    size_t start = pos;
    value = 0;
    while (pos < s.size() && pos - start < maxDigits && s[pos] >= L'0' && s[pos] <= L'9')
        value = value * 10 + (s[pos++] - L'0');
    return pos > start;
}

} // namespace

FormatSettings LocaleFormatSettings(const wchar_t* localeName) {
    FormatSettings fs;
    fs.DateSeparator = LocaleChar(localeName, LOCALE_SDATE, L'/');
    fs.TimeSeparator = LocaleChar(localeName, LOCALE_STIME, L':');
    fs.ShortDateFormat = FromSystemPicture(LocaleText(localeName, LOCALE_SSHORTDATE), false);
    fs.LongDateFormat = FromSystemPicture(LocaleText(localeName, LOCALE_SLONGDATE), false);
    fs.ShortTimeFormat = FromSystemPicture(LocaleText(localeName, LOCALE_SSHORTTIME), true);
    fs.LongTimeFormat = FromSystemPicture(LocaleText(localeName, LOCALE_STIMEFORMAT), true);
    fs.DecimalSeparator = LocaleChar(localeName, LOCALE_SDECIMAL, L'.');
    fs.ThousandSeparator = LocaleChar(localeName, LOCALE_STHOUSAND, L',');
    fs.CurrencyString = LocaleText(localeName, LOCALE_SCURRENCY);
    fs.TimeAMString = LocaleText(localeName, LOCALE_S1159);
    fs.TimePMString = LocaleText(localeName, LOCALE_S2359);
    for (int i = 0; i < 12; ++i) {
        fs.ShortMonthNames[i] = LocaleText(localeName, LOCALE_SABBREVMONTHNAME1 + i);
        fs.LongMonthNames[i] = LocaleText(localeName, LOCALE_SMONTHNAME1 + i);
    }
    // The system counts days from Monday (SDAYNAME1); the records count from Sunday.
    for (int i = 0; i < 7; ++i) {
        // Monday (i = 0) goes to index 1 and Sunday (i = 6) to index 0, which matches wDayOfWeek
        // in SYSTEMTIME.
        fs.ShortDayNames[(i + 1) % 7] = LocaleText(localeName, LOCALE_SABBREVDAYNAME1 + i);
        fs.LongDayNames[(i + 1) % 7] = LocaleText(localeName, LOCALE_SDAYNAME1 + i);
    }
    return fs;
}

FormatSettings AppFormatSettings = MakeAppFormatSettings();

// The steps build on each other: AppPath locates the seed, and the user folder must exist before
// the seed is copied into it. The option is read last, once the database path and password are
// set.
void InitPathsIn(const std::wstring& userDataDir, const std::wstring& commonDataDir) {
    AppPath = ProgramFolder();
    UserDataDir = userDataDir;
    CommonDataDir = commonDataDir;

    std::wstring userFolder = UserDataDir + L"\\Brevanto";
    // The result is not checked, because the folder already exists on later starts.
    CreateDirectoryW(userFolder.c_str(), nullptr);
    ConfigDbPath = userFolder + L"\\brevanto.cfg";
    if (!FileExists(ConfigDbPath)) {
        // A seed that cannot be copied (locked, unreadable, no room) is as good as none.
        // A copy that finds the file made meanwhile (another program of the suite starting at
        // the same moment copied it) has what it came for.
        std::wstring seed = AppPath + L"brevanto.cfg";
        // Preset so that a missing seed leads to the same message as a failed copy.
        DWORD error = ERROR_FILE_NOT_FOUND;
        if (FileExists(seed))
            error = CopyFileW(seed.c_str(), ConfigDbPath.c_str(), TRUE) ? ERROR_SUCCESS : GetLastError();
        if (error != ERROR_SUCCESS && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            ui::ShowMessage(nullptr, L"程序出错，无法读取设置，请尝试重新安装！");
    }
    CreateDirectoryW((CommonDataDir + L"\\Brevanto").c_str(), nullptr);

    ConfigDbPassword = DbKeyText();
    LanguageName = ReadOptionString(L"BVT_Language", L"chinese-simplified");
}

void InitPaths() {
    // Copied into a string at once, so nothing depends on how long the returned buffer stays
    // valid.
    std::wstring user = Copied(GetAppDataDir());
    std::wstring common = Copied(GetCommonAppDataDir());
    InitPathsIn(user, common);
}

// Creates the file if needed. Append access puts the write at the end of the file, and line and
// line break go out in one call.
void AppendLineToFile(std::wstring_view line, const std::wstring& fileName) {
    HANDLE f = CreateFileW(fileName.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) throw BrevError(L"I/O error " + std::to_wstring(GetLastError()) + L": " + fileName);
    std::string bytes = WideToAnsi(line) + "\r\n";
    DWORD written = 0;
    BOOL ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // Taken before CloseHandle, which may change the last error.
    DWORD err = GetLastError();
    CloseHandle(f);
    if (!ok || written != bytes.size()) throw BrevError(L"I/O error " + std::to_wstring(err) + L": " + fileName);
}

// Returns the name of an empty file that already exists; deleting it is up to the caller. A given
// extension must include its dot.
std::wstring GetTempFileNameEx(const std::wstring& prefix, const std::wstring& extension) {
    wchar_t folder[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    if (!n || n > MAX_PATH) throw BrevError(L"无法取得临时文件夹");
    // The system picks a free number and creates the file exclusively, so two programs never
    // share a name and nothing of another program's is ever replaced or deleted.
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t name[MAX_PATH] = L"";
        // The 0 asks the system to choose the number and create the file.
        if (!GetTempFileNameW(folder, prefix.c_str(), 0, name))
            throw BrevError(L"无法创建临时文件: " + std::wstring(folder) + prefix);
        if (extension.empty()) return name;
        std::wstring reserved = name;
        // With ".xls", a reserved "abc1F2.tmp" becomes "abc1F2.xls" in the same folder.
        std::wstring target = reserved.substr(0, reserved.find_last_of(L'.')) + extension;
        // The number was free only for the reserved name, so CREATE_NEW has to prove that the new
        // name is free too.
        HANDLE h = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Saved before DeleteFileW can overwrite it.
        DWORD err = GetLastError();
        DeleteFileW(reserved.c_str()); // the system's reservation of the base name, ours alone
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return target;
        }
        // Only a name collision is worth another number; any other error would just repeat.
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) break;
    }
    throw BrevError(L"无法创建临时文件: " + std::wstring(folder) + prefix + extension);
}

namespace {

// An AM/PM marker outside quotes: the hours of the format then count 1 to 12, as the system's do.
bool HasAmPmMarker(std::wstring_view format) {
    for (size_t i = 0; i < format.size(); ++i) {
        wchar_t c = format[i];
        if (c == L'\'' || c == L'"') {
            size_t end = format.find(c, i + 1);
            // An unclosed quote makes the rest of the format literal, so no marker can follow.
            if (end == std::wstring_view::npos) return false;
            i = end;
        } else if (c == L't' || c == L'T') {
            return true;
        }
    }
    return false;
}

} // namespace

// Walks through the format in runs of the same letter, ignoring case; the run's length selects the
// form. Quoted parts are copied without their quotes.
std::wstring FormatDateTime(std::wstring_view format, const SYSTEMTIME& t, const FormatSettings& fs) {
    std::wstring out;
    // Looked up ahead of the loop, because the marker usually stands after the hours it affects.
    const bool twelveHour = HasAmPmMarker(format);
    size_t i = 0;
    while (i < format.size()) {
        wchar_t c = format[i];
        if (c == L'\'' || c == L'"') {
            size_t end = format.find(c, i + 1);
            // An unclosed quote takes everything up to the end as text.
            if (end == std::wstring_view::npos) end = format.size();
            out.append(format.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        wchar_t lc = static_cast<wchar_t>(std::towlower(c));
        size_t run = 1;
        while (i + run < format.size() && std::towlower(format[i + run]) == lc) ++run;
        switch (lc) {
        // For 2024, "yyyy" gives "2024" and "yy" gives "24"; a single y also gives two digits.
        case L'y': out += run >= 3 ? Pad(t.wYear, 4) : Pad(t.wYear % 100, 2); break;
        case L'm':
            // Shifts months 1 to 12 to indexes 0 to 11: January is 12 % 12 = 0, December 23 % 12 =
            // 11. Month 0 also stays inside the array.
            if (run >= 4) out += fs.LongMonthNames[(t.wMonth + 11) % 12];
            else if (run == 3) out += fs.ShortMonthNames[(t.wMonth + 11) % 12];
            else out += Pad(t.wMonth, static_cast<int>(run));
            break;
        case L'd':
            // Five or more d insert the whole short date. ShortDateFormat must not contain such a
            // run itself, or the call would repeat without end.
            if (run >= 5) out += FormatDateTime(fs.ShortDateFormat, t, fs);
            else if (run == 4) out += fs.LongDayNames[t.wDayOfWeek % 7];
            else if (run == 3) out += fs.ShortDayNames[t.wDayOfWeek % 7];
            else out += Pad(t.wDay, static_cast<int>(run));
            break;
        case L'h': {
            // On the twelve-hour clock 0 and 12 both show as 12, and 13 shows as 1.
            int hour = twelveHour ? (t.wHour % 12 == 0 ? 12 : t.wHour % 12) : t.wHour;
            out += Pad(hour, run >= 2 ? 2 : 1);
            break;
        }
        case L't': {
            // "tt" the locale's AM or PM text, "t" its first character.
            const std::wstring& marker = t.wHour < 12 ? fs.TimeAMString : fs.TimePMString;
            out += run >= 2 ? marker : marker.substr(0, 1);
            break;
        }
        case L'n': out += Pad(t.wMinute, run >= 2 ? 2 : 1); break;
        case L's': out += Pad(t.wSecond, run >= 2 ? 2 : 1); break;
        case L'z': out += Pad(t.wMilliseconds, run >= 3 ? 3 : 1); break;
        // A slash or colon in the format stands for the record's separator: "yyyy/mm/dd" with '-'
        // gives "2024-01-05".
        case L'/': out.append(run, fs.DateSeparator); break;
        case L':': out.append(run, fs.TimeSeparator); break;
        default: out.append(run, c); break;
        }
        i += run;
    }
    return out;
}

std::wstring DateToStr(const SYSTEMTIME& t, const FormatSettings& fs) {
    return FormatDateTime(fs.ShortDateFormat, t, fs);
}

std::wstring TimeToStr(const SYSTEMTIME& t, const FormatSettings& fs) {
    return FormatDateTime(fs.LongTimeFormat.empty() ? fs.ShortTimeFormat : fs.LongTimeFormat, t, fs);
}

std::wstring DateTimeToStr(const SYSTEMTIME& t, const FormatSettings& fs) {
    std::wstring s = DateToStr(t, fs);
    // At exactly midnight the time is left out. The short time format is used here, whereas
    // TimeToStr prefers the long one.
    if (t.wHour || t.wMinute || t.wSecond || t.wMilliseconds) s += L" " + FormatDateTime(fs.ShortTimeFormat, t, fs);
    return s;
}

// Needs a date of three numbers; a time after a space is optional, and so are its seconds. `out`
// changes only on success.
bool TryStrToDateTime(std::wstring_view text, SYSTEMTIME& out, const FormatSettings& fs) {
    while (!text.empty() && text.front() == L' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == L' ') text.remove_suffix(1);

    // Order of year, month and day as the short date format gives them.
    std::wstring order;
    // The first appearance of each letter counts: "dd/mm/yyyy" gives "dmy".
    for (wchar_t c : fs.ShortDateFormat) {
        wchar_t lc = static_cast<wchar_t>(std::towlower(c));
        if ((lc == L'y' || lc == L'm' || lc == L'd') && order.find(lc) == std::wstring::npos) order += lc;
    }
    // A format that lacks one of the three parts is read as year, month, day.
    if (order.size() != 3) order = L"ymd";

    int parts[3] = {};
    size_t pos = 0;
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            if (pos >= text.size() || text[pos] != fs.DateSeparator) return false;
            ++pos;
        }
        if (!ReadNumber(text, pos, parts[k])) return false;
    }
    SYSTEMTIME t{};
    for (int k = 0; k < 3; ++k) {
        // Years below 100 fall in this century: 24 becomes 2024 and 99 becomes 2099.
        if (order[k] == L'y') t.wYear = static_cast<WORD>(parts[k] < 100 ? 2000 + parts[k] : parts[k]);
        if (order[k] == L'm') t.wMonth = static_cast<WORD>(parts[k]);
        if (order[k] == L'd') t.wDay = static_cast<WORD>(parts[k]);
    }
    if (pos < text.size()) {
        if (text[pos] != L' ') return false;
        while (pos < text.size() && text[pos] == L' ') ++pos;
        int h = 0, n = 0, s = 0;
        // The bounds test stands before text[pos++], which checks the separator and steps over it
        // at once.
        if (!ReadNumber(text, pos, h, 2) || pos >= text.size() || text[pos++] != fs.TimeSeparator ||
            !ReadNumber(text, pos, n, 2))
            return false;
        // Anything after the minutes must be a separator with seconds: "10:30" passes, "10:30:"
        // fails.
        if (pos < text.size() && (text[pos++] != fs.TimeSeparator || !ReadNumber(text, pos, s, 2))) return false;
        if (pos != text.size() || h > 23 || n > 59 || s > 59) return false;
        t.wHour = static_cast<WORD>(h);
        t.wMinute = static_cast<WORD>(n);
        t.wSecond = static_cast<WORD>(s);
    }
    // The system rejects days that the month does not have and fills in the weekday.
    FILETIME ft;
    // The round trip through FILETIME refuses 30 February and sets wDayOfWeek, which the parser
    // leaves at 0.
    if (t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 || !SystemTimeToFileTime(&t, &ft) || !FileTimeToSystemTime(&ft, &t))
        return false;
    out = t;
    return true;
}

namespace {

// One default value of a key under HKEY_CLASSES_ROOT, creating the key as needed.
bool SetClassesValue(const std::wstring& key, const std::wstring& value) {
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                        &h, nullptr) != ERROR_SUCCESS)
        return false;
    // The size is in bytes and includes the closing zero, as REG_SZ data should.
    LONG rc = RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
    return rc == ERROR_SUCCESS;
}

struct ClassesEntry {
    std::wstring key;
    std::wstring value;
};

bool SetClassesValues(const std::vector<ClassesEntry>& entries) {
    bool ok = true;
    // The write stands before "&& ok", so the remaining entries are still written after one fails.
    for (const ClassesEntry& e : entries)
        ok = SetClassesValue(e.key, e.value) && ok;
    return ok;
}

// Keeps a path with spaces together as one argument of the command line.
std::wstring Quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

} // namespace

// Registers a type only if its program lies in AppPath; a missing program is skipped and does not
// count as failure.
bool RegisterFileTypes() {
    bool ok = true;
    const std::wstring brevanto = AppPath + L"Brevanto.exe";
    const std::wstring actuator = AppPath + L"Actuator.exe";
    const std::wstring launcher = AppPath + L"Launcher.exe";
    if (FileExists(brevanto)) {
        // Opening a project starts Actuator.exe, while the edit verb starts Brevanto.exe. Only the
        // latter's presence is checked.
        ok = SetClassesValues({
                 {L".bvx", L"BrevantoFile"},
                 {L"BrevantoFile", L"Brevanto项目"},
                 {L"BrevantoFile\\DefaultIcon", actuator + L",1"},
                 {L"BrevantoFile\\shell\\open\\command", Quoted(actuator) + L" \"%1\""},
                 {L"BrevantoFile\\shell\\edit\\command", Quoted(brevanto) + L" \"%1\""},
             }) && ok;
    }
    if (FileExists(launcher)) {
        ok = SetClassesValues({
                 {L".bvs", L"BrevBom"},
                 {L"BrevBom", L"Brevanto汇总文件"},
                 {L"BrevBom\\DefaultIcon", launcher + L",1"},
                 {L"BrevBom\\shell\\open\\command", Quoted(launcher) + L" -BomExport \"%1\""},
                 {L"BrevBom\\shell\\合并汇总表\\command", Quoted(launcher) + L" -BomImport \"%1\""},
             }) && ok;
    }
    // Explorer shows the new icons and verbs without a restart.
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return ok;
}

bool UnregisterFileTypes() {
    bool ok = true;
    // These are the top-level keys that RegisterFileTypes writes; a type added there belongs in
    // this list too.
    for (const wchar_t* key : {L"BrevantoFile", L".bvx", L"BrevBom", L".bvs"}) {
        LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, key);
        // A key that is already gone counts as removed, so a second call also succeeds.
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) ok = false;
    }
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return ok;
}
