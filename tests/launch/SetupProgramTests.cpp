// bvtsetup in an installation folder with blanks in its name: its switches, the shell
// associations it writes and removes, and what the shell starts through them.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <map>

#include "ProbeLog.h"
#include "TestSupport.h"
#include "commonfunction.h"

namespace {

using KeyTree = std::map<std::wstring, std::wstring>; // key path -> default value ("-" when none)

// The root keys of both file types. Reading and clearing go through this one list, so a new root
// key must be added here to be seen and removed.
const wchar_t* const kClassKeys[] = {L".bvx", L"BrevantoFile", L".bvs", L"BrevBom"};
const wchar_t kDsoKey[] = L"Software\\BrevTests\\DsoFile";

// Adds the key and, by recursion, its subkeys to out. A missing key adds nothing, so an empty tree
// means that no key exists, while a key without a default string still appears as "-".
void ReadTree(HKEY root, const std::wstring& path, KeyTree& out) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return;
    wchar_t value[1024];
    DWORD size = sizeof(value), type = 0;
    LONG rc = RegQueryValueExW(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    out[path] = rc == ERROR_SUCCESS && type == REG_SZ ? std::wstring(value) : L"-";
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        // RegEnumKeyExW overwrites n with the length of the name it found, so the full buffer size
        // must be set again on each pass.
        DWORD n = 256;
        if (RegEnumKeyExW(h, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        ReadTree(root, path + L"\\" + name, out);
    }
    RegCloseKey(h);
}

KeyTree Associations() {
    KeyTree tree;
    for (const wchar_t* k : kClassKeys) ReadTree(HKEY_CLASSES_ROOT, k, tree);
    return tree;
}

// Gives the path recorded when the component registers itself, or an empty text when there is
// none, which the tests take as not registered.
std::wstring RegisteredDso() {
    wchar_t value[1024];
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, kDsoKey, L"Registered", RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return L"";
    return value;
}

// Removes the keys with their subtrees. Results are ignored because a key that is already absent
// is the state wanted here.
void ClearRegistry() {
    for (const wchar_t* k : kClassKeys) RegDeleteTreeW(HKEY_CLASSES_ROOT, k);
    RegDeleteTreeW(HKEY_CURRENT_USER, kDsoKey);
}

std::wstring TestsDir() {
    std::wstring probe = ProbeProgram();
    // The + 1 keeps the trailing backslash, so callers append a relative name directly.
    return probe.substr(0, probe.find_last_of(L'\\') + 1);
}

// Gives each test its own installation folder and an empty set of associations. Tests first
// install the programs they need, then call RunSetup, then compare the registry with the expected
// trees.
class SetupProgram : public testing::Test {
protected:
    void SetUp() override {
        // Clearing first as well as in TearDown keeps keys left by an interrupted run out of this
        // test's results.
        ClearRegistry();
        CreateDirectoryW(inst_.c_str(), nullptr);
        for (const wchar_t* f : {L"bvtsetup.exe", L"breveditor.dll", L"brevlib.dll", L"brevanto.cfg"})
            ASSERT_TRUE(CopyFileW((BinDir() + L"\\" + f).c_str(), (inst_ + f).c_str(), FALSE)) << f;
        Install(L"dsofile.dll", TestsDir() + L"dsofixture\\dsofile.dll");
        // Child processes inherit the environment, so this must be set before RunSetup starts one.
        // TearDown unsets it because the test process outlives the fixture.
        SetEnvironmentVariableW(L"BREV_DIALOG_LOG", dialogLog_.c_str());
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"BREV_DIALOG_LOG", nullptr);
        ClearRegistry();
    }

    void Install(const std::wstring& name, const std::wstring& from) {
        ASSERT_TRUE(CopyFileW(from.c_str(), (inst_ + name).c_str(), FALSE)) << name;
    }
    // Each name gets a copy of the same probe program. That is enough for setup to find the file
    // and lets a start through the shell be logged.
    void InstallPrograms(std::initializer_list<const wchar_t*> names) {
        for (const wchar_t* n : names) Install(n, ProbeProgram());
    }
    long RunSetup(const std::wstring& arguments) {
        // The quotes keep the folder's blank from splitting the program path. The working folder
        // is the parent of inst_, so the registered paths cannot come from the current folder.
        ChildProcess p(L"\"" + inst_ + L"bvtsetup.exe\" " + arguments, dir_.Path());
        return p.Wait(kPatienceMs);
    }
    // The keys and values that an installation in inst_ must leave.
    KeyTree ProjectKeys() const {
        // Intermediate keys such as shell and open exist without a default value, hence "-". The
        // quotes around %1 keep a document path with blanks as one argument.
        return {{L".bvx", L"BrevantoFile"},
                {L"BrevantoFile", L"Brevanto项目"},
                {L"BrevantoFile\\DefaultIcon", inst_ + L"Actuator.exe,1"},
                {L"BrevantoFile\\shell", L"-"},
                {L"BrevantoFile\\shell\\open", L"-"},
                {L"BrevantoFile\\shell\\open\\command", L"\"" + inst_ + L"Actuator.exe\" \"%1\""},
                {L"BrevantoFile\\shell\\edit", L"-"},
                {L"BrevantoFile\\shell\\edit\\command", L"\"" + inst_ + L"Brevanto.exe\" \"%1\""}};
    }
    KeyTree SummaryKeys() const {
        return {{L".bvs", L"BrevBom"},
                {L"BrevBom", L"Brevanto汇总文件"},
                {L"BrevBom\\DefaultIcon", inst_ + L"Launcher.exe,1"},
                {L"BrevBom\\shell", L"-"},
                {L"BrevBom\\shell\\open", L"-"},
                {L"BrevBom\\shell\\open\\command", L"\"" + inst_ + L"Launcher.exe\" -BomExport \"%1\""},
                {L"BrevBom\\shell\\合并汇总表", L"-"},
                {L"BrevBom\\shell\\合并汇总表\\command", L"\"" + inst_ + L"Launcher.exe\" -BomImport \"%1\""}};
    }
    KeyTree AllKeys() const {
        KeyTree all = ProjectKeys();
        // The two trees share no key, so merge drops nothing and the result has 8 + 8 = 16
        // entries.
        all.merge(SummaryKeys());
        return all;
    }
    std::string Boxes() const { return ReadFileBytes(dialogLog_); }

    TempDir dir_;
    // Members are initialised in the order of declaration, so dir_ must stay above the two paths
    // built from it. The backslash at the end lets file names be appended directly.
    std::wstring inst_ = dir_.File(L"Brev Install") + L"\\";
    std::wstring dialogLog_ = dir_.File(L"boxes.txt");
};

TEST_F(SetupProgram, InstallWithBlanksAroundRegistersTheComponentAndEveryAssociation) {
    InstallPrograms({L"Brevanto.exe", L"Actuator.exe", L"Launcher.exe"});
    // The quotes make the blanks part of the argument itself, " /install ", and it must still
    // count as /install.
    EXPECT_EQ(RunSetup(L"\" /install \""), 0);
    EXPECT_EQ(RegisteredDso(), inst_ + L"dsofile.dll");
    EXPECT_EQ(Associations(), AllKeys());
    EXPECT_EQ(Boxes(), "");
}

TEST_F(SetupProgram, EachSwitchDoesItsOwnStepsOnly) {
    InstallPrograms({L"Brevanto.exe", L"Actuator.exe", L"Launcher.exe"});
    // Switches are matched with their case and their slash. Anything unknown does nothing and
    // still ends with 0, so the registry, not the exit code, tells the cases apart.
    struct Case {
        const wchar_t* arguments;
        bool registersDso;
        bool associates;
    } cases[] = {
        {L"/install", true, true},     {L"/regsvr", true, false},  {L"/filesshell", false, true},
        {L"/INSTALL", false, false},   {L"/Regsvr", false, false}, {L"install", false, false},
        {L"", false, false},           {L"/uninstall", false, false},
        {L"/filesshell /regsvr", false, true}, // only the first argument counts
    };
    for (const Case& c : cases) {
        // Without this, keys written by one case would be counted for the next.
        ClearRegistry();
        EXPECT_EQ(RunSetup(c.arguments), 0) << c.arguments;
        EXPECT_EQ(!RegisteredDso().empty(), c.registersDso) << c.arguments;
        EXPECT_EQ(Associations(), c.associates ? AllKeys() : KeyTree{}) << c.arguments;
    }
    EXPECT_EQ(Boxes(), "");
}

TEST_F(SetupProgram, OnlyTheFileTypesOfInstalledProgramsAreWritten) {
    // The project type follows the design program even without Actuator; the summary type Launcher.
    InstallPrograms({L"Brevanto.exe"});
    EXPECT_EQ(RunSetup(L"/filesshell"), 0);
    // The open command names Actuator.exe here although that file is not installed.
    EXPECT_EQ(Associations(), ProjectKeys());

    ClearRegistry();
    DeleteFileW((inst_ + L"Brevanto.exe").c_str());
    InstallPrograms({L"Launcher.exe"});
    EXPECT_EQ(RunSetup(L"/filesshell"), 0);
    EXPECT_EQ(Associations(), SummaryKeys());

    ClearRegistry();
    DeleteFileW((inst_ + L"Launcher.exe").c_str());
    InstallPrograms({L"Actuator.exe"});
    EXPECT_EQ(RunSetup(L"/filesshell"), 0);
    // Actuator alone brings no file type, even though it is the program that opens projects.
    EXPECT_EQ(Associations(), KeyTree{});
}

TEST_F(SetupProgram, InstallingTwiceLeavesTheSameKeysAndOverwritesOldValues) {
    InstallPrograms({L"Brevanto.exe", L"Actuator.exe", L"Launcher.exe"});
    EXPECT_EQ(RunSetup(L"/install"), 0);
    KeyTree first = Associations();
    // A stale command of an earlier installation elsewhere is replaced.
    RegSetKeyValueW(HKEY_CLASSES_ROOT, L"BrevBom\\shell\\open\\command", nullptr, REG_SZ, L"old.exe", 16);
    EXPECT_EQ(RunSetup(L"/install"), 0);
    EXPECT_EQ(Associations(), first);
    EXPECT_EQ(first, AllKeys());
}

TEST_F(SetupProgram, UninstallRemovesEveryKeyWithTheVerb) {
    InstallPrograms({L"Brevanto.exe", L"Actuator.exe", L"Launcher.exe"});
    ASSERT_EQ(RunSetup(L"/install"), 0);
    // Makes sure that there is something to remove, so the empty tree below is the work of
    // /uninstall.
    ASSERT_EQ(Associations().size(), 16u);
    EXPECT_EQ(RunSetup(L"/uninstall"), 0);
    EXPECT_EQ(Associations(), KeyTree{});
    HKEY h = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"BrevBom\\shell\\合并汇总表", 0, KEY_READ, &h), ERROR_SUCCESS);
    // Nothing left to remove is no failure.
    EXPECT_EQ(RunSetup(L"/uninstall"), 0);
    EXPECT_EQ(Boxes(), "");
}

TEST_F(SetupProgram, FailedRegistrationEndsSilentlyWithAnErrorCode) {
    InstallPrograms({L"Brevanto.exe", L"Actuator.exe", L"Launcher.exe"});
    // This marker file beside the component makes its registration fail while the DLL itself is
    // still present.
    WriteFileBytes(inst_ + L"dsofile.fail", "");
    EXPECT_EQ(RunSetup(L"/install"), 1);
    EXPECT_EQ(Associations(), KeyTree{}) << "the associations follow a successful registration only";
    EXPECT_EQ(RunSetup(L"/regsvr"), 1);
    EXPECT_EQ(RegisteredDso(), L"");

    DeleteFileW((inst_ + L"dsofile.fail").c_str());
    // The second way to fail: with the marker gone, the component itself is missing. The result
    // must be the same code 1 and no associations.
    DeleteFileW((inst_ + L"dsofile.dll").c_str());
    EXPECT_EQ(RunSetup(L"/install"), 1);
    EXPECT_EQ(Associations(), KeyTree{});
    EXPECT_EQ(Boxes(), "");
}

TEST_F(SetupProgram, TheShellStartsTheProgramsWithTheirCommandLines) {
    InstallPrograms({L"Brevanto.exe", L"Actuator.exe", L"Launcher.exe"});
    ASSERT_EQ(RunSetup(L"/install"), 0);
    std::wstring docs = dir_.File(L"my documents");
    CreateDirectoryW(docs.c_str(), nullptr);
    // Both the folder and the file names contain blanks, so a command without quotes around %1
    // would show as a different command line.
    const std::wstring project = docs + L"\\gear box.bvx", summary = docs + L"\\parts list.bvs";
    WriteFileBytes(project, "x");
    WriteFileBytes(summary, "x");

    // One log serves the whole loop, so its starts add up from case to case.
    ScopedProbeLog log(dir_.File(L"starts.txt"));
    struct Case {
        const wchar_t* verb;
        std::wstring file;
        std::wstring commandLine;
    } cases[] = {
        {L"open", project, L"\"" + inst_ + L"Actuator.exe\" \"" + project + L"\""},
        {L"edit", project, L"\"" + inst_ + L"Brevanto.exe\" \"" + project + L"\""},
        {L"open", summary, L"\"" + inst_ + L"Launcher.exe\" -BomExport \"" + summary + L"\""},
        {L"合并汇总表", summary, L"\"" + inst_ + L"Launcher.exe\" -BomImport \"" + summary + L"\""},
    };
    size_t n = 0;
    for (const Case& c : cases) {
        SHELLEXECUTEINFOW sei{sizeof(sei)};
        // SEE_MASK_NOASYNC makes the call finish its work before it returns, and
        // SEE_MASK_FLAG_NO_UI keeps an error box from blocking the run.
        sei.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
        sei.lpVerb = c.verb;
        sei.lpFile = c.file.c_str();
        sei.nShow = SW_SHOWNORMAL;
        ASSERT_TRUE(ShellExecuteExW(&sei)) << c.verb;
        // The third case, for example, waits until three starts are logged. The size check then
        // rejects a missing start, and back() is the one this case caused.
        std::vector<ProbeStart> starts = log.WaitForStarts(++n, kPatienceMs);
        ASSERT_EQ(starts.size(), n) << c.verb;
        EXPECT_EQ(starts.back().commandLine, c.commandLine) << c.verb;
    }
}

} // namespace
