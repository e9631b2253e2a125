// The database driver comes from the program's own folder only: programs copied into an
// installation folder without it, started in a folder where a "brevlib.dll" was planted (the
// folder the system's search for a bare name tries first), never load the planted one.
#include <gtest/gtest.h>

#include <windows.h>

#include "TestSupport.h"
#include "commonfunction.h"

namespace {

std::wstring TestsDir() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L'\\') + 1);
}

class PlantedDriver : public testing::Test {
protected:
    void SetUp() override {
        CreateDirectoryW(inst_.c_str(), nullptr);
        CreateDirectoryW(work_.c_str(), nullptr);
        for (const wchar_t* f : {L"Launcher.exe", L"BrevUpChkr.exe", L"bvtsetup.exe", L"breveditor.dll", L"brevanto.cfg"})
            ASSERT_TRUE(CopyFileW((BinDir() + L"\\" + f).c_str(), (inst_ + f).c_str(), FALSE)) << f;
        ASSERT_TRUE(CopyFileW((TestsDir() + L"plantedlib.dll").c_str(), (work_ + L"brevlib.dll").c_str(), FALSE));
        SetEnvironmentVariableW(L"BREV_DIALOG_LOG", dialogs_.c_str());
    }
    void TearDown() override { SetEnvironmentVariableW(L"BREV_DIALOG_LOG", nullptr); }

    // Runs the program of the installation folder in the planted folder; its exit code.
    long Run(const std::wstring& program, const std::wstring& arguments) {
        ChildProcess p(L"\"" + inst_ + program + L"\" " + arguments, work_);
        EXPECT_TRUE(p.Started());
        return p.Wait(kPatienceMs);
    }
    bool PlantedLoaded() const { return FileExists(work_ + L"planted-loaded.txt"); }
    std::wstring Dialogs() const { return Utf8ToWide(ReadFileBytes(dialogs_)); }

    TempDir dir_;
    std::wstring inst_ = dir_.File(L"Brev Install") + L"\\";
    std::wstring work_ = dir_.File(L"Documents") + L"\\";
    std::wstring dialogs_ = dir_.File(L"dialogs.txt");
};

TEST_F(PlantedDriver, WithoutTheDriverInTheInstallationTheProgramsSayItIsMissing) {
    auto missing = [](const wchar_t* title) {
        return std::wstring(title) + L"|0|Could not load SQLite library(brevlib.dll)\n";
    };
    struct Case {
        const wchar_t* program;
        const wchar_t* arguments;
        std::wstring dialogs; // what the program shows
    } cases[] = {
        {L"Launcher.exe", L"ExportDraw", missing(L"Launcher")},
        {L"BrevUpChkr.exe", L"-hide", missing(L"BrevUpChkr")},
        {L"bvtsetup.exe", L"/filesshell", L""}, // runs elevated; ends silently on any error
    };
    for (const Case& c : cases) {
        DeleteFileW(dialogs_.c_str());
        EXPECT_EQ(Run(c.program, c.arguments), 1) << c.program;
        EXPECT_FALSE(PlantedLoaded()) << c.program << " loaded the planted driver";
        EXPECT_EQ(Dialogs(), c.dialogs) << c.program;
    }
}

TEST_F(PlantedDriver, WithTheDriverInTheInstallationItIsTheOneLoaded) {
    ASSERT_TRUE(CopyFileW((BinDir() + L"\\brevlib.dll").c_str(), (inst_ + L"brevlib.dll").c_str(), FALSE));
    // A switch that asks for nothing: the start-up alone, which reads the options.
    EXPECT_EQ(Run(L"bvtsetup.exe", L"/none"), 0);
    EXPECT_FALSE(PlantedLoaded());
    EXPECT_EQ(Dialogs(), L"");
}

} // namespace
