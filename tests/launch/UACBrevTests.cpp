// UACBrev: which program it starts from its own folder, with which parameters and working
// folder, and what it refuses; its manifest asks for administrator rights.
#include <gtest/gtest.h>

#include <windows.h>

#include "ProbeLog.h"
#include "TestSupport.h"

namespace {

class UACBrevProgram : public testing::Test {
protected:
    void SetUp() override {
        for (const std::wstring& d : {inst_, other_}) CreateDirectoryW(d.c_str(), nullptr);
        ASSERT_TRUE(CopyFileW((BinDir() + L"\\UACBrev.exe").c_str(), (inst_ + L"UACBrev.exe").c_str(), FALSE));
        for (const std::wstring& p : {inst_ + L"Brevanto.exe", inst_ + L"Launcher.exe", inst_ + L"notepad.exe",
                                      other_ + L"Brevanto.exe"})
            ASSERT_TRUE(CopyFileW(ProbeProgram().c_str(), p.c_str(), FALSE));
    }

    // Runs UACBrev from another working folder; returns its exit code and what the probes saw.
    std::vector<ProbeStart> Run(const std::wstring& arguments, long& exitCode) {
        ScopedProbeLog log(dir_.File(L"starts.txt"));
        ChildProcess p(L"\"" + inst_ + L"UACBrev.exe\"" + (arguments.empty() ? L"" : L" " + arguments), dir_.Path());
        exitCode = p.Wait(kPatienceMs);
        // The start is done when UACBrev ends; give the probe its moment to write.
        return log.WaitForStarts(1, exitCode == 0 ? kPatienceMs : 1000);
    }

    TempDir dir_;
    std::wstring inst_ = dir_.File(L"Brev Install") + L"\\";
    std::wstring other_ = dir_.File(L"Other Place") + L"\\";
};

TEST_F(UACBrevProgram, StartsTheSuitesProgramsFromItsOwnFolder) {
    struct Case {
        std::wstring arguments;
        std::wstring commandLine; // as the started program sees it
    } cases[] = {
        {L"", L"\"" + inst_ + L"Brevanto.exe\""},
        {L"Launcher.exe", L"\"" + inst_ + L"Launcher.exe\""},
        {L"Launcher.exe -BomImport", L"\"" + inst_ + L"Launcher.exe\" -BomImport"},
        // Three arguments: the second and third become one parameter text.
        {L"Launcher.exe arg2 arg3", L"\"" + inst_ + L"Launcher.exe\" arg2 arg3"},
        {L"Launcher.exe \"my arg2\" arg3", L"\"" + inst_ + L"Launcher.exe\" my arg2 arg3"},
        {L"\"" + inst_ + L"Launcher.exe\" x", L"\"" + inst_ + L"Launcher.exe\" x"},
        {L"LAUNCHER.EXE", L"\"" + inst_ + L"Launcher.exe\""},
    };
    for (const Case& c : cases) {
        long rc = -2;
        std::vector<ProbeStart> starts = Run(c.arguments, rc);
        EXPECT_EQ(rc, 0) << c.arguments;
        ASSERT_EQ(starts.size(), 1u) << c.arguments;
        EXPECT_EQ(starts[0].commandLine, c.commandLine) << c.arguments;
        EXPECT_EQ(starts[0].workDir + L"\\", inst_) << c.arguments;
    }
}

TEST_F(UACBrevProgram, StartsNothingElse) {
    const std::wstring refused[] = {
        L"Launcher.exe a b c",               // four arguments
        L"notepad.exe readme.txt",           // not one of the suite's programs, even beside it
        L"\"" + other_ + L"Brevanto.exe\"",  // a suite name in another folder
        L"\"..\\Other Place\\Brevanto.exe\"", // the same, relative to UACBrev's folder
        L"cmd.exe \"/c echo\"",
        L"UACBrev.exe",
    };
    for (const std::wstring& arguments : refused) {
        long rc = -2;
        EXPECT_EQ(Run(arguments, rc).size(), 0u) << arguments;
        EXPECT_EQ(rc, 1) << arguments;
    }
}

std::string ManifestOf(const std::wstring& program) {
    HMODULE m = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!m) return "";
    std::string text;
    if (HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(1), RT_MANIFEST))
        if (HGLOBAL g = LoadResource(m, r))
            text.assign(static_cast<const char*>(LockResource(g)), SizeofResource(m, r));
    FreeLibrary(m);
    return text;
}

TEST(AdministratorPrograms, ManifestsAskForAdministratorRightsAndCommonControls6) {
    for (const wchar_t* name : {L"UACBrev.exe", L"bvtsetup.exe"}) {
        std::string manifest = ManifestOf(BinDir() + L"\\" + name);
        EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>"),
                  std::string::npos)
            << name;
        EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos)
            << name;
    }
    EXPECT_EQ(ManifestOf(BinDir() + L"\\Actuator.exe").find("requireAdministrator"), std::string::npos);
}

} // namespace
