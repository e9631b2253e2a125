// Runs alone: it gives the prefix's user a decimal comma for the time of one child process.
#include <gtest/gtest.h>

#include <windows.h>

#include "ScriptTestSupport.h"
#include "TestSupport.h"
#include "commonfunction.h"

namespace {

// The user's decimal separator set to `sep` while it lives, then put back.
class DecimalSeparator {
public:
    explicit DecimalSeparator(const wchar_t* sep) {
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\International", 0, nullptr, 0, KEY_READ | KEY_WRITE,
                        nullptr, &key_, nullptr);
        wchar_t buf[16];
        DWORD size = sizeof(buf), type = 0;
        // had_ records whether the value existed at all, which decides between restoring and
        // deleting it later.
        had_ = RegQueryValueExW(key_, L"sDecimal", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) == 0;
        // The size is in bytes and counts the terminator: "." takes 4 bytes, and 4 / 2 - 1 leaves
        // one character.
        if (had_) old_.assign(buf, size / sizeof(wchar_t) - 1);
        Set(sep);
    }
    ~DecimalSeparator() {
        // A value that was absent before must be deleted again, not left behind as an empty text.
        if (had_)
            Set(old_.c_str());
        else
            RegDeleteValueW(key_, L"sDecimal");
        RegCloseKey(key_);
    }

private:
    void Set(const wchar_t* v) {
        // REG_SZ data includes its terminator, so "," is written as 4 bytes.
        RegSetValueExW(key_, L"sDecimal", 0, REG_SZ, reinterpret_cast<const BYTE*>(v),
                       static_cast<DWORD>((wcslen(v) + 1) * sizeof(wchar_t)));
    }
    HKEY key_ = nullptr;
    bool had_ = false;
    std::wstring old_;
};

} // namespace

TEST(ScriptTemplate, NumbersWithADecimalCommaAreWrittenWithAPoint) {
    TempDir dir;
    std::wstring script = dir.File(L"script.vbs"), result = dir.File(L"result.txt");
    WriteFileBytes(script, WideToUtf8(TemplateText(L"VBSTemp") + NestedValuesScript() +
                                      Lines({L"Function G()", L"    Dim o", L"    Set o = jsObject()",
                                             L"    o(\"v\") = 1234.5",
                                             L"    G = CStr(1234.5) & \"|\" & toJSON(o) & \"|\" & F()",
                                             L"End Function"})));
    wchar_t exe[MAX_PATH];
    std::wstring self(exe, GetModuleFileNameW(nullptr, exe, MAX_PATH));
    // The probe is looked for beside the test program. Quotes keep paths with spaces in one
    // argument.
    std::wstring cmd = L"\"" + self.substr(0, self.find_last_of(L'\\') + 1) + L"scriptprobe.exe\" \"" + script +
                       L"\" G \"" + result + L"\"";
    {
        // Lives only in this block, so the user's setting is back before the result is checked.
        DecimalSeparator comma(L",");
        STARTUPINFOW si{sizeof(si)};
        PROCESS_INFORMATION pi{};
        // CreateProcessW may write to the command line, so it gets the string's own buffer and not
        // a constant.
        ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        // The wait ends after 60 seconds at most; the result file alone decides the test.
        WaitForSingleObject(pi.hProcess, 60000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    // The first part shows that the engine did write a comma.
    EXPECT_EQ(ReadFileBytes(result), "1234,5|{\"v\":1234.5}|" + WideToUtf8(kNestedValuesJson));
}
