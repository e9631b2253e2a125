#include <gtest/gtest.h>

#include <windows.h>

#include "ConstUnit.h"
#include "DLLfunc.h"
#include "Database.h"
#include "DbKey.h"
#include "ReadOptionUnit.h"
#include "TestSupport.h"
#include "commonfunction.h"

namespace {

std::wstring TestsFolder() {
    wchar_t path[MAX_PATH];
    std::wstring p(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
    return p.substr(0, p.find_last_of(L'\\') + 1);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The probe program installed with a seed copy in `app`, started from `work`.
struct Install {
    TempDir dir;
    std::wstring app = dir.File(L"app"), work = dir.File(L"work"), user = dir.File(L"user"),
                 common = dir.File(L"common"), dialogs = dir.File(L"dialogs.log");
    Install() {
        for (const auto& d : {app, work, user, common}) CreateDirectoryW(d.c_str(), nullptr);
        CopyFileW((TestsFolder() + L"initpathsprobe.exe").c_str(), (app + L"\\initpathsprobe.exe").c_str(), FALSE);
        CopyFileW((BinDir() + L"\\brevanto.cfg").c_str(), (app + L"\\brevanto.cfg").c_str(), FALSE);
        CopyFileW((BinDir() + L"\\brevlib.dll").c_str(), (app + L"\\brevlib.dll").c_str(), FALSE);
    }
    // Runs the probe and returns what it wrote.
    std::string Run(bool ownFolders = true) {
        std::wstring result = dir.File(L"result.txt");
        DeleteFileW(result.c_str());
        std::wstring cmd = L"\"" + app + L"\\initpathsprobe.exe\" \"" + result + L"\"";
        if (ownFolders) cmd += L" \"" + user + L"\" \"" + common + L"\"";
        SetEnvironmentVariableW(L"BREV_DIALOG_LOG", dialogs.c_str());
        STARTUPINFOW si{sizeof(si)};
        PROCESS_INFORMATION pi{};
        BOOL ok = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, work.c_str(), &si, &pi);
        SetEnvironmentVariableW(L"BREV_DIALOG_LOG", nullptr);
        if (!ok) return "(not started)";
        WaitForSingleObject(pi.hProcess, 60000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return ReadFileBytes(result);
    }
    std::wstring UserCfg() const { return user + L"\\Brevanto\\brevanto.cfg"; }
};

void SetLanguage(const std::wstring& cfg, const std::wstring& language) {
    db::Connection c;
    c.Open(cfg, DbKeyText());
    SetOptionText(c, L"BVT_Language", language);
}

} // namespace

TEST(InitPaths, FirstStartCopiesTheSeedAndLaterStartsKeepTheUsersFile) {
    Install in;
    std::string first = in.Run();
    EXPECT_EQ(first, WideToUtf8(L"AppPath=" + in.app + L"\\\nUserDataDir=" + in.user + L"\nCommonDataDir=" +
                                in.common + L"\nConfigDbPath=" + in.UserCfg() +
                                L"\nLanguageName=chinese-simplified\n"));
    EXPECT_EQ(ReadFileBytes(in.UserCfg()), ReadFileBytes(in.app + L"\\brevanto.cfg"));
    EXPECT_TRUE(Exists(in.common + L"\\Brevanto"));
    EXPECT_FALSE(Exists(in.dialogs));

    // The user's own settings survive a changed seed.
    SetLanguage(in.UserCfg(), L"english");
    SetLanguage(in.app + L"\\brevanto.cfg", L"from-seed");
    std::string before = ReadFileBytes(in.UserCfg());
    std::string second = in.Run();
    EXPECT_NE(second.find("LanguageName=english\n"), std::string::npos) << second;
    EXPECT_EQ(ReadFileBytes(in.UserCfg()), before);
}

TEST(InitPaths, WithoutSeedShowsTheMessageAndTheLanguageReadFails) {
    Install in;
    DeleteFileW((in.app + L"\\brevanto.cfg").c_str());
    std::string out = in.Run();
    EXPECT_EQ(out.substr(0, out.find('\n')), "error=Cannot open database");
    EXPECT_EQ(ReadFileBytes(in.dialogs), "initpathsprobe|0|程序出错，无法读取设置，请尝试重新安装！\n");
    EXPECT_FALSE(Exists(in.UserCfg()));
    EXPECT_TRUE(Exists(in.user + L"\\Brevanto"));
}

TEST(InitPaths, TakesTheDataFoldersFromBreveditor) {
    Install in;
    std::string out = in.Run(false);
    std::wstring user = GetAppDataDir();
    std::wstring common = GetCommonAppDataDir();
    EXPECT_NE(out.find(WideToUtf8(L"\nUserDataDir=" + user + L"\nCommonDataDir=" + common + L"\nConfigDbPath=" + user +
                                  L"\\Brevanto\\brevanto.cfg\n")),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("error="), std::string::npos) << out;
}
