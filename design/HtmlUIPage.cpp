/*
 * Ties the input page of a project to two embedded browsers: one hosts the HTML editor, the other
 * loads a temporary preview document whose script reports the page's controls as JSON. Showing the
 * tab hands the stored page to the editor. Hiding it writes a changed page back to the working
 * copy and builds the preview, and the end of that load stores the JSON and refills the variable
 * lists. editorAvailable_ decides, together with a loaded document, whether page text comes from
 * the editor or from the working copy.
 */
#include "HtmlUIPage.h"

#include <nlohmann/json.hpp>

#include "BrevError.h"
#include "BrevantoMainUnit.h"
#include "ConstUnit.h"
#include "ContainerEnabling.h"
#include "DLLfunc.h"
#include "EditEventsUnit.h"
#include "InputPageBuilder.h"
#include "InputPageEndpoint.h"
#include "MessageBox.h"
#include "commonfunction.h"

namespace {

// The search resumes behind the inserted text, so a marker inside the replacement is left alone
// and the loop ends. Replacing X by XX in "aXb" gives "aXXb": found at 1, resumed at 3.
std::wstring ReplaceExact(std::wstring text, const std::wstring& marker, const std::wstring& by) {
    for (size_t at = text.find(marker); at != std::wstring::npos; at = text.find(marker, at + by.size()))
        text.replace(at, marker.size(), by);
    return text;
}

// A missing or null member gives empty text and a string its plain value. Other values give their
// JSON text, so 12 becomes "12" and true becomes "true".
std::wstring MemberText(const nlohmann::ordered_json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return {};
    if (it->is_string()) return Utf8ToWide(it->get_ref<const std::string&>());
    return Utf8ToWide(it->dump());
}

} // namespace

// The words are compared exactly, so "English" takes the last page. The base must end with a
// slash, because the path is appended directly.
std::wstring EditorPageUrl(const std::wstring& baseUrl, const std::wstring& languageName) {
    if (languageName == L"chinese") return baseUrl + L"fckeditor/webfree_zh.html";
    if (languageName == L"english") return baseUrl + L"fckeditor/webfree_en.html";
    return baseUrl + L"fckeditor/webfree_zh-cn.html";
}

std::wstring PreviewPageText(const std::wstring& templ, const std::optional<std::wstring>& page,
                             const std::wstring& baseUrl) {
    // The page goes in first, so path markers that the page itself contains are filled by the
    // outer call too. The first marker cannot match inside the second, as its closing bracket
    // follows "Replace" at once.
    return ReplaceExact(ReplaceExact(templ, L"<#Replace>", page ? *page : L"  "), L"<#ReplacePath>", baseUrl);
}

std::optional<std::vector<PageVariable>> ParsePageVariables(const std::wstring& json) {
    // With exceptions turned off, bad JSON comes back as a discarded value. The ordered type keeps
    // the members in the order of the text, where the plain json type would sort them by key.
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(WideToUtf8(json), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    std::vector<PageVariable> vars;
    for (const auto& [key, member] : doc.items()) {
        // One member that is no object rejects the whole text, so the caller never gets half a
        // list. An empty object is valid and gives an empty list, which differs from nullopt.
        if (!member.is_object()) return std::nullopt;
        vars.push_back({MemberText(member, "varname"), MemberText(member, "vartype"), MemberText(member, "edttype"),
                        MemberText(member, "varvalue")});
    }
    return vars;
}

std::wstring WorkspaceCaption(const std::wstring& programVersion) {
    return L"Brevanto " + StripFileExt(programVersion) + L"——旨在让设计更高效！";
}

// ---------------------------------------------------------------- the tab

void TBrevantoMainFrm::CreateHtmlUIPage() {
    LbEditorState.Create(TabHtmlUI, {.bounds = {0, 0, 100, 24}, .text = L"", .align = ui::Align::Top});
    LbEditorState.SetTextColor(RGB(0xC0, 0, 0));
    LbEditorState.SetVisible(false);
    WebBrowser1.Create(TabHtmlUI, {.align = ui::Align::Client});
    // The preview only runs the page's script; it is never seen.
    WebBrowser2.Create(*this, {.bounds = {-300, 0, 300, 200}});
    // The blank page that comes before each page is none of the editor's or the preview's.
    WebBrowser1.onDocumentComplete = [this](const std::wstring& url) {
        if (url != TRestrictedWebBrowser::kBlankPage) WebBrowser1DocumentComplete();
    };
    WebBrowser2.onDocumentComplete = [this](const std::wstring& url) {
        if (url != TRestrictedWebBrowser::kBlankPage) WebBrowser2DocumentComplete();
    };
    TabHtmlUI.onShow = [this] { TabHtmlUIShow(); };
    TabHtmlUI.onHide = [this] { TabHtmlUIHide(); };
}

// The flag also steers EditorHasDocument, so after a failure the page text is taken from the
// working copy until this is called with true again.
void TBrevantoMainFrm::SetEditorAvailable(bool available, const std::wstring& why) {
    editorAvailable_ = available;
    LbEditorState.SetText(available ? L"" : std::wstring(kEditorUnavailableText) + (why.empty() ? L"" : L"  " + why));
    LbEditorState.SetVisible(!available);
}

void TBrevantoMainFrm::LoadEditorPage() {
    WebBrowser1.ShowScrollBars = false;
    WebBrowser1.Show3DBorder = true;
    WebBrowser1.AllowTextSelection = false;
    WebBrowser1.UseCustomCtxMenu = true;
    if (!editorServerProblem_.empty()) {
        // The pages would point at a port nobody answers on.
        SetEditorAvailable(false, editorServerProblem_);
        return;
    }
    // Only a complete load makes the editor usable. A timeout has a fixed text, while a page that
    // cannot be rendered brings the browser's own reason.
    switch (WebBrowser1.LoadPage(EditorPageUrl(EditorBaseUrl, LanguageName))) {
    case TWebBrowser::NavigateResult::Complete: SetEditorAvailable(true, L""); break;
    case TWebBrowser::NavigateResult::TimedOut: SetEditorAvailable(false, L"编辑器页面在限定时间内没有加载完成。"); break;
    case TWebBrowser::NavigateResult::CannotRender: SetEditorAvailable(false, WebBrowser1.Problem()); break;
    }
}

// Both tests are needed: after a failed script call the flag is off although the browser may still
// hold its document.
bool TBrevantoMainFrm::EditorHasDocument() const { return editorAvailable_ && WebBrowser1.HasDocument(); }

void TBrevantoMainFrm::TabHtmlUIShow() {
    // The tree reader writes to the same working copy, so the page is left alone while it runs or
    // before the file list is done.
    if (TabFileList.ImageIndex() == kPageNotDone || TreeReaderBusy) return;
    if (EditorHasDocument()) {
        try {
            WebBrowser1.CallPageFunction(L"editorSetPage", {brev::GetProjectUIHtml(EdtbvxFilePath.Text())});
        } catch (const BrevError& e) {
            SetEditorAvailable(false, e.Text());
        }
    }
    // This runs even when the editor failed. The done mark set here is what TabHtmlUIHide looks
    // for before it stores anything.
    ui::SetTabSheetEnabled(TabHtmlUI, true);
    TabHtmlUI.SetImageIndex(kPageDone);
}

void TBrevantoMainFrm::TabHtmlUIHide() {
    if (TabHtmlUI.ImageIndex() == kPageNotDone || TreeReaderBusy || !ProjectOpen()) return;
    if (EditorHasDocument()) {
        try {
            // An unchanged page is not written back. The project is marked modified before the
            // page is fetched, so the mark stands even if fetching or storing then throws.
            if (WebBrowser1.CallPageFunction(L"editorIsChanged").Bool()) {
                ProjectModified = true;
                std::wstring page = WebBrowser1.CallPageFunction(L"editorGetXHTML").Text();
                brev::SetProjectUIHtml(page, EdtbvxFilePath.Text());
            }
        } catch (const BrevError& e) {
            SetEditorAvailable(false, e.Text());
            ui::ShowError(Handle(), e.Text());
        }
    }
    PreviewInputPage();
}

void TBrevantoMainFrm::PreviewInputPage() {
    std::wstring file;
    try {
        std::wstring templ = LoadHtmlTemplate(AppPath + L"breveditor.dll", L"UIHtml");
        // Without the editor the variables are rebuilt from the stored page, never from an empty one.
        std::optional<std::wstring> page;
        if (EditorHasDocument()) page = WebBrowser1.CallPageFunction(L"editorGetXHTML").Text();
        else if (ProjectOpen()) page = brev::GetProjectUIHtml(EdtbvxFilePath.Text());
        file = GetTempFileNameEx(L"~web", L".html");
        WriteUtf8WithBom(file, PreviewPageText(templ, page, EditorBaseUrl));
    } catch (const BrevError& e) {
        // The name is still empty when the template or the page could not be read, and then there
        // is no file to remove.
        if (!file.empty()) DeleteFileW(file.c_str());
        ui::ShowError(Handle(), e.Text());
        return;
    }
    // The page is read by WebBrowser2DocumentComplete while the browser loads it.
    TWebBrowser::NavigateResult loaded = WebBrowser2.LoadPage(file);
    DeleteFileW(file.c_str());
    if (loaded != TWebBrowser::NavigateResult::Complete) StatusBar1.SetPanelText(1, kPreviewNotLoadedText);
}

// Restyles the body of a freshly loaded editor page through its DOM: grey background, no border,
// no scroll bar of its own.
void TBrevantoMainFrm::WebBrowser1DocumentComplete() {
    IWebBrowser2* browser = WebBrowser1.Browser();
    if (!browser) return;
    ole::ComPtr<IDispatch> disp;
    if (FAILED(browser->get_Document(disp.Receive())) || !disp) return;
    try {
        ole::Dispatch body = ole::Dispatch(disp.get()).Get(L"body").Object();
        if (!body) return;
        body.Put(L"bgColor", L"#F4F3EE");
        body.Get(L"style").Object().Put(L"borderStyle", L"none");
        body.Put(L"scroll", L"no");
    } catch (const BrevError&) {
        // A page without a styled body is shown as it is.
    }
}

void TBrevantoMainFrm::WebBrowser2DocumentComplete() {
    if (!WebBrowser2.HasDocument() || !ProjectOpen()) return;
    std::wstring json;
    std::optional<std::vector<PageVariable>> vars;
    try {
        json = WebBrowser2.CallPageFunction(L"getVal").Text();
        vars = ParsePageVariables(json);
    } catch (const BrevError& e) {
        // 80020101: the page's script failed (typically a control without a name); anything
        // else is told as it is. Either way the stored variables stay.
        if (e.Text().find(L"80020101") == std::wstring::npos) {
            ui::ShowError(Handle(), e.Text());
            return;
        }
    }
    if (!vars) {
        // The stored variables and the lists stay as they were until the page is corrected.
        ui::ShowMessageBox(Handle(), kIncompletePageText, L"信息", MB_OKCANCEL | MB_ICONINFORMATION);
        return;
    }
    try {
        // The JSON is stored as the script gave it, and before the lists change, so a failed write
        // leaves the lists as they were.
        brev::SetProjectUIVars(json, EdtbvxFilePath.Text());
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
        return;
    }
    FillPageVariableLists(*vars);
}

void TBrevantoMainFrm::FillPageVariableLists(const std::vector<PageVariable>& vars) {
    // The member keeps repeated names, while the lists below keep the first of each: with a=1 and
    // then a=2, VaEdtVal shows a with 1.
    PageVariables = vars;
    // The formula page lists each variable with its value, read-only; the events dialog each
    // control with its kind. A name that comes twice (hand-written HTML) is listed once.
    VaEdtVal.Clear();
    VaEdtVal.SetColumnReadOnly(0, true);
    VaEdtVal.SetColumnReadOnly(1, true);
    if (EditEventsFrm) EditEventsFrm->EditNameList.Clear();
    for (const PageVariable& v : vars) {
        if (VaEdtVal.FindRow(v.varname) < 0) VaEdtVal.InsertRow(v.varname, v.varvalue);
        if (EditEventsFrm && EditEventsFrm->EditNameList.FindRow(v.varname) < 0)
            EditEventsFrm->EditNameList.InsertRow(v.varname, v.edttype);
    }
}
