/*
 * Answers the input page's HTTP requests on the loopback interface. Start binds a port and runs
 * the server on a thread of its own; each request first has its Host checked, then is served as a
 * module resource or, for the action datafilter, as a script run. DataFilter fetches the control's
 * script and the database settings on the window's thread, has BuildResultProgram join them with
 * the page values into one VBScript program, and turns the result into a JSON reply. Stop must
 * first release whatever the handlers wait for, because it joins the server thread. httplib.h
 * comes first since it brings in winsock2.h, which has to precede windows.h.
 */
#include <httplib.h>

#include "InputPageEndpoint.h"

#include <shlwapi.h>

#include <algorithm>
#include <thread>

#include "BrevError.h"
#include "DLLfunc.h"
#include "Database.h"
#include "MainThreadQueue.h"
#include "PageScriptHosts.h"
#include "commonfunction.h"

using nlohmann::ordered_json;

namespace {

constexpr const char* kDataFilterType = "application/x-javascript; charset=utf-8";
constexpr const char* kTextType = "text/plain; charset=utf-8";

// Cuts spaces and control characters (up to 0x20) from both ends. The unsigned casts matter: UTF-8
// bytes from 0x80 up would be negative as signed chars and would be trimmed too.
std::string TrimA(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

std::wstring Upper(std::wstring s) {
    if (!s.empty()) CharUpperBuffW(s.data(), static_cast<DWORD>(s.size()));
    return s;
}

// Quotes a text as a VBScript string literal by doubling the quotes inside it: a"b becomes "a""b".
std::wstring VbsString(std::wstring_view value) {
    std::wstring out = L"\"";
    for (wchar_t c : value) {
        out += c;
        if (c == L'"') out += L'"';
    }
    return out + L"\"";
}

// Accepts ASCII letters, digits and underscores, starting with a letter: Edit_1 passes, while
// 1Edit, _x and an empty name do not.
bool IsVbsIdentifier(std::wstring_view name) {
    auto letter = [](wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); };
    if (name.empty() || !letter(name[0])) return false;
    return std::all_of(name.begin(), name.end(),
                       [&](wchar_t c) { return letter(c) || (c >= L'0' && c <= L'9') || c == L'_'; });
}

// Member texts as the page writes them; anything else reads as its JSON text, absent as empty.
std::wstring MemberText(const ordered_json& obj, const char* key) {
    // A number 5 gives "5" and true gives "true". A value that is not an object gives an empty
    // text, which lets BuildResultProgram drop such an entry through the name check.
    if (!obj.is_object()) return {};
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return {};
    if (it->is_string()) return Utf8ToWide(it->get_ref<const std::string&>());
    return Utf8ToWide(it->dump());
}

// An HMODULE for one request's resource reads: the named module loaded as data, or this program.
struct ResourceModule {
    HMODULE h = nullptr;
    // Set only for a module this object loaded. GetModuleHandleW adds no reference, so the
    // program's own handle must not be freed.
    bool owned = false;
    explicit ResourceModule(const std::wstring& file) {
        if (file.empty()) {
            h = GetModuleHandleW(nullptr);
        } else {
            // Loading as data maps the file for resource reads without running its DllMain or
            // resolving its imports.
            h = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
            owned = h != nullptr;
        }
    }
    ~ResourceModule() {
        // Resource bytes lie inside the mapped module, so they must have been copied out before
        // this runs.
        if (owned) FreeLibrary(h);
    }
};

std::wstring LastErrorText(DWORD code) {
    wchar_t* buf = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in buf, hence the
    // cast and the LocalFree below. IGNORE_INSERTS is needed because no arguments are passed for
    // placeholders such as %1.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    // System messages end in a line break, which Trim removes. When there is no message, code 126
    // reads "Error 126" and buf is still null, which LocalFree accepts.
    std::wstring text = n ? Trim(std::wstring_view(buf, n)) : L"Error " + std::to_wstring(code);
    LocalFree(buf);
    return text;
}

} // namespace

// ---------------------------------------------------------------- pure pieces

std::string PercentDecode(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A sequence is decoded only when two hex digits follow the percent sign; anything else is
        // copied as it stands. "%41%zz" gives "A%zz", and a "%4" at the end stays "%4". The result
        // is bytes, so a character encoded as several sequences is whole again only after all of
        // them are decoded.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Writes the program in a fixed order: prelude, one object per control, the control's script,
// collection of the results, then GetDatabase. The script runs inside GetResultFunc, so it sees
// the controls as local variables and can change them before their Json is read.
std::wstring BuildResultProgram(const std::wstring& prelude, const ordered_json& pageValues, const std::wstring& script,
                                const std::wstring& connectionLine) {
    if (!pageValues.is_object()) throw BrevError(L"页面数据不是 JSON 对象");
    struct Control {
        std::wstring name, type, value;
    };
    std::vector<Control> controls;
    // The keys of the outer object play no part; each control is described by the varname, vartype
    // and varvalue of its member. The order of the page's JSON is kept, and it becomes the order
    // of the results.
    for (const auto& [key, member] : pageValues.items()) {
        Control c{MemberText(member, "varname"), MemberText(member, "vartype"), MemberText(member, "varvalue")};
        // The name becomes a VBScript variable: anything else would break or change the program.
        if (IsVbsIdentifier(c.name)) controls.push_back(std::move(c));
    }

    std::wstring p = prelude;
    auto line = [&](const std::wstring& l) { p += l + L"\r\n"; };
    // Without this line break, a prelude that does not end in one would run into the Function
    // line.
    if (!p.empty() && p.back() != L'\n') p += L"\r\n";
    line(L"Function GetResultFunc");
    line(L"  Dim Result");
    line(L"  Result = \"\"");
    for (const auto& c : controls) {
        line(L"  Dim " + c.name);
        // HtmlObject is not defined here, so the prelude has to bring the class. For a control
        // Edit1 of type text with the value 5, the lines set Edit1.input = "text" and
        // Edit1.revalue = "5"; type and value go through VbsString, the name is written bare.
        line(L"  Set " + c.name + L" = new HtmlObject");
        line(L"  " + c.name + L".input = " + VbsString(c.type));
        line(L"  " + c.name + L".revalue = " + VbsString(c.value));
    }
    line(script);
    for (const auto& c : controls) {
        // For Edit1 this emits Result = Result & """Edit1"":" & Edit1.Json & ",", which at run
        // time appends "Edit1": followed by the object's JSON and a comma.
        line(L"  Result = Result & \"\"\"" + c.name + L"\"\":\" & " + c.name + L".Json & \",\"");
        line(L"  Set " + c.name + L" = Nothing");
    }
    // Drops the comma after the last control: "Edit1":1,"Edit2":2, becomes {"Edit1":1,"Edit2":2}
    // once the next line adds the braces.
    line(L"  Result = mid(Result,1,len(Result)-1)");
    line(L"  GetResultFunc = \"{\" & Result & \"}\"");
    line(L"End Function");
    line(L"Sub GetDatabase");
    // VBScript ignores letter case in names, so this is the same variable as the ConnStr assigned
    // by the connection line and passed to conn.open.
    line(L"  Dim connstr");
    if (!connectionLine.empty()) line(connectionLine);
    line(L"  Set conn = CreateObject(\"ADODB.Connection\")");
    line(L"  conn.open ConnStr");
    line(L"  If Err Then");
    line(L"    Err.clear");
    line(L"    Err.clear");
    line(L"    Set conn = Nothing");
    line(L"  End If");
    line(L"End Sub");
    return p;
}

// Types 1 and 2 are Access files opened through Jet and ACE, 3 and 4 are SQL Server through two
// providers, and any other number gives no line. The finished connection string is quoted as a
// whole by VbsString.
std::wstring GetDatabaseConnectionLine(int databaseType, const std::wstring& accessPath, const std::wstring& server,
                                       const std::wstring& user, const std::wstring& password,
                                       const std::wstring& database, bool* missingAccess) {
    if (missingAccess) *missingAccess = false;
    auto assign = [](const std::wstring& text) { return L"  ConnStr = " + VbsString(text); };
    switch (databaseType) {
    case 1:
    case 2: {
        // An empty path, a path that cannot be queried and a folder all count as a missing file.
        // The caller gets an empty line plus the flag, which distinguishes this case from having
        // no database configured.
        DWORD attr = accessPath.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(accessPath.c_str());
        if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY)) {
            if (missingAccess) *missingAccess = true;
            return {};
        }
        return assign(databaseType == 1 ? L"Provider = Microsoft.Jet.OLEDB.4.0;Data Source = " + accessPath
                                        : L"Provider = Microsoft.ACE.OLEDB.12.0;Data Source= " + accessPath);
    }
    case 3:
    case 4:
        return assign((databaseType == 3 ? L"Provider = Sqloledb; UID = " : L"Provider = SQLNCLI; UID = ") + user +
                      L"; PWD = " + password + L"; Database = " + database + L"; Data Source = " + server + L";");
    default:
        return {};
    }
}

std::optional<std::wstring> FindServerFormula(db::Connection& conn, const std::wstring& editName) {
    // Creating the table first keeps the query below from failing in a project that has no
    // ServerFormula table yet; such a project simply yields no row.
    conn.Exec(L"CREATE TABLE IF NOT EXISTS \"ServerFormula\" (\"id\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL DEFAULT 0, "
              L"\"EditName\" TEXT, \"FuncName\" TEXT, \"Formula\" TEXT)");
    // When several rows carry the same EditName, the one with the lowest id wins.
    return conn.QueryText(L"SELECT Formula FROM ServerFormula WHERE EditName = ? ORDER BY id LIMIT 1", editName);
}

std::optional<std::string> LoadModuleResource(HMODULE module, const std::wstring& type, const std::wstring& name,
                                              std::wstring* error) {
    // The resource compiler stores names and types in upper case; HTML is its predefined type.
    std::wstring n = Upper(name), t = Upper(type);
    // FindResourceW takes a null module to mean the running program, so a null handle is ruled out
    // here and ends as "not found" instead of searching the wrong module.
    HRSRC r = !module || name.empty() || type.empty() ? nullptr : FindResourceW(module, n.c_str(), t.c_str());
    // A resource of the predefined type is stored under the integer RT_HTML, which the string
    // "HTML" does not match, so a second lookup is needed.
    if (!r && module && t == L"HTML") r = FindResourceW(module, n.c_str(), RT_HTML);
    HGLOBAL g = r ? LoadResource(module, r) : nullptr;
    const void* data = g ? LockResource(g) : nullptr;
    if (!data) {
        if (error) *error = L"Resource " + name + L" not found";
        return std::nullopt;
    }
    // Copies the bytes out of the module's memory, so the result stays valid after the module is
    // freed. The size is passed explicitly because the data may contain zero bytes.
    return std::string(static_cast<const char*>(data), SizeofResource(module, r));
}

std::optional<std::string> LoadModuleResource(const std::wstring& module, const std::wstring& type,
                                              const std::wstring& name, std::wstring* error) {
    ResourceModule m(module);
    if (!m.h) {
        // The code is taken before any string is built, since other calls may overwrite the
        // thread's last error.
        DWORD code = GetLastError();
        if (error) *error = module + L": " + LastErrorText(code);
        return std::nullopt;
    }
    return LoadModuleResource(m.h, type, name, error);
}

namespace {

// 404 with the text of the failed lookup.
void NotFound(const std::wstring& error, httplib::Response& response) {
    response.status = 404;
    response.set_content(WideToUtf8(error), kTextType);
}

} // namespace

// "/JS/Tool.js" asks for the name Tool.js of type JS, and of a longer path only the last two
// pieces count. "/Tool.js" has no type and ends in the 404. A true result means only that the
// response was filled in, be it with the bytes or with the error.
bool ServeModuleResource(HMODULE module, const std::string& path, httplib::Response& response) {
    if (path == "/") return false;
    std::wstring wpath = Utf8ToWide(path);
    size_t last = wpath.rfind(L'/');
    std::wstring name = Trim(last == std::wstring::npos ? wpath : wpath.substr(last + 1));
    std::wstring type;
    // A slash at position 0 has nothing before it, so the type stays empty; the test also keeps
    // last - 1 from wrapping around.
    if (last != std::wstring::npos && last > 0) {
        size_t prev = wpath.rfind(L'/', last - 1);
        size_t from = prev == std::wstring::npos ? 0 : prev + 1;
        type = Trim(wpath.substr(from, last - from));
    }
    std::wstring error;
    std::optional<std::string> bytes = LoadModuleResource(module, type, name, &error);
    if (!bytes) {
        NotFound(error, response);
        return true;
    }
    std::wstring lower = name;
    CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
    // The name is lowered for this lookup so that LOGO.PNG gets the same MIME type as logo.png.
    // Unknown extensions are sent as application/octet-stream.
    const char* mime = httplib::detail::find_content_type(WideToUtf8(lower), {});
    std::string contentType = std::string(mime ? mime : "application/octet-stream") + "; charset=utf-8";
    response.set_content(std::move(*bytes), contentType);
    return true;
}

bool ServeModuleResource(const std::wstring& module, const std::string& path, httplib::Response& response) {
    // Tested before the module is loaded, so "/" is turned down even when the module cannot be
    // opened.
    if (path == "/") return false;
    ResourceModule m(module);
    if (!m.h) {
        DWORD code = GetLastError();
        NotFound(module + L": " + LastErrorText(code), response);
        return true;
    }
    return ServeModuleResource(m.h, path, response);
}

// The port is compared as text and is mandatory: with port 6480, "LocalHost:6480" passes, while
// "localhost" and "localhost:6481" do not.
bool IsEndpointHost(std::string_view host, int port) {
    const size_t colon = host.rfind(':');
    if (colon == std::string_view::npos || host.substr(colon + 1) != std::to_string(port)) return false;
    std::string name(host.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name == "127.0.0.1" || name == "localhost";
}

bool RefuseOtherHost(const httplib::Request& request, int port, httplib::Response& response) {
    // A request without a Host header reads as an empty text, has no colon and is refused as well.
    if (IsEndpointHost(request.get_header_value("Host"), port)) return false;
    response.status = 403;
    response.set_content("Forbidden", kTextType);
    return true;
}

void LimitRequestBodies(httplib::Server& server, size_t maxBytes) {
    server.set_pre_routing_handler([maxBytes](const httplib::Request& request, httplib::Response& response) {
        // Only where the server would go on to read a body.
        if (!httplib::detail::expect_content(request)) return httplib::Server::HandlerResponse::Unhandled;
        int status = 0;
        // A body sent with Transfer-Encoding announces no total length, so it gets 411 even if a
        // Content-Length is present too. A length of exactly maxBytes still passes.
        if (request.has_header("Transfer-Encoding") || !request.has_header("Content-Length")) {
            status = 411;
        } else if (request.get_header_value<uint64_t>("Content-Length") > maxBytes) {
            status = 413; // the length as the server itself would read it
        } else {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        // The body stays unread, so the connection must end: what follows on it is no request.
        // The server ends a connection whose reply's provider gives up, so this one hands over
        // the whole text first.
        response.status = status;
        response.set_header("Connection", "close");
        // The provider runs after this handler has returned, so the text is held by a shared
        // pointer that the lambda copies.
        auto text = std::make_shared<const std::string>(httplib::detail::status_message(status));
        response.set_content_provider(text->size(), kTextType,
                                      [text](size_t offset, size_t length, httplib::DataSink& sink) {
                                          sink.write(text->data() + offset, length);
                                          return false;
                                      });
        return httplib::Server::HandlerResponse::Handled;
    });
}

std::wstring ScriptTimedOutText(const std::wstring& control, DWORD limitMs) {
    // Whole seconds, rounded down: 15000 gives 15 and 1999 gives 1.
    return L"控件 " + control + L" 的脚本运行超过 " + std::to_wstring(limitMs / 1000) +
           L" 秒仍未结束，已停止（脚本中是否有不会结束的循环？）";
}

std::wstring ScriptLostText(const std::wstring& control) {
    return L"控件 " + control + L" 的脚本没有结果：运行脚本的程序意外结束";
}

// ---------------------------------------------------------------- the endpoint

class ServerThread {
public:
    // The thread uses the server by reference. The port must already be bound, and the server must
    // live until the thread has been joined.
    explicit ServerThread(httplib::Server& server) : thread_([&server] { server.listen_after_bind(); }) {}
    ~ServerThread() {
        // listen_after_bind returns only when the server ends, so stop() has to be called before
        // this object is destroyed or the join does not return.
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

InputPageEndpoint::InputPageEndpoint(InputPageServices services) : services_(std::move(services)) {}

InputPageEndpoint::~InputPageEndpoint() { Stop(); }

int InputPageEndpoint::Start() {
    // Makes a second Start a restart: the old server, thread and helpers are gone before new ones
    // are made.
    Stop();
    // The queue and the script hosts must exist before the server accepts anything, since a
    // request can use both at once.
    mainThread_ = std::make_unique<MainThreadQueue>();
    scripts_ = std::make_unique<PageScriptHosts>(services_.scriptHost, services_.scriptLimitMs);
    // port_ itself is the loop variable because the Host check of each request compares against
    // it, so it already holds the right number when the first request arrives.
    for (port_ = kFirstInputPagePort; port_ <= kLastInputPagePort; ++port_) {
        auto server = std::make_unique<httplib::Server>();
        // An exclusive bind: a port another program listens on is taken, whatever its options.
        server->set_socket_options([](SOCKET sock) {
            BOOL yes = TRUE;
            setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof(yes));
        });
        LimitRequestBodies(*server, services_.maxBodyBytes);
        // An idle connection is dropped after two seconds, so it does not hold a server thread for
        // long.
        server->set_keep_alive_timeout(2);
        // Replies go out in two writes (header, body): without this the page waits on delayed ACKs.
        server->set_tcp_nodelay(true);
        server->set_default_headers({{"Server", "Brevanto"}});
        // Catches what the handlers throw, such as a JSON parse error or a BrevError from a
        // missing template, and answers without giving the page any details.
        server->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            res.status = 500;
            res.set_content("Internal Server Error", kTextType);
        });
        // The handler keeps a bare pointer to this object, which is why the destructor calls Stop
        // and why the class cannot be copied.
        auto handler = [this](const httplib::Request& req, httplib::Response& res) { IdHTTPServerCommandGet(req, res); };
        server->Get(".*", handler);
        server->Post(".*", handler);
        if (server->bind_to_port("127.0.0.1", port_)) {
            server_ = std::move(server);
            thread_ = std::make_unique<ServerThread>(*server_);
            // Stop() only reaches a server that runs its accept loop.
            for (int i = 0; i < 2000 && !server_->is_running(); ++i) Sleep(1);
            listening_ = true;
            return port_;
        }
    }
    // After a failed loop port_ stands at 6491, so it is set back to the last port that was tried.
    port_ = kLastInputPagePort;
    DebugLine(kNoInputPagePortText);
    return port_;
}

void InputPageEndpoint::Stop() {
    // Nothing a server thread waits for may outlast this: the window's thread, which no longer
    // serves them, and the scripts, whose helpers go.
    if (mainThread_) mainThread_->Close();
    if (scripts_) scripts_->Stop();
    // From here the order counts: stop() ends the accept loop, resetting thread_ joins it, and
    // only then may the server go. The script hosts and the queue go last because running handlers
    // use them until the join. The pointer checks let Stop run before any Start, or twice.
    if (server_) server_->stop();
    thread_.reset();
    server_.reset();
    scripts_.reset();
    mainThread_.reset();
    listening_ = false;
}

void InputPageEndpoint::OnMain(const std::function<void()>& fn) {
    // Callers pass lambdas that capture their locals by reference and read the results right
    // afterwards, so this has to stay a call that waits. Without a queue the function runs on the
    // calling thread.
    if (mainThread_) mainThread_->Run(fn);
    else fn();
}

void InputPageEndpoint::DebugLine(const std::wstring& line) {
    if (services_.debugLine) OnMain([&] { services_.debugLine(line); });
}

void InputPageEndpoint::IdHTTPServerCommandGet(const httplib::Request& request, httplib::Response& response) {
    if (RefuseOtherHost(request, port_, response)) return;
    // Set before the dispatch, so a resource lookup that fails can still replace it with 404.
    response.status = 200;
    if (services_.earlierForm) {
        // In this form the path is ignored and the action must match exactly: "DataFilter" or a
        // trailing space leads to the failure reply.
        if (request.get_param_value("action") == "datafilter") {
            DataFilter(request, response);
        } else {
            response.set_content(R"({"result":"failure","message":"UnKnown Action."})", kDataFilterType);
        }
        return;
    }
    // Any path but "/" names a resource, whatever its parameters say. Form actions are looked at
    // only on "/", where " DataFilter " also counts as datafilter after trimming and lowering.
    if (request.path != "/") {
        ServeResourceRequest(request.path, response);
        return;
    }
    std::string action = TrimA(request.get_param_value("action"));
    std::transform(action.begin(), action.end(), action.begin(), [](unsigned char c) { return std::tolower(c); });
    if (action == "datafilter") {
        DataFilter(request, response);
    } else if (action == "readres") {
        ServeResourceRequest(request.get_param_value("url"), response);
    } else {
        response.set_content(R"({"result":"failure","message":"UnKnown Action."})", kTextType);
        DebugLine(L"UnKnown Action.");
    }
}

bool InputPageEndpoint::ServeResourceRequest(const std::string& path, httplib::Response& response) {
    return ServeModuleResource(services_.resourceModule, path, response);
}

void InputPageEndpoint::DataFilter(const httplib::Request& request, httplib::Response& response) {
    // Clears the debug window first, so the lines it shows afterwards belong to this request.
    if (services_.debugClear) OnMain(services_.debugClear);
    std::wstring id = Utf8ToWide(request.get_param_value("id"));
    // The server has already decoded the parameter once as form data; this undoes the page's own
    // encodeURI underneath.
    std::string input = PercentDecode(request.get_param_value("input"));

    // The trimmed id serves only for this test; the lookup and the messages below use the id as
    // sent.
    if (Trim(id).empty()) {
        response.set_content(R"({"result":"failure","message":"发生错误."})", kDataFilterType);
        DebugLine(L"发生错误");
        return;
    }
    std::optional<std::wstring> script;
    if (services_.findServerFormula) OnMain([&] { script = services_.findServerFormula(id); });
    // Checked before the page values are parsed, so a control without a script gets NoFormula even
    // when its input is malformed. An unset callback ends here as well.
    if (!script) {
        response.set_content(R"({"result":"NoFormula","message":"No Formula."})", kDataFilterType);
        DebugLine(L"没有定义事件。");
        return;
    }

    // Malformed page values throw here and end the request with the server's error reply.
    ordered_json pageValues = ordered_json::parse(input);

    std::wstring connLine;
    // One trip to the window's thread covers all settings and the debug line. That line calls
    // debugLine directly because the code already runs there.
    OnMain([&] {
        int type = services_.readConfigInt ? services_.readConfigInt(L"cbdatabasetype") : 0;
        auto str = [&](const wchar_t* key) { return services_.readConfigStr ? services_.readConfigStr(key) : std::wstring(); };
        std::wstring access;
        if (type == 1 || type == 2) {
            // Keeps the trailing separator: "D:\p\a.prj" gives "D:\p\". Without any separator npos
            // + 1 wraps to 0, and the folder is empty.
            std::wstring folder = services_.projectFile.substr(0, services_.projectFile.find_last_of(L"\\/") + 1);
            access = CombinePath(folder, str(L"AccessPath"));
        }
        bool missing = false;
        connLine = GetDatabaseConnectionLine(type, access, str(L"EdtSQLServer"), str(L"EdtSQLUser"), str(L"EdtSQLPassword"),
                                             str(L"EdtSQLDatabase"), &missing);
        if (missing && services_.debugLine)
            services_.debugLine(type == 1 ? L"外部Access2000-2003数据库不存在！" : L"外部Access2007-2010数据库不存在！");
    });

    std::wstring prelude = LoadHtmlTemplate(services_.resourceModule, L"VBSCode");
    // The server thread waits here while the script works; Stop ends the wait by stopping the
    // script hosts.
    PageScriptResult run = scripts_->Evaluate(BuildResultProgram(prelude, pageValues, *script, connLine));
    using End = PageScriptResult::End;
    if (run.end == End::TimedOut || run.end == End::Lost || run.end == End::Stopped) {
        // Stopped shares the text of Lost: in both cases the script gave no result, and only a
        // timeout names the limit.
        const std::wstring message = run.end == End::TimedOut ? ScriptTimedOutText(id, scripts_->LimitMs()) : ScriptLostText(id);
        response.set_content(ordered_json{{"result", "failure"}, {"message", WideToUtf8(message)}}.dump(), kDataFilterType);
        DebugLine(message);
        return;
    }
    // A script error does not end the request: it is reported, and whatever value came back still
    // goes into a success reply.
    if (run.end == End::Error && services_.scriptError) services_.scriptError(run.error);
    const std::wstring& result = run.value;

    ordered_json reply;
    // Parsing without exceptions marks bad text as discarded instead of throwing. The next line
    // turns that into null, since a discarded value would not be written as valid JSON.
    reply["output"] = ordered_json::parse(WideToUtf8(result), nullptr, false);
    if (reply["output"].is_discarded()) reply["output"] = nullptr;
    reply["result"] = "success";
    std::string text = reply.dump(2, ' ', true);
    response.set_content(text, kDataFilterType);
    DebugLine(Utf8ToWide(text));
}

namespace {

// breveditor's DecompressStream between two memory streams; it reports bad data itself.
std::string Decompress(const std::string& packed) {
    IStream* source = SHCreateMemStream(reinterpret_cast<const BYTE*>(packed.data()), static_cast<UINT>(packed.size()));
    IStream* target = nullptr;
    // TRUE ties the stream's memory to its last Release, so releasing target below frees
    // everything.
    if (!source || FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &target))) {
        if (source) source->Release();
        throw BrevError(L"Out of memory");
    }
    DecompressStream(source, target);
    std::string text;
    char buf[16384];
    // Nothing rewinds target here, so reading begins where DecompressStream left it. The end shows
    // as a successful read of zero bytes.
    ULONG got = 0;
    while (SUCCEEDED(target->Read(buf, sizeof(buf), &got)) && got > 0) text.append(buf, got);
    target->Release();
    source->Release();
    return text;
}

} // namespace

std::wstring LoadHtmlTemplate(const std::wstring& module, const std::wstring& name) {
    std::wstring error;
    std::optional<std::string> packed = LoadModuleResource(module, L"HTML", name, &error);
    // The lookup text becomes the exception's message, so a caller sees which resource was
    // missing.
    if (!packed) throw BrevError(error);
    std::string text = Decompress(*packed);
    // Only the first three bytes are compared, and a shorter text does not match. The mark is cut
    // off so it does not end up as a character at the start of the template.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) return Utf8ToWide(std::string_view(text).substr(3));
    return AnsiToWide(text);
}
