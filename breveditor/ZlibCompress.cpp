/*
 * Packs and unpacks zlib data between files, IStreams and memory. The two core functions know only
 * a reader and a writer callback; File, MemoryReader, StreamReader and StreamWriter supply these.
 * The exports check their arguments, connect a source to a target and run the core inside
 * GuardExportShown with a caption for the message. A reader returns 0 at its end, a writer takes
 * the whole block or throws, and errors travel as BrevError.
 */
#include "ZlibCompress.h"

#include <zlib.h>

#include <memory>
#include <vector>

#define BREVEDITOR_BUILD
#include "BrevError.h"
#include "DLLfunc.h"
#include "ExportGuard.h"
#include "commonfunction.h"

namespace {

// zlib sets msg only for some errors; zError gives the general text for the code otherwise.
std::wstring ZlibError(const z_stream& zs, int code) {
    return Utf8ToWide(zs.msg ? zs.msg : zError(code));
}

std::wstring SystemText(DWORD code) {
    wchar_t* buf = nullptr;
    // The system allocates the buffer, hence the pointer to a pointer and the LocalFree below.
    // Inserts are ignored because no arguments are passed for placeholders such as %1.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<LPWSTR>(&buf), 0, nullptr);
    std::wstring text = n && buf ? std::wstring(buf, n) : L"System error " + std::to_wstring(code);
    if (buf) LocalFree(buf);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
    return text;
}

// Owns one file handle. A failed open throws in the constructor, so the destructor sees only
// handles that were opened.
class File {
public:
    File(const std::wstring& path, bool write) {
        // Writing empties an existing file at once. Reading also shares with writers, so a file
        // that another program holds open for writing can still be read if that program shares it.
        h_ = write ? CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr)
                   : CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h_ == INVALID_HANDLE_VALUE) throw BrevError(SystemText(GetLastError()) + L" (" + path + L")");
    }
    ~File() { CloseHandle(h_); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    uint64_t Size() const {
        LARGE_INTEGER s;
        if (!GetFileSizeEx(h_, &s)) throw BrevError(SystemText(GetLastError()));
        return static_cast<uint64_t>(s.QuadPart);
    }
    uint32_t Read(void* buf, uint32_t size) {
        DWORD got = 0;
        if (!ReadFile(h_, buf, size, &got, nullptr)) throw BrevError(SystemText(GetLastError()));
        return got;
    }
    void Write(const void* data, uint32_t size) {
        DWORD put = 0;
        if (!WriteFile(h_, data, size, &put, nullptr) || put != size) throw BrevError(SystemText(GetLastError()));
    }
    // The callback captures this, so the File must outlive it.
    ByteReader Reader() {
        return [this](void* b, uint32_t n) { return Read(b, n); };
    }
    ByteWriter Writer() {
        return [this](const void* d, uint32_t n) { Write(d, n); };
    }

private:
    HANDLE h_;
};

bool FileExists(const wchar_t* path) {
    if (!path) return false;
    DWORD a = GetFileAttributesW(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The whole compressed file in memory, read back from there.
ByteReader MemoryReader(std::shared_ptr<std::string> bytes) {
    // The position sits behind a shared pointer because std::function may be copied; all copies
    // then go on from the same place.
    auto pos = std::make_shared<size_t>(0);
    return [bytes, pos](void* b, uint32_t n) {
        // At the end this is 0, which is the reader's end signal.
        uint32_t take = static_cast<uint32_t>(std::min<size_t>(n, bytes->size() - *pos));
        memcpy(b, bytes->data() + *pos, take);
        *pos += take;
        return take;
    };
}

std::shared_ptr<std::string> ReadWholeFile(const std::wstring& path) {
    File f(path, false);
    auto bytes = std::make_shared<std::string>(static_cast<size_t>(f.Size()), '\0');
    size_t done = 0;
    while (done < bytes->size()) {
        // At most 1 MiB per call, which also keeps the count within 32 bits.
        uint32_t got = f.Read(bytes->data() + done, static_cast<uint32_t>(std::min<size_t>(bytes->size() - done, 1 << 20)));
        // The file may have shrunk since its size was taken; the resize below then cuts off the
        // unread tail.
        if (!got) break;
        done += got;
    }
    bytes->resize(done);
    return bytes;
}

void Rewind(IStream* s) {
    LARGE_INTEGER zero{};
    HRESULT hr = s->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) throw BrevError(SystemText(hr));
}

} // namespace

// The reader must deliver exactly `size` bytes; an earlier end is an error, and anything beyond is
// left unread.
void ZlibCompress(const ByteReader& read, uint64_t size, const ByteWriter& write) {
    z_stream zs{};
    int rc = deflateInit(&zs, 9);
    if (rc != Z_OK) throw BrevError(ZlibError(zs, rc));
    // Frees zlib's state on every way out, also when a callback throws.
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, deflateEnd);
    std::vector<unsigned char> in(kZlibBlock), out(kZlibBlock);

    auto feed = [&](uint32_t count) {
        uint32_t got = 0;
        // A reader may return less than asked for, so the block is collected piece by piece before
        // it goes to deflate.
        while (got < count) {
            uint32_t n = read(in.data() + got, count - got);
            if (!n) throw BrevError(L"Stream read error");
            got += n;
        }
        zs.next_in = in.data();
        zs.avail_in = count;
        // A full output block can mean that more output is waiting. Only when room is left over
        // has deflate used up all the input, and the buffer may be refilled.
        do {
            zs.next_out = out.data();
            zs.avail_out = kZlibBlock;
            int r = deflate(&zs, Z_NO_FLUSH);
            // Z_BUF_ERROR passes: it only says that the extra round after an exactly full block
            // had nothing to do.
            if (r == Z_STREAM_ERROR) throw BrevError(ZlibError(zs, r));
            uint32_t produced = kZlibBlock - zs.avail_out;
            if (produced) write(out.data(), produced);
        } while (zs.avail_out == 0);
    };
    // For 40000 bytes this feeds two blocks of 16534, and the line below feeds the remaining 6932.
    // Size 0 skips both, and the finishing loop still writes a valid empty stream.
    for (uint64_t full = size / kZlibBlock; full > 0; --full) feed(kZlibBlock);
    if (uint32_t rest = static_cast<uint32_t>(size % kZlibBlock)) feed(rest);
    // Finishing flushes the last deflate block and the checksum.
    for (;;) {
        zs.next_in = nullptr;
        zs.avail_in = 0;
        zs.next_out = out.data();
        zs.avail_out = kZlibBlock;
        // Z_OK means that the output block filled up before the end, so the loop goes round again
        // until Z_STREAM_END.
        int r = deflate(&zs, Z_FINISH);
        if (r != Z_OK && r != Z_STREAM_END) throw BrevError(ZlibError(zs, r));
        uint32_t produced = kZlibBlock - zs.avail_out;
        if (produced) write(out.data(), produced);
        if (r == Z_STREAM_END) break;
    }
}

// Stops at the end of the first zlib stream; bytes after it are ignored.
void ZlibDecompress(const ByteReader& read, const ByteWriter& write) {
    z_stream zs{};
    int rc = inflateInit(&zs);
    if (rc != Z_OK) throw BrevError(ZlibError(zs, rc));
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, inflateEnd);
    std::vector<unsigned char> in(kZlibBlock), out(kZlibBlock);
    bool ended = false;
    while (!ended) {
        zs.next_out = out.data();
        zs.avail_out = kZlibBlock;
        // Gathers a full output block before writing, refilling the input whenever it runs dry.
        while (zs.avail_out > 0 && !ended) {
            if (zs.avail_in == 0) {
                zs.next_in = in.data();
                zs.avail_in = read(in.data(), kZlibBlock);
                // The input ended before the stream did, so the data is cut short.
                if (zs.avail_in == 0) throw BrevError(Utf8ToWide(zError(Z_BUF_ERROR)));
            }
            // A stream that asks for a preset dictionary is reported as a data error, since none
            // can be supplied.
            int r = inflate(&zs, Z_NO_FLUSH);
            if (r == Z_STREAM_END) ended = true;
            else if (r != Z_OK) throw BrevError(ZlibError(zs, r == Z_NEED_DICT ? Z_DATA_ERROR : r));
        }
        uint32_t got = kZlibBlock - zs.avail_out;
        // Nothing new came out: the content is empty, or its last byte exactly filled the previous
        // block.
        if (!got) break;
        write(out.data(), got);
    }
}

// The stream is borrowed without AddRef and must outlive the callback. A short read with S_FALSE
// is no failure; its count is passed on.
ByteReader StreamReader(IStream* s) {
    return [s](void* b, uint32_t n) {
        ULONG got = 0;
        HRESULT hr = s->Read(b, n, &got);
        if (FAILED(hr)) throw BrevError(L"Stream read error: " + SystemText(hr));
        return static_cast<uint32_t>(got);
    };
}

ByteWriter StreamWriter(IStream* s) {
    return [s](const void* d, uint32_t n) {
        ULONG put = 0;
        // A short write that reports success is turned into STG_E_WRITEFAULT.
        HRESULT hr = s->Write(d, n, &put);
        if (FAILED(hr) || put != n) throw BrevError(L"Stream write error: " + SystemText(FAILED(hr) ? hr : STG_E_WRITEFAULT));
    };
}

extern "C" {

void __stdcall CompressFileToFile(const wchar_t* sourceFile, const wchar_t* targetFile) {
    GuardExportShown(L"压缩文件时出现内部错误:", [&] {
        // A missing source, a null name or a folder ends the call quietly, before the target is
        // created.
        if (!FileExists(sourceFile)) return;
        File source(sourceFile, false);
        File target(targetFile ? targetFile : L"", true);
        ZlibCompress(source.Reader(), source.Size(), target.Writer());
    });
}

void __stdcall DecompressFileToFile(const wchar_t* sourceFile, const wchar_t* targetFile) {
    GuardExportShown(L"解压文件时出现内部错误:", [&] {
        if (!FileExists(sourceFile)) return;
        // Read completely and closed before the target is opened, because opening the target
        // empties it; both names may therefore be the same file.
        auto bytes = ReadWholeFile(sourceFile);
        File target(targetFile ? targetFile : L"", true);
        ZlibDecompress(MemoryReader(bytes), target.Writer());
    });
}

void __stdcall CompressFileToStream(const wchar_t* sourceFile, IStream* target) {
    GuardExportShown(L"压缩文件时出现内部错误:", [&] {
        if (!FileExists(sourceFile)) return;
        if (!target) throw BrevError(L"No stream");
        File source(sourceFile, false);
        // Output starts at the target's current position, and the target is not rewound
        // afterwards.
        ZlibCompress(source.Reader(), source.Size(), StreamWriter(target));
    });
}

void __stdcall DecompressFileToStream(const wchar_t* sourceFile, IStream* target) {
    GuardExportShown(L"解压文件时出现内部错误:", [&] {
        if (!FileExists(sourceFile)) return;
        if (!target) throw BrevError(L"No stream");
        ZlibDecompress(MemoryReader(ReadWholeFile(sourceFile)), StreamWriter(target));
        // Leaves the target at its start, ready for the caller to read.
        Rewind(target);
    });
}

void __stdcall CompressStream(IStream* source, IStream* target) {
    GuardExportShown(L"压缩流时出现内部错误:", [&] {
        if (!source || !target) throw BrevError(L"No stream");
        LARGE_INTEGER zero{};
        ULARGE_INTEGER size{};
        // Seeking to the end yields the size that ZlibCompress needs. The rewind after it makes
        // the whole stream count, wherever its position was.
        HRESULT hr = source->Seek(zero, STREAM_SEEK_END, &size);
        if (FAILED(hr)) throw BrevError(SystemText(hr));
        Rewind(source);
        ZlibCompress(StreamReader(source), size.QuadPart, StreamWriter(target));
    });
}

void __stdcall DecompressStream(IStream* source, IStream* target) {
    GuardExportShown(L"解压流时出现内部错误:", [&] {
        if (!source || !target) throw BrevError(L"No stream");
        // Reading starts at the source's current position; only the target is rewound.
        ZlibDecompress(StreamReader(source), StreamWriter(target));
        Rewind(target);
    });
}

} // extern "C"
