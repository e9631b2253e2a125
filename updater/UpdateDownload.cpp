/*
 * Fetches the published version record over HTTPS, parses it, and judges whether a download
 * address may be opened. FetchVersionRecord drives the first part: DownloadRecord starts
 * DownloadNow on a detached thread and waits a limited time, the body passes through a temporary
 * file, and ParseVersionRecord turns it into a VersionRecord. Each failure along this path is
 * raised as an exception, so a returned record is complete. CheckDownloadUrl stands apart from the
 * network code and works on the text alone, with IsAuthority and IsPathAndQuery as its two halves.
 */
#include "UpdateDownload.h"

#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "BrevError.h"
#include "ConstUnit.h"
#include "commonfunction.h"

namespace {

// Owns one WinHTTP handle and closes it at the end of its scope. Copying is disabled because two
// owners would close the same handle twice. In DownloadNow the destructors run in reverse order:
// request, connection, session.
struct InternetHandle {
    HINTERNET h = nullptr;
    explicit InternetHandle(HINTERNET handle) : h(handle) {}
    ~InternetHandle() {
        if (h) WinHttpCloseHandle(h);
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
};

[[noreturn]] void Fail(const wchar_t* step) {
    throw BrevError(std::wstring(L"Update check: ") + step + L" failed (" + std::to_wstring(GetLastError()) + L")");
}

struct CrackedUrl {
    INTERNET_SCHEME scheme = 0;
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring pathAndQuery;
};

bool Crack(const std::wstring& url, CrackedUrl& out) {
    URL_COMPONENTSW uc{sizeof(uc)};
    // A length of -1 with a null pointer asks WinHttpCrackUrl to return pointers into the given
    // string instead of filling buffers. The parts are not zero-terminated and live only as long
    // as url, so they are copied below with their lengths.
    uc.dwHostNameLength = static_cast<DWORD>(-1);
    uc.dwUrlPathLength = static_cast<DWORD>(-1);
    uc.dwExtraInfoLength = static_cast<DWORD>(-1);
    uc.dwSchemeLength = static_cast<DWORD>(-1);
    if (url.empty() || !WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &uc)) return false;
    out.scheme = uc.nScheme;
    out.host.assign(uc.lpszHostName, uc.dwHostNameLength);
    out.port = uc.nPort;
    out.pathAndQuery.assign(uc.lpszUrlPath, uc.dwUrlPathLength);
    out.pathAndQuery.append(uc.lpszExtraInfo, uc.dwExtraInfoLength);
    // A request needs a path, so an address that names just a host asks for the root.
    if (out.pathAndQuery.empty()) out.pathAndQuery = L"/";
    return !out.host.empty();
}

// Deletes the temporary file when the check is done, however it ends.
struct TempFileGuard {
    std::wstring path;
    ~TempFileGuard() {
        if (!path.empty()) DeleteFileW(path.c_str());
    }
};

} // namespace

std::wstring SecureRecordUrl(const std::wstring& url) {
    CrackedUrl u;
    if (!Crack(url, u)) return L"";
    if (u.scheme == INTERNET_SCHEME_HTTP) {
        if (u.port == INTERNET_DEFAULT_HTTP_PORT) u.port = INTERNET_DEFAULT_HTTPS_PORT;
    } else if (u.scheme != INTERNET_SCHEME_HTTPS) {
        return L"";
    }
    // A colon in the host means an IPv6 literal, which needs brackets so that its colons are not
    // taken for the one before the port.
    std::wstring host = u.host.find(L':') != std::wstring::npos ? L"[" + u.host + L"]" : u.host;
    std::wstring port = u.port == INTERNET_DEFAULT_HTTPS_PORT ? L"" : L":" + std::to_wstring(u.port);
    return L"https://" + host + port + u.pathAndQuery;
}

namespace {

// Does the whole request on the calling thread and may block longer than limits.totalMs, since the
// deadline is looked at between reads; DownloadRecord enforces the real bound.
std::string DownloadNow(const std::wstring& url, const DownloadLimits& limits) {
    const std::wstring secure = SecureRecordUrl(url);
    CrackedUrl u;
    // The rewritten address is split again, so host, port and path come from the https form and
    // not from the text passed in.
    if (secure.empty() || !Crack(secure, u)) throw BrevError(L"Update check: not an http or https address: " + url);
    const ULONGLONG deadline = GetTickCount64() + limits.totalMs;

    InternetHandle session(WinHttpOpen(kUpdateUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                       WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session.h) Fail(L"WinHttpOpen");
    // The four times are for name resolution, connecting, sending and receiving, in that order.
    // Each bounds a single step, so together they can exceed the total limit.
    if (!WinHttpSetTimeouts(session.h, limits.connectMs, limits.connectMs, limits.receiveMs, limits.receiveMs))
        Fail(L"WinHttpSetTimeouts");
    InternetHandle connection(WinHttpConnect(session.h, u.host.c_str(), u.port, 0));
    if (!connection.h) Fail(L"WinHttpConnect");
    InternetHandle request(WinHttpOpenRequest(connection.h, L"GET", u.pathAndQuery.c_str(), nullptr,
                                              WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
    if (!request.h) Fail(L"WinHttpOpenRequest");
    // A redirect may not leave HTTPS.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    WinHttpSetOption(request.h, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy));
    const std::wstring headers = std::wstring(L"Accept-Charset: ") + kUpdateAcceptCharset;
    if (!WinHttpAddRequestHeaders(request.h, headers.c_str(), static_cast<DWORD>(headers.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
        Fail(L"WinHttpAddRequestHeaders");
    if (!WinHttpSendRequest(request.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
        Fail(L"WinHttpSendRequest");
    if (!WinHttpReceiveResponse(request.h, nullptr)) Fail(L"WinHttpReceiveResponse");

    DWORD status = 0, size = sizeof(status);
    if (!WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        Fail(L"WinHttpQueryHeaders");
    // WinHTTP has already followed the redirects it allows, so a 3xx status that arrives here is
    // an answer without a usable body.
    if (status < 200 || status > 299) throw BrevError(L"Update check: HTTP status " + std::to_wstring(status));

    std::string body;
    char buf[4096];
    for (;;) {
        if (GetTickCount64() > deadline) throw BrevError(L"Update check: the server took too long");
        DWORD read = 0;
        if (!WinHttpReadData(request.h, buf, sizeof(buf), &read)) Fail(L"WinHttpReadData");
        if (read == 0) break;
        // Tested before appending, so the body never grows past the limit. With 65536 allowed, a
        // body of exactly that size passes and one more byte throws.
        if (body.size() + read > limits.maxBodyBytes) throw BrevError(L"Update check: the answer is too long");
        body.append(buf, read);
    }
    return body;
}

} // namespace

std::string DownloadRecord(const std::wstring& url, const DownloadLimits& limits) {
    // WinHTTP does not bound every wait (a server that never finishes the TLS handshake keeps
    // it waiting), so the request runs on a thread of its own and is left behind when late.
    // The thread only fills a slot it shares with us and never throws: it may still run while
    // the program ends, and an exception escaping it would abort the program.
    struct Slot {
        std::mutex mutex;
        std::condition_variable ready;
        bool done = false;
        std::string body;
        std::exception_ptr error;
    };
    // Shared ownership keeps the slot alive for whichever side finishes last. The thread also
    // takes url and limits by value, because the caller's objects may be gone when a late request
    // ends.
    auto slot = std::make_shared<Slot>();
    std::thread([slot, url, limits] {
        std::string body;
        std::exception_ptr error;
        try {
            body = DownloadNow(url, limits);
        } catch (...) {
            error = std::current_exception();
        }
        {
            // The request ran without the lock; just the handover is guarded. Setting done
            // together with the result means that a waiter who sees done also sees body and error.
            std::lock_guard lock(slot->mutex);
            slot->body = std::move(body);
            slot->error = error;
            slot->done = true;
        }
        slot->ready.notify_all();
    }).detach();
    std::unique_lock lock(slot->mutex);
    // The predicate covers both a thread that finished before the wait began and a spurious
    // wake-up. On a timeout this side gives up its share of the slot, and the thread's later
    // result is dropped with it.
    if (!slot->ready.wait_for(lock, std::chrono::milliseconds(limits.totalMs), [&] { return slot->done; }))
        throw BrevError(L"Update check: the server took too long");
    if (slot->error) std::rethrow_exception(slot->error);
    return std::move(slot->body);
}

VersionRecord ParseVersionRecord(const std::string& utf8) {
    std::string text = utf8.rfind("\xEF\xBB\xBF", 0) == 0 ? utf8.substr(3) : utf8;
    // With exceptions turned off, malformed text yields a discarded value, so broken JSON and JSON
    // of another kind end in the same BrevError.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw BrevError(L"Update check: the answer is not a JSON object");
    // Looks up one required text member. A missing member and one of another type, such as a
    // number for ver, are both refused, while an empty string is accepted.
    auto member = [&j](const char* name) {
        auto it = j.find(name);
        if (it == j.end() || !it->is_string())
            throw BrevError(L"Update check: the answer has no text member " + Utf8ToWide(name));
        return Utf8ToWide(it->get<std::string>());
    };
    return {member("ver"), member("whatisnew"), member("url")};
}

VersionRecord FetchVersionRecord(const std::wstring& url, const DownloadLimits& limits) {
    std::string body = DownloadRecord(url, limits);
    // Declared before the file is opened, so the guard covers every throw below. Each handle is
    // closed before its result is tested, because Windows would not delete a file that is still
    // open here.
    TempFileGuard file{GetTempFileNameEx(L"~btver")};
    HANDLE f = CreateFileW(file.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (f == INVALID_HANDLE_VALUE) Fail(L"writing the record");
    DWORD written = 0;
    BOOL ok = WriteFile(f, body.data(), static_cast<DWORD>(body.size()), &written, nullptr);
    CloseHandle(f);
    if (!ok || written != body.size()) Fail(L"writing the record");
    std::string back;
    f = CreateFileW(file.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) Fail(L"reading the record");
    // Sized from the body that was sent to disk, so a shorter read is noticed below. An empty body
    // skips ReadFile, passes with 0 equal to 0, and is then refused by the parser.
    back.resize(body.size());
    DWORD read = 0;
    ok = back.empty() || ReadFile(f, back.data(), static_cast<DWORD>(back.size()), &read, nullptr);
    CloseHandle(f);
    if (!ok || read != back.size()) Fail(L"reading the record");
    return ParseVersionRecord(back);
}

namespace {

bool IsAlnum(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9'); }
bool IsHex(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }

// host [":" port], the host a name of letters, digits, "-" and "." or an IPv6 literal in
// brackets; no user name (an "@" here could make the address read as another site).
bool IsAuthority(std::wstring_view a) {
    std::wstring_view host = a, port;
    if (!a.empty() && a[0] == L'[') {
        size_t close = a.find(L']');
        // The shortest literal is "::", whose closing bracket is at index 3, so anything shorter
        // is refused. For "[::1]:8443" the bracket is at 4, the colon at 5 and the port starts at
        // 6.
        if (close == std::wstring_view::npos || close < 3) return false;
        for (wchar_t c : a.substr(1, close - 1))
            if (!IsHex(c) && c != L':' && c != L'.') return false;
        host = a.substr(0, close + 1);
        if (close + 1 < a.size()) {
            if (a[close + 1] != L':') return false;
            port = a.substr(close + 2);
            if (port.empty()) return false;
        }
    } else {
        size_t colon = a.find(L':');
        // Splits at the first colon. A second one ends up in the port and fails the digit test
        // below, so an IPv6 address without brackets is refused. A colon with nothing after it is
        // refused as well.
        if (colon != std::wstring_view::npos) {
            host = a.substr(0, colon);
            port = a.substr(colon + 1);
            if (port.empty()) return false;
        }
        if (host.empty() || host.front() == L'.' || host.front() == L'-') return false;
        for (wchar_t c : host)
            if (!IsAlnum(c) && c != L'-' && c != L'.') return false;
    }
    // Five digits give at most 99999, so value cannot overflow before the range test, which then
    // turns away 0 and 65536. No port at all is fine.
    if (port.size() > 5) return false;
    unsigned value = 0;
    for (wchar_t c : port) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + (c - L'0');
    }
    return port.empty() || (value >= 1 && value <= 65535);
}

// Path, query and fragment: the characters that an address may carry as they are; every
// other character must come percent-encoded.
bool IsPathAndQuery(std::wstring_view p) {
    static constexpr std::wstring_view kAllowed = L"-._~!$&'()*+,;=:@/?#";
    if (!p.empty() && p[0] != L'/' && p[0] != L'?' && p[0] != L'#') return false;
    for (size_t i = 0; i < p.size(); ++i) {
        wchar_t c = p[i];
        if (c == L'%') {
            // A percent sign needs two hex digits after it: "%2F" passes, while "%2" at the end of
            // the text and "%zz" are refused. The index then skips the digits.
            if (i + 2 >= p.size() || !IsHex(p[i + 1]) || !IsHex(p[i + 2])) return false;
            i += 2;
        } else if (!IsAlnum(c) && kAllowed.find(c) == std::wstring_view::npos) {
            return false;
        }
    }
    return true;
}

} // namespace

// The scheme decides what kind of address it is, but that answer is given only after the rest has
// passed the same tests for both schemes. The scheme is compared without regard to case.
DownloadUrl CheckDownloadUrl(const std::wstring& url) {
    const std::wstring u = Trim(url);
    if (u.size() > 2048) return DownloadUrl::Refused;
    size_t start;
    DownloadUrl kind;
    if (LowerCase(u.substr(0, 8)) == L"https://") {
        start = 8;
        kind = DownloadUrl::Secure;
    } else if (LowerCase(u.substr(0, 7)) == L"http://") {
        start = 7;
        kind = DownloadUrl::NotSecure;
    } else {
        return DownloadUrl::Refused;
    }
    std::wstring_view rest = std::wstring_view(u).substr(start);
    size_t end = rest.find_first_of(L"/?#");
    // The authority ends at the first slash, question mark or hash. Without one, end is npos and
    // substr takes the whole rest, so a bare host is accepted.
    if (!IsAuthority(rest.substr(0, end))) return DownloadUrl::Refused;
    if (end != std::wstring_view::npos && !IsPathAndQuery(rest.substr(end))) return DownloadUrl::Refused;
    return kind;
}
