/*
 * Checks that UnpackBrevlib writes a resource of the test executable itself out as brevlib.dll in
 * the given folder, and that a failure returns false with one message box and no driver left
 * there.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "ActupackStart.h"
#include "MessageBox.h"
#include "TestSupport.h"

namespace {

std::string FakeLib() {
    std::string p = BREV_FAKELIB;
    // The macro's path carries no drive, so Z: goes in front; widening it char by char holds for
    // ASCII paths only.
    return ReadFileBytes(std::wstring(L"Z:") + std::wstring(p.begin(), p.end()));
}

bool Exists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

} // namespace

TEST(ActupackStart, UnpacksTheDriverOnceAndReplacesALeftover) {
    TempDir dir;
    std::wstring temp = dir.Path() + L"\\";
    ui::ScopedDialogRecorder boxes;

    WriteFileBytes(temp + L"brevlib.txt", "half-written leftover of an earlier start");
    EXPECT_TRUE(UnpackBrevlib(GetModuleHandleW(nullptr), temp));
    EXPECT_EQ(ReadFileBytes(temp + L"brevlib.dll"), FakeLib());
    EXPECT_FALSE(Exists(temp + L"brevlib.txt"));

    // An existing driver is kept as it is.
    WriteFileBytes(temp + L"brevlib.dll", "already here");
    // The planted bytes differ from the resource, so a rewrite would show; true here means the
    // driver is present, not that it was unpacked.
    EXPECT_TRUE(UnpackBrevlib(GetModuleHandleW(nullptr), temp));
    EXPECT_EQ(ReadFileBytes(temp + L"brevlib.dll"), "already here");
    EXPECT_TRUE(boxes.Records().empty());
}

TEST(ActupackStart, BadDataOrNoResourceShowsTheMessageAndGoesOn) {
    for (const wchar_t* name : {L"BADLIB", L"NOSUCHLIB"}) {
        // Fresh for each name, so the second pass also counts exactly one box.
        TempDir dir;
        ui::ScopedDialogRecorder boxes;
        EXPECT_FALSE(UnpackBrevlib(GetModuleHandleW(nullptr), dir.Path() + L"\\", name));
        ASSERT_EQ(boxes.Records().size(), 1u);
        EXPECT_EQ(boxes.Records()[0].text, L"发生未知错误！");
        EXPECT_FALSE(Exists(dir.File(L"brevlib.dll")));
    }
}
