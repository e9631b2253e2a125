#pragma once
// Internet Explorer's browser control hosted through COM, and the restricted form of it that
// the design program and the actuator show their pages in: no refresh key, no browser menus or
// toolbars, no window.external, optionally no context menu, scroll bars, 3-D border or text
// selection. Where the control cannot render (no browser or no HTML engine on the machine),
// the control says so and every wait returns within its bound.
#include <windows.h>
#include <exdisp.h>
#include <mshtmhst.h>

#include <functional>
#include <string>
#include <vector>

#include "Control.h"
#include "OleAuto.h"

class BrowserSite;

// The browser control with its user-agent ambient property.
class TWebBrowser : public ui::Container {
public:
    enum class NavigateResult {
        Complete,   // ready state 4 within the bound
        TimedOut,   // still loading when the bound ran out
        CannotRender, // no browser or no HTML engine here
    };
    static constexpr DWORD kReadyTimeoutMs = 10000;

    struct CreateArgs {
        ui::Bounds bounds;
        ui::Align align = ui::Align::None;
        unsigned anchors = ui::kAnchorsDefault;
    };

    TWebBrowser();
    ~TWebBrowser() override;

    void Create(ui::Container& parent, const CreateArgs& args);

    // False when the control could not be created or cannot load documents.
    bool CanRender() const { return canRender_; }
    // Why it cannot render, for the caller's log; empty while it can.
    const std::wstring& Problem() const { return problem_; }

    // Starts loading an address and waits for ready state 4 at most timeoutMs, answering
    // window messages meanwhile.
    NavigateResult Navigate(const std::wstring& url, DWORD timeoutMs = kReadyTimeoutMs);
    // Waits for ready state 4 at most timeoutMs, answering window messages; true when it came.
    bool WaitForComplete(DWORD timeoutMs = kReadyTimeoutMs);
    READYSTATE ReadyState() const;
    IWebBrowser2* Browser() const { return browser_.get(); }
    // The site that the browser and MSHTML talk to.
    IOleClientSite* ClientSite() const;

    // The address last asked for, whether or not it loaded.
    const std::wstring& LocationURL() const { return location_; }
    // A document is loaded (or the stand-in below stands for one).
    bool HasDocument() const;
    // Calls a global function of the loaded page's script with text arguments. Throws BrevError
    // with the script's message when there is no document, no such function or the script fails.
    ole::Variant CallPageFunction(const std::wstring& function, const std::vector<std::wstring>& args = {});

    // Stands in for the page where no HTML engine renders it (tests): a navigation then "loads"
    // at once (navigate sees the address, onDocumentComplete follows) and page functions are
    // answered by call, which throws BrevError as a failing script would.
    struct PageStandIn {
        std::function<void(const std::wstring& url)> navigate;
        std::function<ole::Variant(const std::wstring& function, const std::vector<std::wstring>& args)> call;
    };
    void SetPageStandIn(PageStandIn standIn);

    const std::wstring& UserAgent() const { return userAgent_; }
    // Stores the text and tells the browser that the ambient user agent changed.
    void SetUserAgent(std::wstring userAgent);

    // The browser's events.
    std::function<void(const std::wstring& url)> onDocumentComplete;
    std::function<void(bool& cancel)> onNewWindow2;

    // The interface that MSHTML gets from the client site; none in the plain control.
    virtual IDocHostUIHandler* UIHandler() { return nullptr; }
    bool PreTranslateMessage(MSG& msg) override;

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    // Closes and releases the browser; the derived control calls it before its own parts go.
    void ReleaseBrowser();

private:
    friend class BrowserSite;
    void Fail(std::wstring problem);
    void Resize();

    BrowserSite* site_ = nullptr;
    ole::ComPtr<IOleObject> oleObject_;
    ole::ComPtr<IWebBrowser2> browser_;
    ole::ComPtr<IConnectionPoint> events_;
    DWORD eventsCookie_ = 0;
    std::wstring userAgent_;
    std::wstring problem_;
    std::wstring location_;
    PageStandIn standIn_;
    bool standInLoaded_ = false;
    bool canRender_ = false;
};

class RestrictedUIHandler;

class TRestrictedWebBrowser : public TWebBrowser {
public:
    TRestrictedWebBrowser();
    ~TRestrictedWebBrowser() override;

    // All false until set; the browser reads them when it loads the next document.
    bool UseCustomCtxMenu = false;
    bool ShowScrollBars = false;
    bool Show3DBorder = false;
    bool AllowTextSelection = false;

    IDocHostUIHandler* UIHandler() override;

    static constexpr wchar_t kBlankPage[] = L"about:blank";
    // Navigates to the blank page first, then to url (waiting for it as Navigate does): the
    // browser reads the host flags when it makes a document, so the page comes with the ones
    // set before this call, whatever document the control held. onDocumentComplete sees the
    // blank page too.
    NavigateResult LoadPage(const std::wstring& url, DWORD timeoutMs = kReadyTimeoutMs);

private:
    RestrictedUIHandler* handler_;
};
