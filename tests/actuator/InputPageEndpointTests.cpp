// The input page's endpoint over real HTTP on the loopback address.
#include <httplib.h>

#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "InputPageEndpoint.h"
#include "RunScriptHost.h"
#include "TestSupport.h"
#include "commonfunction.h"

using nlohmann::ordered_json;

namespace {

// Until the request's work is done on a worker, the test's main thread plays the window's
// thread: it processes messages, so the endpoint's database reads and debug lines get through.
template <typename F>
auto Pumped(F f) -> decltype(f()) {
    // Background runs f on a thread of its own. Waiting for it without pumping would hang any
    // request whose handler needs the window's thread, since that thread is the one standing here.
    Background<decltype(f())> work(std::move(f));
    while (!work.Ready()) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        // No handle is waited on, so the end of the work does not wake this call by itself. The 5
        // ms timeout bounds how late Ready() is noticed, and any message wakes the loop sooner.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return work.Get();
}

// The page's encodeURI and the encodeURIComponent with which jQuery writes form fields.
std::string Encode(const std::string& s, const char* keep) {
    // Works on bytes, not characters, so a UTF-8 character becomes several escapes: 中 (E4 B8 AD)
    // gives %E4%B8%AD.
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Taken as unsigned, because isalnum needs a non-negative value and c >> 4 must stay within 0
    // to 15 to index hex.
    for (unsigned char c : s) {
        if (isalnum(c) || strchr(keep, c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
// Reserved characters such as & and + are kept here, so the result cannot stand in a form body
// until FormField has encoded it again.
std::string EncodeURI(const std::string& s) { return Encode(s, "-_.!~*'();/?:@&=+$,#"); }
std::string FormField(const std::string& s) {
    std::string out;
    // A blank becomes + and a real plus becomes %2B, which keeps the two apart when the form is
    // decoded.
    for (char c : s) out += c == ' ' ? std::string("+") : Encode(std::string(1, c), "-_.!~*'()");
    return out;
}

// Fields keep the order given and duplicates are not merged. Escaping both sides keeps an & or =
// inside a value from being read as a separator.
std::string FormBody(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body;
    for (const auto& [k, v] : fields) {
        if (!body.empty()) body += '&';
        body += FormField(k);
        body += '=';
        body += FormField(v);
    }
    return body;
}

// The JSON the page's getJSONVal sends for text boxes named by the pairs.
std::string PageJson(const std::vector<std::pair<std::string, std::string>>& values) {
    // An ordered object keeps the controls in the order of the pairs. The replies compared as
    // whole text below depend on that order. A repeated name overwrites the earlier entry.
    ordered_json j = ordered_json::object();
    for (const auto& [name, value] : values) j[name] = {{"varname", name}, {"vartype", "text"}, {"varvalue", value}};
    return j.dump();
}

// A status of 0 means that no HTTP reply came at all, which is different from any error status the
// endpoint sends.
struct Reply {
    int status = 0;
    std::string contentType, server, body;
};

// Blocks until the answer is there, pumping meanwhile, so it must be called on the window's
// thread. Everything is captured by value because the lambda runs on the worker. The body is used
// for POST only.
Reply Send(int port, const std::string& method, const std::string& path, const std::string& body = {}) {
    return Pumped([=] {
        httplib::Client cli("127.0.0.1", port);
        cli.set_read_timeout(kPatienceMs / 1000, 0);
        auto r = method == "GET" ? cli.Get(path.c_str())
                                 : cli.Post(path.c_str(), body, "application/x-www-form-urlencoded; charset=UTF-8");
        Reply out;
        if (!r) return out;
        out.status = r->status;
        out.contentType = r->get_header_value("Content-Type");
        out.server = r->get_header_value("Server");
        out.body = r->body;
        return out;
    });
}

// The JSON is encoded twice, as the page does it: a quote becomes %22 through EncodeURI and %2522
// through FormField. The endpoint therefore has to decode input once as a form field and once more
// as encodeURI text.
Reply DataFilter(int port, const std::string& id, const std::string& json, const std::string& action = "datafilter") {
    return Send(port, "POST", "/", FormBody({{"action", action}, {"input", EncodeURI(json)}, {"id", id}, {"r", "0.25"}}));
}

// Requests under way at once: each on a thread of its own, while the test's thread plays the
// window's thread until the one waited for is answered.
struct Timed {
    Reply reply;
    double seconds = 0;
};
// Returns while the request is still running and pumps nothing itself. The caller has to go on
// with Await or PumpFor, or the endpoint's calls to the window's thread get no answer as long as
// it is serving.
Background<Timed> StartDataFilter(int port, const std::string& id, const std::string& json) {
    return Background<Timed>([=] {
        const auto begin = std::chrono::steady_clock::now();
        httplib::Client cli("127.0.0.1", port);
        cli.set_read_timeout(kPatienceMs / 1000, 0);
        auto r = cli.Post("/", FormBody({{"action", "datafilter"}, {"input", EncodeURI(json)}, {"id", id}, {"r", "0.5"}}),
                          "application/x-www-form-urlencoded; charset=UTF-8");
        Timed t;
        // Measured on the request's own thread, so the figure stays right even if the test
        // collects the result much later. A failed request still has its time, with the default
        // reply of status 0 and an empty body.
        t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (r) t.reply = {r->status, r->get_header_value("Content-Type"), r->get_header_value("Server"), r->body};
        return t;
    });
}
// The same loop as in Pumped, for work that was started earlier. Other requests under way are
// served by it too, not just the one waited for.
Timed Await(Background<Timed>& request) {
    while (!request.Ready()) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return request.Get();
}
void PumpFor(DWORD ms) {
    // A plain Sleep would stop the window's side of all requests under way. The 5 ms waits mean
    // the pause may run slightly over ms.
    for (const ULONGLONG end = GetTickCount64() + ms; GetTickCount64() < end;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

// The copies of Actuator that this program started to run control scripts.
std::vector<DWORD> ScriptHelpers() {
    std::vector<DWORD> ids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // Process32FirstW fails unless the structure's size is filled in first.
    PROCESSENTRY32W pe{sizeof pe};
    // The parent's process id limits the count to helpers of this test program, so another
    // Actuator running on the machine does not disturb the numbers the tests expect.
    for (BOOL more = Process32FirstW(snap, &pe); more; more = Process32NextW(snap, &pe))
        if (pe.th32ParentProcessID == GetCurrentProcessId() && _wcsicmp(pe.szExeFile, L"Actuator.exe") == 0)
            ids.push_back(pe.th32ProcessID);
    CloseHandle(snap);
    return ids;
}

// The status code of a request written byte for byte, with the Host line given (none: no line).
int RawStatus(int port, const std::string& method, const std::string& path, const char* host, const std::string& body = {}) {
    return Pumped([=] { return RawHttpStatus(port, method, path, host, body); });
}

// Runs a real endpoint whose services are lambdas over the fixture's own fields. A test fills
// formulas and settings, sends requests, then checks lookups, debug and errors. Those calls that
// belong on the window's thread note in offMainThread when they come from another one, and
// TearDown fails the test for it.
class Endpoint : public testing::Test {
protected:
    void SetUp() override {
        // SetUp runs on the same thread as the test body, which is the one that pumps messages and
        // so stands for the window's thread.
        mainThread = GetCurrentThreadId();
        InputPageServices s;
        // The id is recorded before the search, so lookups shows unsuccessful questions as well.
        // No entry gives nullopt, which is not the same as a control with an empty script.
        s.findServerFormula = [this](const std::wstring& id) -> std::optional<std::wstring> {
            offMainThread |= GetCurrentThreadId() != mainThread;
            lookups.push_back(id);
            auto it = formulas.find(id);
            if (it == formulas.end()) return std::nullopt;
            return it->second;
        };
        // Any key but the database type reads as 0, so tests run without an external database
        // unless they set databaseType.
        s.readConfigInt = [this](const std::wstring& key) {
            offMainThread |= GetCurrentThreadId() != mainThread;
            return key == L"cbdatabasetype" ? databaseType : 0;
        };
        s.readConfigStr = [this](const std::wstring& key) {
            if (key == L"AccessPath") return accessPath;
            auto it = settings.find(key);
            return it == settings.end() ? std::wstring() : it->second;
        };
        // Recorded as a marker instead of emptying the list, so that tests can check that the
        // clearing comes before the lines of the same request.
        s.debugClear = [this] {
            offMainThread |= GetCurrentThreadId() != mainThread;
            debug.push_back(L"<clear>");
        };
        s.debugLine = [this](const std::wstring& line) {
            offMainThread |= GetCurrentThreadId() != mainThread;
            debug.push_back(line);
        };
        s.projectFile = dir.File(L"project.bvx");
        // 65536 bytes. The oversized form in the malformed-request test, with 70000 characters of
        // input, is chosen to exceed this.
        s.maxBodyBytes = 64 * 1024;
        s.scriptHost = BinDir() + L"\\Actuator.exe";
        s.scriptLimitMs = kLimitMs;
        // Called on a server thread while the test's thread may be reading, hence the lock.
        // Lookups and debug lines need none as long as they arrive on the window's thread.
        s.scriptError = [this](const ScriptError& e) {
            std::lock_guard lock(errorsMutex);
            errors.push_back(e);
        };
        endpoint = std::make_unique<InputPageEndpoint>(std::move(s));
        port = endpoint->Start();
        ASSERT_TRUE(endpoint->Listening());
    }
    void TearDown() override {
        // The endpoint goes first, so that calls made right up to its end are included in the
        // check and none can reach the fixture's fields after them.
        endpoint.reset();
        EXPECT_FALSE(offMainThread) << "database reads and debug lines must run on the window's thread";
    }

    TempDir dir;
    DWORD mainThread = 0;
    bool offMainThread = false;
    std::map<std::wstring, std::wstring> formulas;
    int databaseType = 0;
    std::wstring accessPath;
    std::map<std::wstring, std::wstring> settings; // the other ProjSettings texts
    std::vector<std::wstring> lookups, debug;
    std::mutex errorsMutex;
    std::vector<ScriptError> errors; // handed to the window, from a server thread
    // Declared after the data its callbacks use. Members are destroyed in reverse order, so the
    // endpoint ends before those fields do.
    std::unique_ptr<InputPageEndpoint> endpoint;
    int port = 0;
    // Long enough that the helpers a test needs start within it on a loaded machine.
    static constexpr DWORD kLimitMs = 20000;
};

// Puts the drive Z: before the build's npm directory and turns every slash round: with a directory
// /a/b, "jquery/dist/jquery.min.js" is read from Z:\a\b\jquery\dist\jquery.min.js.
std::string NpmFile(const char* rel) {
    std::wstring path = L"Z:" + Utf8ToWide(BREV_NPM_DIR) + L"/" + Utf8ToWide(rel);
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    return ReadFileBytes(path);
}

constexpr const char* kDataFilterType = "application/x-javascript; charset=utf-8";

} // namespace

TEST_F(Endpoint, ServesBreveditorResourcesByPath) {
    std::string jquery = NpmFile("jquery/dist/jquery.min.js");
    // Makes sure the reference file was really read. Two empty texts would otherwise compare as
    // equal below.
    ASSERT_GT(jquery.size(), 10000u);
    // Case, blanks around the parts and leading directories make no difference to which resource
    // is found.
    for (const char* path : {"/js/jquery.js", "/JS/JQuery.JS", "/x/y/ js / jquery.js "}) {
        Reply r = Send(port, "GET", path);
        EXPECT_EQ(r.status, 200) << path;
        EXPECT_EQ(r.contentType, "text/javascript; charset=utf-8") << path;
        EXPECT_EQ(r.server, "Brevanto");
        // Compared inside EXPECT_TRUE so that a mismatch does not print both complete scripts.
        EXPECT_TRUE(r.body == jquery) << path;
    }
    // POST to a resource path is a resource request too.
    Reply post = Send(port, "POST", "/js/select.js", "action=datafilter");
    EXPECT_EQ(post.status, 200);
    EXPECT_NE(post.body.find("getSelectedValue"), std::string::npos);
    // The body asked for datafilter, yet no formula was looked up: the path decides before the
    // form's action is considered.
    EXPECT_TRUE(lookups.empty());
}

// The name in the reply is what follows the last slash, so "/../../windows/win.ini" is looked for
// as a resource called win.ini and not as a file on disk. A path that ends in a slash has an empty
// name, which leaves two blanks in the message.
TEST_F(Endpoint, MissingResourcesAndDiskPathsGive404) {
    struct Case {
        const char* path;
        const char* body;
    } cases[] = {
        {"/favicon.ico", "Resource favicon.ico not found"},
        {"/js/nothing.js", "Resource nothing.js not found"},
        {"/../../windows/win.ini", "Resource win.ini not found"},
        {"/%2e%2e/%2e%2e/windows/system.ini", "Resource system.ini not found"},
        {"/js/", "Resource  not found"},
    };
    for (const auto& c : cases) {
        Reply r = Send(port, "GET", c.path);
        EXPECT_EQ(r.status, 404) << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
        EXPECT_EQ(r.server, "Brevanto");
    }
}

TEST_F(Endpoint, ReadresAnswersLikeAPathRequest) {
    Reply r = Send(port, "POST", "/", FormBody({{"action", "readres"}, {"url", "/js/select.js"}}));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.contentType, "text/javascript; charset=utf-8");
    EXPECT_NE(r.body.find("clearAll"), std::string::npos);
    // The same action through the query string of a GET, in other letter case.
    Reply missing = Send(port, "GET", "/?action=ReadRes&url=/js/none.js");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "Resource none.js not found");
}

TEST_F(Endpoint, FailureReplies) {
    // No id.
    Reply noId = Send(port, "POST", "/", FormBody({{"action", "datafilter"}, {"input", EncodeURI(PageJson({{"w", "1"}}))}}));
    // Failures of this kind are reported in the JSON only; the HTTP status stays 200.
    EXPECT_EQ(noId.status, 200);
    EXPECT_EQ(noId.contentType, kDataFilterType);
    EXPECT_EQ(noId.body, "{\"result\":\"failure\",\"message\":\"发生错误.\"}");
    EXPECT_EQ(debug, (std::vector<std::wstring>{L"<clear>", L"发生错误"}));

    // A blank id, and a control without a script.
    EXPECT_EQ(DataFilter(port, "  ", PageJson({{"w", "1"}})).body, "{\"result\":\"failure\",\"message\":\"发生错误.\"}");
    // The blank id above has added its own lines, which would spoil the exact comparison that
    // follows.
    debug.clear();
    Reply none = DataFilter(port, "w", PageJson({{"w", "1"}}));
    EXPECT_EQ(none.contentType, kDataFilterType);
    EXPECT_EQ(none.body, "{\"result\":\"NoFormula\",\"message\":\"No Formula.\"}");
    EXPECT_EQ(debug, (std::vector<std::wstring>{L"<clear>", L"没有定义事件。"}));
    // One lookup in all: the requests with a missing or blank id were turned down before the
    // project was asked.
    EXPECT_EQ(lookups, std::vector<std::wstring>{L"w"});

    // Unknown actions, and a request without one.
    debug.clear();
    // Blanks are accepted around an action but not within it, so "data filter" is as unknown as
    // "run".
    for (const char* action : {"run", "data filter", ""}) {
        Reply r = Send(port, "POST", "/", FormBody({{"action", action}, {"id", "w"}}));
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, "{\"result\":\"failure\",\"message\":\"UnKnown Action.\"}") << action;
    }
    EXPECT_EQ(Send(port, "GET", "/").body, "{\"result\":\"failure\",\"message\":\"UnKnown Action.\"}");
    // One line for each of the three posts and the GET, with no "<clear>" among them: an unknown
    // action leaves the debug window's earlier text in place.
    EXPECT_EQ(debug, std::vector<std::wstring>(4, L"UnKnown Action."));
}

TEST_F(Endpoint, RunsTheControlScriptAndRepliesIndented) {
    formulas[L"w"] = L"w.value = \"5\"";
    // The action is given with blanks around it and in mixed case, and still has to count as
    // datafilter.
    Reply r = DataFilter(port, "w", PageJson({{"w", "1"}}), " DataFilter ");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.contentType, kDataFilterType);
    const char* expected = "{\n  \"output\": {\n    \"w\": {\n      \"value\": \"5\"\n    }\n  },\n  \"result\": \"success\"\n}";
    // Compared as text, not as parsed JSON, because the two-blank indentation and the order of
    // output before result are part of what is checked.
    EXPECT_EQ(r.body, expected);
    ASSERT_EQ(debug.size(), 2u);
    EXPECT_EQ(debug[0], L"<clear>");
    EXPECT_EQ(debug[1], Utf8ToWide(expected));

    // Without quotes in the script the value is a number and has to stay one in the JSON: 5, where
    // the script above gave "5".
    formulas[L"w"] = L"w.value = 5";
    r = DataFilter(port, "w", PageJson({{"w", "1"}}));
    EXPECT_EQ(r.body, "{\n  \"output\": {\n    \"w\": {\n      \"value\": 5\n    }\n  },\n  \"result\": \"success\"\n}");

    // Non-ASCII text goes out as \u escapes; a control not named in the page is no variable.
    formulas[L"w"] = L"w.value = \"长度\" & Len(v.revalue)";
    // Len("abc") is 3, so w gets 长度3. The script sets nothing on v, which therefore appears as an
    // empty object instead of being left out.
    r = DataFilter(port, "w", PageJson({{"w", "1"}, {"v", "abc"}}));
    EXPECT_EQ(r.body,
              "{\n  \"output\": {\n    \"w\": {\n      \"value\": \"\\u957f\\u5ea63\"\n    },\n    \"v\": {}\n  },\n"
              "  \"result\": \"success\"\n}");
}

TEST_F(Endpoint, PageValuesReachTheScriptUnchanged) {
    // In the script, four quotes in a row are a string holding one quote. For the first case, a"b
    // with v as +, the result is a<q>b|+.
    formulas[L"w"] = L"w.value = Replace(w.revalue, \"\"\"\", \"<q>\") & \"|\" & v.revalue";
    struct Case {
        std::string value;
        std::string expected;
    } cases[] = {
        {"a\"b", "a<q>b"},
        {"1+2 = 3", "1+2 = 3"},
        {"50%25 & 中文 #x", "50%25 & 中文 #x"},
        {"'; DROP", "'; DROP"},
    };
    for (const auto& c : cases) {
        // Checks that the two encodings are undone exactly twice. 50%25 travels as 50%252525; one
        // decoding more would leave 50%. The plus in v would arrive as a blank if it were decoded
        // as a form field a second time.
        Reply r = DataFilter(port, "w", PageJson({{"w", c.value}, {"v", "+"}}));
        ASSERT_EQ(r.status, 200);
        ordered_json j = ordered_json::parse(r.body);
        EXPECT_EQ(j["output"]["w"]["value"], c.expected + "|+") << c.value;
    }
}

// The box is the window's: the endpoint hands the Error object's texts over and answers at once.
TEST_F(Endpoint, AScriptErrorGoesToTheWindowAndGivesNullOutput) {
    formulas[L"w"] = L"  w.value = 1 / 0";
    Reply r = DataFilter(port, "w", PageJson({{"w", "1"}}));
    EXPECT_EQ(r.body, "{\n  \"output\": null,\n  \"result\": \"success\"\n}");
    {
        // The lock ends with this block. Held across the next DataFilter, it would block the
        // server thread that reports the next error, and with it the reply waited for.
        std::lock_guard lock(errorsMutex);
        ASSERT_EQ(errors.size(), 1u);
        const ScriptError& e = errors[0];
        EXPECT_FALSE(e.number.empty());
        EXPECT_NE(e.number, L"0");
        // The line of the control's script in the request's program.
        std::wstring program = BuildResultProgram(LoadHtmlTemplate(L"breveditor.dll", L"VBSCode"),
                                                  ordered_json::parse(PageJson({{"w", "1"}})), formulas[L"w"], L"");
        const size_t at = program.find(formulas[L"w"]);
        // Line numbers start at 1, hence the number of line breaks before the script plus one. The
        // program is rebuilt with an empty connection line, which does no harm because the
        // database part comes after the script.
        EXPECT_EQ(e.line, std::to_wstring(std::count(program.begin(), program.begin() + at, L'\n') + 1));
    }

    // A script that does not compile: the same, and the endpoint goes on.
    formulas[L"w"] = L"w.value = (";
    r = DataFilter(port, "w", PageJson({{"w", "1"}}));
    EXPECT_EQ(r.body, "{\n  \"output\": null,\n  \"result\": \"success\"\n}");
    formulas[L"w"] = L"w.value = \"ok\"";
    EXPECT_EQ(ordered_json::parse(DataFilter(port, "w", PageJson({{"w", "1"}})).body)["output"]["w"]["value"], "ok");
    std::lock_guard lock(errorsMutex);
    // One error from the division and one from the script that did not compile; the good script in
    // between the checks added none.
    EXPECT_EQ(errors.size(), 2u);
}

// Scripts run in helper programs: one that never ends is ended at the limit with its helper
// and answered with a failure naming the control; the other controls are answered meanwhile.
TEST_F(Endpoint, AnEndlessScriptEndsAtTheLimitWhileOtherControlsAreAnswered) {
    // A loop without a condition: it can only be ended from outside.
    formulas[L"w"] = L"  Do\r\n  Loop";
    formulas[L"h"] = L"  h.value = \"h\" & w.revalue";
    // The script of h reads the value of w, so the answer "h7" also shows that the whole page's
    // values arrive, not just those of the control asked about.
    const std::string page = PageJson({{"w", "7"}, {"h", ""}});
    ASSERT_EQ(ordered_json::parse(DataFilter(port, "h", page).body)["output"]["h"]["value"], "h7");

    auto endless = StartDataFilter(port, "w", page);
    auto again = StartDataFilter(port, "w", page);
    // Both at work, each in a helper of its own.
    for (const ULONGLONG until = GetTickCount64() + kPatienceMs; ScriptHelpers().size() < 2 && GetTickCount64() < until;)
        PumpFor(100);
    // A helper that exists as a process may not have begun its script yet. The extra half second
    // gives both time to get there.
    PumpFor(500);
    // One after the other, so a single helper can serve all three. The count of 3 afterwards, not
    // 5, shows that it was used again.
    for (int i = 0; i < 3; ++i) {
        auto other = StartDataFilter(port, "h", page);
        Timed t = Await(other);
        EXPECT_LT(t.seconds, kLimitMs / 1000.0) << "answered before the endless scripts' limit";
        EXPECT_EQ(ordered_json::parse(t.reply.body)["output"]["h"]["value"], "h7");
    }
    EXPECT_EQ(ScriptHelpers().size(), 3u) << "two busy, one answering";
    // Shows that the quick answers came while the first endless script was still running, not
    // after it had ended.
    EXPECT_FALSE(endless.Ready());

    for (auto* request : {&endless, &again}) {
        Timed t = Await(*request);
        // The tenth of a second allows for clocks that do not agree exactly. The upper bound
        // leaves kSlackMs for ending the helper and sending the reply.
        EXPECT_GE(t.seconds, kLimitMs / 1000.0 - 0.1);
        EXPECT_LT(t.seconds, (kLimitMs + kSlackMs) / 1000.0);
        EXPECT_EQ(t.reply.status, 200);
        EXPECT_EQ(t.reply.contentType, kDataFilterType);
        ordered_json j = ordered_json::parse(t.reply.body);
        EXPECT_EQ(j["result"], "failure");
        // The 20 in the text is kLimitMs in seconds; changing the limit means changing this text
        // as well.
        EXPECT_EQ(j["message"], WideToUtf8(L"控件 w 的脚本运行超过 20 秒仍未结束，已停止（脚本中是否有不会结束的循环？）"));
    }
    EXPECT_NE(std::find(debug.begin(), debug.end(), ScriptTimedOutText(L"w", kLimitMs)), debug.end());
    for (const ULONGLONG until = GetTickCount64() + kPatienceMs; ScriptHelpers().size() > 1 && GetTickCount64() < until;)
        PumpFor(100);
    // The helper left over is the idle one that answered h. It waits for further scripts, as the
    // next request shows.
    EXPECT_EQ(ScriptHelpers().size(), 1u) << "the ended scripts' helpers are gone";
    EXPECT_EQ(ordered_json::parse(DataFilter(port, "h", page).body)["output"]["h"]["value"], "h7");
    std::lock_guard lock(errorsMutex);
    // Reaching the limit is reported in the reply and the debug window only, not as a script error
    // that would bring up the window's box.
    EXPECT_TRUE(errors.empty());
}

// Where a script's helper cannot have its job, scripts are answered all the same, and each
// helper ends with its request instead of waiting for the next; one stuck in its script ends
// at the limit.
TEST_F(Endpoint, WithoutAJobEachScriptsHelperEndsWithItsRequest) {
    // Has to be in place before the first request, because that is when a helper is started. The
    // object's scope covers the whole test.
    ScopedEnvironmentVariable noJob(L"BREV_HELPER_JOB_FAILS", L"1");
    formulas[L"w"] = L"  Do\r\n  Loop";
    formulas[L"h"] = L"  h.value = \"h\" & w.revalue";
    const std::string page = PageJson({{"w", "7"}, {"h", ""}});
    auto endless = StartDataFilter(port, "w", page);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ordered_json::parse(DataFilter(port, "h", page).body)["output"]["h"]["value"], "h7");
        // The reply comes before the helper is gone, so it gets a moment to exit before the count.
        PumpFor(100);
        EXPECT_EQ(ScriptHelpers().size(), 1u) << "only the busy one";
    }
    Timed t = Await(endless);
    EXPECT_GE(t.seconds, kLimitMs / 1000.0 - 0.1);
    EXPECT_EQ(ordered_json::parse(t.reply.body)["result"], "failure");
    // Down to none here, where the test above keeps one idle helper: without a job no helper stays
    // on for later requests.
    for (DWORD waited = 0; waited < kPatienceMs && !ScriptHelpers().empty(); waited += 100) PumpFor(100);
    EXPECT_TRUE(ScriptHelpers().empty());
}

// A helper that goes away under its script: a failure for that control, not an empty success.
TEST_F(Endpoint, AHelperEndedFromOutsideGivesAFailure) {
    formulas[L"w"] = L"  Do\r\n  Loop";
    auto endless = StartDataFilter(port, "w", PageJson({{"w", "1"}}));
    for (const ULONGLONG until = GetTickCount64() + kPatienceMs; ScriptHelpers().empty() && GetTickCount64() < until;)
        PumpFor(100);
    // Gives the helper time to get into its script, so that it is ended at work and not while
    // starting.
    PumpFor(1000);
    std::vector<DWORD> helpers = ScriptHelpers();
    // Only one script was requested. The check also guards helpers[0] below.
    ASSERT_EQ(helpers.size(), 1u);
    HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, helpers[0]);
    ASSERT_TRUE(h);
    TerminateProcess(h, 9);
    CloseHandle(h);
    // Timed from the kill, so the starting time of the helper does not count. An answer within the
    // 20 seconds of the limit must come from noticing the helper's end.
    const auto killed = std::chrono::steady_clock::now();
    Timed t = Await(endless);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count(), kLimitMs / 1000.0)
        << "before the limit would have ended it";
    ordered_json j = ordered_json::parse(t.reply.body);
    EXPECT_EQ(j["result"], "failure");
    // A different message from the one for the time limit, so a user can tell a helper that
    // vanished from a script that ran too long.
    EXPECT_EQ(j["message"], WideToUtf8(L"控件 w 的脚本没有结果：运行脚本的程序意外结束"));
}

// Stopping (the window closes) does not wait for the scripts at work: their helpers go.
TEST_F(Endpoint, StoppingEndsTheScriptsAtWork) {
    formulas[L"w"] = L"  Do\r\n  Loop";
    formulas[L"h"] = L"  h.value = 1";
    const std::string page = PageJson({{"w", "1"}, {"h", "1"}});
    // Leaves a helper behind from a finished request before the endless ones are started.
    EXPECT_EQ(ordered_json::parse(DataFilter(port, "h", page).body)["result"], "success");
    std::vector<Background<Timed>> endless;
    for (int i = 0; i < 4; ++i) endless.push_back(StartDataFilter(port, "w", page));
    // Helpers start one at a time.
    for (DWORD waited = 0; waited < kPatienceMs && ScriptHelpers().size() < 4; waited += 100) PumpFor(100);
    PumpFor(300);
    // Four scripts and four helpers: the one that ran h does not add a fifth.
    ASSERT_EQ(ScriptHelpers().size(), 4u);
    const auto begin = std::chrono::steady_clock::now();
    // Called on the window's thread, which pumps nothing meanwhile. Stop must therefore not depend
    // on a message being processed here, or it would wait for itself.
    endpoint->Stop();
    // Well before the scripts' limit would have ended them.
    auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(); };
    // kLimitMs / 2000.0 is 10 seconds, half the limit, so scripts that merely ran into their limit
    // would fail this.
    EXPECT_LT(since(), kLimitMs / 2000.0);
    for (auto& request : endless) {
        // Get without pumping is enough here, because the endpoint has already stopped.
        Timed t = request.Get();
        EXPECT_LT(since(), kLimitMs / 2000.0);
        // Either a failure reply or a dropped connection will do; the latter leaves an empty body.
        // Only a success would be wrong.
        EXPECT_EQ(t.reply.body.find("success"), std::string::npos) << t.reply.body;
    }
    EXPECT_TRUE(ScriptHelpers().empty()) << "busy and idle helpers alike";
}

// Only requests for the endpoint itself are answered: a page elsewhere whose host name was
// rebound to 127.0.0.1 sends its own name.
TEST_F(Endpoint, RequestsForAnotherHostAreRefused) {
    formulas[L"w"] = L"w.value = \"x\"";
    const std::string self = std::to_string(port);
    // Valid in everything but the host, so a 403 can only come from the Host line.
    const std::string form = FormBody({{"action", "datafilter"}, {"input", EncodeURI(PageJson({{"w", "1"}}))}, {"id", "w"}});
    struct Case {
        std::string host;
        // Tells a request with no Host line from one whose Host line is empty.
        bool missing;
        int status;
    } cases[] = {
        {"127.0.0.1:" + self, false, 200},
        {"localhost:" + self, false, 200},
        {"LocalHost:" + self, false, 200},
        {"attacker.example:" + self, false, 403},
        {"127.0.0.1.attacker.example:" + self, false, 403},
        {"localhost.attacker.example:" + self, false, 403},
        {"127.0.0.1", false, 403},
        {"localhost", false, 403},
        {"127.0.0.1:" + std::to_string(port + 1), false, 403},
        {"127.0.0.1:" + self + "0", false, 403},
        {"[::1]:" + self, false, 403},
        {"", false, 403},
        {"", true, 403},
    };
    for (const auto& c : cases) {
        const char* host = c.missing ? nullptr : c.host.c_str();
        EXPECT_EQ(RawStatus(port, "POST", "/", host, form), c.status) << c.host;
        EXPECT_EQ(RawStatus(port, "GET", "/js/select.js", host), c.status) << c.host;
    }
    // Refused requests never reach the project.
    EXPECT_EQ(lookups, std::vector<std::wstring>(3, L"w"));
}

TEST_F(Endpoint, MalformedRequestsEndWithTheServerErrorAndServingGoesOn) {
    formulas[L"w"] = L"w.value = \"ok\"";
    // Text that is no JSON, JSON cut short, and valid JSON that is not an object: an array and a
    // string.
    for (const char* input : {"not json", "[1,2]", "{\"w\":", "\"text\""}) {
        Reply r = Send(port, "POST", "/", FormBody({{"action", "datafilter"}, {"input", input}, {"id", "w"}}));
        EXPECT_EQ(r.status, 500) << input;
        EXPECT_EQ(r.server, "Brevanto");
    }
    // Bytes that are not UTF-8 inside the JSON text.
    Reply bad = Send(port, "POST", "/", "action=datafilter&id=w&input=%257B%2522w%2522%253A%2522%25FF%2522%257D");
    // The input decodes in two steps, %25FF to %FF and then to the single byte FF, which can never
    // occur in UTF-8. The JSON around it is well formed, so the byte alone is the reason for the
    // error.
    EXPECT_EQ(bad.status, 500);
    // A body over the limit.
    Reply big = Send(port, "POST", "/", FormBody({{"action", "datafilter"}, {"id", "w"}, {"input", std::string(70000, 'x')}}));
    // The 70000 characters alone exceed the 65536 bytes that SetUp allows.
    EXPECT_EQ(big.status, 413);
    EXPECT_EQ(big.server, "Brevanto");
    // A body whose length is not given, and one far beyond the limit sent on regardless: neither
    // is taken.
    const std::string head = "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                             "\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    const std::string chunked = Pumped([&] {
        return RawHttpReply(port, head + "Transfer-Encoding: chunked\r\n\r\n1c\r\naction=datafilter&id=w&input=\r\n" +
                                      "10000\r\n" + std::string(0x10000, 'x') + "\r\n0\r\n\r\n");
    });
    // The first 12 characters are the protocol version and the status code. 411 is HTTP's answer
    // to a body whose length was not declared.
    EXPECT_EQ(chunked.substr(0, 12), "HTTP/1.1 411") << chunked.substr(0, 200);
    // 64 MiB. The endpoint must stop reading early: fewer than a quarter, 16 MiB, may be sent,
    // which leaves room for what the socket buffers take up before the sender notices.
    const size_t announced = 64 << 20;
    EXPECT_LT(Pumped([&] {
                  return RawHttpBodySent(port, head + "Content-Length: " + std::to_string(announced) + "\r\n\r\n", announced);
              }),
              announced / 4);

    // After all of the above, an ordinary request must still work on the same endpoint.
    Reply ok = DataFilter(port, "w", PageJson({{"w", "1"}}));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ordered_json::parse(ok.body)["output"]["w"]["value"], "ok");
}

TEST_F(Endpoint, MissingAccessDatabaseIsADebugLine) {
    databaseType = 1;
    accessPath = L"data\\missing.mdb";
    formulas[L"w"] = L"w.value = \"x\"";
    Reply r = DataFilter(port, "w", PageJson({{"w", "1"}}));
    // The missing database does not stop the script, which makes no use of it.
    EXPECT_EQ(ordered_json::parse(r.body)["output"]["w"]["value"], "x");
    // The clear marker, the notice about the database and the reply, in that order.
    ASSERT_EQ(debug.size(), 3u);
    EXPECT_EQ(debug[1], L"外部Access2000-2003数据库不存在！");
}

// The external database's password goes into the connection the script gets, never into the
// debug window or the reply.
TEST_F(Endpoint, TheSqlServerPasswordStaysOutOfTheDebugWindow) {
    databaseType = 4;
    settings = {{L"EdtSQLServer", L"srv"}, {L"EdtSQLUser", L"sa"}, {L"EdtSQLPassword", L"Pw-7731"}, {L"EdtSQLDatabase", L"parts"}};
    formulas[L"w"] = L"w.value = \"x\"";
    Reply r = DataFilter(port, "w", PageJson({{"w", "1"}}));
    EXPECT_EQ(ordered_json::parse(r.body)["output"]["w"]["value"], "x");
    EXPECT_EQ(r.body.find("Pw-7731"), std::string::npos);
    // Without any debug lines the loop below would check nothing and still pass.
    ASSERT_FALSE(debug.empty());
    for (const std::wstring& line : debug) EXPECT_EQ(line.find(L"Pw-7731"), std::wstring::npos) << line;
}

TEST(EndpointPorts, TakenPortsAreSkipped) {
    // The test opens sockets of its own and so needs Winsock started for itself. The matching
    // WSACleanup is at the end.
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    auto listenOn = [](int port) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        BOOL yes = TRUE;
        // On Windows this option can let two sockets bind the same port. With it set here, the
        // endpoint must recognise the port as taken even though the other program is willing to
        // share.
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof(yes));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<u_short>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0) << port;
        EXPECT_EQ(listen(s, 1), 0);
        return s;
    };

    InputPageEndpoint first{InputPageServices{}};
    // Ports are tried upwards from 6480, so this test needs 6480 to 6490 to be free when it
    // begins.
    EXPECT_EQ(first.Start(), 6480);
    SOCKET other = listenOn(6481); // another program, sharing-minded
    std::vector<std::wstring> lines;
    InputPageServices s;
    s.debugLine = [&](const std::wstring& l) { lines.push_back(l); };
    InputPageEndpoint second{s};
    // 6480 belongs to first and 6481 to the other socket, so the next one is taken.
    EXPECT_EQ(second.Start(), 6482);
    EXPECT_TRUE(second.Listening());
    // The 404 is an answer from the endpoint itself, which proves that it is reachable on the port
    // it returned.
    EXPECT_EQ(Send(6482, "GET", "/favicon.ico").status, 404);

    std::vector<SOCKET> rest;
    // These eight, with the three already in use, fill the whole range up to 6490.
    for (int p = 6483; p <= 6490; ++p) rest.push_back(listenOn(p));
    InputPageEndpoint third{s};
    // With no port free, Start still returns a number, the last of the range. Callers have to ask
    // Listening() to know whether anything is served there.
    EXPECT_EQ(third.Start(), 6490);
    EXPECT_FALSE(third.Listening());
    // Exactly one line, although second and third share the callback: second skipped a port
    // without reporting it, and only running out of ports is reported.
    EXPECT_EQ(lines, std::vector<std::wstring>{kNoInputPagePortText});

    for (SOCKET r : rest) closesocket(r);
    closesocket(other);
    // Stopped, the port is free for the next window.
    first.Stop();
    // The same object can be started again after failing. 6483 and above are free again as well,
    // but the lowest free port wins.
    EXPECT_EQ(third.Start(), 6480);
    WSACleanup();
}

TEST(EarlierForm, EveryRequestIsAFormRequest) {
    std::map<std::wstring, std::wstring> formulas{{L"w", L"w.value = \"e\""}};
    // Only the formula lookup is supplied. The callbacks for settings, debug lines and script
    // errors stay empty, and requests have to work without them.
    InputPageServices s;
    s.findServerFormula = [&](const std::wstring& id) -> std::optional<std::wstring> {
        auto it = formulas.find(id);
        if (it == formulas.end()) return std::nullopt;
        return it->second;
    };
    s.earlierForm = true;
    s.scriptHost = BinDir() + L"\\Actuator.exe";
    InputPageEndpoint endpoint{s};
    int port = endpoint.Start();

    const char* unknown = "{\"result\":\"failure\",\"message\":\"UnKnown Action.\"}";
    // In this mode a path does not select a resource: without an action, the request gets the
    // reply for an unknown one, in the type used for script replies.
    Reply res = Send(port, "GET", "/js/jquery.js");
    EXPECT_EQ(res.body, unknown);
    EXPECT_EQ(res.contentType, kDataFilterType);
    // The action has to match exactly here. Other case and a leading blank, which the Endpoint
    // tests see accepted, are refused, and readres does not exist.
    for (const char* action : {"DataFilter", " datafilter", "readres"}) {
        Reply r = DataFilter(port, "w", PageJson({{"w", "1"}}), action);
        EXPECT_EQ(r.body, unknown) << action;
        EXPECT_EQ(r.contentType, kDataFilterType);
    }
    Reply ok = DataFilter(port, "w", PageJson({{"w", "1"}}));
    EXPECT_EQ(ordered_json::parse(ok.body)["output"]["w"]["value"], "e");
    // Form fields from the query string of any path.
    Reply path = Send(port, "GET", "/js/x.js?action=datafilter&id=w&input=" + EncodeURI(PageJson({{"w", "1"}})));
    EXPECT_EQ(ordered_json::parse(path.body)["output"]["w"]["value"], "e");
}

TEST(RequestProgram, WholeText) {
    // Variables are named by varname, not by the key, as "n" with n_2 shows. Entries whose varname
    // is no usable identifier are left out: "1x" begins with a digit, "a b" has a blank, and the
    // last has none.
    ordered_json values = ordered_json::parse(R"({
        "edtA": {"varname": "edtA", "vartype": "text", "varvalue": "say \"hi\""},
        "bad": {"varname": "1x", "vartype": "text", "varvalue": "skip"},
        "n": {"varname": "n_2", "vartype": "num", "varvalue": "2.5"},
        "odd": {"varname": "a b", "vartype": "text", "varvalue": ""},
        "empty": {"vartype": "text"}
    })");
    // In the expected text, quotes in values are doubled for the script's string literals. Each
    // control adds its name, a colon, its Json and a comma to Result. The mid call then drops the
    // last comma, so edtA and n_2 end up as one JSON object.
    std::wstring program = BuildResultProgram(L"PRELUDE", values, L"  n_2.value = 3\r\n  edtA.value = \"x\"",
                                              L"  ConnStr = \"dsn\"");
    EXPECT_EQ(program,
              L"PRELUDE\r\n"
              L"Function GetResultFunc\r\n"
              L"  Dim Result\r\n"
              L"  Result = \"\"\r\n"
              L"  Dim edtA\r\n"
              L"  Set edtA = new HtmlObject\r\n"
              L"  edtA.input = \"text\"\r\n"
              L"  edtA.revalue = \"say \"\"hi\"\"\"\r\n"
              L"  Dim n_2\r\n"
              L"  Set n_2 = new HtmlObject\r\n"
              L"  n_2.input = \"num\"\r\n"
              L"  n_2.revalue = \"2.5\"\r\n"
              L"  n_2.value = 3\r\n"
              L"  edtA.value = \"x\"\r\n"
              L"  Result = Result & \"\"\"edtA\"\":\" & edtA.Json & \",\"\r\n"
              L"  Set edtA = Nothing\r\n"
              L"  Result = Result & \"\"\"n_2\"\":\" & n_2.Json & \",\"\r\n"
              L"  Set n_2 = Nothing\r\n"
              L"  Result = mid(Result,1,len(Result)-1)\r\n"
              L"  GetResultFunc = \"{\" & Result & \"}\"\r\n"
              L"End Function\r\n"
              L"Sub GetDatabase\r\n"
              L"  Dim connstr\r\n"
              L"  ConnStr = \"dsn\"\r\n"
              L"  Set conn = CreateObject(\"ADODB.Connection\")\r\n"
              L"  conn.open ConnStr\r\n"
              L"  If Err Then\r\n"
              L"    Err.clear\r\n"
              L"    Err.clear\r\n"
              L"    Set conn = Nothing\r\n"
              L"  End If\r\n"
              L"End Sub\r\n");
    // The values have to be an object; an array is refused even when it is empty.
    EXPECT_THROW(BuildResultProgram(L"", ordered_json::array(), L"", L""), std::exception);
}

TEST(RequestProgram, ConnectionLines) {
    TempDir dir;
    std::wstring mdb = dir.File(L"O'Neil db.mdb");
    // Only the file's existence matters, so one byte will do. The apostrophe and the blank in its
    // name must come through unchanged.
    WriteFileBytes(mdb, "x");
    bool missing = true;
    EXPECT_EQ(GetDatabaseConnectionLine(1, mdb, L"", L"", L"", L"", &missing),
              L"  ConnStr = \"Provider = Microsoft.Jet.OLEDB.4.0;Data Source = " + mdb + L"\"");
    EXPECT_FALSE(missing);
    // The last argument may be left out when the caller does not need to know about a missing
    // file.
    EXPECT_EQ(GetDatabaseConnectionLine(2, mdb, L"", L"", L"", L""),
              L"  ConnStr = \"Provider = Microsoft.ACE.OLEDB.12.0;Data Source= " + mdb + L"\"");
    // A missing file gives an empty line and sets the flag, which is how a caller tells it from a
    // type that has no database.
    EXPECT_EQ(GetDatabaseConnectionLine(2, dir.File(L"none.accdb"), L"", L"", L"", L"", &missing), L"");
    EXPECT_TRUE(missing);
    // The quote in the password is doubled, because the line is script source and a single one
    // would end the string literal. Types 3 and 4 differ in the provider named.
    EXPECT_EQ(GetDatabaseConnectionLine(3, L"", L"srv\\SQL", L"sa", L"p\"w;d", L"Parts"),
              L"  ConnStr = \"Provider = Sqloledb; UID = sa; PWD = p\"\"w;d; Database = Parts; Data Source = srv\\SQL;\"");
    EXPECT_EQ(GetDatabaseConnectionLine(4, L"", L"s", L"u", L"p", L"d"),
              L"  ConnStr = \"Provider = SQLNCLI; UID = u; PWD = p; Database = d; Data Source = s;\"");
    // Types outside 1 to 4 give no connection line, even with all the other arguments filled in.
    for (int other : {0, 5, -1}) EXPECT_EQ(GetDatabaseConnectionLine(other, mdb, L"s", L"u", L"p", L"d"), L"");
}

TEST(RequestProgram, PercentDecode) {
    // A plus stays a plus, because this undoes encodeURI and not form encoding. Hex digits count
    // in either case, and a lone % at the end is kept.
    EXPECT_EQ(PercentDecode("a%20b+c%2B%e4%B8%ad%"), "a b+c+\xe4\xb8\xad%");
    // An escape with wrong or too few digits is passed through as it stands instead of being
    // dropped or raising an error.
    EXPECT_EQ(PercentDecode("%zz%4"), "%zz%4");
}
