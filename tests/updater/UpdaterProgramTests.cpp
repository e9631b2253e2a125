// BrevUpChkr itself, from an installation folder of its own: the program block's two modes.
// It keeps its options in the prefix user's configuration database; the tests put back what
// they change there.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <optional>

#include "ConstUnit.h"
#include "Database.h"
#include "DbKey.h"
#include "ReadOptionUnit.h"
#include "TestSupport.h"
#include "commonfunction.h"

namespace {

std::wstring Env(const wchar_t* name) {
    wchar_t buf[1024];
    DWORD n = GetEnvironmentVariableW(name, buf, 1024);
    return n && n < 1024 ? std::wstring(buf, n) : L"";
}

// Looks every 100 ms for a visible window of the class and gives null once the time is up. The
// process is compared because another running copy would have windows of the same class.
HWND WindowOf(DWORD processId, const wchar_t* className, int ms) {
    for (int waited = 0; waited < ms; waited += 100) {
        // Each search continues behind the window found last, so all top-level windows of the
        // class are looked at.
        for (HWND h = FindWindowW(className, nullptr); h; h = FindWindowExW(nullptr, h, className, nullptr)) {
            DWORD pid = 0;
            GetWindowThreadProcessId(h, &pid);
            if (pid == processId && IsWindowVisible(h)) return h;
        }
        Sleep(100);
    }
    return nullptr;
}

// The text of the window's multi-line edit.
std::wstring MemoText(HWND parent) {
    for (HWND h = FindWindowExW(parent, nullptr, L"Edit", nullptr); h; h = FindWindowExW(parent, h, L"Edit", nullptr)) {
        if (!(GetWindowLongW(h, GWL_STYLE) & ES_MULTILINE)) continue;
        // Another process's control: GetWindowText would give its creation text.
        wchar_t buf[1024];
        LRESULT n = SendMessageW(h, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buf));
        return std::wstring(buf, static_cast<size_t>(n));
    }
    // Tells a window without a multi-line edit from one whose edit is empty.
    return L"(none)";
}

class UpdaterProgram : public testing::Test {
protected:
    // The child process finds its options through the user's application data folder, so the test
    // must open the same database there and not a copy. The two options are saved before any test
    // can change them.
    void SetUp() override {
        wchar_t appData[MAX_PATH];
        ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, appData), S_OK);
        CreateDirectoryW((std::wstring(appData) + L"\\Brevanto").c_str(), nullptr);
        ConfigDbPath = std::wstring(appData) + L"\\Brevanto\\brevanto.cfg";
        ConfigDbPassword = DbKeyText();
        // An existing database belongs to the prefix's user and is kept; the template is copied
        // only where there is none.
        if (!FileExists(ConfigDbPath)) CopyFileW((BinDir() + L"\\brevanto.cfg").c_str(), ConfigDbPath.c_str(), TRUE);
        savedDay_ = Saved(L"CheckUpdateDay");
        savedChecked_ = Saved(L"CheckedUpdateDay");
        CreateDirectoryW(inst_.c_str(), nullptr);
        for (const wchar_t* f : {L"BrevUpChkr.exe", L"breveditor.dll", L"brevlib.dll", L"brevanto.cfg"})
            ASSERT_TRUE(CopyFileW((BinDir() + L"\\" + f).c_str(), (inst_ + f).c_str(), FALSE)) << f;
    }
    void TearDown() override {
        Restore(L"CheckUpdateDay", savedDay_);
        Restore(L"CheckedUpdateDay", savedChecked_);
    }

    struct Row {
        std::wstring text;
        int64_t value;
    };
    // No value means that the row did not exist. Restore then only deletes, so an option that was
    // absent is absent again, not present with an empty text.
    std::optional<Row> Saved(const std::wstring& name) {
        db::Connection c;
        OpenConfigDb(c);
        if (!c.QueryInt(L"SELECT COUNT(*) FROM BrevOptions WHERE OptionName = ?", name).value_or(0)) return std::nullopt;
        return Row{GetOptionText(c, name, L""), GetOptionInt(c, name, 0)};
    }
    void Restore(const std::wstring& name, const std::optional<Row>& row) {
        db::Connection c;
        OpenConfigDb(c);
        c.Execute(L"DELETE FROM BrevOptions WHERE OptionName = ?", name);
        // Text and number are written back together, because a row holds both and either may have
        // been set.
        if (row) SetOption(c, name, row->text, row->value, false);
    }
    void Install(const std::wstring& recordPath) {
        WriteFileBytes(inst_ + L"update.ini",
                       "[update]\r\nurl=https://localhost:" + WideToUtf8(Env(L"BREV_UPDATE_PORT")) +
                           WideToUtf8(recordPath) + "\r\nversion=1.4.7.0\r\n");
    }

    TempDir dir_;
    // Built from dir_, so it must be declared after it. The blank in the folder name makes the
    // tests depend on correct quoting of the program's path.
    std::wstring inst_ = dir_.File(L"Brev Install") + L"\\";
    std::optional<Row> savedDay_, savedChecked_;
};

TEST_F(UpdaterProgram, InteractiveShowsTheWindowWithTheResult) {
    Install(L"/newer?program");
    ChildProcess p(L"\"" + inst_ + L"BrevUpChkr.exe\" -normal", dir_.Path());
    HWND form = WindowOf(p.Id(), L"TCheckUpdateForm", kPatienceMs);
    ASSERT_TRUE(form);
    wchar_t caption[64];
    GetWindowTextW(form, caption, 64);
    EXPECT_STREQ(caption, L"Brevanto - 检查更新");
    std::wstring memo;
    // The window is visible before the check is over, so the text is polled until it begins with
    // the result. rfind with position 0 tests only the start.
    for (int waited = 0; waited < static_cast<int>(kPatienceMs) && memo.rfind(L"最新版本", 0) != 0; waited += 100) {
        Sleep(100);
        memo = MemoText(form);
    }
    EXPECT_EQ(memo, L"最新版本：1.4.8.0\r\n \r\n修复了导出的问题\r\n新增：汇总表合并");
    SYSTEMTIME now;
    GetLocalTime(&now);
    EXPECT_EQ(ReadOptionString(L"CheckedUpdateDay", L""), DateToStr(now));
    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(p.Wait(kPatienceMs), 0);
}

TEST_F(UpdaterProgram, TheWindowIsOnScreenWhileTheCheckWaitsForTheServer) {
    Install(L"/hang?program"); // the server reads the request and never answers
    ChildProcess p(L"\"" + inst_ + L"BrevUpChkr.exe\" -normal", dir_.Path());
    HWND form = WindowOf(p.Id(), L"TCheckUpdateForm", kPatienceMs);
    ASSERT_TRUE(form);
    // The server never answers, so the check can end only at its time limit. Finding the progress
    // text here shows that the window was drawn before the check and still responds during it.
    EXPECT_EQ(MemoText(form), L"正在检查更新...") << "shown only once the check was over";
    std::wstring memo;
    for (int waited = 0; waited < static_cast<int>(kPatienceMs) && memo != L"检查出错,这可能是网络问题！"; waited += 100) {
        Sleep(100);
        memo = MemoText(form);
    }
    EXPECT_EQ(memo, L"检查出错,这可能是网络问题！");
    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(p.Wait(kPatienceMs), 0);
}

TEST_F(UpdaterProgram, HiddenEndsByItselfWhenNotDue) {
    Install(L"/newer?hiddenprogram");
    {
        // The block closes the connection before the program starts and opens the same database.
        db::Connection c;
        OpenConfigDb(c);
        // With any interval in the list but this one, a date in 2020 would be due, so the option
        // alone holds the check back.
        SetOptionInt(c, L"CheckUpdateDay", 4);
        SetOptionText(c, L"CheckedUpdateDay", L"2020-01-01");
    }
    // The switch arrives with blanks around it inside one quoted argument, and must be recognised
    // all the same.
    ChildProcess p(L"\"" + inst_ + L"BrevUpChkr.exe\" \" -hide \"", dir_.Path());
    // Watches for the full three seconds, since a window could also appear late.
    EXPECT_EQ(WindowOf(p.Id(), L"TCheckUpdateForm", 3000), nullptr);
    EXPECT_EQ(p.Wait(kPatienceMs), 0) << "ends after its timer";
    // The old date is still there, so no check was recorded.
    EXPECT_EQ(ReadOptionString(L"CheckedUpdateDay", L""), L"2020-01-01");
}

} // namespace
