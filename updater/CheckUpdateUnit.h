#pragma once
// The update checker's window: compares the installed version (update.ini) with the
// published version record and offers the download page. Interactive, it checks when shown;
// hidden, a timer checks once when the chosen interval has passed since the last check.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Form.h"
#include "StdControls.h"

struct UpdateIni {
    std::wstring UpdateUrl;
    std::wstring InstalledVersion;
};

// Section "update" of the file, keys url and version, trimmed.
UpdateIni ReadUpdateIni(const std::wstring& path);

// CheckUpdateDay's index in days: 0 -> 1, 1 -> 7, 2 -> 14, 3 -> 30, anything else 10000.
int CheckIntervalDays(int64_t index);
// Whether the hidden mode checks on `today`: the interval has passed since CheckedUpdateDay.
// False without a readable date.
bool CheckIsDue(int64_t checkUpdateDay, const std::wstring& checkedUpdateDay, const SYSTEMTIME& today);

// The download button's answer to an http address, followed by the maker's web address.
inline constexpr wchar_t kDownloadNotSecure[] = L"下载页面的链接不安全（不是 https 链接），没有打开浏览器。请手动登录到 ";

// What one check shows.
struct UpdateCheckView {
    enum Outcome { NoVersion, Newer, Current, Failed };
    Outcome outcome = NoVersion;
    std::wstring versionLabel;      // Label2; empty: unchanged
    std::vector<std::wstring> memo; // Memo1's lines
    std::wstring downloadUrl;       // EditUrl, with a newer version
};
// Steps after the date is recorded: the record fetched and compared. Errors become the
// view's texts.
UpdateCheckView CheckForNewVersion(const UpdateIni& ini);

class TCheckUpdateForm : public ui::Form {
public:
    // Hidden: the window stays invisible and Timer1 checks; otherwise FormShow checks.
    explicit TCheckUpdateForm(bool hidden);
    ~TCheckUpdateForm() override;

    // One check: records today as the last check, fetches and compares; true for a newer version.
    bool HaveNewVer();
    // The handlers, as the window's events call them.
    void Timer1Timer();
    void BtnGetNewVerClick();
    void Button1Click();
    void BtnCancleClick();

    ui::Label Label1;
    ui::Label Label2;
    ui::Memo Memo1;
    ui::Button BtnGetNewVer;
    ui::Edit EditUrl;
    ui::Button Button1;
    ui::Button BtnCancle;

    UpdateIni Ini; // read once by FormCreate
    bool Timer1Enabled() const { return timerEnabled_; }
    bool Checking() const { return checking_; }

private:
    void FormCreate();
    void FormShow();
    void SetTimer1(bool enabled);
    // Hidden mode: the program ends.
    void EndProgram();
    void ShowUpdateWindow();

    bool hidden_;
    bool timerEnabled_ = false;
    bool checking_ = false;
    bool closeAfterCheck_ = false;
};
