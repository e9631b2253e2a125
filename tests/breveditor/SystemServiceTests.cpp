/*
 * Checks the DLL's exports for mail addresses, file sizes, system folders, version texts and
 * processes against the real system. The process test starts two copies of a waiting program
 * through the Process guard, counts them by name and path, and then has the export end them. File
 * checks use a temporary folder, so they depend on no files of the machine.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "DLLfunc.h"
#include "TestSupport.h"

namespace {

// Gives the folder of the running test program without a trailing backslash; the sleeper program
// is expected beside it.
std::wstring TestsDir() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L'\\'));
}

// Owns one started program for the length of a scope. The destructor ends it and closes both
// handles, so no sleeper outlives a test that stops early.
struct Process {
    PROCESS_INFORMATION pi{};
    explicit Process(const std::wstring& exe) {
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        // CreateProcessW may write into its command line, hence a modifiable string; the quotes
        // keep a path with blanks together as one argument.
        std::wstring cmd = L"\"" + exe + L"\"";
        EXPECT_TRUE(CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    }
    ~Process() {
        TerminateProcess(pi.hProcess, 0);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    // Waits at most waitMs for the program to end; a timeout gives false.
    bool Exited(DWORD waitMs) { return WaitForSingleObject(pi.hProcess, waitMs) == WAIT_OBJECT_0; }
};

} // namespace

TEST(SystemServices, IsValidEmail) {
    struct Case {
        const wchar_t* address;
        bool valid;
    } cases[] = {
        {L"a@b.cd", true},
        {L"a@bcd", false},          // no dot
        {L"@b.cd", false},          // nothing before "@"
        {L"a@.bcd", false},         // dot right after "@"
        {L"a@b.c", false},          // domain of three characters
        {L"a..b@c.de", false},
        {L"a@b..de", false},
        {L"a@b@c.de", false},       // second "@"
        {L"a b@c.de", false},       // blank
        {L"a@bcd.", true},          // only dot at the end, four characters
        {L"first.last-1_x@mail.example.com", true},
        {L"名@b.cd", false},        // non-ASCII
        {L"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidEmail(c.address), c.valid) << std::string(c.address, c.address + wcslen(c.address));
}

TEST(SystemServices, GetFileSizeByName) {
    TempDir dir;
    WriteFileBytes(dir.File(L"five.txt"), "12345");
    EXPECT_EQ(GetFileSizeByName(dir.File(L"five.txt").c_str()), 5);
    EXPECT_EQ(GetFileSizeByName(dir.File(L"missing.txt").c_str()), -1);
    EXPECT_EQ(GetFileSizeByName(dir.Path().c_str()), 0); // a folder's own entry
    // A pattern is accepted as well: five.txt is the one file here that fits, so its 5 bytes are
    // the result.
    EXPECT_EQ(GetFileSizeByName(dir.File(L"f*.txt").c_str()), 5);

    // Relative names are taken from the current folder.
    wchar_t old[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, old);
    // The current folder belongs to the whole process. It is put back before `dir` goes out of
    // scope, since Windows does not remove a folder that is still current.
    SetCurrentDirectoryW(dir.Path().c_str());
    EXPECT_EQ(GetFileSizeByName(L"five.txt"), 5);
    SetCurrentDirectoryW(old);
}

TEST(SystemServices, FoldersAndVersion) {
    std::wstring temp = GetTempDir();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), L'\\');
    // Unlike GetTempDir, these five give the folder without a trailing backslash, and the folder
    // has to exist.
    for (const wchar_t* (*get)() : {&GetWindowsDir, &GetSystemDir, &GetAppDataDir, &GetCommonAppDataDir,
                                    &GetCommonDocumentsDir}) {
        std::wstring dir = get();
        ASSERT_FALSE(dir.empty());
        EXPECT_NE(dir.back(), L'\\') << std::string(dir.begin(), dir.end());
        EXPECT_NE(GetFileAttributesW(dir.c_str()), INVALID_FILE_ATTRIBUTES);
    }
    EXPECT_EQ(std::wstring(GetFileVersionText((BinDir() + L"\\breveditor.dll").c_str())), L"" BREV_TEST_VERSION);
    EXPECT_EQ(std::wstring(GetFileVersionText(L"Z:\\no\\such\\file.dll")), L"");

    // One buffer per export and thread: a second call replaces the first result.
    const wchar_t* first = GetFileVersionText((BinDir() + L"\\breveditor.dll").c_str());
    // `first` points into the export's buffer, so the text is copied before the next call to have
    // something to compare with.
    std::wstring copy = first;
    GetWindowsDir(); // another export's buffer leaves it alone
    EXPECT_EQ(std::wstring(first), copy);
}

TEST(SystemServices, CountAndKillProcesses) {
    std::wstring exe = TestsDir() + L"\\brevsleeper.exe";
    Process a(exe), b(exe);
    // Gives both programs a moment to start before they are counted.
    Sleep(300);
    EXPECT_EQ(CountProcesses(L"brevsleeper.exe"), 2);
    EXPECT_EQ(CountProcesses(L"BREVSLEEPER.EXE"), 2);
    EXPECT_EQ(CountProcesses(exe.c_str()), 2);
    // The name has to include the extension; case does not matter and a full path works too.
    EXPECT_EQ(CountProcesses(L"brevsleeper"), 0);
    EXPECT_FALSE(KillProcesses(L"nosuchprogram.exe"));

    EXPECT_TRUE(KillProcesses(L"brevsleeper.exe"));
    EXPECT_TRUE(a.Exited(kSlackMs)); // well before its own minute
    EXPECT_TRUE(b.Exited(kSlackMs));
    // `a` and `b` still hold handles to the ended processes, which must not be counted any more.
    EXPECT_EQ(CountProcesses(L"brevsleeper.exe"), 0);
}
