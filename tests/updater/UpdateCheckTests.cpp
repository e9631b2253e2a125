// The update checker against the local HTTPS servers of updater_test.sh: the record's
// outcomes, the limits, the request, the hidden mode's schedule, the download page and the
// options page.
#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>
#include <winsock2.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "CheckUpdateConfigUnit.h"
#include "CheckUpdateUnit.h"
#include "Control.h"
#include "ConstUnit.h"
#include "Database.h"
#include "DbKey.h"
#include "MessageBox.h"
#include "Modal.h"
#include "ReadOptionUnit.h"
#include "ShellStart.h"
#include "TestSupport.h"
#include "UpdateDownload.h"
#include "commonfunction.h"

namespace {

// An unset variable and a value too long for the buffer both give an empty string. For a long
// value the call returns the size it needs, which is 1024 or more, and the buffer then holds
// nothing usable.
std::wstring Env(const wchar_t* name) {
    wchar_t buf[1024];
    DWORD n = GetEnvironmentVariableW(name, buf, 1024);
    return n && n < 1024 ? std::wstring(buf, n) : L"";
}

// The host is localhost and the port is read from the environment on each call. A test picks the
// other server by naming its variable, as the BREV_UNTRUSTED_PORT case of RecordOutcomes does.
std::wstring Url(const std::wstring& path, const wchar_t* portVariable = L"BREV_UPDATE_PORT") {
    return L"https://localhost:" + Env(portVariable) + path;
}

// The requests the trusted server saw for a path (query included), in order.
std::vector<nlohmann::json> Requests(const std::wstring& path) {
    std::vector<nlohmann::json> out;
    const std::string want = WideToUtf8(path);
    // The log holds one JSON object per line. It is read again on each call, so a test sees the
    // requests made since its last look.
    for (const std::wstring& line : SplitString(Utf8ToWide(ReadFileBytes(Env(L"BREV_UPDATE_LOG"))), L"\n")) {
        // An empty piece, such as one after a final line break, is not JSON, and parse would throw
        // on it.
        if (line.empty()) continue;
        nlohmann::json j = nlohmann::json::parse(WideToUtf8(line));
        // The whole path must match, query included. Tests therefore add a query of their own,
        // such as ?http or ?hidden3, to keep their requests apart from others for the same record.
        if (j["path"] == want) out.push_back(j);
    }
    return out;
}

// The trusted server's certificate in the prefix's root store while the tests run. The
// current user's store, committed at once: Wine keeps the machine's root key volatile and
// writes registry stores lazily, and WinHTTP's chain engine reads the registry when first used.
class TrustTestCertificate : public testing::Environment {
public:
    void SetUp() override {
        std::string der = ReadFileBytes(Env(L"BREV_UPDATE_CERT"));
        // A fatal failure in a global environment's SetUp keeps gtest from running the tests.
        // TearDown still runs, which is why it checks both handles for null.
        ASSERT_FALSE(der.empty()) << "run through updater_test.sh";
        store_ = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
        ASSERT_TRUE(store_);
        // Replacing an existing copy lets a run succeed after an earlier one that ended before its
        // TearDown. The call also hands back the context of the stored certificate, which TearDown
        // needs to delete exactly this one.
        ASSERT_TRUE(CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING,
                                                     reinterpret_cast<const BYTE*>(der.data()),
                                                     static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                                     &cert_));
        ASSERT_TRUE(CertControlStore(store_, 0, CERT_STORE_CTRL_COMMIT, nullptr));
    }
    void TearDown() override {
        if (cert_) CertDeleteCertificateFromStore(cert_); // frees the context too
        cert_ = nullptr;
        if (store_) {
            // The deletion has to be written out like the addition, or the test root could stay
            // trusted in the prefix after the run.
            CertControlStore(store_, 0, CERT_STORE_CTRL_COMMIT, nullptr);
            CertCloseStore(store_, 0);
        }
        store_ = nullptr;
    }

private:
    HCERTSTORE store_ = nullptr;
    PCCERT_CONTEXT cert_ = nullptr;
};
// The initializer registers the environment before main starts the tests. gtest takes ownership
// and deletes the object, so nothing here may free it.
testing::Environment* const gTrust = testing::AddGlobalTestEnvironment(new TrustTestCertificate);

int CountTempFiles(const wchar_t* pattern) {
    wchar_t temp[MAX_PATH];
    // The returned folder ends with a backslash, so the pattern is appended directly.
    GetTempPathW(MAX_PATH, temp);
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((std::wstring(temp) + pattern).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    // FindFirstFileW has already delivered the first match, so it is counted before the next one
    // is asked for.
    do ++n;
    while (FindNextFileW(h, &fd));
    FindClose(h);
    return n;
}

// The date so many days before today, in the text form DateToStr gives; 0 is today. Local time
// goes through the FILETIME conversions unchanged, with no time zone applied, so a clock change in
// between cannot move the result to another day.
std::wstring DaysAgo(int days) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME ft;
    SystemTimeToFileTime(&now, &ft);
    // The two 32-bit halves are joined so that the subtraction can borrow from the high one.
    ULARGE_INTEGER u{{ft.dwLowDateTime, ft.dwHighDateTime}};
    // FILETIME counts units of 100 ns, 10,000,000 to the second, so a day is 864,000,000,000 units
    // and DaysAgo(7) subtracts 6,048,000,000,000.
    u.QuadPart -= static_cast<ULONGLONG>(days) * 86400ULL * 10000000ULL;
    ft = {u.LowPart, u.HighPart};
    SYSTEMTIME t;
    FileTimeToSystemTime(&ft, &t);
    return DateToStr(t);
}

// A removed WM_QUIT: the main window ended the program.
bool QuitPosted() {
    MSG msg;
    // The message is taken off the thread's queue, so a second call gives false unless another one
    // was posted. Tests use the call both to check for the end of the program and to clear what an
    // earlier form left.
    return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

// An installation folder with update.ini and a user's configuration database of its own.
class UpdateCheck : public testing::Test {
protected:
    // Points the program's global paths and password at this test's folder, so the forms and
    // option functions called here work on its copies. It must run before any form is made or the
    // database is opened. AppPath ends with a backslash because file names are appended to it as
    // they are.
    void SetUp() override {
        AppPath = dir_.Path() + L"\\";
        ConfigDbPath = dir_.File(L"brevanto.cfg");
        ConfigDbPassword = DbKeyText();
        ASSERT_TRUE(CopyFileW((BinDir() + L"\\brevanto.cfg").c_str(), ConfigDbPath.c_str(), FALSE));
    }
    // A WM_QUIT left on the thread would be taken by the next test for its own.
    void TearDown() override { QuitPosted(); }

    // An empty argument leaves its key out of the file altogether, which is how a test gets an
    // installation without a version.
    void WriteIni(const std::wstring& url, const std::wstring& version = L"1.4.7.0") {
        std::wstring text = L"[update]\r\n";
        // The blanks around the address are deliberate: InteractiveWindowShowsANewerVersion
        // expects the form to hold the address without them.
        if (!url.empty()) text += L"url= " + url + L" \r\n";
        if (!version.empty()) text += L"version=" + version + L"\r\n";
        WriteFileBytes(AppPath + L"update.ini", WideToUtf8(text));
    }
    // Stores the interval as the index of the options list, not in days. A null date removes the
    // row, which is a different state from a row with empty text.
    void SetOptions(int64_t checkUpdateDay, const std::wstring* checkedUpdateDay) {
        db::Connection c;
        OpenConfigDb(c);
        SetOptionInt(c, L"CheckUpdateDay", checkUpdateDay);
        if (checkedUpdateDay) SetOptionText(c, L"CheckedUpdateDay", *checkedUpdateDay);
        else c.Execute(L"DELETE FROM BrevOptions WHERE OptionName = ?", std::wstring(L"CheckedUpdateDay"));
    }
    // The default stands for a missing row, and HiddenModeChecksOnlyWhenTheIntervalHasPassed uses
    // the same text in its table, so its cases compare directly.
    std::wstring CheckedUpdateDay() { return ReadOptionString(L"CheckedUpdateDay", L"(none)"); }

    TempDir dir_;
};

using Outcome = UpdateCheckView::Outcome;

TEST_F(UpdateCheck, RecordOutcomes) {
    // Counted first and compared at the end, so files that were already in the temp folder do not
    // matter.
    const int tempFilesBefore = CountTempFiles(L"~bt*.tmp");
    const std::wstring failed = L"检查出错,这可能是网络问题！", current = L"当前版本已经是最新版本！";
    // The port was just found free, so nothing is expected to listen there and the connection
    // should fail.
    const std::wstring closedPort = L"https://localhost:" + std::to_wstring(GetFreeTcpPort()) + L"/newer";
    std::wstring httpAddress = Url(L"/newer?http");
    // Only the scheme changes: the first five characters, https, become http, and the port stays
    // that of the TLS server. The request can succeed only if the checker goes back to HTTPS.
    httpAddress.replace(0, 5, L"http");
    struct Case {
        std::wstring url;
        Outcome outcome;
        std::wstring memo;
        std::wstring downloadUrl;
    } cases[] = {
        {Url(L"/newer"), Outcome::Newer,
         L"最新版本：1.4.8.0\r\n \r\n修复了导出的问题\r\n新增：汇总表合并", L"https://www.brevanto.com/download"},
        {Url(L"/bom"), Outcome::Newer,
         L"最新版本：1.4.8.0\r\n \r\n修复了导出的问题\r\n新增：汇总表合并", L"https://www.brevanto.com/download"},
        // An http address of update.ini is asked over HTTPS all the same.
        {httpAddress, Outcome::Newer,
         L"最新版本：1.4.8.0\r\n \r\n修复了导出的问题\r\n新增：汇总表合并", L"https://www.brevanto.com/download"},
        {Url(L"/equal"), Outcome::Current, current, L""},
        {Url(L"/older"), Outcome::Current, current, L""},
        {Url(L"/404"), Outcome::Failed, failed, L""},
        {Url(L"/notjson"), Outcome::Failed, failed, L""},
        {Url(L"/array"), Outcome::Failed, failed, L""},
        {Url(L"/missing-url"), Outcome::Failed, failed, L""},
        {Url(L"/number-ver"), Outcome::Failed, failed, L""},
        {Url(L"/big"), Outcome::Failed, failed, L""},
        {Url(L"/newer", L"BREV_UNTRUSTED_PORT"), Outcome::Failed, failed, L""},
        {closedPort, Outcome::Failed, failed, L""},
        {L"ftp://localhost:" + Env(L"BREV_UPDATE_PORT") + L"/newer", Outcome::Failed, failed, L""},
        {L"", Outcome::Failed, failed, L""},
    };
    for (const Case& c : cases) {
        UpdateCheckView v = CheckForNewVersion({c.url, L"1.4.7.0"});
        EXPECT_EQ(v.outcome, c.outcome) << c.url;
        std::wstring memo;
        // Lines are joined with a break between them and none at the end, as the window's memo
        // shows them.
        for (size_t i = 0; i < v.memo.size(); ++i) memo += (i ? L"\r\n" : L"") + v.memo[i];
        EXPECT_EQ(memo, c.memo) << c.url;
        EXPECT_EQ(v.downloadUrl, c.downloadUrl) << c.url;
        EXPECT_EQ(v.versionLabel, L"当前安装的版本为：1.4.7") << c.url;
    }
    // The path is in the log of the HTTPS server exactly once, so the http address was rewritten
    // and the record was not fetched twice.
    EXPECT_EQ(Requests(L"/newer?http").size(), 1u);
    EXPECT_EQ(CountTempFiles(L"~bt*.tmp"), tempFilesBefore) << "the downloaded record is deleted";

    // The address would give a newer record, yet the missing installed version decides the
    // outcome, as there is nothing to compare with.
    UpdateCheckView noVersion = CheckForNewVersion({Url(L"/newer"), L""});
    EXPECT_EQ(noVersion.outcome, Outcome::NoVersion);
    EXPECT_EQ(noVersion.memo, std::vector<std::wstring>{L"程序安装出错,无法得到版本数据！"});
}

TEST_F(UpdateCheck, ServersThatNeverAnswerEndWithinTheTimeLimit) {
    // One accepts the connection and never speaks TLS; the other reads the request and never answers.
    WSADATA wsa;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    // accept is never called. The system completes the connection from the backlog, so the client
    // gets as far as its TLS greeting and then waits for a reply.
    ASSERT_EQ(listen(listener, 4), 0);
    int len = sizeof(addr);
    // The address was bound with port 0, which lets the system choose one. The chosen port has to
    // be read back for the URL.
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::wstring silent = L"https://localhost:" + std::to_wstring(ntohs(addr.sin_port)) + L"/";

    struct Timed {
        std::wstring url;
        UpdateCheckView view;
        std::chrono::steady_clock::duration took{};
    } checks[] = {{silent}, {Url(L"/hang")}};
    // The checks run side by side, so the test waits for about one time limit instead of two. Each
    // thread writes only to its own array element, and the results are read after both have been
    // joined.
    std::vector<std::thread> threads;
    for (Timed& c : checks)
        threads.emplace_back([&c] {
            auto start = std::chrono::steady_clock::now();
            c.view = CheckForNewVersion({c.url, L"1.4.7.0"});
            c.took = std::chrono::steady_clock::now() - start;
        });
    for (std::thread& t : threads) t.join();
    for (const Timed& c : checks) {
        EXPECT_EQ(c.view.outcome, Outcome::Failed);
        EXPECT_EQ(c.view.memo, std::vector<std::wstring>{L"检查出错,这可能是网络问题！"});
        // The bound is the total limit of a default DownloadLimits, with some slack for a busy
        // machine. A limit on single steps alone would not prove that the whole check ends.
        EXPECT_LT(c.took, std::chrono::milliseconds(DownloadLimits{}.totalMs + kSlackMs));
    }
    // The socket stays open until both checks are over. Closing it earlier would reset the
    // connection and the check would fail without reaching its time limit.
    closesocket(listener);
    WSACleanup();
    // The hanging server did receive the request, so that check timed out waiting for the answer
    // and not while connecting.
    EXPECT_EQ(Requests(L"/hang").size(), 1u);
}

TEST_F(UpdateCheck, RequestCarriesExactlyTheCheckersHeaders) {
    // Stops the test unless the request got through, because the header comparison needs a logged
    // one.
    ASSERT_EQ(CheckForNewVersion({Url(L"/equal?headers"), L"1.4.7.0"}).outcome, Outcome::Current);
    std::vector<nlohmann::json> seen = Requests(L"/equal?headers");
    ASSERT_EQ(seen.size(), 1u);
    std::map<std::string, std::string> headers;
    // The log keeps the headers as pairs of name and value. Putting them in a map makes the
    // comparison independent of their order.
    for (const auto& h : seen[0]["headers"]) headers[h[0].get<std::string>()] = h[1].get<std::string>();
    const std::map<std::string, std::string> expected = {
        {"User-Agent", "Mozilla/5.0 (Windows NT 6.1; zh-CN; rv:1.9.2.10) Gecko/20100914 Firefox/3.6.10"},
        {"Accept-Charset", "GB2312,utf-8;q=0.7,*;q=0.7"},
        {"Host", "localhost:" + WideToUtf8(Env(L"BREV_UPDATE_PORT"))},
        {"Connection", "Keep-Alive"},
    };
    // Equality of the whole maps catches an added header as well as a missing or changed one.
    EXPECT_EQ(headers, expected);
}

TEST_F(UpdateCheck, InteractiveWindowShowsANewerVersion) {
    WriteIni(Url(L"/newer"));
    // A date well in the past, so that today's date found after the check must have been written
    // by it.
    const std::wstring old = L"2020-01-01";
    SetOptions(1, &old);
    TCheckUpdateForm form(false);
    // The constructor has already read update.ini, so WriteIni must come before the form is made.
    EXPECT_EQ(form.Ini.UpdateUrl, Url(L"/newer"));
    EXPECT_EQ(form.Ini.InstalledVersion, L"1.4.7.0");
    EXPECT_TRUE(form.Timer1Enabled());
    EXPECT_EQ(form.Memo1.Text(), L"正在联网检查更新，请稍候...");
    // The check has finished by the time Show returns, which is why the results can be read
    // without running a message loop. The timer is off by then, so it cannot start a second check.
    form.Show(); // checks at once
    EXPECT_FALSE(form.Timer1Enabled());
    EXPECT_EQ(form.Label2.Text(), L"当前安装的版本为：1.4.7");
    EXPECT_EQ(form.Memo1.Text(), L"最新版本：1.4.8.0\r\n \r\n修复了导出的问题\r\n新增：汇总表合并");
    EXPECT_TRUE(form.BtnGetNewVer.Visible());
    // The edit is never shown here but carries the record's page: BtnGetNewVerClick takes the
    // address from it.
    EXPECT_FALSE(form.EditUrl.Visible());
    EXPECT_EQ(form.EditUrl.Text(), L"https://www.brevanto.com/download");
    EXPECT_EQ(CheckedUpdateDay(), DaysAgo(0));
    RECT client;
    GetClientRect(form.Handle(), &client);
    EXPECT_EQ(client.right, 444);
    EXPECT_EQ(client.bottom, 272);

    form.BtnCancle.Click();
    EXPECT_TRUE(QuitPosted());
}

TEST_F(UpdateCheck, WithoutAnInstalledVersionTheCheckStillRecordsTheDay) {
    WriteIni(Url(L"/newer?noversion"), L"");
    TCheckUpdateForm form(false);
    form.Show();
    EXPECT_EQ(form.Memo1.Text(), L"程序安装出错,无法得到版本数据！");
    EXPECT_EQ(form.Label2.Text(), L"");
    EXPECT_FALSE(form.BtnGetNewVer.Visible());
    EXPECT_EQ(CheckedUpdateDay(), DaysAgo(0));
    // The missing version is noticed before the server is asked, although the day is recorded as
    // for a finished check.
    EXPECT_EQ(Requests(L"/newer?noversion").size(), 0u);
}

TEST_F(UpdateCheck, HiddenModeChecksOnlyWhenTheIntervalHasPassed) {
    const std::wstring garbage = L"2026/01/01";
    // The table tests both sides of an interval. Index 1 means 7 days, so a check 6 days ago is
    // not due and one 7 days ago is. Index 0 means 1 day: yesterday is due, today is not. Index 3
    // means 30 days, so 29 is too early. A missing or unreadable date never counts as due.
    struct Case {
        int64_t checkUpdateDay;
        std::wstring checked; // "(none)": no stored date
        const wchar_t* record;
        size_t requests;
        bool windowShown;
    } cases[] = {
        {1, DaysAgo(6), L"/newer", 0, false},  {1, DaysAgo(7), L"/equal", 1, false},
        {1, DaysAgo(7), L"/newer", 1, true},   {0, DaysAgo(1), L"/older", 1, false},
        {0, DaysAgo(0), L"/newer", 0, false},  {3, DaysAgo(29), L"/newer", 0, false},
        {4, DaysAgo(3650), L"/newer", 0, false}, // 不检查
        {0, L"(none)", L"/newer", 0, false},   {0, garbage, L"/newer", 0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        QuitPosted(); // the form of the case before
        // The running number gives each case its own path in the log. Without it the cases that
        // share /newer would add to each other's counts.
        const std::wstring path = std::wstring(c.record) + L"?hidden" + std::to_wstring(++n);
        const std::wstring label = path + L" " + c.checked;
        WriteIni(Url(path));
        SetOptions(c.checkUpdateDay, c.checked == L"(none)" ? nullptr : &c.checked);
        TCheckUpdateForm form(true);
        EXPECT_TRUE(form.Timer1Enabled());
        // Called directly in place of waiting for the timer, so the check is over when the call
        // returns.
        form.Timer1Timer();
        EXPECT_FALSE(form.Timer1Enabled()) << label;
        EXPECT_EQ(Requests(path).size(), c.requests) << label;
        // The window appears only for a newer version. In all the other cases, due or not, the
        // program ends without having shown anything, and the next line expects the two to exclude
        // each other.
        EXPECT_EQ(form.Visible(), c.windowShown) << label;
        EXPECT_EQ(QuitPosted(), !c.windowShown) << label;
        // A check that ran records today even when it found nothing newer. One that was not due
        // leaves the stored date, or its absence, as it was.
        EXPECT_EQ(CheckedUpdateDay(), c.requests ? DaysAgo(0) : c.checked) << label;
    }
}

TEST_F(UpdateCheck, OnlyASecureDownloadPageGoesToTheShell) {
    WriteIni(Url(L"/equal"));
    TCheckUpdateForm form(true);
    const std::wstring failure = L"浏览器调用失败！请手动登录到 https://www.brevanto.com/";
    const std::wstring notSecure = std::wstring(kDownloadNotSecure) + L"https://www.brevanto.com/";
    struct Case {
        std::wstring url;
        // What the recorder reports as the result of the start. False plays a shell that fails, so
        // the message appears although the address was handed over.
        bool shellAnswers;
        bool started;
        std::wstring box; // empty: none
    } cases[] = {
        {L"https://www.brevanto.com/download", true, true, L""},
        {L"https://www.brevanto.com/download", false, true, failure},
        {L"https://www.brevanto.com/a%22%20b?x=1&y=%E4%B8%8B#top", true, true, L""},
        {L"http://www.brevanto.com/download", true, false, notSecure},
        {L"https://localhost/a\" /c calc \"", true, false, failure},
        {L"https://www.brevanto.com/a b", true, false, failure},
        {L"https://www.brevanto.com/a\tb", true, false, failure},
        {L"file:///C:/windows/system32/calc.exe", true, false, failure},
        {L"C:\\windows\\system32\\calc.exe", true, false, failure},
        {L"javascript:alert(1)", true, false, failure},
    };
    for (const Case& c : cases) {
        // Both recorders are new for each case, so their counts start at zero.
        shell::ScopedStartRecorder starts(c.shellAnswers);
        ui::ScopedDialogRecorder boxes;
        // Set directly, so that addresses can be tried which no record of the test server
        // contains.
        form.EditUrl.SetText(c.url);
        form.BtnGetNewVerClick();
        // Fatal on purpose, because the next lines read the first record.
        ASSERT_EQ(starts.Records().size(), c.started ? 1u : 0u) << c.url;
        if (c.started) {
            EXPECT_EQ(starts.Records()[0].args.verb, L"open");
            // The address reaches the shell unchanged: %22 and %20 must still be escapes there,
            // not a quote and a blank.
            EXPECT_EQ(starts.Records()[0].args.file, c.url);
        }
        ASSERT_EQ(boxes.Records().size(), c.box.empty() ? 0u : 1u) << c.url;
        if (!c.box.empty()) {
            EXPECT_EQ(boxes.Records()[0].text, c.box);
            EXPECT_EQ(boxes.Records()[0].caption, L"信息");
            EXPECT_EQ(boxes.Records()[0].owner, form.Handle());
            // The flags also carry the buttons, so the icon bits are masked out before the
            // comparison.
            EXPECT_EQ(boxes.Records()[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
        }
    }
}

// Records from the server whose download page is not a well-formed https address: the button
// pressed in the window starts nothing and says why.
TEST_F(UpdateCheck, ADownloadPageOfTheRecordThatIsNotSecureIsNotOpened) {
    const std::wstring failure = L"浏览器调用失败！请手动登录到 https://www.brevanto.com/";
    const std::pair<const wchar_t*, std::wstring> records[] = {
        {L"/newer-quoted-page", failure},
        {L"/newer-http-page", std::wstring(kDownloadNotSecure) + L"https://www.brevanto.com/"},
    };
    for (const auto& [record, message] : records) {
        WriteIni(Url(record));
        TCheckUpdateForm form(false);
        form.Show();
        // The version alone decides whether the button is offered. An unusable page is refused
        // only when the button is pressed.
        ASSERT_TRUE(form.BtnGetNewVer.Visible()) << record;
        shell::ScopedStartRecorder starts(true);
        ui::ScopedDialogRecorder boxes;
        form.BtnGetNewVer.Click();
        EXPECT_TRUE(starts.Records().empty()) << WideToUtf8(form.EditUrl.Text());
        ASSERT_EQ(boxes.Records().size(), 1u) << record;
        EXPECT_EQ(boxes.Records()[0].text, message);
        EXPECT_EQ(boxes.Records()[0].owner, form.Handle());
        form.Hide();
    }
}

TEST_F(UpdateCheck, OptionsDialogSavesTheIntervalAndResetsTheLastCheck) {
    WriteIni(Url(L"/equal"));
    const std::wstring old = DaysAgo(40);
    SetOptions(2, &old);
    TCheckUpdateForm form(true);
    ui::ScopedModalDriver driver;
    std::vector<std::wstring> items;
    int shownIndex = -1;
    // Button1Click blocks while its dialog is open, so the actions are queued beforehand. They are
    // used up in order, one per dialog: the first cancels, the second confirms.
    driver.QueueForm([&](ui::Form& f) {
        auto& dlg = static_cast<TCheckUpdateConfigFrm&>(f);
        // Copied out because the dialog no longer exists when the values are compared.
        items = dlg.CheckUpdateConfigFrame1.CbCheckDay.Items();
        shownIndex = dlg.CheckUpdateConfigFrame1.CbCheckDay.ItemIndex();
        dlg.CheckUpdateConfigFrame1.CbCheckDay.SetItemIndex(4);
        dlg.Button2.Click(); // 取消
    });
    driver.QueueForm([&](ui::Form& f) {
        auto& dlg = static_cast<TCheckUpdateConfigFrm&>(f);
        dlg.CheckUpdateConfigFrame1.CbCheckDay.SetItemIndex(4);
        dlg.Button1.Click(); // 确定
    });
    form.Button1Click();
    EXPECT_EQ(items, (std::vector<std::wstring>{L"每天", L"每7天", L"每14天", L"每30天", L"不检查"}));
    EXPECT_EQ(shownIndex, 2);
    // After cancelling, both options keep their values although another entry had been selected.
    // The default of -1 would reveal a lost row.
    EXPECT_EQ(ReadOptionInt(L"CheckUpdateDay", -1), 2);
    EXPECT_EQ(CheckedUpdateDay(), old);

    form.Button1Click();
    ASSERT_EQ(driver.Records().size(), 2u);
    EXPECT_EQ(driver.Records()[1].title, L"更新检查设置");
    EXPECT_EQ(ReadOptionInt(L"CheckUpdateDay", -1), 4);
    // Confirming stores today as the last check, so the new interval starts now and not from the
    // check 40 days ago.
    EXPECT_EQ(CheckedUpdateDay(), DaysAgo(0));
}

TEST_F(UpdateCheck, WindowsFitAt144Dpi) {
    WriteIni(Url(L"/newer?dpi"));
    // Must precede the form, which takes its scale from the screen when it is created.
    ui::ScopedScreenDpi dpi(144);
    TCheckUpdateForm form(true);
    // The button and the label are filled in by hand, because no check runs here and the layout
    // should be measured with everything on show.
    form.BtnGetNewVer.SetVisible(true);
    form.Label2.SetText(L"当前安装的版本为：1.4.7");
    RECT client;
    GetClientRect(form.Handle(), &client);
    // One and a half times the size at 96 dpi: 444 becomes 666 and 272 becomes 408.
    EXPECT_EQ(client.right, 666);
    EXPECT_EQ(client.bottom, 408);
    ExpectNothingClipped(form.Handle());
    TCheckUpdateConfigFrm options(form.Handle());
    ExpectNothingClipped(options.Handle());
}

TEST(CheckSchedule, IntervalsByIndex) {
    // Index 4, no checking, is expressed as an interval of 10000 days, over 27 years. Indexes
    // outside the list, such as -1 and 9, give the same, so a damaged option turns checks off.
    const std::pair<int64_t, int> table[] = {{0, 1}, {1, 7}, {2, 14}, {3, 30}, {4, 10000}, {-1, 10000}, {9, 10000}};
    for (auto [index, days] : table) EXPECT_EQ(CheckIntervalDays(index), days) << index;
}

TEST(CheckSchedule, DownloadAddresses) {
    using K = DownloadUrl;
    // A well-formed http address is told apart from a refused one because the user gets a
    // different message. Blanks around the address and capitals in the scheme are accepted.
    // Refused are, among others, quotes, blanks and backslashes inside it, raw non-ASCII
    // characters, incomplete escapes such as %2, user names, ports above 65535 and overlong
    // addresses.
    const std::pair<std::wstring, K> cases[] = {
        {L"https://www.brevanto.com/download", K::Secure},
        {L" https://www.brevanto.com/download ", K::Secure},
        {L"HTTPS://www.brevanto.com", K::Secure},
        {L"https://localhost:8443/a/b.html?x=1&y=2#part", K::Secure},
        {L"https://[::1]:8443/", K::Secure},
        {L"https://www.brevanto.com/%E4%B8%8B%E8%BD%BD?q=%22a%22", K::Secure},
        {L"https://www.brevanto.com/it's(1)~_.-!*+,;=:@", K::Secure},
        {L"http://www.brevanto.com/download", K::NotSecure},
        {L"http://localhost:8080/", K::NotSecure},
        {L"https://localhost/a\" /c calc \"", K::Refused},
        {L"https://localhost/a\"", K::Refused},
        {L"https://www.brevanto.com/a b", K::Refused},
        {L"https://www.brevanto.com/a\tb", K::Refused},
        {L"https://www.brevanto.com/a\x7f", K::Refused},
        {L"https://www.brevanto.com/\x4e0b\x8f7d", K::Refused},
        {L"https://www.brevanto.com/a%2", K::Refused},
        {L"https://www.brevanto.com/a%zz", K::Refused},
        {L"https://www.brevanto.com/a<b>", K::Refused},
        {L"https://www.brevanto.com/a\\b", K::Refused},
        {L"https://www.brevanto.com/a^b|c{d}`", K::Refused},
        {L"https://user@evil.example/", K::Refused},
        {L"https:///path", K::Refused},
        {L"https://www.brevanto.com:/", K::Refused},
        {L"https://www.brevanto.com:99999/", K::Refused},
        {L"https://www.brev\"anto.com/", K::Refused},
        {L"https://-x.com/", K::Refused},
        {L"https:www.brevanto.com", K::Refused},
        {L"ftp://www.brevanto.com/", K::Refused},
        {L"javascript:alert(1)", K::Refused},
        {L"", K::Refused},
        {L"https://www.brevanto.com/" + std::wstring(3000, L'a'), K::Refused},
    };
    for (const auto& [url, kind] : cases) EXPECT_EQ(CheckDownloadUrl(url), kind) << WideToUtf8(url);
}

TEST(CheckSchedule, SecureAddresses) {
    // Only the scheme is replaced; an explicit port, the path and the query stay. Any scheme other
    // than http and https gives an empty string, and an empty address ends as a failed check in
    // RecordOutcomes.
    EXPECT_EQ(SecureRecordUrl(L"http://www.brevanto.com/ver.json"), L"https://www.brevanto.com/ver.json");
    EXPECT_EQ(SecureRecordUrl(L"http://www.brevanto.com:8443/a/ver.json?x=1"),
              L"https://www.brevanto.com:8443/a/ver.json?x=1");
    EXPECT_EQ(SecureRecordUrl(L"https://localhost:1234/v"), L"https://localhost:1234/v");
    EXPECT_EQ(SecureRecordUrl(L"ftp://www.brevanto.com/ver.json"), L"");
    EXPECT_EQ(SecureRecordUrl(L"ver.json"), L"");
}

} // namespace
