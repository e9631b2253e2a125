#pragma once
// The input page: the actuator window's page built from the template UIHtmlEx, a generated
// script that wires the page's controls to the window's endpoint, and the project's page HTML.
#include <windows.h>

#include <functional>
#include <string>

namespace db {
class Connection;
}

// The ProjInfo row (id 1) as the page builder reads it.
struct ProjInfoRow {
    std::wstring readPassword;
    int version = 0;
    std::wstring projname;
    int uiWidth = 0;
    int uiHeight = 0;
    std::wstring uiVars;
    std::wstring uiHtml;
};

ProjInfoRow ReadProjInfo(db::Connection& project);

constexpr int kNewestProjectVersion = 7;

// Page sizes outside these limits are brought to the nearest one.
int ClampPageWidth(int uiWidth);   // 560..1280
int ClampPageHeight(int uiHeight); // 440..1024

// The generated script block: one change handler per control named in UIVars, and the request
// function that posts to the endpoint on the port.
std::wstring InputPageScript(const std::wstring& uiVarsJson, int port);

// Every occurrence of marker replaced, letters compared without regard to case.
std::wstring ReplaceIgnoreCase(const std::wstring& text, const std::wstring& marker, const std::wstring& by);

// The document: the script block and the page body in place of "<#Replace>", then the
// resource base in place of "<#ReplacePath>".
std::wstring InputPageDocument(const std::wstring& templ, const std::wstring& script, const std::wstring& uiHtml,
                               const std::wstring& resourceBase);

// Writes the text as UTF-8 with a byte-order mark, replacing the file's bytes in place (a page
// file is the caller's own temporary file, never deleted and made anew). Throws BrevError.
void WriteUtf8WithBom(const std::wstring& path, const std::wstring& text);

// "res://" + the folder with its trailing backslash + the module's file name + "/".
std::wstring ResourceBase(const std::wstring& modulePath);

// What the page builder needs from the actuator window.
struct InputPageHost {
    HWND owner = nullptr;
    db::Connection* project = nullptr;
    // The run password dialog; true when it accepted the password.
    std::function<bool()> askRunPassword;
    std::wstring homePage;
    std::function<void()> openHomePage;
    std::function<void()> closeWindow;
    // Starts the endpoint; the port for the page, and whether it listens.
    std::function<int(bool& listening)> startEndpoint;
    // Shows in the window that no port could be bound (the endpoint tells the debug window).
    std::function<void(const std::wstring&)> reportNoPort;
    std::function<void(const std::wstring&)> setGroupCaption;
    // The window's size and its minimum size.
    std::function<void(int width, int height)> setPageSize;
    // Template UIHtmlEx from the resource module, and the base of the page's script files.
    std::function<std::wstring()> loadTemplate;
    std::wstring resourceBase;
    // Navigates the browser to the file and shows it; readyState is the browser's.
    std::function<void(const std::wstring& file)> navigate;
    std::function<int()> readyState;
    std::function<void()> processMessages;
    // Bound of the wait for the page to load: the browser may be unable to render.
    DWORD readyTimeoutMs = 15000;
    // The temporary page file name; empty: GetTempFileNameEx("~UIHtml") with ".html".
    std::function<std::wstring()> pageFileName;
};

// Reads the project, checks its run password and format, starts the endpoint, sizes the
// window and loads the page. False when the window was closed instead. A missing template is
// shown as an error and leaves the window without a page.
bool BuildInputPage(const InputPageHost& host);
