#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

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
        HANDLE process = Start(result, ownFolders);
        if (!process) return "(not started)";
        WaitForSingleObject(process, 60000);
        CloseHandle(process);
        return ReadFileBytes(result);
    }
    // Starts the probe writing to `result`; its process, or null. With a gate, the probe
    // waits for that event before the set-up.
    HANDLE Start(const std::wstring& result, bool ownFolders = true, const std::wstring& gate = {}) {
        std::wstring cmd = L"\"" + app + L"\\initpathsprobe.exe\" \"" + result + L"\"";
        if (ownFolders) cmd += L" \"" + user + L"\" \"" + common + L"\"";
        SetEnvironmentVariableW(L"BREV_DIALOG_LOG", dialogs.c_str());
        SetEnvironmentVariableW(L"BREV_PROBE_GATE", gate.empty() ? nullptr : gate.c_str());
        STARTUPINFOW si{sizeof(si)};
        PROCESS_INFORMATION pi{};
        BOOL ok = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, work.c_str(), &si, &pi);
        DWORD error = GetLastError();
        SetEnvironmentVariableW(L"BREV_DIALOG_LOG", nullptr);
        SetEnvironmentVariableW(L"BREV_PROBE_GATE", nullptr);
        SetLastError(error);
        if (!ok) return nullptr;
        CloseHandle(pi.hThread);
        return pi.hProcess;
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

// A seed that is there but cannot be copied (here: held open by another program) gives the same
// reinstall message as a missing one, not only the database error after it.
TEST(InitPaths, ASeedThatCannotBeCopiedShowsTheReinstallMessage) {
    Install in;
    HANDLE held = CreateFileW((in.app + L"\\brevanto.cfg").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::string out = in.Run();
    CloseHandle(held);
    EXPECT_EQ(out.substr(0, out.find('\n')), "error=Cannot open database");
    EXPECT_EQ(ReadFileBytes(in.dialogs), "initpathsprobe|0|程序出错，无法读取设置，请尝试重新安装！\n");
    EXPECT_FALSE(Exists(in.UserCfg()));
    // The next start copies it.
    DeleteFileW(in.dialogs.c_str());
    out = in.Run();
    EXPECT_EQ(out.find("error="), std::string::npos) << out;
    EXPECT_TRUE(Exists(in.UserCfg()));
    EXPECT_FALSE(Exists(in.dialogs));
}

// Programs of the suite started together on the user's first start: one copies the seed, the
// others find the file there, some only when their own copy fails because it now exists.
// None shows the reinstall message and each reads the settings.
TEST(InitPaths, ProgramsStartedTogetherOnTheFirstStartShowNoMessage) {
    constexpr int kPrograms = 8;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Install in;
        const std::wstring gate =
            L"BrevProbeGate" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(round);
        HANDLE open = CreateEventW(nullptr, TRUE, FALSE, gate.c_str());
        HANDLE ready = CreateSemaphoreW(nullptr, 0, kPrograms, (gate + L"_ready").c_str());
        ASSERT_TRUE(open && ready);
        std::vector<HANDLE> programs;
        for (int i = 0; i < kPrograms; ++i) {
            // Wine now and then fails a start among many (ERROR_INTERNAL_ERROR): that start again.
            HANDLE p = nullptr;
            for (int attempt = 0; attempt < 3 && !p; ++attempt) {
                if (attempt) Sleep(200);
                p = in.Start(in.dir.File(L"result" + std::to_wstring(i) + L".txt"), true, gate);
            }
            EXPECT_TRUE(p) << "start " << i << ": error " << GetLastError();
            if (p) programs.push_back(p);
        }
        // All of them at the gate, then all at once.
        int waiting = 0;
        while (waiting < static_cast<int>(programs.size()) && WaitForSingleObject(ready, 60000) == WAIT_OBJECT_0)
            ++waiting;
        EXPECT_EQ(waiting, kPrograms);
        SetEvent(open);
        for (HANDLE p : programs) {
            EXPECT_EQ(WaitForSingleObject(p, 60000), WAIT_OBJECT_0);
            CloseHandle(p);
        }
        CloseHandle(ready);
        CloseHandle(open);
        EXPECT_FALSE(Exists(in.dialogs)) << ReadFileBytes(in.dialogs);
        for (int i = 0; i < kPrograms; ++i) {
            std::string out = ReadFileBytes(in.dir.File(L"result" + std::to_wstring(i) + L".txt"));
            EXPECT_EQ(out.find("error="), std::string::npos) << i << ": " << out;
            EXPECT_NE(out.find("LanguageName=chinese-simplified\n"), std::string::npos) << i << ": " << out;
        }
        EXPECT_EQ(ReadFileBytes(in.UserCfg()), ReadFileBytes(in.app + L"\\brevanto.cfg"));
    }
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
