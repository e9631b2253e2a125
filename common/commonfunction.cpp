/*
 * Converts text between encodings, parses numbers and versions, handles paths and files, finds a
 * TCP port and runs scripts, in free functions that keep no state between calls. The longest path
 * is script evaluation: EvaluateScript creates a control, drives it through the late-bound
 * helpers, and turns its result or its Error object into a ScriptOutcome, which RunScript reduces
 * to a text. Failures show up as an empty, zero or false result in many helpers, as kRunError from
 * scripts, and as BrevError when the control cannot be created or a deletion fails.
 */
#include "commonfunction.h"

#include <winsock2.h>
#include <windows.h>
#include <oleauto.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <climits>
#include <cstdint>
#include <cwchar>
#include <cwctype>

#include "BrevError.h"
#include "MessageBox.h"

namespace {

// The first call measures and the second fills. The length is passed explicitly, so embedded nulls
// survive and no terminator is counted. Empty input returns early because the API treats a length
// of 0 as an error.
std::wstring ToWide(UINT codePage, std::string_view s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

// The last two arguments stay null, which CP_UTF8 requires; for the ANSI code page it means that
// characters the page lacks become the system's default character without any notice.
std::string FromWide(UINT codePage, std::wstring_view w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(codePage, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(codePage, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// ---------------------------------------------------------------- late-bound automation

template <typename T>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() { Reset(); }
    // A copy would release the same reference a second time.
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    // For calls that return an interface through a pointer argument. The old reference is released
    // first, so a reused holder does not leak it; the new one arrives already counted and belongs
    // to this object.
    T** put() {
        Reset();
        return &p_;
    }
    void Reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// Owns one VARIANT: the destructor frees its string or releases its object. The member v is public
// so that calls can read it or fill it in place. Copying is off because two owners would free the
// same content.
class Variant {
public:
    Variant() { VariantInit(&v); }
    explicit Variant(std::wstring_view text) {
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    explicit Variant(bool b) {
        VariantInit(&v);
        v.vt = VT_BOOL;
        // Automation's true is -1, not 1, hence the named constants.
        v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    }
    ~Variant() { VariantClear(&v); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    VARIANT v;
};

// Looks the name up on each call, then calls it. The arguments stand in reverse order, and result
// may be null when the caller has no use for it. No exception details are requested here; for
// scripts they are read afterwards from the control's Error object.
HRESULT Invoke(IDispatch* d, const wchar_t* name, WORD flags, VARIANT* args, UINT argCount, VARIANT* result) {
    DISPID id;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    HRESULT hr = d->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    // Automation expects the new value of a property put as a named argument with this id; without
    // it the put is rejected.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{args, nullptr, argCount, 0};
    if (flags == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
}

HRESULT Put(IDispatch* d, const wchar_t* name, Variant& value) {
    return Invoke(d, name, DISPATCH_PROPERTYPUT, &value.v, 1, nullptr);
}

// Converts into a second variant, so v stays as it was. VARIANT_ALPHABOOL makes a Boolean read
// True or False instead of -1 or 0. The ok flag separates an empty text, which is a valid result,
// from a value with no text form, such as an array.
std::wstring TextOf(VARIANT& v, bool& ok) {
    Variant text;
    ok = SUCCEEDED(VariantChangeType(&text.v, &v, VARIANT_ALPHABOOL, VT_BSTR)) && text.v.vt == VT_BSTR;
    return ok && text.v.bstrVal ? std::wstring(text.v.bstrVal, SysStringLen(text.v.bstrVal)) : std::wstring();
}

// A property that cannot be read gives empty text, so one missing detail does not stop the rest of
// an error report.
std::wstring PropertyText(IDispatch* d, const wchar_t* name) {
    Variant v;
    if (FAILED(Invoke(d, name, DISPATCH_PROPERTYGET, nullptr, 0, &v.v))) return {};
    bool ok;
    return TextOf(v.v, ok);
}

int PropertyInt(IDispatch* d, const wchar_t* name) {
    Variant v, i;
    if (FAILED(Invoke(d, name, DISPATCH_PROPERTYGET, nullptr, 0, &v.v))) return 0;
    if (FAILED(VariantChangeType(&i.v, &v.v, 0, VT_I4))) return 0;
    return i.v.lVal;
}

// The failure as the control's Error object tells it, with its message as the formula writer
// needs it.
ScriptOutcome FailedOutcome(IDispatch* control, int lineOffset) {
    Variant err;
    // Without a usable Error object the caller still gets kRunError, with the bare headings as
    // message and empty details.
    if (FAILED(Invoke(control, L"Error", DISPATCH_PROPERTYGET, nullptr, 0, &err.v)) || err.v.vt != VT_DISPATCH ||
        !err.v.pdispVal)
        return {kRunError, L"错误:\r\n代码:\r\n", {}};
    // Borrowed pointer: err holds the reference and releases it on return.
    IDispatch* e = err.v.pdispVal;
    ScriptError error{PropertyText(e, L"Number"), PropertyText(e, L"Source"), PropertyText(e, L"Description"),
                      PropertyText(e, L"Line"),   PropertyText(e, L"Column"), PropertyText(e, L"Text")};
    std::wstring text = L"错误:" + error.description + L"\r\n";
    int line = PropertyInt(e, L"Line");
    if (line >= lineOffset)
        text += L"行:" + std::to_wstring(line - lineOffset) + L",    列:" + std::to_wstring(PropertyInt(e, L"Column")) +
                L"\r\n";
    text += L"代码:" + error.text + L"\r\n";
    return {kRunError, text, error};
}

// Reads digits from pos and leaves pos at the first character that is not one; the caller decides
// whether anything may follow. False means no digit at all or a value above 32 bits.
bool ParseDigits(std::wstring_view s, size_t& pos, int base, unsigned long long& value) {
    size_t start = pos;
    value = 0;
    for (; pos < s.size(); ++pos) {
        wchar_t c = s[pos];
        int d = c >= L'0' && c <= L'9' ? c - L'0'
                : base == 16 && c >= L'a' && c <= L'f' ? c - L'a' + 10
                : base == 16 && c >= L'A' && c <= L'F' ? c - L'A' + 10
                : -1;
        if (d < 0) break;
        value = value * base + d;
        // Checked after each digit, so the 64-bit value cannot wrap however long the text is.
        if (value > 0xFFFFFFFFull) return false;
    }
    return pos > start;
}

// The returned count includes the terminating null, so n > 1 means at least one character. The
// result is never empty, and IsFloatText relies on that when it takes element 0.
std::wstring UserDecimalSeparator() {
    wchar_t buf[8];
    int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buf, 8);
    return n > 1 ? std::wstring(buf, 1) : L".";
}

} // namespace

// Codes without a system message give "System error" and the number. The line break that ends
// system messages is trimmed, so the text can be joined to others.
std::wstring SystemErrorText(DWORD code) {
    wchar_t* buf = nullptr;
    // No insert values are supplied, so placeholders such as %1 must be left as they are. The
    // system allocates the buffer, which is why LocalFree follows.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<LPWSTR>(&buf), 0, nullptr);
    std::wstring text = n && buf ? std::wstring(buf, n) : L"System error " + std::to_wstring(code);
    if (buf) LocalFree(buf);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    return text;
}

std::wstring Utf8ToWide(std::string_view utf8) { return ToWide(CP_UTF8, utf8); }
std::string WideToUtf8(std::wstring_view wide) { return FromWide(CP_UTF8, wide); }
std::string WideToAnsi(std::wstring_view wide) { return FromWide(CP_ACP, wide); }
std::wstring AnsiToWide(std::string_view ansi) { return ToWide(CP_ACP, ansi); }

std::wstring DecodeTextBytes(const std::string& bytes) {
    // wchar_t has 16 bits on Windows, so the bytes after the mark are copied as they stand. An odd
    // last byte is dropped: 7 bytes give (7 - 2) / 2 = 2 characters.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return Utf8ToWide(bytes.substr(3));
    return AnsiToWide(bytes);
}

// With showError false nothing is displayed, and the caller learns of a failure only by comparing
// the result with kRunError.
std::wstring RunScript(const std::wstring& code, const std::wstring& language, const std::wstring& name,
                       bool showError, bool useRun, int lineOffset) {
    ScriptOutcome outcome = EvaluateScript(code, language, name, useRun, lineOffset);
    if (outcome.result == kRunError && showError) ui::ShowError(nullptr, outcome.errorText);
    return outcome.result;
}

// Each call gets its own control, so variables and procedures do not carry over to the next. After
// creation every step depends on the hr before it, and the first failure skips the rest and ends
// in FailedOutcome.
ScriptOutcome EvaluateScript(const std::wstring& code, const std::wstring& language, const std::wstring& name,
                             bool useRun, int lineOffset) {
    CLSID clsid;
    ComRef<IDispatch> control;
    HRESULT hr = CLSIDFromProgID(L"ScriptControl", &clsid);
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(control.put()));
    if (FAILED(hr)) throw BrevError(L"Cannot create the Script Control: " + SystemErrorText(hr));

    Variant lang(language), no(false), no2(false);
    // The language has to be set before any code is added. AllowUI off keeps a script from showing
    // message boxes of its own.
    hr = Put(control.get(), L"Language", lang);
    if (SUCCEEDED(hr)) hr = Put(control.get(), L"AllowUI", no);
    if (SUCCEEDED(hr)) hr = Put(control.get(), L"UseSafeSubset", no2);

    Variant result;
    if (SUCCEEDED(hr)) {
        Variant codeArg(code), nameArg(name);
        if (useRun) {
            hr = Invoke(control.get(), L"AddCode", DISPATCH_METHOD, &codeArg.v, 1, nullptr);
            if (SUCCEEDED(hr)) {
                // The parameter array goes by reference, empty: Wine counts it even when empty.
                SAFEARRAY* none = SafeArrayCreateVector(VT_VARIANT, 0, 0);
                // Plain VARIANTs that are not cleared: args[1] borrows the string of nameArg and
                // args[0] points to the local array, so each is freed once, by its owner.
                VARIANT args[2];
                VariantInit(&args[0]);
                args[0].vt = VT_ARRAY | VT_VARIANT | VT_BYREF;
                args[0].pparray = &none;
                args[1] = nameArg.v; // rgvarg runs from the last argument to the first
                hr = Invoke(control.get(), L"Run", DISPATCH_METHOD, args, 2, &result.v);
                SafeArrayDestroy(none);
            }
        } else {
            // Both calls go to the same control, so the expression sees the variables and
            // procedures that the statements defined.
            hr = Invoke(control.get(), L"ExecuteStatement", DISPATCH_METHOD, &codeArg.v, 1, nullptr);
            if (SUCCEEDED(hr)) hr = Invoke(control.get(), L"Eval", DISPATCH_METHOD, &nameArg.v, 1, &result.v);
        }
    }
    if (SUCCEEDED(hr)) {
        bool ok = false;
        std::wstring text = TextOf(result.v, ok);
        // A result without a text form is not returned here; it falls through and counts as a
        // failure.
        if (ok) return {text, L"", {}};
    }
    return FailedOutcome(control.get(), lineOffset);
}

// Searching for "." in "a.b.c" finds index 3 and returns 4.
int RightPos(std::wstring_view sub, std::wstring_view s) {
    if (sub.empty()) return 0;
    size_t p = s.rfind(sub);
    return p == std::wstring_view::npos ? 0 : static_cast<int>(p) + 1;
}

// The whole text is searched, folders included: part.v2.sldprt gives part.v2.
std::wstring StripFileExt(const std::wstring& s) {
    int p = RightPos(L".", s);
    return p ? s.substr(0, p - 1) : std::wstring();
}

std::wstring GetFileNameNoExt(const std::wstring& path) {
    size_t sep = path.find_last_of(L"\\:");
    std::wstring folder = sep == std::wstring::npos ? std::wstring() : path.substr(0, sep + 1);
    std::wstring name = path;
    if (!folder.empty())
        for (size_t p; (p = name.find(folder)) != std::wstring::npos;) name.erase(p, folder.size());
    size_t dot = path.find_last_of(L".\\:");
    std::wstring ext = dot != std::wstring::npos && path[dot] == L'.' ? path.substr(dot) : std::wstring();
    if (ext.empty()) return {};
    size_t p = name.find(ext);
    return p == std::wstring::npos ? std::wstring() : name.substr(0, p);
}

DWORD FileAttrFlag(bool isFolder) { return isFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL; }

// From base C:\a\b to target C:\a\c the result is ..\c. The directory flag on base matters: taken
// as a file, b would be dropped and the path would start from C:\a.
std::wstring GetRelativePath(const std::wstring& target, const std::wstring& base) {
    wchar_t buf[262] = L"";
    if (!PathRelativePathToW(buf, base.c_str(), FILE_ATTRIBUTE_DIRECTORY, target.c_str(), FILE_ATTRIBUTE_DIRECTORY))
        return {};
    return buf;
}

// Dot segments are resolved, so C:\a\b with ..\c gives C:\a\c, and a relative argument that is
// itself a full path replaces base.
std::wstring CombinePath(const std::wstring& base, const std::wstring& relative) {
    wchar_t buf[MAX_PATH] = L"";
    return PathCombineW(buf, base.c_str(), relative.c_str()) ? std::wstring(buf) : std::wstring();
}

bool IsIntegerText(std::wstring_view s) { return IntegerFromText(s).has_value(); }

std::optional<int> IntegerFromText(std::wstring_view s) {
    size_t pos = 0;
    while (pos < s.size() && s[pos] == L' ') ++pos;
    bool negative = false;
    if (pos < s.size() && (s[pos] == L'+' || s[pos] == L'-')) negative = s[pos++] == L'-';
    int base = 10;
    if (pos < s.size() && s[pos] == L'$') {
        base = 16;
        ++pos;
    } else if (pos + 1 < s.size() && s[pos] == L'0' && (s[pos + 1] == L'x' || s[pos + 1] == L'X')) {
        base = 16;
        pos += 2;
    }
    unsigned long long value = 0;
    // ParseDigits stops quietly at a foreign character, so the end position must be checked too:
    // "12a" stops at 2 of 3. Trailing blanks are refused for the same reason.
    if (!ParseDigits(s, pos, base, value) || pos != s.size()) return std::nullopt;
    if (base == 16) {
        // Up to 32 bits, as the integer's bit pattern.
        const auto bits = static_cast<uint32_t>(negative ? 0ull - value : value);
        // $FFFFFFFF therefore gives -1, and -$10 gives -16.
        return static_cast<int>(bits);
    }
    // The negative range reaches one further: -2147483648 passes, 2147483648 does not. Negating as
    // long long avoids overflow at that limit.
    if (value > (negative ? 2147483648ull : 2147483647ull)) return std::nullopt;
    return static_cast<int>(negative ? -static_cast<long long>(value) : static_cast<long long>(value));
}

bool IsFloatText(std::wstring_view s) { return IsFloatText(s, UserDecimalSeparator()[0]); }

// Checks the form, not the size, so 1e999 passes. Grouping separators are refused.
bool IsFloatText(std::wstring_view s, wchar_t decimalSeparator) {
    while (!s.empty() && s.front() == L' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == L' ') s.remove_suffix(1);
    size_t pos = 0;
    if (pos < s.size() && (s[pos] == L'+' || s[pos] == L'-')) ++pos;
    size_t digits = 0;
    while (pos < s.size() && std::iswdigit(s[pos])) ++pos, ++digits;
    if (pos < s.size() && s[pos] == decimalSeparator) {
        ++pos;
        while (pos < s.size() && std::iswdigit(s[pos])) ++pos, ++digits;
    }
    // Digits on either side of the separator count together: "5." and ".5" pass, a lone separator
    // fails.
    if (!digits) return false;
    if (pos < s.size() && (s[pos] == L'e' || s[pos] == L'E')) {
        ++pos;
        if (pos < s.size() && (s[pos] == L'+' || s[pos] == L'-')) ++pos;
        size_t exp = 0;
        while (pos < s.size() && std::iswdigit(s[pos])) ++pos, ++exp;
        if (!exp) return false;
    }
    return pos == s.size();
}

// Neighbouring delimiters give empty pieces: "a,,b," split at "," gives a, empty, b, empty.
std::vector<std::wstring> SplitString(const std::wstring& s, const std::wstring& delimiter) {
    std::vector<std::wstring> pieces;
    if (s.empty()) return pieces;
    // An empty delimiter would match at the same position forever.
    if (delimiter.empty()) return {s};
    size_t start = 0;
    for (size_t p; (p = s.find(delimiter, start)) != std::wstring::npos; start = p + delimiter.size())
        pieces.push_back(s.substr(start, p - start));
    pieces.push_back(s.substr(start));
    return pieces;
}

// Binding to port 0 lets the system choose a port, which getsockname then reads back. The socket
// is closed before returning, so the port is not reserved, and the caller's own bind can still
// fail.
int GetFreeTcpPort() {
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(1, 0), &wsa) != 0) return 0;
    int port = 0;
    SOCKET sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (sock != INVALID_SOCKET) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        addr.sin_port = 0;
        int len = sizeof(addr);
        if (bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
            getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port = ntohs(addr.sin_port);
        closesocket(sock);
    }
    // Balances the successful WSAStartup; Winsock counts these calls, so other users in the
    // process keep theirs.
    WSACleanup();
    return port;
}

namespace {

std::wstring HexCode(int code) {
    wchar_t buf[16];
    swprintf(buf, 16, L"0x%X", static_cast<unsigned>(code));
    return buf;
}

} // namespace

std::wstring FileOperationErrorText(int code) {
    // SHFileOperation answers with codes of its own from the old shell (0x71 to 0xB7, 0x402,
    // 0x10000): read as system errors they would name unrelated faults ("The system call level
    // is not correct" for a missing source). Below them are system error codes.
    struct Known {
        int code;
        const wchar_t* text;
    };
    static const Known known[] = {
        {0x71, L"源文件和目标文件相同"},
        {0x72, L"多个源文件对应一个目标文件"},
        {0x73, L"源文件和目标文件不在同一文件夹"},
        {0x74, L"不能对根文件夹执行此操作"},
        {0x75, L"操作已取消"},
        {0x76, L"目标文件夹是源文件夹的子文件夹"},
        {0x78, L"没有访问源文件的权限"},
        {0x79, L"路径太深"},
        {0x7A, L"多个目标文件"},
        {0x7C, L"源文件不存在或路径无效"},
        {0x7D, L"源文件夹和目标文件夹相同"},
        {0x7E, L"目标是文件，不是文件夹"},
        {0x80, L"目标是文件夹，不是文件"},
        {0x81, L"文件名太长"},
        {0x82, L"目标是只读光盘"},
        {0x83, L"目标是只读光盘"},
        {0x84, L"目标是只读光盘"},
        {0x85, L"目标是可写光盘"},
        {0x86, L"目标是可写光盘"},
        {0x87, L"目标是可写光盘"},
        {0x88, L"文件太大，超出目标介质或文件系统的限制"},
        {0x89, L"源是只读光盘"},
        {0x8A, L"源是只读光盘"},
        {0x8B, L"源是只读光盘"},
        {0x8C, L"源是可写光盘"},
        {0x8D, L"源是可写光盘"},
        {0x8E, L"源是可写光盘"},
        {0xB7, L"目标路径无效"},
        {0x402, L"路径无效"},
        {0x10000, L"目标出错"},
    };
    for (const Known& k : known)
        if (k.code == code) return std::wstring(k.text) + L"（" + HexCode(code) + L"）";
    // Shell codes without an entry, such as 0x77, get a general message with the code instead of
    // an unrelated system text.
    if ((code >= 0x71 && code <= 0xB7) || code == 0x402 || code >= 0x10000)
        return L"文件操作失败（" + HexCode(code) + L"）";
    return SystemErrorText(static_cast<DWORD>(code));
}

// Returns true or throws. FOF_ALLOWUNDO selects the recycle bin and needs a full path to take
// effect; the other flags suppress the confirmation and the progress window.
bool DeleteToRecycleBin(const std::wstring& path) {
    std::wstring from = path + L'\0'; // the list ends with two nulls
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT;
    int rc = SHFileOperationW(&op);
    // The result is the code; the thread's last error is not set by the operation.
    if (rc != 0) throw BrevError(FileOperationErrorText(rc));
    // An aborted operation can still return 0, so it is tested separately and reported with the
    // table's text for 0x75.
    if (op.fAnyOperationsAborted) throw BrevError(FileOperationErrorText(0x75));
    return true;
}

std::wstring TextOrDefault(const std::wstring& text, const std::wstring& defaultValue) {
    return text.empty() ? defaultValue : text;
}

// The first differing part decides: 1.10 is newer than 1.9 because 10 > 9, while 1.0 and 1 are
// equal and give false. _wtoi64 reads leading digits, so 3b counts as 3 and a part without digits
// as 0.
bool IsNewerVersion(const std::wstring& published, const std::wstring& installed) {
    std::vector<std::wstring> a = SplitString(published, L"."), b = SplitString(installed, L".");
    for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
        long long x = i < a.size() ? _wtoi64(a[i].c_str()) : 0;
        long long y = i < b.size() ? _wtoi64(b[i].c_str()) : 0;
        if (x != y) return x > y;
    }
    return false;
}

// Removes everything up to U+0020, tabs and line breaks included; the ideographic space U+3000
// stays.
std::wstring Trim(std::wstring_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned>(s[b]) <= L' ') ++b;
    while (e > b && static_cast<unsigned>(s[e - 1]) <= L' ') --e;
    return std::wstring(s.substr(b, e - b));
}

bool IsEmptyNumberText(std::wstring_view s) { return Trim(s).empty(); }

// Converts in place, character for character, so the length is unchanged; ReplaceNoCase depends on
// that.
std::wstring LowerCase(std::wstring_view s) {
    std::wstring r(s);
    if (!r.empty()) CharLowerBuffW(r.data(), static_cast<DWORD>(r.size()));
    return r;
}

// Positions found in the lower-case copy are applied to the original, so the text between hits
// keeps its case. The search resumes after each hit in the source, so inserted text is not
// searched again and replacing a by aa ends.
std::wstring ReplaceNoCase(const std::wstring& s, const std::wstring& from, const std::wstring& to) {
    if (from.empty()) return s;
    const std::wstring ls = LowerCase(s), lf = LowerCase(from);
    std::wstring r;
    size_t pos = 0;
    for (size_t hit; (hit = ls.find(lf, pos)) != std::wstring::npos; pos = hit + from.size()) r += s.substr(pos, hit - pos) + to;
    return r + s.substr(pos);
}

// A path that is missing or cannot be queried gives false, and so does a folder.
bool FileExists(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Searches each folder twice: with the mask for files, then with * for subfolders, whose names
// need not match the mask. A folder that cannot be listed is passed over without an error.
void ForEachFileIn(const std::wstring& folder, const std::wstring& mask,
                   const std::function<void(const std::wstring& path)>& found) {
    const std::wstring base = IncludeTrailingBackslash(folder);
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((base + mask).c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) found(base + fd.cFileName);
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    h = FindFirstFileW((base + L"*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    // The entries . and .. must be skipped, or the recursion would revisit the same folders.
    do {
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && wcscmp(fd.cFileName, L".") != 0 &&
            wcscmp(fd.cFileName, L"..") != 0)
            ForEachFileIn(base + fd.cFileName, mask, found);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

std::wstring ExtractFileName(const std::wstring& path) {
    size_t i = path.find_last_of(L"\\:");
    return i == std::wstring::npos ? path : path.substr(i + 1);
}

std::wstring ExtractFileDir(const std::wstring& path) {
    size_t i = path.find_last_of(L"\\:");
    if (i == std::wstring::npos) return {};
    // C:\a\b.txt gives C:\a, but C:\b.txt keeps its backslash, because C: alone means the current
    // folder of that drive.
    if (i > 0 && path[i] == L'\\' && path[i - 1] != L':' && path[i - 1] != L'\\') return path.substr(0, i);
    return path.substr(0, i + 1);
}

// The separators are part of the search so that a dot in a folder name does not count: C:\a.b\c
// has no extension.
std::wstring ExtractFileExt(const std::wstring& path) {
    size_t i = path.find_last_of(L".\\:");
    return i == std::wstring::npos || path[i] != L'.' ? std::wstring() : path.substr(i);
}

std::wstring IncludeTrailingBackslash(const std::wstring& path) {
    return !path.empty() && path.back() == L'\\' ? path : path + L"\\";
}

std::wstring ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A result equal to the buffer size means the path was cut, so the buffer is doubled and
        // the call repeated.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    // If no path was obtained, npos + 1 wraps to 0 and the result is empty.
    return path.substr(0, path.find_last_of(L'\\') + 1);
}
