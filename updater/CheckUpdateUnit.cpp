/*
 * Compares the installed version from an ini file with the published record and shows the result
 * in a window. The constructor builds the controls, hooks up the events, reads the ini file and
 * starts a timer. A visible window cancels that timer when shown and checks at once; a hidden one
 * lets it fire and asks CheckIsDue first. Both paths meet in HaveNewVer, which runs
 * CheckForNewVersion on a worker thread while the window thread pumps messages, then copies the
 * returned view into the controls. The checking_ and closeAfterCheck_ flags hold back a close
 * request while the check runs.
 */
#include "CheckUpdateUnit.h"

#include <atomic>
#include <exception>
#include <thread>

#include "BrevError.h"
#include "CheckUpdateConfigUnit.h"
#include "ConstUnit.h"
#include "Database.h"
#include "MessageBox.h"
#include "ReadOptionUnit.h"
#include "ShellStart.h"
#include "UpdateDownload.h"
#include "commonfunction.h"

namespace {

constexpr UINT_PTR kTimer1 = 1;
constexpr UINT kTimer1Interval = 5000;
constexpr SIZE kClientSize{444, 272};

std::wstring IniString(const std::wstring& path, const wchar_t* key) {
    std::wstring buf(2048, L'\0');
    DWORD n = GetPrivateProfileStringW(L"update", key, L"", buf.data(), static_cast<DWORD>(buf.size()), path.c_str());
    // The call returns the number of characters copied without the terminator, so this cuts off
    // the unused zeros. A missing file or key gives an empty string.
    buf.resize(n);
    return Trim(buf);
}

// Whole days since the FILETIME epoch, which counts in units of 100 ns. The time of day is left at
// zero, so differences follow the calendar: 23:50 on one day and 00:10 on the next are one day
// apart, not zero. A date that cannot be converted counts as day 0.
int64_t DayNumber(const SYSTEMTIME& t) {
    SYSTEMTIME day{};
    day.wYear = t.wYear;
    day.wMonth = t.wMonth;
    day.wDay = t.wDay;
    FILETIME ft;
    if (!SystemTimeToFileTime(&day, &ft)) return 0;
    ULARGE_INTEGER u{{ft.dwLowDateTime, ft.dwHighDateTime}};
    return static_cast<int64_t>(u.QuadPart / (10000000ULL * 86400ULL));
}

// Lone line feeds of the record shown as the memo's line breaks.
std::wstring WithCrLf(const std::wstring& s) {
    std::wstring out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A line feed that already follows a carriage return is left alone: "a\nb\r\nc" becomes
        // "a\r\nb\r\nc".
        if (s[i] == L'\n' && (i == 0 || s[i - 1] != L'\r')) out += L'\r';
        out += s[i];
    }
    return out;
}

std::wstring Today() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return DateToStr(now);
}

void RecordCheckedToday() {
    db::Connection c;
    OpenConfigDb(c);
    SetOptionText(c, L"CheckedUpdateDay", Today());
}

} // namespace

UpdateIni ReadUpdateIni(const std::wstring& path) { return {IniString(path, L"url"), IniString(path, L"version")}; }

int CheckIntervalDays(int64_t index) {
    switch (index) {
    case 0: return 1;
    case 1: return 7;
    case 2: return 14;
    case 3: return 30;
    // About 27 years, so an index outside 0 to 3 in practice turns the hidden check off.
    default: return 10000;
    }
}

bool CheckIsDue(int64_t checkUpdateDay, const std::wstring& checkedUpdateDay, const SYSTEMTIME& today) {
    SYSTEMTIME last{};
    if (!TryStrToDateTime(Trim(checkedUpdateDay), last)) return false;
    const int64_t age = DayNumber(today) - DayNumber(last);
    // With index 1 (7 days) and a last check on the 1st, the 7th gives an age of 6 and is not due,
    // while the 8th gives 7 and is. A last date in the future gives a negative age, which is not
    // due either.
    return CheckIntervalDays(checkUpdateDay) <= age;
}

// Runs on HaveNewVer's worker thread, so it touches no control and hands everything to be shown
// back in the view. Without an installed version it returns before any request, with the outcome
// still NoVersion.
UpdateCheckView CheckForNewVersion(const UpdateIni& ini) {
    UpdateCheckView v;
    if (ini.InstalledVersion.empty()) {
        v.memo = {L"程序安装出错,无法得到版本数据！"};
        return v;
    }
    v.versionLabel = L"当前安装的版本为：" + StripFileExt(ini.InstalledVersion);
    try {
        VersionRecord r = FetchVersionRecord(ini.UpdateUrl);
        if (IsNewerVersion(r.ver, ini.InstalledVersion)) {
            v.outcome = UpdateCheckView::Newer;
            v.memo = {L"最新版本：" + r.ver, L" ", WithCrLf(r.whatisnew)};
            v.downloadUrl = r.url;
        } else {
            v.outcome = UpdateCheckView::Current;
            v.memo = {L"当前版本已经是最新版本！"};
        }
    } catch (const std::exception&) {
        v.outcome = UpdateCheckView::Failed;
        v.memo = {L"检查出错,这可能是网络问题！"};
    }
    return v;
}

TCheckUpdateForm::TCheckUpdateForm(bool hidden) : hidden_(hidden) {
    Create({.caption = L"Brevanto - 检查更新",
            .clientSize = kClientSize,
            .borderStyle = ui::bsDialog,
            .borderIcons = ui::biSystemMenu,
            .className = L"TCheckUpdateForm",
            .mainForm = true});
    Label2.Create(*this, {.bounds = {12, 12, 420, 0}, .text = L""});
    Label1.Create(*this, {.bounds = {12, 36, 0, 0}, .text = L"内容："});
    Memo1.Create(*this, {.bounds = {12, 54, 420, 170},
                         .text = L"正在联网检查更新，请稍候...",
                         .readOnly = true,
                         .scrollBars = ui::Memo::kScrollVertical,
                         .wordWrap = true,
                         .anchors = ui::kAnchorsAll});
    BtnGetNewVer.Create(*this, {.bounds = {12, 236, 130, 25}, .text = L"前往下载页面...", .isDefault = true,
                                .anchors = ui::kAnchorLeft | ui::kAnchorBottom});
    EditUrl.Create(*this, {.bounds = {150, 238, 100, 21}});
    Button1.Create(*this, {.bounds = {276, 236, 75, 25}, .text = L"选项...",
                           .anchors = ui::kAnchorRight | ui::kAnchorBottom});
    BtnCancle.Create(*this, {.bounds = {357, 236, 75, 25}, .text = L"关闭", .isCancel = true,
                             .anchors = ui::kAnchorRight | ui::kAnchorBottom});
    BtnGetNewVer.SetVisible(false);
    EditUrl.SetVisible(false);
    SetDefaultButton(&BtnGetNewVer);
    SetCancelButton(&BtnCancle);

    BtnGetNewVer.onClick = [this] { BtnGetNewVerClick(); };
    Button1.onClick = [this] { Button1Click(); };
    BtnCancle.onClick = [this] { BtnCancleClick(); };
    onShow = [this] { FormShow(); };
    onCloseQuery = [this] {
        // The check ends within its time limits; the window closes after it.
        if (checking_) closeAfterCheck_ = true;
        return !checking_;
    };
    onMessage = [this](UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
        if (msg != WM_TIMER || wp != kTimer1) return false;
        Timer1Timer();
        result = 0;
        return true;
    };
    // Comes last because it starts the timer, which needs the window to exist and the onMessage
    // handler above to receive its ticks.
    FormCreate();
}

TCheckUpdateForm::~TCheckUpdateForm() { SetTimer1(false); }

void TCheckUpdateForm::FormCreate() {
    Ini = ReadUpdateIni(AppPath + L"update.ini");
    SetTimer1(true);
}

void TCheckUpdateForm::SetTimer1(bool enabled) {
    // Repeated calls with the same state do nothing, and neither does a call without a window, so
    // the destructor can call this whatever happened before.
    if (enabled == timerEnabled_ || !Handle()) return;
    if (enabled) ::SetTimer(Handle(), kTimer1, kTimer1Interval, nullptr);
    else KillTimer(Handle(), kTimer1);
    timerEnabled_ = enabled;
}

void TCheckUpdateForm::FormShow() {
    // ShowUpdateWindow also raises this event when the hidden mode has found a new version;
    // without this return the check would run a second time.
    if (hidden_) return;
    SetTimer1(false);
    // Shown and drawn first, so the user sees the window while the check runs: the form
    // calls this before it shows itself.
    ShowWindow(Handle(), SW_SHOW);
    UpdateWindow(Handle());
    try {
        HaveNewVer();
    } catch (const BrevError& e) {
        ui::ShowMessage(Handle(), e.Text());
    }
}

bool TCheckUpdateForm::HaveNewVer() {
    // Stored before the request, so a check that fails also counts as today's and the hidden mode
    // waits a full interval before the next one.
    RecordCheckedToday();
    if (!Ini.InstalledVersion.empty()) {
        Label2.SetText(L"当前安装的版本为：" + StripFileExt(Ini.InstalledVersion));
        Memo1.SetText(L"正在检查更新...");
    }
    // The request runs on a worker thread; the window keeps answering meanwhile. A plain
    // thread and flag: std::async's shared state aborted the program once on a busy machine.
    checking_ = true;
    // Messages are still handled during the check, so without this the options dialog could be
    // opened in the middle of it.
    Button1.SetEnabled(false);
    UpdateCheckView v;
    std::exception_ptr error;
    std::atomic<bool> done{false};
    {
        // The worker gets its own copy of Ini but writes v, error and done by reference, so those
        // locals must outlive it. An exception may not leave the thread, so it is carried over in
        // error and rethrown on the window thread.
        std::thread worker([&, ini = Ini] {
            try {
                v = CheckForNewVersion(ini);
            } catch (...) {
                error = std::current_exception();
            }
            done.store(true, std::memory_order_release);
        });
        // Joins on every way out of the block, including an exception from ProcessMessages;
        // destroying a thread that is still joinable would terminate the program.
        struct Joined {
            std::thread& t;
            ~Joined() { t.join(); }
        } joined{worker};
        while (!done.load(std::memory_order_acquire)) {
            // Waits for no handles, just for input or 50 ms. The worker sends no message when it
            // finishes, so the timeout limits how late its flag is noticed.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            ui::ProcessMessages();
        }
    }
    if (error) std::rethrow_exception(error);
    checking_ = false;
    Button1.SetEnabled(true);

    if (!v.versionLabel.empty()) Label2.SetText(v.versionLabel);
    std::wstring text;
    for (size_t i = 0; i < v.memo.size(); ++i) text += (i ? L"\r\n" : L"") + v.memo[i];
    Memo1.SetText(text);
    // Failed and NoVersion leave the button as it was, since neither says anything about a newer
    // version.
    if (v.outcome == UpdateCheckView::Current) BtnGetNewVer.SetVisible(false);
    if (v.outcome == UpdateCheckView::Newer) {
        BtnGetNewVer.SetVisible(true);
        EditUrl.SetText(v.downloadUrl);
    }
    if (closeAfterCheck_) {
        closeAfterCheck_ = false;
        // Repeats the close that onCloseQuery refused. It is posted rather than called, so this
        // method and its caller finish before the window handles it.
        PostMessageW(Handle(), WM_CLOSE, 0, 0);
    }
    return v.outcome == UpdateCheckView::Newer;
}

void TCheckUpdateForm::Timer1Timer() {
    // Stopped before anything else: HaveNewVer pumps messages, so a timer still running could tick
    // again and start a second check inside the first.
    SetTimer1(false);
    try {
        const int64_t day = ReadOptionInt(L"CheckUpdateDay", 0);
        const std::wstring checked = ReadOptionString(L"CheckedUpdateDay", L"");
        SYSTEMTIME now;
        GetLocalTime(&now);
        if (!CheckIsDue(day, checked, now)) {
            EndProgram();
            return;
        }
        if (HaveNewVer()) ShowUpdateWindow();
        else EndProgram();
    } catch (...) {
        // Nobody is watching the hidden mode, so an error ends the program without a message.
        EndProgram();
    }
}

void TCheckUpdateForm::EndProgram() { Close(); }

void TCheckUpdateForm::ShowUpdateWindow() {
    ui::ProcessMessages();
    SetForegroundWindow(Handle());
    if (IsIconic(Handle())) ShowWindow(Handle(), SW_RESTORE);
    Show();
    SetForegroundWindow(Handle());
}

void TCheckUpdateForm::BtnGetNewVerClick() {
    const std::wstring url = Trim(EditUrl.Text());
    // Only a well-formed secure address goes to the browser: an answer could name anything else.
    switch (CheckDownloadUrl(url)) {
    case DownloadUrl::Secure:
        if (shell::ShellStart({.owner = Handle(), .verb = L"open", .file = url, .show = SW_SHOWNORMAL})) return;
        // A browser that could not be started ends in the same message as a refused address, which
        // tells the user to go to the home page by hand.
        break;
    case DownloadUrl::NotSecure:
        ui::ShowInfo(Handle(), std::wstring(kDownloadNotSecure) + BREV_HOME_PAGE);
        return;
    case DownloadUrl::Refused:
        break;
    }
    ui::ShowInfo(Handle(), std::wstring(L"浏览器调用失败！请手动登录到 ") + BREV_HOME_PAGE);
}

void TCheckUpdateForm::Button1Click() {
    TCheckUpdateConfigFrm dlg(Handle());
    dlg.ShowModal();
}

void TCheckUpdateForm::BtnCancleClick() { Close(); }
