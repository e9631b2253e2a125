// The input-page designer: the editor server's answers, the editor page by language, the preview
// page's text and getVal's variables, and the tab driven in the main window with the browsers'
// page stand-ins (this Wine has no HTML engine; the pages themselves run in editor_test.js).
#include <gtest/gtest.h>
#include <httplib.h>

#include <winsock2.h>

#include "ConstUnit.h"
#include "DLLfunc.h"
#include "Database.h"
#include "DbKey.h"
#include "DesignTestSupport.h"
#include "EditEventsUnit.h"
#include "EditorServer.h"
#include "HtmlUIPage.h"
#include "InputPageEndpoint.h"
#include "MessageBox.h"
#include "commonfunction.h"

using namespace designtest;

namespace {

std::string NpmFile(const char* rel) {
    std::wstring path = L"Z:" + Utf8ToWide(BREV_NPM_DIR) + L"/" + Utf8ToWide(rel);
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    return ReadFileBytes(path);
}

// breveditor's resources as the main window loads them for its server.
struct EditorModuleFixture {
    HMODULE module = LoadLibraryExW((BinDir() + L"\\breveditor.dll").c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ~EditorModuleFixture() {
        if (module) FreeLibrary(module);
    }
};

// A port that another socket holds alone, as another program's server would.
struct TakenPort {
    SOCKET sock = INVALID_SOCKET;
    int port = 0;
    TakenPort() {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        BOOL yes = TRUE;
        setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof(yes));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int len = sizeof(addr);
        if (bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && listen(sock, 1) == 0 &&
            getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port = ntohs(addr.sin_port);
    }
    ~TakenPort() {
        closesocket(sock);
        WSACleanup();
    }
};

std::wstring WorkingCopyColumn(const std::wstring& copy, const wchar_t* column) {
    db::Connection c;
    c.Open(copy, DbKeyText());
    return c.QueryText(std::wstring(L"SELECT ") + column + L" FROM ProjInfo WHERE id = 1").value_or(L"(null)");
}

// The editor page as the host sees it through the page-side interface.
struct FakeEditor {
    std::wstring page;
    bool changed = false;
    std::vector<std::wstring> calls;
    // Each address navigated to, with the four host properties as they were then.
    std::vector<std::wstring> urls;
    void Attach(TRestrictedWebBrowser& b) {
        b.SetPageStandIn({.navigate = [this, &b](const std::wstring& url) {
                              urls.push_back(url + L" " + (b.UseCustomCtxMenu ? L"1" : L"0") + (b.ShowScrollBars ? L"1" : L"0") +
                                             (b.Show3DBorder ? L"1" : L"0") + (b.AllowTextSelection ? L"1" : L"0"));
                          },
                          .call = [this](const std::wstring& fn, const std::vector<std::wstring>& args) -> ole::Variant {
            calls.push_back(fn);
            if (fn == L"editorSetPage") {
                page = args.at(0);
                changed = false;
                return true;
            }
            if (fn == L"editorGetXHTML") return page;
            if (fn == L"editorIsChanged") return changed;
            throw BrevError(fn + L": unknown");
        }});
    }
};

// The preview page: what was loaded (read while it exists) and what getVal answers.
struct FakePreview {
    std::wstring file;
    std::string document;
    std::wstring answer = L"{}";
    std::wstring failure; // thrown by getVal when set
    int getVals = 0;
    std::vector<std::wstring> urls;
    void Attach(TWebBrowser& b) {
        b.SetPageStandIn({.navigate = [this](const std::wstring& url) {
                              urls.push_back(url);
                              if (url == TRestrictedWebBrowser::kBlankPage) return;
                              file = url;
                              document = ReadFileBytes(url);
                          },
                          .call = [this](const std::wstring& fn, const std::vector<std::wstring>&) -> ole::Variant {
                              if (fn != L"getVal") throw BrevError(fn + L": unknown");
                              ++getVals;
                              if (!failure.empty()) throw BrevError(failure);
                              return answer;
                          }});
    }
};

std::vector<std::wstring> Rows(const ui::ValueList& list) {
    std::vector<std::wstring> rows;
    for (int r = 0; r < list.RowCount(); ++r) rows.push_back(list.Key(r) + L"=" + list.Value(r));
    return rows;
}

const wchar_t* kTwoControls = LR"({"w":{"varname":"w","vartype":"num","varvalue":"10","edttype":"text"},)"
                              LR"("dir":{"varname":"dir","vartype":"text","varvalue":"left","edttype":"radio"}})";

// The main window with an open project whose file structure is done, and both browsers
// standing in for their pages.
struct DesignerFixture : ::testing::Test {
    std::wstring savedApp = AppPath;
    std::wstring savedLanguage = LanguageName;
    std::unique_ptr<Workspace> w;
    Project p;
    FakeEditor editor;
    FakePreview preview;
    void SetUp() override {
        AppPath = BinDir() + L"\\";
        w = std::make_unique<Workspace>();
        editor.Attach(w->main->WebBrowser1);
        preview.Attach(w->main->WebBrowser2);
        w->main->Show();
        ui::ScopedDialogRecorder boxes(IDNO);
        w->main->OpenBvxFile(p.path);
        w->main->TabFileList.SetImageIndex(kPageDone);
        ProjectModified = false;
    }
    void TearDown() override {
        w.reset();
        AppPath = savedApp;
        LanguageName = savedLanguage;
    }
    TBrevantoMainFrm& M() { return *w->main; }
    void EnterAndLeave() {
        M().Page2.SetActivePage(&M().TabHtmlUI);
        // Leaving the file-structure page stores the choice of files, a change of its own.
        ProjectModified = false;
        M().Page2.SetActivePage(&M().TabDim);
    }
};

} // namespace

// ---------------------------------------------------------------- the editor server

TEST(EditorServer, AnswersBreveditorsFilesByTheEndpointsResourceProtocol) {
    EditorModuleFixture m;
    ASSERT_TRUE(m.module);
    EditorServer server(m.module);
    bool listening = false;
    const int port = StartEditorServer(server, EditorServerPort, listening);
    ASSERT_TRUE(listening);
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10, 0);

    struct Case {
        const char* path;
        int status;
        const char* contentType;
        std::string body; // the whole body, or a piece of it for pages
        bool whole;
    } cases[] = {
        {"/fckeditor/webfree_zh-cn.html", 200, "text/html; charset=utf-8", R"(editorCreate("edit", "zh-cn", "BasicFree"))", false},
        // The other editor pages: the two that take the browser's language, and the host pages.
        {"/fckeditor/fckeditor.html", 200, "text/html; charset=utf-8", R"(editorCreate("edit", "", "Default"))", false},
        {"/fckeditor/FCKEDITORFREE.HTML", 200, "text/html; charset=utf-8", R"(editorCreate("edit", "", "BasicFree"))", false},
        {"/fckeditor/web_zh.html", 200, "text/html; charset=utf-8", R"(editorCreate("edit", "zh", "Basic"))", false},
        {"/fckeditor/web_zh-cn.html", 200, "text/html; charset=utf-8", R"(editorCreate("edit", "zh-cn", "Basic"))", false},
        {"/fckeditor/web_en.html", 200, "text/html; charset=utf-8", R"(DefaultLanguage=en">)", false},
        {"/fckeditor/webdebug.html", 200, "text/html; charset=utf-8", R"(editorCreate("edit", "zh-cn", "BasicDebug"))", false},
        {"/dialogs/table.js", 200, "text/javascript; charset=utf-8", NpmFile("ckeditor4/plugins/table/dialogs/table.js"), true},
        {"/fckeditor/ckeditor.js", 200, "text/javascript; charset=utf-8", NpmFile("ckeditor4/ckeditor.js"), true},
        // Deeper paths name the folder as type: the skin's files as the editor asks for them.
        {"/fckeditor/skins/moono-lisa/editor.css", 200, "text/css; charset=utf-8", NpmFile("ckeditor4/skins/moono-lisa/editor.css"), true},
        {"/fckeditor/LICENSE.md", 200, "application/octet-stream; charset=utf-8", "GNU General Public License", false},
        {"/plugins/icons.png", 200, "image/png; charset=utf-8", NpmFile("ckeditor4/plugins/icons.png"), true},
        {"/js/jquery.js", 200, "text/javascript; charset=utf-8", NpmFile("jquery/dist/jquery.min.js"), true},
        {"/fckeditor/none.js", 404, "text/plain; charset=utf-8", "Resource none.js not found", true},
        {"/plugins/forms/plugin.js", 404, "text/plain; charset=utf-8", "Resource plugin.js not found", true},
    };
    for (const Case& c : cases) {
        auto r = client.Get(c.path);
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->status, c.status) << c.path;
        EXPECT_EQ(r->get_header_value("Content-Type"), c.contentType) << c.path;
        EXPECT_EQ(r->get_header_value("Server"), "Brevanto") << c.path;
        if (c.whole) EXPECT_TRUE(r->body == c.body) << c.path << ": " << r->body.size() << " bytes";
        else EXPECT_NE(r->body.find(c.body), std::string::npos) << c.path;
    }
    // The root is no resource: the empty 200 reply, for a GET or a form post alike.
    auto root = client.Get("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->status, 200);
    EXPECT_EQ(root->body, "");
    auto post = client.Post("/", "action=readres&url=/js/jquery.js", "application/x-www-form-urlencoded");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 200);
    EXPECT_EQ(post->body, "");
    server.Stop();
    EXPECT_FALSE(server.Listening());
}

// A body is read only when its length is given and within the limit; any other is refused
// before a byte of it is read, and the connection ends, so no page or program can make the
// server hold more.
TEST(EditorServer, ABodyBeyondTheLimitIsRefusedUnread) {
    EditorModuleFixture m;
    EditorServer server(m.module);
    bool listening = false;
    const int port = StartEditorServer(server, EditorServerPort, listening);
    ASSERT_TRUE(listening);
    const std::string head = "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string text = "Content-Type: text/plain\r\n";
    const std::string close = "Connection: close\r\n";
    auto length = [](size_t n) { return "Content-Length: " + std::to_string(n) + "\r\n"; };
    const std::string atLimit(kMaxRequestBodyBytes, 'x');
    struct Case {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"a form", head + close + "Content-Type: application/x-www-form-urlencoded\r\n" + length(8) + "\r\naction=x", 200},
        {"at the limit", head + close + text + length(atLimit.size()) + "\r\n" + atLimit, 200},
        {"beyond, sent", head + text + length(atLimit.size() + 1) + "\r\n" + atLimit + "x", 413},
        {"beyond, only announced", head + text + length(atLimit.size() + 1) + "\r\n", 413},
        {"a length past any number", head + text + "Content-Length: 99999999999999999999999\r\n\r\n", 413},
        // A body whose length is not given could run on without end.
        {"in chunks", head + text + "Transfer-Encoding: chunked\r\n\r\n8\r\naction=x\r\n0\r\n\r\n", 411},
        {"no length", head + text + "\r\naction=x", 411},
    };
    for (const Case& c : cases) {
        const std::string reply = RawHttpReply(port, c.request);
        EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 " + std::to_string(c.status)) << c.what << ": " << reply.substr(0, 200);
    }
    // Sent on regardless, a body far beyond the limit is not taken: the connection ends first.
    const size_t announced = 64 << 20;
    EXPECT_LT(RawHttpBodySent(port, head + text + length(announced) + "\r\n", announced), announced / 4);
    // And the server goes on serving.
    EXPECT_EQ(RawHttpStatus(port, "GET", "/js/jquery.js", ("127.0.0.1:" + std::to_string(port)).c_str()), 200);
}

TEST(EditorServer, APortTakenByAnotherProgramIsNotBound) {
    EditorModuleFixture m;
    TakenPort taken;
    ASSERT_NE(taken.port, 0);
    EditorServer server(m.module);
    int asked = 0;
    bool listening = true;
    EXPECT_EQ(StartEditorServer(server, [&] { ++asked; return taken.port; }, listening), taken.port);
    EXPECT_FALSE(listening);
    EXPECT_EQ(asked, 10) << "ten tries, each with a port of its own";
    // A later free port is taken.
    asked = 0;
    const int free = GetFreeTcpPort();
    EXPECT_EQ(StartEditorServer(server, [&] { return ++asked < 3 ? taken.port : free; }, listening), free);
    EXPECT_TRUE(listening);
    EXPECT_EQ(asked, 3);
}

// With no port to bind the window says so once and the designer tab says why it cannot edit.
TEST(EditorServer, AFailedBindIsReportedAndTheEditorMarkedUnavailable) {
    const std::wstring savedApp = AppPath;
    AppPath = BinDir() + L"\\";
    TakenPort taken;
    auto savedPort = EditorServerPort;
    EditorServerPort = [&] { return taken.port; };
    {
        Workspace w(1);
        EXPECT_EQ(EditorBaseUrl, L"http://127.0.0.1:" + std::to_wstring(taken.port) + L"/");
        EXPECT_EQ(w.main->EditorServerProblem(), kNoEditorServerText);
        ui::ScopedDialogRecorder boxes;
        w.main->Show();
        ASSERT_EQ(boxes.Records().size(), 1u);
        EXPECT_EQ(boxes.Records()[0].text, kNoEditorServerText);
        EXPECT_EQ(boxes.Records()[0].caption, L"警告");
        EXPECT_EQ(boxes.Records()[0].flags, UINT(MB_OK | MB_ICONWARNING));
        EXPECT_FALSE(w.main->EditorAvailable());
        EXPECT_TRUE(IsWindowVisible(w.main->LbEditorState.Handle()) || !IsWindowVisible(w.main->TabHtmlUI.Handle()));
        EXPECT_EQ(w.main->LbEditorState.Text().rfind(kEditorUnavailableText, 0), 0u) << w.main->LbEditorState.Text();
        EXPECT_NE(w.main->LbEditorState.Text().find(kNoEditorServerText), std::wstring::npos);
        EXPECT_TRUE(w.main->WebBrowser1.LocationURL().empty()) << "no page is asked of a dead port";
    }
    EditorServerPort = savedPort;
    AppPath = savedApp;
}

// ---------------------------------------------------------------- texts

TEST(HtmlUIPage, TheLanguageWordPicksTheEditorPage) {
    const struct {
        const wchar_t* language;
        const wchar_t* page;
    } cases[] = {
        {L"chinese", L"webfree_zh.html"},
        {L"english", L"webfree_en.html"},
        {L"chinese-simplified", L"webfree_zh-cn.html"},
        {L"", L"webfree_zh-cn.html"},
        {L"English", L"webfree_zh-cn.html"}, // the words are matched exactly
    };
    for (const auto& c : cases)
        EXPECT_EQ(EditorPageUrl(L"http://127.0.0.1:5000/", c.language), std::wstring(L"http://127.0.0.1:5000/fckeditor/") + c.page)
            << c.language;
    EXPECT_EQ(EditorPageUrl(L"res://C:\\Brevanto\\breveditor.dll/", L"english"),
              L"res://C:\\Brevanto\\breveditor.dll/fckeditor/webfree_en.html");
}

TEST(HtmlUIPage, PreviewTextReplacesBothMarkersWithLetterCaseExact) {
    const std::wstring templ = L"<script src=\"<#ReplacePath>js/jquery.js\"></script><body><#Replace>|<#replace>|<#Replace></body>";
    EXPECT_EQ(PreviewPageText(templ, L"<input name=\"a\" /> <#ReplacePath>", L"http://127.0.0.1:7/"),
              L"<script src=\"http://127.0.0.1:7/js/jquery.js\"></script><body><input name=\"a\" /> http://127.0.0.1:7/|<#replace>|"
              L"<input name=\"a\" /> http://127.0.0.1:7/</body>");
    EXPECT_EQ(PreviewPageText(L"<body><#Replace></body>", std::nullopt, L"x/"), L"<body>  </body>") << "no editor: two blanks";
    // The real template has both markers.
    std::wstring real = LoadHtmlTemplate(BinDir() + L"\\breveditor.dll", L"UIHtml");
    std::wstring doc = PreviewPageText(real, L"&nbsp;&nbsp;", L"http://127.0.0.1:7/");
    EXPECT_EQ(doc.find(L"<#Replace"), std::wstring::npos);
    ASSERT_NE(doc.find(L"&nbsp;&nbsp;"), std::wstring::npos);
    EXPECT_GT(doc.find(L"&nbsp;&nbsp;"), doc.find(L"<body>"));
    EXPECT_NE(doc.find(L"src=\"http://127.0.0.1:7/js/jquery.js\""), std::wstring::npos);
}

TEST(HtmlUIPage, GetValTextBecomesTheVariablesOrNothing) {
    auto vars = ParsePageVariables(kTwoControls);
    ASSERT_TRUE(vars);
    EXPECT_EQ(*vars, (std::vector<PageVariable>{{L"w", L"num", L"text", L"10"}, {L"dir", L"text", L"radio", L"left"}}));
    EXPECT_EQ(ParsePageVariables(L"{}").value().size(), 0u);
    for (const wchar_t* bad : {L"", L"undefined", L"{\"w\":", L"[1,2]", L"\"text\"", L"{\"w\":5}"})
        EXPECT_FALSE(ParsePageVariables(bad)) << bad;
}

TEST(HtmlUIPage, TheResetCaptionDropsTheVersionsLastPart) {
    EXPECT_EQ(WorkspaceCaption(L"1.5.0.1"), L"Brevanto 1.5.0——旨在让设计更高效！");
    EXPECT_EQ(WorkspaceCaption(L"2.0"), L"Brevanto 2——旨在让设计更高效！");
}

// ---------------------------------------------------------------- the tab in the window

TEST(HtmlUIPage, TheResetLoadsTheEditorPageForTheLanguageWithItsCaption) {
    const std::wstring savedLanguage = LanguageName;
    Workspace w;
    FakeEditor editor;
    editor.Attach(w.main->WebBrowser1);
    for (const auto& [language, page] : {std::pair{L"chinese", L"webfree_zh.html"}, std::pair{L"english", L"webfree_en.html"},
                                         std::pair{L"chinese-simplified", L"webfree_zh-cn.html"}}) {
        LanguageName = language;
        editor.urls.clear();
        w.main->ResetWorkspace();
        EXPECT_EQ(w.main->WebBrowser1.LocationURL(), EditorBaseUrl + L"fckeditor/" + page);
        // The blank page first, both with the editor's host properties (context menu handled,
        // no scroll bars, 3-D border, no text selection) already set.
        EXPECT_EQ(editor.urls, (std::vector<std::wstring>{L"about:blank 1010", EditorBaseUrl + L"fckeditor/" + page + L" 1010"}));
        EXPECT_TRUE(w.main->EditorAvailable());
        EXPECT_EQ(w.main->Text(), L"Brevanto 1.5.0——旨在让设计更高效！");
    }
    EXPECT_TRUE(w.main->WebBrowser1.AllowTextSelection == false && w.main->WebBrowser1.UseCustomCtxMenu &&
                w.main->WebBrowser1.Show3DBorder && !w.main->WebBrowser1.ShowScrollBars);
    EXPECT_LT(w.main->WebBrowser2.GetBounds().left + w.main->WebBrowser2.GetBounds().width, 1) << "the preview is out of sight";
    LanguageName = savedLanguage;
}

TEST_F(DesignerFixture, EnteringTheTabPutsTheStoredPageIntoTheEditor) {
    brev::SetProjectUIHtml(L"<p>宽度 <input id=\"w\" name=\"w\" type=\"text\" vartype=\"num\" /></p>", p.Copy());
    M().Page2.SetActivePage(&M().TabHtmlUI);
    EXPECT_EQ(editor.page, L"<p>宽度 <input id=\"w\" name=\"w\" type=\"text\" vartype=\"num\" /></p>");
    EXPECT_TRUE(M().TabHtmlUI.Enabled());
    EXPECT_EQ(M().TabHtmlUI.ImageIndex(), kPageDone);
    // An empty stored page comes as two non-breaking spaces.
    brev::SetProjectUIHtml(L"", p.Copy());
    M().Page2.SetActivePage(&M().TabDim);
    M().Page2.SetActivePage(&M().TabHtmlUI);
    EXPECT_EQ(editor.page, L"&nbsp;&nbsp;");
}

TEST_F(DesignerFixture, TheFileStructureNotDoneOrAReaderRunningLeavesTheTabAlone) {
    M().TabFileList.SetImageIndex(kPageNotDone);
    M().Page2.SetActivePage(&M().TabHtmlUI);
    EXPECT_EQ(M().TabHtmlUI.ImageIndex(), kPageNotDone);
    M().Page2.SetActivePage(&M().TabDim);
    M().TabFileList.SetImageIndex(kPageDone);
    TreeReaderBusy = true;
    M().Page2.SetActivePage(&M().TabHtmlUI);
    M().Page2.SetActivePage(&M().TabDim);
    TreeReaderBusy = false;
    EXPECT_EQ(M().TabHtmlUI.ImageIndex(), kPageNotDone);
    EXPECT_TRUE(editor.calls.empty());
    EXPECT_EQ(preview.getVals, 0);
}

TEST_F(DesignerFixture, LeavingUnchangedRebuildsTheVariablesWithoutTheModifiedFlag) {
    brev::SetProjectUIHtml(L"<p><input name=\"w\" /></p>", p.Copy());
    preview.answer = kTwoControls;
    EnterAndLeave();
    EXPECT_FALSE(ProjectModified);
    EXPECT_EQ(std::count(editor.calls.begin(), editor.calls.end(), L"editorGetXHTML"), 1) << "only for the preview";
    // The preview is loaded after the blank page, whose completion asks nothing of it.
    EXPECT_EQ(preview.urls, (std::vector<std::wstring>{L"about:blank", preview.file}));
    EXPECT_EQ(preview.getVals, 1);
    EXPECT_EQ(WorkingCopyColumn(p.Copy(), L"UIhtml"), L"<p><input name=\"w\" /></p>");
    // The preview: the template with the editor's page and the editor base, UTF-8 with a mark,
    // in a "~web" file that is gone once loaded.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    EXPECT_EQ(preview.file.rfind(std::wstring(temp) + L"~we", 0), 0u) << preview.file;
    EXPECT_EQ(preview.file.substr(preview.file.size() - 5), L".html");
    EXPECT_FALSE(FileExists(preview.file));
    ASSERT_EQ(preview.document.compare(0, 3, "\xEF\xBB\xBF"), 0);
    std::wstring doc = Utf8ToWide(preview.document.substr(3));
    ASSERT_NE(doc.find(L"<p><input name=\"w\" /></p>"), std::wstring::npos) << WideToUtf8(doc);
    EXPECT_GT(doc.find(L"<p><input name=\"w\" /></p>"), doc.find(L"<body>"));
    EXPECT_NE(doc.find(L"src=\"" + EditorBaseUrl + L"js/jquery.js\""), std::wstring::npos);
    EXPECT_NE(doc.find(L"function getVal()"), std::wstring::npos);
    // getVal's text is stored as it came, and the variables follow it.
    EXPECT_EQ(WorkingCopyColumn(p.Copy(), L"UIVars"), kTwoControls);
    EXPECT_EQ(M().PageVariables, (std::vector<PageVariable>{{L"w", L"num", L"text", L"10"}, {L"dir", L"text", L"radio", L"left"}}));
    EXPECT_EQ(Rows(M().VaEdtVal), (std::vector<std::wstring>{L"w=10", L"dir=left"}));
    EXPECT_EQ(Rows(w->events->EditNameList), (std::vector<std::wstring>{L"w=text", L"dir=radio"}));
    // Both lists are filled anew each time, not added to.
    preview.answer = LR"({"dir":{"varname":"dir","vartype":"text","varvalue":"right","edttype":"radio"}})";
    EnterAndLeave();
    EXPECT_EQ(Rows(M().VaEdtVal), std::vector<std::wstring>{L"dir=right"});
    EXPECT_EQ(Rows(w->events->EditNameList), std::vector<std::wstring>{L"dir=radio"});
}

TEST_F(DesignerFixture, LeavingAChangedPageStoresItAndSetsTheModifiedFlag) {
    M().Page2.SetActivePage(&M().TabHtmlUI);
    editor.page = L"<p>名称 <input id=\"n\" name=\"n\" type=\"text\" vartype=\"text\" /> 'a' \"b\" 100%</p>";
    editor.changed = true;
    preview.answer = LR"({"n":{"varname":"n","vartype":"text","varvalue":"","edttype":"text"}})";
    M().Page2.SetActivePage(&M().TabDim);
    EXPECT_TRUE(ProjectModified);
    EXPECT_EQ(WorkingCopyColumn(p.Copy(), L"UIhtml"), editor.page);
    EXPECT_EQ(WorkingCopyColumn(p.Copy(), L"UIVars"), preview.answer);
    EXPECT_EQ(M().PageVariables.size(), 1u);
}

TEST_F(DesignerFixture, AFailingGetValKeepsThePreviousVariablesAndSaysSo) {
    preview.answer = kTwoControls;
    EnterAndLeave();
    const std::vector<PageVariable> before = M().PageVariables;
    ASSERT_EQ(before.size(), 2u);
    // The page's script failing (80020101) and an answer that is no JSON object are the page's
    // incomplete controls; any other failure is shown with its own text.
    struct Case {
        const wchar_t* failure;
        const wchar_t* answer;
        const wchar_t* shown; // nullptr: the information box about the page's controls
    } cases[] = {
        {L"getVal: 发生意外。 (80020101)", L"", nullptr},
        {L"getVal: 'x' 未定义", L"", L"getVal: 'x' 未定义"},
        {L"getVal: 没有权限 (80070005)", L"", L"getVal: 没有权限 (80070005)"},
        {L"", L"undefined", nullptr},
        {L"", L"{\"w\":", nullptr},
    };
    for (const Case& c : cases) {
        preview.failure = c.failure;
        preview.answer = c.answer;
        ui::ScopedDialogRecorder boxes;
        EnterAndLeave();
        ASSERT_EQ(boxes.Records().size(), 1u) << c.failure << c.answer;
        if (c.shown) {
            EXPECT_EQ(boxes.Records()[0].text, c.shown);
            EXPECT_EQ(boxes.Records()[0].caption, L"错误");
            EXPECT_EQ(boxes.Records()[0].flags & MB_ICONMASK, UINT(MB_ICONERROR));
        } else {
            EXPECT_EQ(boxes.Records()[0].text, kIncompletePageText);
            EXPECT_EQ(boxes.Records()[0].caption, L"信息");
            EXPECT_EQ(boxes.Records()[0].flags, UINT(MB_OKCANCEL | MB_ICONINFORMATION));
        }
        EXPECT_EQ(WorkingCopyColumn(p.Copy(), L"UIVars"), kTwoControls);
        EXPECT_EQ(M().PageVariables, before);
        EXPECT_EQ(Rows(M().VaEdtVal), (std::vector<std::wstring>{L"w=10", L"dir=left"}));
        EXPECT_EQ(Rows(w->events->EditNameList), (std::vector<std::wstring>{L"w=text", L"dir=radio"}));
    }
}

// Where the editor cannot load (no HTML engine here without the stand-in) the tab stays usable:
// it says why, keeps the stored page and rebuilds the variables from it.
TEST(HtmlUIPage, AnEditorThatCannotLoadLeavesTheTabUsable) {
    const std::wstring savedApp = AppPath;
    AppPath = BinDir() + L"\\";
    {
        Workspace w;
        Project p;
        FakePreview preview;
        preview.Attach(w.main->WebBrowser2);
        w.main->Show();
        ASSERT_FALSE(w.main->WebBrowser1.CanRender()) << "this test expects Wine without an HTML engine";
        EXPECT_FALSE(w.main->EditorAvailable());
        EXPECT_EQ(w.main->LbEditorState.Text().rfind(kEditorUnavailableText, 0), 0u);
        {
            ui::ScopedDialogRecorder boxes(IDNO);
            w.main->OpenBvxFile(p.path);
        }
        brev::SetProjectUIHtml(L"<p><input name=\"w\" /></p>", p.Copy());
        w.main->TabFileList.SetImageIndex(kPageDone);
        ProjectModified = false;
        preview.answer = kTwoControls;
        w.main->Page2.SetActivePage(&w.main->TabHtmlUI);
        ProjectModified = false; // the file-structure page stored its choice when it was left
        EXPECT_TRUE(w.main->TabHtmlUI.Enabled());
        EXPECT_TRUE(IsWindowVisible(w.main->LbEditorState.Handle()));
        w.main->Page2.SetActivePage(&w.main->TabDim);
        EXPECT_FALSE(ProjectModified);
        EXPECT_EQ(WorkingCopyColumn(p.Copy(), L"UIhtml"), L"<p><input name=\"w\" /></p>");
        EXPECT_NE(preview.document.find("<input name=\"w\" />"), std::string::npos) << "the preview shows the stored page";
        EXPECT_EQ(WorkingCopyColumn(p.Copy(), L"UIVars"), kTwoControls);
    }
    AppPath = savedApp;
}
