#pragma once
// The published version record: fetched over HTTPS only, with the server's certificate
// checked by the system, bounded in time and size, and parsed from its JSON text.
#include <string>

struct VersionRecord {
    std::wstring ver;       // the published version
    std::wstring whatisnew; // the changes, shown as they are
    std::wstring url;       // the download page
};

// The request headers of the update check.
inline constexpr wchar_t kUpdateUserAgent[] =
    L"Mozilla/5.0 (Windows NT 6.1; zh-CN; rv:1.9.2.10) Gecko/20100914 Firefox/3.6.10";
inline constexpr wchar_t kUpdateAcceptCharset[] = L"GB2312,utf-8;q=0.7,*;q=0.7";

struct DownloadLimits {
    int connectMs = 10000;
    int receiveMs = 10000;          // each wait for the server
    int totalMs = 15000;            // the whole request, whatever WinHTTP does
    size_t maxBodyBytes = 64 * 1024; // a version record is a few hundred bytes
};

// The address that is requested for `url`: https as it is; http moved to https (port 80
// becomes 443, another port stays); empty for any other address.
std::wstring SecureRecordUrl(const std::wstring& url);

// GETs the address (see SecureRecordUrl) and returns the body when the status is 2xx.
// Throws BrevError on any failure: refused address, connection, certificate, time limit,
// status, a body over the limit.
std::string DownloadRecord(const std::wstring& url, const DownloadLimits& limits = {});

// The record from its UTF-8 text (a byte-order mark allowed): a JSON object whose members
// ver, whatisnew and url are texts. Throws BrevError otherwise.
VersionRecord ParseVersionRecord(const std::string& utf8);

// DownloadRecord, the body kept in a temporary file "~btver" for the read-back and deleted
// afterwards whatever happens, then ParseVersionRecord.
VersionRecord FetchVersionRecord(const std::wstring& url, const DownloadLimits& limits = {});

// What the download page's address is. Only a well-formed https address goes to the shell:
// the shell puts it on the browser's command line, in double quotes that a quote, a blank or
// a control character in the address would end (such characters must be percent-encoded).
// An http address of the same form is not secure; anything else is refused.
enum class DownloadUrl { Secure, NotSecure, Refused };
DownloadUrl CheckDownloadUrl(const std::wstring& url);
