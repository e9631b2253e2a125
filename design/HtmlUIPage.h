#pragma once
// The input-page designer (the main window's tab TabHtmlUI): the HTML editor's page, the stored
// page and its variables, and the preview through breveditor's template UIHtml. The window's
// handlers live in HtmlUIPage.cpp; the text work is here, callable without a window.
#include <optional>
#include <string>
#include <vector>

// One control of the page as the preview's getVal reports it.
struct PageVariable {
    std::wstring varname;
    std::wstring vartype;
    std::wstring edttype; // "text", "radio", "checkbox" or "select"
    std::wstring varvalue;
    bool operator==(const PageVariable&) const = default;
};

constexpr const wchar_t* kIncompletePageText = L"界面设计中部分控件没有填写完整信息，请检查!";
constexpr const wchar_t* kEditorUnavailableText = L"HTML 编辑器无法加载，输入界面暂时不能设计。";
constexpr const wchar_t* kNoEditorServerText =
    L"编辑器服务无法启动：127.0.0.1 上没有可以使用的端口，输入界面的编辑器将无法加载。";
constexpr const wchar_t* kPreviewNotLoadedText = L"输入界面的预览没有加载，页面变量没有更新。";

// The editor page under the base for the language word: "chinese" webfree_zh, "english"
// webfree_en, any other webfree_zh-cn.
std::wstring EditorPageUrl(const std::wstring& baseUrl, const std::wstring& languageName);

// The preview document: every "<#Replace>" by the page (two blanks when there is none), then
// every "<#ReplacePath>" by the base; both match letter case exactly.
std::wstring PreviewPageText(const std::wstring& templ, const std::optional<std::wstring>& page,
                             const std::wstring& baseUrl);

// getVal's JSON text as the page's variables in its order; nothing when it is not a JSON object
// whose members are controls.
std::optional<std::vector<PageVariable>> ParsePageVariables(const std::wstring& json);

// "Brevanto " + the version without its last part + "——旨在让设计更高效！"
std::wstring WorkspaceCaption(const std::wstring& programVersion);
