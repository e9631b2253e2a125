/*
 * Builds packages from program bytes, project bytes and a four-byte trailer, and checks that
 * ExtractAppendedProject copies out just the project. The trailer's number counts the project and
 * the trailer itself. A refused package must give false and leave no destination file behind.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "PackageReader.h"
#include "TestSupport.h"

namespace {

// Puts the lowest byte first: 40964 is 0xA004 and becomes the bytes 04 A0 00 00.
std::string Trailer(uint32_t n) {
    return std::string{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                       static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
}

std::string Bytes(size_t n, char seed) {
    std::string s(n, '\0');
    // Neighbouring bytes differ by 7 modulo 256, so a copy that starts one byte early or late does
    // not compare equal.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7);
    return s;
}

bool Exists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

} // namespace

TEST(PackageReader, ExtractsExactlyTheAppendedProject) {
    TempDir dir;
    std::string program = Bytes(100000, 'M'), project = Bytes(40960, 'P');
    WriteFileBytes(dir.File(L"Actupack.exe"), program + project + Trailer(40964));
    ASSERT_TRUE(ExtractAppendedProject(dir.File(L"Actupack.exe"), dir.File(L"~bvxdb1.tmp")));
    EXPECT_EQ(ReadFileBytes(dir.File(L"~bvxdb1.tmp")), project);

    // An existing destination is replaced.
    WriteFileBytes(dir.File(L"old.tmp"), std::string(90000, 'x'));
    // The old file's 90000 bytes exceed the project's 40960, so a tail left from it would show in
    // the comparison.
    ASSERT_TRUE(ExtractAppendedProject(dir.File(L"Actupack.exe"), dir.File(L"old.tmp")));
    EXPECT_EQ(ReadFileBytes(dir.File(L"old.tmp")), project);
}

TEST(PackageReader, RefusesTrailersThatDoNotFitAndWritesNothing) {
    TempDir dir;
    std::string program = Bytes(5000, 'M');
    // The 5000 program bytes and the trailer make 5004, so 5005 is the first number too large,
    // while 4 covers the trailer alone.
    struct Case {
        const char* name;
        std::string file;
    } cases[] = {
        {"empty project", program + Trailer(4)},
        {"zero", program + Trailer(0)},
        {"beyond the file", program + Trailer(5005)},
        {"huge", program + Trailer(0xFFFFFFFF)},
        {"shorter than a trailer", "abc"},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        WriteFileBytes(dir.File(L"pkg.exe"), c.file);
        EXPECT_FALSE(ExtractAppendedProject(dir.File(L"pkg.exe"), dir.File(L"out.tmp"))) << c.name;
        EXPECT_FALSE(Exists(dir.File(L"out.tmp"))) << c.name;
    }
    // The whole file but its trailer is the project when N equals the size.
    WriteFileBytes(dir.File(L"pkg.exe"), "PROJ" + Trailer(8));
    EXPECT_TRUE(ExtractAppendedProject(dir.File(L"pkg.exe"), dir.File(L"out.tmp")));
    EXPECT_EQ(ReadFileBytes(dir.File(L"out.tmp")), "PROJ");

    EXPECT_FALSE(ExtractAppendedProject(dir.File(L"missing.exe"), dir.File(L"out2.tmp")));
    EXPECT_FALSE(ExtractAppendedProject(dir.File(L"pkg.exe"), dir.File(L"no\\such\\dir\\out.tmp")));
}
