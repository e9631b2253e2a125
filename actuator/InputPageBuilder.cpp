/*
 * Turns the input page stored in a project into an HTML file and shows it in the host's browser.
 * BuildInputPage leads the way: it reads the ProjInfo row, lets the password and version checks
 * refuse the project, and starts the endpoint before it makes the page, because the page's script
 * carries the port. The text functions turn variable names into change handlers and fill the
 * markers of the template. Apart from message boxes, the window, endpoint and browser are reached
 * through the callbacks of InputPageHost.
 */
#include "InputPageBuilder.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "BrevError.h"
#include "ConstUnit.h"
#include "Database.h"
#include "InputPageEndpoint.h"
#include "MessageBox.h"
#include "commonfunction.h"

using nlohmann::ordered_json;

namespace {

// Changes A to Z only and does not depend on the locale; other letters have to match exactly.
wchar_t LowerAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? c + (L'a' - L'A') : c; }

// A control name inside a double-quoted JavaScript string.
std::wstring JsString(const std::wstring& s) {
    std::wstring out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash or quote gets a backslash in front, and line breaks become the escapes \n
        // and \r, since a raw one would end the string literal with a syntax error.
        wchar_t c = s[i];
        if (c == L'\\' || c == L'"') out += L'\\';
        if (c == L'/' && i > 0 && s[i - 1] == L'<') out += L'\\'; // no "</script>" inside the block
        if (c == L'\n') {
            out += L"\\n";
            continue;
        }
        if (c == L'\r') {
            out += L"\\r";
            continue;
        }
        out += c;
    }
    return out;
}

// An id selector for any name: characters with a meaning in selectors are escaped.
std::wstring SelectorId(const std::wstring& name) {
    static const std::wstring meta = L"!\"#$%&'()*+,./:;<=>?@[\\]^`{|}~ ";
    std::wstring out;
    for (wchar_t c : name) {
        // The backslash is in the list itself, so one that belongs to the name is escaped as well.
        // The name a.b becomes a\.b; without that, the selector would look for id a with class b.
        if (meta.find(c) != std::wstring::npos) out += L'\\';
        out += c;
    }
    return out;
}

std::wstring PageFileName() { return GetTempFileNameEx(L"~UIHtml", L".html"); }

// Removes the page file however the wait ends.
struct TempFile {
    std::wstring path;
    ~TempFile() {
        if (!path.empty()) DeleteFileW(path.c_str());
    }
};

} // namespace

void WriteUtf8WithBom(const std::wstring& path, const std::wstring& text) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw BrevError(L"无法创建文件 " + path);
    // The three leading bytes are the UTF-8 byte order mark, from which the browser knows the
    // encoding of a file that comes without HTTP headers.
    std::string bytes = "\xEF\xBB\xBF" + WideToUtf8(text);
    DWORD written = 0;
    BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // Closed before the result is tested, so the handle does not leak when the next line throws.
    CloseHandle(h);
    if (!ok || written != bytes.size()) throw BrevError(L"无法写入文件 " + path);
}

ProjInfoRow ReadProjInfo(db::Connection& project) {
    db::Statement st = project.Prepare(
        L"SELECT ReadPassword, Version, projname, UIWidth, UIHeight, UIVars, UIhtml FROM ProjInfo WHERE id = 1");
    ProjInfoRow row;
    // Without a row of id 1 the caller gets the defaults of ProjInfoRow and no error.
    if (!st.Step()) return row;
    row.readPassword = st.Text(0);
    row.version = static_cast<int>(st.Int(1));
    row.projname = st.Text(2);
    row.uiWidth = static_cast<int>(st.Int(3));
    row.uiHeight = static_cast<int>(st.Int(4));
    row.uiVars = st.Text(5);
    row.uiHtml = st.Text(6);
    return row;
}

// Sizes out of range are pulled to the nearest limit: 300 becomes 560 and 2000 becomes 1280.
int ClampPageWidth(int uiWidth) { return std::clamp(uiWidth, 560, 1280); }
int ClampPageHeight(int uiHeight) { return std::clamp(uiHeight, 440, 1024); }

std::wstring InputPageScript(const std::wstring& uiVarsJson, int port) {
    std::wstring s;
    auto line = [&](const std::wstring& l) { s += l + L"\r\n"; };
    line(L"<script>");
    line(L"<!--");
    line(L"function setAction() {");
    // A project without page controls has no variables (empty or not JSON): no handlers.
    ordered_json vars = ordered_json::parse(WideToUtf8(uiVarsJson), nullptr, false);
    // With exceptions turned off, text that does not parse gives a value that is no object.
    // setAction is then written with an empty body, so a call to it still works.
    if (vars.is_object()) {
        for (const auto& [key, member] : vars.items()) {
            if (!member.is_object() || !member.contains("varname") || !member["varname"].is_string()) continue;
            std::wstring name = Utf8ToWide(member["varname"].get<std::string>());
            // The selector is escaped twice, first for the selector and then for the string: a.b
            // becomes a\.b and then a\\.b, which JavaScript reads back as a\.b. data_filter gets
            // the plain name as its id.
            line(L"   $(\"#" + JsString(SelectorId(name)) + L"\").change( function() { " + L"data_filter(\"" +
                 JsString(name) + L"\"); });");
        }
    }
    line(L"}");
    line(L"function data_filter(id){");
    line(L"  $.ajax({");
    line(L"    type: \"POST\",");
    line(L"    url: \"http://127.0.0.1:" + std::to_wstring(port) + L"/\",");
    line(L"    dataType: \"json\",");
    line(L"    data: {\"action\": \"datafilter\",");
    line(L"      \"input\":encodeURI(getJSONVal()),");
    line(L"      \"id\":id,");
    line(L"      \"r\":Math.random()");
    line(L"    },");
    line(L"    timeout:15*1000,");
    line(L"    success: function(x){");
    line(L"      if (x[\"result\"]==\"success\"){");
    line(L"        runoutput(x.output);");
    line(L"      }else if(x[\"result\"]==\"failure\"){");
    line(L"        alert(x[\"message\"]);");
    line(L"      }");
    line(L"    }");
    line(L"  });");
    line(L"}");
    line(L"//-->");
    line(L"</script>");
    return s;
}

std::wstring ReplaceIgnoreCase(const std::wstring& text, const std::wstring& marker, const std::wstring& by) {
    // An empty marker would be found at the same place again and again, and the loop would not
    // end.
    if (marker.empty()) return text;
    auto eq = [](wchar_t a, wchar_t b) { return LowerAscii(a) == LowerAscii(b); };
    std::wstring out;
    auto at = text.begin();
    for (;;) {
        auto hit = std::search(at, text.end(), marker.begin(), marker.end(), eq);
        out.append(at, hit);
        if (hit == text.end()) break;
        out += by;
        // The search goes on behind the marker in the source text, so inserted text is not
        // searched and may contain the marker itself.
        at = hit + marker.size();
    }
    return out;
}

std::wstring InputPageDocument(const std::wstring& templ, const std::wstring& script, const std::wstring& uiHtml,
                               const std::wstring& resourceBase) {
    // The page goes in first, so that <#ReplacePath> markers inside the project's own HTML are
    // filled by the second pass too.
    std::wstring doc = ReplaceIgnoreCase(templ, L"<#Replace>", script + uiHtml);
    return ReplaceIgnoreCase(doc, L"<#ReplacePath>", resourceBase);
}

std::wstring ResourceBase(const std::wstring& modulePath) { return L"res://" + modulePath + L"/"; }

bool BuildInputPage(const InputPageHost& host) {
    ProjInfoRow info = ReadProjInfo(*host.project);

    // A project with a password is also refused when the host offers no way to ask for it.
    if (!info.readPassword.empty() && !(host.askRunPassword && host.askRunPassword())) {
        ui::ShowMessageBox(host.owner, L"打开失败！", L"错误", MB_OK | MB_ICONERROR);
        host.closeWindow();
        return false;
    }
    if (info.version > kNewestProjectVersion) {
        std::wstring text = L"该项目包含最新版 Brevanto 才能执行的内容。最新版下载地址：" + host.homePage +
                            L"，是否现在前往主页下载？";
        if (ui::ShowMessageBox(host.owner, text, L"警告", MB_OKCANCEL | MB_ICONWARNING) == IDOK && host.openHomePage)
            host.openHomePage();
        host.closeWindow();
        return false;
    }

    bool listening = false;
    int port = host.startEndpoint(listening);
    // Without a port the page is still built and shown; only the requests of data_filter go
    // unanswered.
    if (!listening && host.reportNoPort) host.reportNoPort(kNoInputPagePortText);

    host.setGroupCaption(info.projname);
    host.setPageSize(ClampPageWidth(info.uiWidth), ClampPageHeight(info.uiHeight));

    std::wstring templ;
    try {
        templ = host.loadTemplate();
    } catch (const BrevError& e) {
        ui::ShowError(host.owner, e.Text());
        // True although there is no page: the project was not refused, so the window stays open.
        return true;
    }
    std::wstring doc = InputPageDocument(templ, InputPageScript(info.uiVars, port), info.uiHtml, host.resourceBase);

    // Takes charge of the path before the file is written, so that the file is also removed when
    // writing or navigating throws.
    TempFile page{host.pageFileName ? host.pageFileName() : PageFileName()};
    WriteUtf8WithBom(page.path, doc);
    host.navigate(page.path);
    DWORD start = GetTickCount();
    // The file has to stay until the browser has loaded it; 4 is the complete state. The unsigned
    // difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it gives 32. After
    // the time limit the file is removed all the same.
    while (host.readyState() != 4 && GetTickCount() - start < host.readyTimeoutMs) {
        Sleep(10);
        if (host.processMessages) host.processMessages();
    }
    return true;
}
