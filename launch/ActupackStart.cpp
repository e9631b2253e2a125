/*
 * Unpacks the compressed driver from a module's resources into a folder: find the resource,
 * inflate it in memory, write a staging file, rename it. The helpers here report failure by
 * throwing BrevError, which the one exported function turns into a message and a false result.
 */
#include "ActupackStart.h"

#include <cstring>

#include "BrevError.h"
#include "MessageBox.h"
#include "ZlibCompress.h"

namespace {

std::string ResourceBytes(HMODULE module, const wchar_t* name) {
    HRSRC r = FindResourceW(module, name, L"FILE");
    HGLOBAL g = r ? LoadResource(module, r) : nullptr;
    const void* p = g ? LockResource(g) : nullptr;
    if (!p) throw BrevError(L"resource missing");
    // Resource memory belongs to the loaded module and is not freed here; the copy is independent
    // of it.
    return std::string(static_cast<const char*>(p), SizeofResource(module, r));
}

std::string Inflate(const std::string& packed) {
    size_t pos = 0;
    std::string out;
    ZlibDecompress(
        [&](void* buf, uint32_t size) {
            // Never hands out more than is left: with 10 bytes remaining and 4096 asked for, this
            // call gives 10 and the next gives 0.
            uint32_t n = static_cast<uint32_t>(std::min<size_t>(size, packed.size() - pos));
            std::memcpy(buf, packed.data() + pos, n);
            pos += n;
            return n;
        },
        [&](const void* data, uint32_t size) { out.append(static_cast<const char*>(data), size); });
    return out;
}

void WriteWhole(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw BrevError(L"cannot write " + path);
    DWORD written = 0;
    BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    // A short write counts as a failure too, so a truncated file never reaches the rename.
    if (!ok || written != bytes.size()) throw BrevError(L"cannot write " + path);
}

} // namespace

bool UnpackBrevlib(HMODULE module, const std::wstring& tempDir, const wchar_t* resourceName) {
    const std::wstring target = tempDir + L"brevlib.dll", staging = tempDir + L"brevlib.txt";
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    try {
        WriteWhole(staging, Inflate(ResourceBytes(module, resourceName)));
        if (!MoveFileExW(staging.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
            throw BrevError(L"cannot rename " + staging);
        return true;
    } catch (const BrevError&) {
        ui::ShowMessage(nullptr, L"发生未知错误！");
        return false;
    }
}
