// The input page builder: the generated script, the document, and the build's steps.
#include <gtest/gtest.h>

#include "DLLfunc.h"
#include "Database.h"
#include "DbKey.h"
#include "InputPageBuilder.h"
#include "InputPageEndpoint.h"
#include "MessageBox.h"
#include "TestSupport.h"
#include "commonfunction.h"

namespace {

// The request function of the script block, the same for every page but the port.
std::wstring RequestFunction(int port) {
    // This is the tail of the script: it follows the closing brace of setAction and also ends the
    // comment and the script element. The expected scripts below are put together from their
    // handlers and this text.
    return L"function data_filter(id){\r\n"
           L"  $.ajax({\r\n"
           L"    type: \"POST\",\r\n"
           L"    url: \"http://127.0.0.1:" + std::to_wstring(port) + L"/\",\r\n"
           L"    dataType: \"json\",\r\n"
           L"    data: {\"action\": \"datafilter\",\r\n"
           L"      \"input\":encodeURI(getJSONVal()),\r\n"
           L"      \"id\":id,\r\n"
           L"      \"r\":Math.random()\r\n"
           L"    },\r\n"
           L"    timeout:15*1000,\r\n"
           L"    success: function(x){\r\n"
           L"      if (x[\"result\"]==\"success\"){\r\n"
           L"        runoutput(x.output);\r\n"
           L"      }else if(x[\"result\"]==\"failure\"){\r\n"
           L"        alert(x[\"message\"]);\r\n"
           L"      }\r\n"
           L"    }\r\n"
           L"  });\r\n"
           L"}\r\n"
           L"//-->\r\n"
           L"</script>\r\n";
}

} // namespace

TEST(InputPageScript, OneChangeHandlerPerListedControl) {
    // The handlers go by varname, not by the entry's key: q is wired as Qty_2. The entry without a
    // varname gets none.
    std::wstring vars = LR"({"w":{"varname":"w","vartype":"text"},"q":{"varname":"Qty_2","vartype":"num"},)"
                        LR"("odd":{"varname":"a.b\"c"},"nameless":{"vartype":"text"}})";
    // The odd name a.b"c is escaped twice in the selector: #a\.b\"c for jQuery, then each
    // backslash and quote again for the script's string. As the argument of data_filter it is only
    // a string, so just the quote is escaped.
    EXPECT_EQ(InputPageScript(vars, 6481),
              L"<script>\r\n<!--\r\nfunction setAction() {\r\n"
              L"   $(\"#w\").change( function() { data_filter(\"w\"); });\r\n"
              L"   $(\"#Qty_2\").change( function() { data_filter(\"Qty_2\"); });\r\n"
              L"   $(\"#a\\\\.b\\\\\\\"c\").change( function() { data_filter(\"a.b\\\"c\"); });\r\n"
              L"}\r\n" +
                  RequestFunction(6481));
    // A project without page variables wires nothing.
    for (const wchar_t* none : {L"", L"not json", L"[]"})
        EXPECT_EQ(InputPageScript(none, 6490), L"<script>\r\n<!--\r\nfunction setAction() {\r\n}\r\n" + RequestFunction(6490));
}

TEST(InputPageDocument, MarkersIgnoreCase) {
    // The last marker has no closing bracket, so it stays as it is.
    EXPECT_EQ(ReplaceIgnoreCase(L"a<#REPLACE>b<#replace>c<#Replace", L"<#Replace>", L"X"), L"aXbXc<#Replace");
    // Both markers begin with the same letters. The closing bracket is part of the match, so
    // replacing one cannot damage the other.
    std::wstring templ = L"<head><script src=\"<#ReplacePath>js/jquery.js\"></script></head>"
                         L"<body><#replace></body><#REPLACEPATH>";
    // The script goes in front of the page's own controls at the one marker, and the resource base
    // replaces the path marker wherever it stands.
    EXPECT_EQ(InputPageDocument(templ, L"<script>S</script>\r\n", L"<input id=\"w\">", L"res://C:\\B\\breveditor.dll/"),
              L"<head><script src=\"res://C:\\B\\breveditor.dll/js/jquery.js\"></script></head>"
              L"<body><script>S</script>\r\n<input id=\"w\"></body>res://C:\\B\\breveditor.dll/");
    // The blank in the folder name is kept as it is, not percent-encoded.
    EXPECT_EQ(ResourceBase(L"C:\\Program Files\\Brevanto\\breveditor.dll"),
              L"res://C:\\Program Files\\Brevanto\\breveditor.dll/");
}

TEST(InputPageSize, Limits) {
    // Each input goes through both functions. Widths are held within 560 to 1280 and heights
    // within 440 to 1024, so 1100 stays a width of 1100 but becomes a height of 1024.
    struct Case {
        int in, width, height;
    } cases[] = {{400, 560, 440}, {2000, 1280, 1024}, {800, 800, 800}, {300, 560, 440}, {1100, 1100, 1024},
                 {0, 560, 440}, {560, 560, 560}, {1280, 1280, 1024}};
    for (const auto& c : cases) {
        EXPECT_EQ(ClampPageWidth(c.in), c.width) << c.in;
        EXPECT_EQ(ClampPageHeight(c.in), c.height) << c.in;
    }
}

TEST(InputPageTemplates, StoredCompressedInBreveditor) {
    auto sourceText = [](const std::wstring& file) {
        // The source folder is a Unix path; Wine shows the root of that file system as drive Z:,
        // and the slashes are turned for it.
        std::wstring path = L"Z:" + Utf8ToWide(BREV_SOURCE_DIR) + L"/breveditor/web/" + file;
        for (auto& c : path)
            if (c == L'/') c = L'\\';
        return Utf8ToWide(ReadFileBytes(path));
    };
    for (const wchar_t* name : {L"UIHtmlEx", L"UIHtml"}) {
        std::wstring text = LoadHtmlTemplate(L"breveditor.dll", name);
        // Each template is the shared head followed by its own part.
        EXPECT_EQ(text, sourceText(L"UIHtmlCommon.html") + sourceText(std::wstring(name) + L".html"));
        EXPECT_NE(text.find(L"<#Replace>"), std::wstring::npos);
        EXPECT_NE(text.find(L"<#ReplacePath>js/jquery.js"), std::wstring::npos);
        EXPECT_NE(text.find(L"<#ReplacePath>js/select.js"), std::wstring::npos);
    }
    // Resource names are found regardless of case.
    EXPECT_EQ(LoadHtmlTemplate(L"breveditor.dll", L"uihtmlex"), LoadHtmlTemplate(L"breveditor.dll", L"UIHtmlEx"));
    // This reads the stored bytes as they are, where LoadHtmlTemplate returns the unpacked text.
    // value() throws if the resource is missing.
    std::string packed = LoadModuleResource(L"breveditor.dll", L"html", L"UIHtmlEx").value();
    EXPECT_EQ(packed.substr(0, 2), "\x78\xDA"); // zlib, highest level
    // Caught by hand because the error's text is checked as well; ADD_FAILURE is reached only when
    // nothing was thrown.
    try {
        LoadHtmlTemplate(L"breveditor.dll", L"NoSuchPage");
        ADD_FAILURE() << "no error";
    } catch (const BrevError& e) {
        EXPECT_EQ(e.Text(), L"Resource NoSuchPage not found");
    }
}

namespace {

// A project and a window that records what the builder does to it.
struct PageBuild : testing::Test {
    // Declared first because the paths below are built from it. Members are destroyed in reverse
    // order, so the connection goes before the folder that holds its file.
    TempDir dir;
    std::wstring path = dir.File(L"page.bvx");
    db::Connection conn;
    std::vector<std::wstring> events;
    std::wstring pageFile = dir.File(L"~UIHtml_test.html");
    // Copied while the page is being loaded, because the builder deletes the file before it
    // returns.
    std::string pageBytesAtLoad;
    int readyAfter = 3; // ready state checks until the page reports complete
    int checks = 0;
    bool listening = true;
    InputPageHost host;

    void SetUp() override {
        brev::CreateProjectDb(path, L"演示项目", L"C:\\m\\top.sldasm");
        conn.Open(path, DbKeyText());
        // The stored size is outside the limits on both sides: 400 is raised to a width of 560 and
        // 1100 lowered to a height of 1024, as the recorded size event shows.
        conn.Execute(L"UPDATE ProjInfo SET UIWidth = ?, UIHeight = ?, UIVars = ?, UIhtml = ? WHERE id = 1", 400, 1100,
                     std::wstring(LR"({"w":{"varname":"w","vartype":"text"}})"), std::wstring(L"<input id=\"w\" name=\"w\">中"));
        host.project = &conn;
        // Refuses by default; a project without a run password must never get here.
        host.askRunPassword = [this] {
            events.push_back(L"password");
            return false;
        };
        host.homePage = L"https://brevanto.example/";
        host.openHomePage = [this] { events.push_back(L"home page"); };
        host.closeWindow = [this] { events.push_back(L"close"); };
        // The callback reports success through ok and returns a port either way, because the page
        // needs one to name even when nothing listens.
        host.startEndpoint = [this](bool& ok) {
            events.push_back(L"endpoint");
            ok = listening;
            return listening ? 6483 : 6490;
        };
        host.reportNoPort = [this](const std::wstring& text) { events.push_back(L"no port: " + text); };
        host.setGroupCaption = [this](const std::wstring& c) { events.push_back(L"caption " + c); };
        host.setPageSize = [this](int w, int h) { events.push_back(L"size " + std::to_wstring(w) + L"x" + std::to_wstring(h)); };
        // The path marker and the content marker differ in case on purpose, and the bar between
        // them shows where each replacement ends.
        host.loadTemplate = [] { return std::wstring(L"<html><#ReplacePath>|<#REPLACE></html>"); };
        host.resourceBase = L"res://C:\\B\\breveditor.dll/";
        host.pageFileName = [this] { return pageFile; };
        host.navigate = [this](const std::wstring& file) {
            events.push_back(L"navigate " + file);
            pageBytesAtLoad = ReadFileBytes(file);
        };
        // 4 is the browser's "complete" state. With readyAfter at 3 the checks give 1, 1 and 4.
        host.readyState = [this] { return ++checks >= readyAfter ? 4 : 1; };
        host.processMessages = [] {};
    }
};

} // namespace

TEST_F(PageBuild, WritesThePageLoadsItAndRemovesIt) {
    WriteFileBytes(pageFile, "stale"); // a file of that name is replaced
    EXPECT_TRUE(BuildInputPage(host));
    // The endpoint comes first because its port is written into the page's script.
    EXPECT_EQ(events, (std::vector<std::wstring>{L"endpoint", L"caption 演示项目", L"size 560x1024", L"navigate " + pageFile}));
    // The expected script is made from varname alone; the stored vartype has no effect on it.
    std::wstring doc = L"<html>res://C:\\B\\breveditor.dll/|" + InputPageScript(LR"({"w":{"varname":"w"}})", 6483) +
                       L"<input id=\"w\" name=\"w\">中</html>";
    // The file starts with the UTF-8 byte order mark, ahead of the document.
    EXPECT_EQ(pageBytesAtLoad, "\xEF\xBB\xBF" + WideToUtf8(doc));
    // The wait ends at the first "complete" and does not ask again.
    EXPECT_EQ(checks, 3);
    EXPECT_EQ(GetFileAttributesW(pageFile.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(PageBuild, WaitIsBoundedAndTheFileGoesEvenWhenTheWaitFails) {
    // Far more checks than the timeout leaves time for, so only the timeout can end the wait.
    readyAfter = 1 << 30; // a browser that never completes
    host.readyTimeoutMs = 200;
    DWORD start = GetTickCount();
    // Running out of time is not a failure: the builder still returns true and goes on to remove
    // the file.
    EXPECT_TRUE(BuildInputPage(host));
    EXPECT_LT(GetTickCount() - start, 200u + kSlackMs);
    EXPECT_GT(checks, 2) << "looked again and again while it waited";
    EXPECT_EQ(GetFileAttributesW(pageFile.c_str()), INVALID_FILE_ATTRIBUTES);

    // An error during the wait reaches the caller, but the page file must be gone by then.
    host.readyState = []() -> int { throw BrevError(L"browser gone"); };
    EXPECT_THROW(BuildInputPage(host), BrevError);
    EXPECT_EQ(GetFileAttributesW(pageFile.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(PageBuild, RunPasswordRefusedClosesTheWindow) {
    conn.Execute(L"UPDATE ProjInfo SET ReadPassword = 'x' WHERE id = 1");
    ui::ScopedDialogRecorder boxes;
    EXPECT_FALSE(BuildInputPage(host));
    // Nothing follows the refusal but the close: no endpoint is started and no page is written.
    EXPECT_EQ(events, (std::vector<std::wstring>{L"password", L"close"}));
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, L"打开失败！");
    EXPECT_EQ(boxes.Records()[0].caption, L"错误");
    EXPECT_EQ(boxes.Records()[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));

    // The same project again, now with the password accepted: the build goes on to the endpoint.
    events.clear();
    host.askRunPassword = [this] {
        events.push_back(L"password");
        return true;
    };
    EXPECT_TRUE(BuildInputPage(host));
    EXPECT_EQ(events.at(0), L"password");
    EXPECT_EQ(events.at(1), L"endpoint");
}

TEST_F(PageBuild, NewerFormatWarnsAndCloses) {
    // 8 is the first version refused; the end of the test shows that 7 still builds.
    conn.Execute(L"UPDATE ProjInfo SET Version = 8 WHERE id = 1");
    // Both answers close the window and return false; OK also opens the home page, before the
    // close.
    for (int answer : {IDOK, IDCANCEL}) {
        events.clear();
        ui::ScopedDialogRecorder boxes(answer);
        EXPECT_FALSE(BuildInputPage(host));
        ASSERT_EQ(boxes.Records().size(), 1u);
        EXPECT_EQ(boxes.Records()[0].text,
                  L"该项目包含最新版 Brevanto 才能执行的内容。最新版下载地址：https://brevanto.example/，是否现在前往主页下载？");
        EXPECT_EQ(boxes.Records()[0].caption, L"警告");
        EXPECT_EQ(boxes.Records()[0].flags, static_cast<UINT>(MB_OKCANCEL | MB_ICONWARNING));
        if (answer == IDOK) EXPECT_EQ(events, (std::vector<std::wstring>{L"home page", L"close"}));
        else EXPECT_EQ(events, std::vector<std::wstring>{L"close"});
    }
    conn.Execute(L"UPDATE ProjInfo SET Version = 7 WHERE id = 1");
    events.clear();
    EXPECT_TRUE(BuildInputPage(host));
    EXPECT_EQ(events.at(0), L"endpoint");
}

TEST_F(PageBuild, NoPortIsReportedAndThePageNamesTheLastPort) {
    listening = false;
    EXPECT_TRUE(BuildInputPage(host));
    EXPECT_EQ(events.at(1), std::wstring(L"no port: ") + kNoInputPagePortText);
    // The page is built all the same and carries the port that startEndpoint returned, here 6490.
    EXPECT_NE(pageBytesAtLoad.find("http://127.0.0.1:6490/"), std::string::npos);
}

TEST_F(PageBuild, MissingTemplateIsShownAndNoPageIsLoaded) {
    host.loadTemplate = [] { return LoadHtmlTemplate(L"breveditor.dll", L"UIHtmlGone"); };
    ui::ScopedDialogRecorder boxes;
    // The error is shown in a box and not thrown, and the builder still returns true.
    EXPECT_TRUE(BuildInputPage(host));
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, L"Resource UIHtmlGone not found");
    EXPECT_EQ(boxes.Records()[0].caption, L"错误");
    // The size is the last step recorded, so navigate was never called.
    EXPECT_EQ(events.back(), L"size 560x1024");
}
