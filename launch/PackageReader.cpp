/*
 * Cuts the project off the end of a program file by reading the length trailer first, then the
 * block before it, and writes that block to a new file. The whole project is held in memory, so
 * the destination is created only after the source has been read successfully.
 */
#include "PackageReader.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace {

struct File {
    HANDLE h;
    explicit File(HANDLE handle) : h(handle) {}
    ~File() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool ok() const { return h != INVALID_HANDLE_VALUE; }
};

bool ReadAt(HANDLE h, int64_t offset, void* buf, DWORD size) {
    LARGE_INTEGER pos;
    pos.QuadPart = offset;
    DWORD got = 0;
    return SetFilePointerEx(h, pos, nullptr, FILE_BEGIN) && ReadFile(h, buf, size, &got, nullptr) && got == size;
}

} // namespace

bool ExtractAppendedProject(const std::wstring& sourceFile, const std::wstring& destFile) {
    File src(CreateFileW(sourceFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!src.ok()) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(src.h, &size) || size.QuadPart < 4) return false;

    uint8_t trailer[4];
    if (!ReadAt(src.h, size.QuadPart - 4, trailer, 4)) return false;
    // Bytes 10 00 00 00 hex give 16: the project is the 12 bytes that start 16 before the end. The
    // last byte is cast first, as shifting 128 or more by 24 would overflow int.
    uint32_t n = trailer[0] | (trailer[1] << 8) | (trailer[2] << 16) | (static_cast<uint32_t>(trailer[3]) << 24);
    if (n < 5 || n > size.QuadPart) return false;

    std::vector<uint8_t> project(n - 4);
    if (!ReadAt(src.h, size.QuadPart - n, project.data(), n - 4)) return false;

    File dst(CreateFileW(destFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!dst.ok()) return false;
    DWORD written = 0;
    if (!WriteFile(dst.h, project.data(), static_cast<DWORD>(project.size()), &written, nullptr) ||
        written != project.size()) {
        // Opened without sharing, the file can't be deleted while this handle is open; the invalid
        // value stops the destructor from closing it twice.
        CloseHandle(dst.h);
        dst.h = INVALID_HANDLE_VALUE;
        DeleteFileW(destFile.c_str());
        return false;
    }
    return true;
}
