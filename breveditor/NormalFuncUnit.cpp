/*
 * Answers the exports' questions about files, e-mail addresses, Windows folders and processes.
 * Text results pass through ReturnText under a number of their own, so one export does not
 * overwrite another's text. A folder or version that cannot be found gives the empty text.
 * Counting and ending processes share one search, so both match names by the same rule.
 */
#include "NormalFuncUnit.h"

#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <cwctype>
#include <vector>

#define BREVEDITOR_BUILD
#include "DLLfunc.h"
#include "ExportGuard.h"
#include "commonfunction.h"

namespace {

std::wstring SystemFolder(UINT (*get)(LPWSTR, UINT)) {
    wchar_t buf[MAX_PATH];
    UINT n = get(buf, MAX_PATH);
    // These calls return 0 on failure and the needed size when the buffer is too small, so a count
    // of MAX_PATH or more means that buf holds no usable path.
    return n && n < MAX_PATH ? std::wstring(buf, n) : std::wstring();
}

UINT WindowsFolder(LPWSTR b, UINT n) { return GetWindowsDirectoryW(b, n); }
UINT SystemFolderOnly(LPWSTR b, UINT n) { return GetSystemDirectoryW(b, n); }
// GetTempPathW takes the size first, so the arguments are swapped to fit the shared signature. Its
// path ends in a backslash, unlike the Windows directory's.
UINT TempFolder(LPWSTR b, UINT n) { return GetTempPathW(n, b); }

bool SameNameIgnoringAsciiCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        wchar_t x = a[i], y = b[i];
        // Adding 32 turns 'A' (65) into 'a' (97). Letters outside ASCII must match exactly.
        if (x >= L'A' && x <= L'Z') x += 32;
        if (y >= L'A' && y <= L'Z') y += 32;
        if (x != y) return false;
    }
    return true;
}

std::wstring NameAfterSeparator(const std::wstring& s) {
    size_t p = s.find_last_of(L"\\:");
    return p == std::wstring::npos ? s : s.substr(p + 1);
}

// Process ids whose snapshot file name matches `name` by its last part or whole. The
// given name is reduced too, so a full path finds the program: the snapshot holds the
// file name only.
std::vector<DWORD> MatchingProcesses(const std::wstring& name) {
    const std::wstring nameLast = NameAfterSeparator(name);
    std::vector<DWORD> ids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // A failed snapshot looks the same as no match.
    if (snap == INVALID_HANDLE_VALUE) return ids;
    PROCESSENTRY32W e{};
    // Process32FirstW fails unless dwSize is set beforehand.
    e.dwSize = sizeof(e);
    for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e)) {
        std::wstring exe = e.szExeFile;
        std::wstring last = NameAfterSeparator(exe);
        if (SameNameIgnoringAsciiCase(last, nameLast) || SameNameIgnoringAsciiCase(exe, name))
            ids.push_back(e.th32ProcessID);
    }
    CloseHandle(snap);
    return ids;
}

} // namespace

// An empty part passes, so the caller has to check for emptiness itself.
bool IsEmailPartValid(const std::wstring& part) {
    for (char c : WideToAnsi(part)) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::wstring GetSpecialFolderPath(int csidl) {
    LPITEMIDLIST pidl = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &pidl)) || !pidl) return {};
    wchar_t buf[MAX_PATH] = L"";
    BOOL ok = SHGetPathFromIDListW(pidl, buf);
    // The shell allocates the item list and the caller must free it, whether or not the conversion
    // worked.
    CoTaskMemFree(pidl);
    if (!ok) return {};
    // Trailing backslashes are cut only while more than three characters remain, so a drive root
    // such as "C:\" keeps its own.
    std::wstring path = buf;
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    return path;
}

namespace {

const wchar_t* FileVersionText(const wchar_t* fileName) {
    std::wstring text;
    DWORD handle = 0, size = GetFileVersionInfoSizeW(fileName ? fileName : L"", &handle);
    if (size) {
        std::vector<BYTE> data(size);
        VS_FIXEDFILEINFO* fi = nullptr;
        UINT len = 0;
        if (GetFileVersionInfoW(fileName, 0, size, data.data()) &&
            VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fi), &len) && fi) {
            wchar_t buf[64];
            swprintf(buf, 64, L"%d.%d.%d.%d", HIWORD(fi->dwFileVersionMS), LOWORD(fi->dwFileVersionMS),
                     HIWORD(fi->dwFileVersionLS), LOWORD(fi->dwFileVersionLS));
            text = buf;
        }
    }
    // A file without a version resource gives the empty text.
    return ReturnText<24>(std::move(text));
}

} // namespace

extern "C" {

int32_t __stdcall GetFileSizeByName(const wchar_t* fileName) {
    return GuardExport(int32_t(-1), [&]() -> int32_t {
        wchar_t full[MAX_PATH * 2];
        DWORD n = GetFullPathNameW(fileName ? fileName : L"", static_cast<DWORD>(std::size(full)), full, nullptr);
        // A result as large as the buffer or larger means the full path did not fit.
        if (!n || n >= std::size(full)) return -1;
        // The size is read from the directory entry, so the file itself is never opened and may be
        // locked by another program.
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW(full, &fd);
        if (h == INVALID_HANDLE_VALUE) return -1;
        FindClose(h);
        return static_cast<int32_t>(fd.nFileSizeLow);
    });
}

bool __stdcall IsValidEmail(const wchar_t* address) {
    return GuardExport(false, [&] {
        std::wstring a = address ? address : L"";
        // Splits at the first @; a second one lands in the domain and is refused there as an
        // invalid character.
        size_t p = a.find(L'@');
        if (p == std::wstring::npos || a.find(L"..") != std::wstring::npos) return false;
        std::wstring local = a.substr(0, p), domain = a.substr(p + 1);
        size_t dot = domain.find(L'.');
        if (local.empty() || domain.size() < 4 || dot == std::wstring::npos || dot == 0) return false;
        return IsEmailPartValid(local) && IsEmailPartValid(domain);
    });
}

const wchar_t* __stdcall GetFileVersionText(const wchar_t* fileName) {
    return GuardExport(L"", [&] { return FileVersionText(fileName); });
}

const wchar_t* __stdcall GetWindowsDir() {
    return GuardExport(L"", [] { return ReturnText<25>(SystemFolder(WindowsFolder)); });
}
const wchar_t* __stdcall GetTempDir() {
    return GuardExport(L"", [] { return ReturnText<26>(SystemFolder(TempFolder)); });
}
const wchar_t* __stdcall GetSystemDir() {
    return GuardExport(L"", [] { return ReturnText<27>(SystemFolder(SystemFolderOnly)); });
}
const wchar_t* __stdcall GetAppDataDir() {
    return GuardExport(L"", [] { return ReturnText<28>(GetSpecialFolderPath(CSIDL_APPDATA)); });
}
const wchar_t* __stdcall GetCommonAppDataDir() {
    return GuardExport(L"", [] { return ReturnText<29>(GetSpecialFolderPath(CSIDL_COMMON_APPDATA)); });
}
const wchar_t* __stdcall GetCommonDocumentsDir() {
    return GuardExport(L"", [] { return ReturnText<30>(GetSpecialFolderPath(CSIDL_COMMON_DOCUMENTS)); });
}

int32_t __stdcall CountProcesses(const wchar_t* programName) {
    return GuardExport(int32_t(0), [&] {
        return static_cast<int32_t>(MatchingProcesses(programName ? programName : L"").size());
    });
}

// Gives false when nothing matches. Matching programs are ended at once, with exit code 0 and no
// chance to save.
bool __stdcall KillProcesses(const wchar_t* programName) {
    return GuardExport(false, [&] {
        bool result = false;
        for (DWORD id : MatchingProcesses(programName ? programName : L"")) {
            // A process may have ended since the snapshot or may refuse access; the handle is then
            // null and must not be closed.
            HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, id);
            result = h && TerminateProcess(h, 0);
            if (h) CloseHandle(h);
        }
        return result;
    });
}

} // extern "C"

