#pragma once
// The input page's endpoint: a small HTTP server on 127.0.0.1 that runs a control's script
// (in a helper process, PageScriptHosts.h) when the page reports a change, and hands out
// breveditor's resources by path.
// Requests are answered on the server's threads; project-database reads and debug-window
// lines are carried over to the thread that started the endpoint (the window's thread),
// which must keep processing window messages while the endpoint listens.
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

class MainThreadQueue;
class PageScriptHosts;
struct ScriptError;
namespace db {
class Connection;
}

// Largest request body the loopback servers take.
constexpr size_t kMaxRequestBodyBytes = 1 << 20;

constexpr int kFirstInputPagePort = 6480;
constexpr int kLastInputPagePort = 6490;
// Shown in the window and the debug window when none of the ports could be bound.
constexpr const wchar_t* kNoInputPagePortText = L"输入页面服务无法启动：端口 6480 至 6490 都已被占用，页面的控件事件将没有响应。";

// What the endpoint needs from its window. The database and debug-window functions run on
// the window's thread.
struct InputPageServices {
    // The control's script (ServerFormula.Formula), or nothing when it has none.
    std::function<std::optional<std::wstring>(const std::wstring& editName)> findServerFormula;
    std::function<int(const std::wstring& key)> readConfigInt;
    std::function<std::wstring(const std::wstring& key)> readConfigStr;
    // Both empty outside the debug run.
    std::function<void()> debugClear;
    std::function<void(const std::wstring&)> debugLine;
    // The project file: AccessPath is relative to its folder.
    std::wstring projectFile;
    // The module whose resources are served and whose VBSCode starts every request program;
    // empty: this program's own (Actupack).
    std::wstring resourceModule = L"breveditor.dll";
    // Actupack's earlier form: every request is a form request, the action is compared
    // exactly and every reply carries the datafilter content type.
    bool earlierForm = false;
    // Largest request body accepted.
    size_t maxBodyBytes = kMaxRequestBodyBytes;
    // The program that runs the control scripts when started with kRunScriptHostSwitch
    // (RunScriptHost.h), and how long one may work: the page gives up on a request after 15 s.
    std::wstring scriptHost;
    DWORD scriptLimitMs = 15000;
    // A control script failed. Called on a server thread: the window shows the script error
    // box later, on its own thread; the request does not wait for it.
    std::function<void(const ScriptError&)> scriptError;
};

// The message of the failure reply when a control's script ran past the limit, and when its
// helper went away; the page shows it.
std::wstring ScriptTimedOutText(const std::wstring& control, DWORD limitMs);
std::wstring ScriptLostText(const std::wstring& control);

class InputPageEndpoint {
public:
    explicit InputPageEndpoint(InputPageServices services);
    ~InputPageEndpoint();
    InputPageEndpoint(const InputPageEndpoint&) = delete;
    InputPageEndpoint& operator=(const InputPageEndpoint&) = delete;

    // Listens on the first free port from 6480 to 6490 and returns it; when none is free the
    // result is 6490 and Listening() is false. Call on the window's thread.
    int Start();
    // Ends the scripts at work with their helpers, so it returns within a few seconds.
    void Stop();
    bool Listening() const { return listening_; }
    int Port() const { return port_; }

private:
    void IdHTTPServerCommandGet(const httplib::Request& request, httplib::Response& response);
    bool ServeResourceRequest(const std::string& path, httplib::Response& response);
    void DataFilter(const httplib::Request& request, httplib::Response& response);
    void DebugLine(const std::wstring& line);
    void OnMain(const std::function<void()>& fn);

    InputPageServices services_;
    std::unique_ptr<MainThreadQueue> mainThread_;
    std::unique_ptr<PageScriptHosts> scripts_;
    std::unique_ptr<httplib::Server> server_;
    std::unique_ptr<class ServerThread> thread_;
    int port_ = kFirstInputPagePort;
    bool listening_ = false;
};

// ServerFormula.Formula of the first row for the control, creating the table when missing.
std::optional<std::wstring> FindServerFormula(db::Connection& conn, const std::wstring& editName);

// The request program: prelude, GetResultFunc over the page values and the control's script,
// and GetDatabase with the connection line (empty: none). Throws when pageValues is not an object.
std::wstring BuildResultProgram(const std::wstring& prelude, const nlohmann::ordered_json& pageValues,
                                const std::wstring& script, const std::wstring& connectionLine);

// The ConnStr line of GetDatabase for the option cbdatabasetype; accessPath is already resolved.
// Empty for no database; missingAccess is set when the Access file does not exist.
std::wstring GetDatabaseConnectionLine(int databaseType, const std::wstring& accessPath,
                                       const std::wstring& server, const std::wstring& user,
                                       const std::wstring& password, const std::wstring& database,
                                       bool* missingAccess = nullptr);

// The inverse of the page's encodeURI: %XX sequences become bytes, a plus sign stays.
std::string PercentDecode(std::string_view text);

// Whether a request's Host header names the endpoint itself (127.0.0.1 or localhost with its
// port): a page elsewhere whose name was made to point at 127.0.0.1 sends its own name.
bool IsEndpointHost(std::string_view host, int port);
// The loopback servers' first step: a request whose Host is not the server listening on
// `port` gets 403 and nothing else (true).
bool RefuseOtherHost(const httplib::Request& request, int port, httplib::Response& response);

// The loopback servers' bound on what a request makes them read: a body is read only when its
// length is given and at most maxBytes. Any other gets 413 (too long) or 411 (no length given)
// before a byte of it is read, and the connection ends with that reply.
void LimitRequestBodies(httplib::Server& server, size_t maxBytes);

// A resource of a module (empty: this program), by type and name without regard to letter case.
// Nothing when it does not exist; error then holds the text of the failed lookup.
std::optional<std::string> LoadModuleResource(const std::wstring& module, const std::wstring& type,
                                              const std::wstring& name, std::wstring* error = nullptr);
std::optional<std::string> LoadModuleResource(HMODULE module, const std::wstring& type, const std::wstring& name,
                                              std::wstring* error = nullptr);

// The resource protocol of the loopback servers (the endpoint and the design program's editor
// server): the path's last piece, trimmed, names the resource and the piece before it its type.
// Found: the bytes with the MIME type of the name's extension and charset utf-8; missing: 404
// with the lookup's text. The path "/" is no resource: false and the response is untouched.
bool ServeModuleResource(HMODULE module, const std::string& path, httplib::Response& response);
// The same with the module loaded by file name for this request (empty: this program).
bool ServeModuleResource(const std::wstring& module, const std::string& path, httplib::Response& response);

// A template of type HTML (zlib-compressed) of a module as text: UTF-8 with a byte-order
// mark, otherwise the ANSI code page. Throws BrevError when the module has no such resource.
std::wstring LoadHtmlTemplate(const std::wstring& module, const std::wstring& name);
