/*
 * Checks the zlib helpers for files and COM streams by comparing their output byte for byte with
 * what compress2 gives at level 9, and by unpacking it again. Inputs come from a seeded generator,
 * so a failing size can be repeated exactly. Message boxes are sent to a log file through an
 * environment variable set before the helpers run, and a test that expects no error requires an
 * empty log. Stream positions on entry and on return are checked along with the contents.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <objidl.h>

#include <zlib.h>

#include "DLLfunc.h"
#include "TestSupport.h"
#include "commonfunction.h"

namespace {

// The same n and seed give the same bytes on each run. In a group of 64, the first 32 take bits 16
// to 23 of the generator and the rest cycle through 'a' to 'g': byte 32 is 'e', since 32 % 7 is 4.
std::string Bytes(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Half random, half repetitive, so deflate has something to find.
        s[i] = static_cast<char>(i % 64 < 32 ? (seed >> 16) : 'a' + i % 7);
    }
    return s;
}

std::string ZlibLevel9(const std::string& in) {
    // compressBound is the worst case, so compress2 cannot run out of room. It then overwrites n
    // with the real length, which the resize below needs.
    uLongf n = compressBound(static_cast<uLong>(in.size()));
    std::string out(n, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(in.data()),
                        static_cast<uLong>(in.size()), 9),
              Z_OK);
    out.resize(n);
    return out;
}

// A memory stream that owns one reference, released in the destructor, so it must not be copied.
// Writing the initial bytes leaves the position behind them: Stream("HEAD") starts at 4, not 0.
struct Stream {
    IStream* s = nullptr;
    explicit Stream(const std::string& bytes = {}) {
        CreateStreamOnHGlobal(nullptr, TRUE, &s);
        if (!bytes.empty()) s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
    }
    ~Stream() { s->Release(); }
    uint64_t Pos() const {
        LARGE_INTEGER zero{};
        ULARGE_INTEGER p{};
        s->Seek(zero, STREAM_SEEK_CUR, &p);
        return p.QuadPart;
    }
    void SeekTo(int64_t pos) const {
        LARGE_INTEGER p;
        p.QuadPart = pos;
        s->Seek(p, STREAM_SEEK_SET, nullptr);
    }
    // Everything from position 0, leaving the position where it was.
    std::string All() const {
        uint64_t keep = Pos();
        SeekTo(0);
        std::string out;
        char buf[4096];
        ULONG got = 0;
        while (SUCCEEDED(s->Read(buf, sizeof(buf), &got)) && got) out.append(buf, got);
        // The loop above ends at the end of the stream; without this, a Pos() check after All()
        // would see that end instead of the helper's result.
        SeekTo(static_cast<int64_t>(keep));
        return out;
    }
};

// Boxes shown by breveditor, read from the seam's log.
struct DialogLog {
    TempDir dir;
    std::wstring path = dir.File(L"dialogs.log");
    DialogLog() { SetEnvironmentVariableW(L"BREV_DIALOG_LOG", path.c_str()); }
    // A null value deletes the variable, so later tests do not log into this directory.
    ~DialogLog() { SetEnvironmentVariableW(L"BREV_DIALOG_LOG", nullptr); }
    std::string Text() const { return ReadFileBytes(path); }
};

} // namespace

TEST(Compression, FilesRoundTripAcrossBlockBoundaries) {
    TempDir dir;
    DialogLog log;
    // The sizes sit just below, on and just above 16534. The last one, 49609, is three such blocks
    // and 7 bytes.
    for (size_t size : {size_t(0), size_t(1), size_t(16533), size_t(16534), size_t(16535), size_t(3 * 16534 + 7)}) {
        std::string data = Bytes(size, static_cast<unsigned>(size));
        std::wstring src = dir.File(L"src.bin"), packed = dir.File(L"packed.z"), back = dir.File(L"back.bin");
        WriteFileBytes(src, data);
        CompressFileToFile(src.c_str(), packed.c_str());
        std::string z = ReadFileBytes(packed);
        ASSERT_GE(z.size(), 2u);
        // 78 DA is the zlib header for a 32K window and the highest compression level.
        EXPECT_EQ(z.substr(0, 2), "\x78\xDA") << size;
        EXPECT_EQ(z, ZlibLevel9(data)) << size;
        DecompressFileToFile(packed.c_str(), back.c_str());
        EXPECT_EQ(ReadFileBytes(back), data) << size;
    }
    EXPECT_EQ(log.Text(), "");
}

TEST(Compression, MissingSourceFileDoesNothing) {
    TempDir dir;
    DialogLog log;
    std::wstring target = dir.File(L"out.z");
    CompressFileToFile(dir.File(L"none").c_str(), target.c_str());
    DecompressFileToFile(dir.File(L"none").c_str(), target.c_str());
    Stream s;
    CompressFileToStream(dir.File(L"none").c_str(), s.s);
    DecompressFileToStream(dir.File(L"none").c_str(), s.s);
    EXPECT_EQ(GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(s.All(), "");
    EXPECT_EQ(log.Text(), "");
}

TEST(Compression, FileAndStreamPositions) {
    TempDir dir;
    DialogLog log;
    std::string data = Bytes(40000, 7);
    std::wstring src = dir.File(L"src.bin"), packed = dir.File(L"packed.z");
    WriteFileBytes(src, data);

    // Written from the stream's current position, left after the data.
    Stream s("HEAD");
    CompressFileToStream(src.c_str(), s.s);
    EXPECT_EQ(s.All(), "HEAD" + ZlibLevel9(data));
    EXPECT_EQ(s.Pos(), 4 + ZlibLevel9(data).size());

    WriteFileBytes(packed, ZlibLevel9(data));
    Stream t("HEAD");
    DecompressFileToStream(packed.c_str(), t.s);
    // Unlike compression, this rewinds to 0, not to 4 where the unpacked data begins.
    EXPECT_EQ(t.Pos(), 0u);
    EXPECT_EQ(t.All(), "HEAD" + data);
    EXPECT_EQ(log.Text(), "");
}

TEST(Compression, StreamsCompressWholeSourceAndDecompressFromTheCurrentPosition) {
    DialogLog log;
    std::string data = Bytes(20000, 3);
    Stream source(data); // position at the end on entry
    Stream packed;
    CompressStream(source.s, packed.s);
    EXPECT_EQ(packed.All(), ZlibLevel9(data));
    EXPECT_EQ(source.Pos(), data.size());

    Stream framed("xyz" + ZlibLevel9(data));
    // Skips "xyz"; read from 0, those bytes would fail as a zlib header.
    framed.SeekTo(3);
    Stream out;
    DecompressStream(framed.s, out.s);
    EXPECT_EQ(out.Pos(), 0u); // ready to be read
    EXPECT_EQ(out.All(), data);

    Stream empty, emptyPacked;
    CompressStream(empty.s, emptyPacked.s);
    EXPECT_EQ(emptyPacked.All(), ZlibLevel9(""));
    EXPECT_EQ(log.Text(), "");
}

TEST(Compression, DataThatIsNotZlibShowsTheMessage) {
    DialogLog log;
    // A zlib header read as a big-endian number must be a multiple of 31. "th" is 29800, which
    // leaves 9.
    Stream bad("this is not zlib data");
    bad.SeekTo(0);
    Stream out("kept");
    DecompressStream(bad.s, out.s);
    EXPECT_EQ(log.Text(), "错误|16|解压流时出现内部错误:\\nincorrect header check\n");
    EXPECT_EQ(out.All(), "kept");

    // A stream cut short keeps what was decompressed before the error.
    std::string data = Bytes(100000, 5);
    std::string z = ZlibLevel9(data);
    // Half the stream lacks the final checksum, so the amount recovered is not fixed and only a
    // matching prefix is required.
    Stream cut(z.substr(0, z.size() / 2));
    cut.SeekTo(0);
    Stream partial;
    DecompressStream(cut.s, partial.s);
    std::string got = partial.All();
    EXPECT_GT(got.size(), 0u);
    EXPECT_EQ(got, data.substr(0, got.size()));

    TempDir dir;
    std::wstring src = dir.File(L"bad.z");
    WriteFileBytes(src, "not zlib");
    DecompressFileToFile(src.c_str(), dir.File(L"out.bin").c_str());
    std::string text = log.Text();
    // The log still holds the earlier boxes, so this searches for the line instead of comparing
    // the whole text.
    EXPECT_NE(text.find("错误|16|解压文件时出现内部错误:\\nincorrect header check\n"), std::string::npos) << text;

    WriteFileBytes(src, "data");
    // The source exists here; the failure comes from the missing target folder.
    CompressFileToFile(src.c_str(), dir.File(L"no\\such\\folder.z").c_str());
    text = log.Text();
    EXPECT_NE(text.find("错误|16|压缩文件时出现内部错误:\\n"), std::string::npos) << text;
}
