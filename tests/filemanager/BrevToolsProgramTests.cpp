// BrevTools as a program: two started at once keep two working databases, and closing one
// leaves the other's file alone.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>

#include "TestSupport.h"
#include "commonfunction.h"

namespace {

std::set<std::wstring> WorkFiles() {
    wchar_t tmp[MAX_PATH];
    // GetTempPathW fills tmp and returns the length without the terminator, and both go straight
    // into the string. The path ends in a backslash, so the pattern can be appended as it is.
    std::wstring folder(tmp, GetTempPathW(MAX_PATH, tmp));
    std::set<std::wstring> files;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"~bv*.tmp").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return files;
    do files.insert(folder + fd.cFileName);
    while (FindNextFileW(h, &fd));
    FindClose(h);
    return files;
}

struct Found {
    DWORD pid;
    HWND hwnd;
};

// Polls twenty times a second, because a started process needs a while before its window exists
// and is visible. Returns null when the time is up.
HWND MainWindowOf(DWORD pid, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        Found f{pid, nullptr};
        EnumWindows(
            [](HWND h, LPARAM p) {
                auto* f = reinterpret_cast<Found*>(p);
                DWORD owner = 0;
                GetWindowThreadProcessId(h, &owner);
                wchar_t cls[64] = {};
                GetClassNameW(h, cls, 64);
                if (owner == f->pid && wcscmp(cls, L"TFileManagerFrm") == 0 && IsWindowVisible(h)) {
                    f->hwnd = h;
                    // FALSE ends the enumeration at the first match.
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&f));
        if (f.hwnd) return f.hwnd;
        Sleep(50);
    }
    return nullptr;
}

// The file that appeared since `before`, waiting for it a while.
std::wstring NewWorkFile(const std::set<std::wstring>& before) {
    for (DWORD waited = 0; waited < kPatienceMs; waited += 50) {
        for (const auto& f : WorkFiles())
            if (!before.count(f)) return f;
        Sleep(50);
    }
    return {};
}

} // namespace

TEST(BrevToolsProgram, TwoAtOnceKeepTwoWorkingDatabases) {
    std::wstring exe = L"\"" + BinDir() + L"\\BrevTools.exe\"";
    // Taken before the first start, so files left by other runs count as known and are passed
    // over.
    std::set<std::wstring> before = WorkFiles();
    ChildProcess a(exe);
    ASSERT_TRUE(MainWindowOf(a.Id(), kPatienceMs));
    std::wstring fileA = NewWorkFile(before);
    ASSERT_FALSE(fileA.empty());
    // A's file joins the known ones, so the next NewWorkFile passes over it and finds B's.
    before.insert(fileA);
    ChildProcess b(exe + L" ignored arguments");
    HWND wb = MainWindowOf(b.Id(), kPatienceMs);
    ASSERT_TRUE(wb);
    std::wstring fileB = NewWorkFile(before);
    ASSERT_FALSE(fileB.empty());
    EXPECT_NE(fileA, fileB);

    // The first lookup of A's window was tested but not kept. One second will do here, as the
    // window is already up.
    HWND wa = MainWindowOf(a.Id(), 1000);
    PostMessageW(wa, WM_CLOSE, 0, 0);
    EXPECT_EQ(a.Wait(kPatienceMs), 0);
    EXPECT_FALSE(FileExists(fileA)) << "its own file goes with it";
    EXPECT_TRUE(FileExists(fileB)) << "the other program's file stays";
    PostMessageW(wb, WM_CLOSE, 0, 0);
    EXPECT_EQ(b.Wait(kPatienceMs), 0);
    EXPECT_FALSE(FileExists(fileB));
}
