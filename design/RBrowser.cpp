/*
 * Hosts the WebBrowser ActiveX control in a child window and answers the callbacks it makes into
 * its host. Create builds the window, the control and the event connection in that order. From
 * then on the control talks to a reference-counted site object, which forwards ambient property
 * requests and events to the TWebBrowser that owns it. The restricted control adds a second
 * counted object, which MSHTML obtains by querying the site. Both helpers can outlive the window
 * while COM still holds references, so teardown closes the browser, cuts their back pointers and
 * only then drops the owner's references.
 */
#include "RBrowser.h"

#include <exdispid.h>
#include <mshtml.h>
#include <mshtmdid.h>
#include <ocidl.h>

#include "ExportGuard.h"
#include "Form.h"

namespace {

// MSHTML's document class: when it cannot be created there is nothing to render with.
const CLSID kClsidHtmlDocument = {0x25336920, 0x03F9, 0x11CF, {0x8F, 0xD0, 0x00, 0xAA, 0x00, 0x68, 0x6F, 0x13}};

// Finishes a successful QueryInterface. The pointer goes into an untyped slot, so the caller must
// already have cast it to the base that was asked for; the AddRef is the reference that the
// receiver later releases.
template <class T>
HRESULT Hand(T* p, void** out) {
    *out = p;
    p->AddRef();
    return S_OK;
}

// Builds the text kept as the problem: class-not-registered, for example, gives
// "CoCreateInstance(WebBrowser) failed (0x80040154)". The formatted part is 20 characters long,
// well within the 64 of the buffer.
std::wstring HresultText(const wchar_t* call, HRESULT hr) {
    wchar_t buf[64];
    swprintf(buf, 64, L" failed (0x%08lX)", static_cast<unsigned long>(hr));
    return call + std::wstring(buf);
}

} // namespace

// The frame side of in-place activation: the browser asks for it and may set a status text.
class BrowserFrame : public IOleInPlaceFrame {
public:
    explicit BrowserFrame(HWND frame) : frame_(frame) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IOleWindow || iid == IID_IOleInPlaceUIWindow ||
            iid == IID_IOleInPlaceFrame)
            return Hand(this, out);
        *out = nullptr;
        // The out pointer is cleared on refusal, as COM requires, so that a caller testing the
        // pointer instead of the result sees null.
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG r = --refs_;
        if (!r) delete this;
        return r;
    }
    STDMETHODIMP GetWindow(HWND* w) override {
        *w = frame_;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // Refusing tool space keeps the browser from placing toolbars of its own in the host's frame
    // window.
    STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    // S_FALSE says that the frame did not use the key, so its normal processing goes on.
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

private:
    // Private, so that the object can only live on the heap and end through Release.
    virtual ~BrowserFrame() = default;
    ULONG refs_ = 1;
    HWND frame_;
};

// The client site of one browser control. Its IDispatch answers the ambient properties and
// also receives the browser's events (positive dispatch identifiers).
class BrowserSite : public IOleClientSite, public IOleInPlaceSite, public IDispatch {
public:
    explicit BrowserSite(TWebBrowser* owner) : owner_(owner) {}

    // Called when the owner lets the browser go. COM may still hold this site afterwards; with a
    // null owner, window requests fail, activation is declined and events and properties are
    // answered as unknown members.
    void Detach() { owner_ = nullptr; }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Three bases each bring their own IUnknown, so the casts choose which interface pointer
        // goes out. IUnknown is answered through IOleClientSite each time, because COM compares
        // that pointer to decide whether two interfaces belong to the same object.
        if (iid == IID_IUnknown || iid == IID_IOleClientSite) return Hand(static_cast<IOleClientSite*>(this), out);
        if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite) return Hand(static_cast<IOleInPlaceSite*>(this), out);
        // The event interface is a dispatch interface, so the plain IDispatch pointer serves as
        // its sink; ambient property requests come in through the same Invoke.
        if (iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2) return Hand(static_cast<IDispatch*>(this), out);
        // MSHTML looks for its UI handler by querying the client site. The handler is a separate
        // object with its own count, and the plain control returns none, which ends in
        // E_NOINTERFACE and leaves MSHTML its defaults.
        if (iid == IID_IDocHostUIHandler && owner_)
            if (IDocHostUIHandler* h = owner_->UIHandler()) return Hand(h, out);
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG r = --refs_;
        if (!r) delete this;
        return r;
    }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** m) override {
        *m = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetContainer(IOleContainer** c) override {
        *c = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleInPlaceSite
    STDMETHODIMP GetWindow(HWND* w) override {
        *w = owner_ ? owner_->Handle() : nullptr;
        // Fails both after Detach and while the owner has no window, so the browser does not
        // activate against a null parent.
        return *w ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP CanInPlaceActivate() override { return owner_ ? S_OK : S_FALSE; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    // Called during in-place activation to learn the frame, the position and the accelerators. The
    // new frame object starts with a count of one, and that reference passes to the caller, so no
    // AddRef is needed here. The position and clip rectangles both cover the whole client area of
    // the owner's window.
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos, LPRECT clip,
                                  LPOLEINPLACEFRAMEINFO info) override {
        if (!owner_) return E_FAIL;
        HWND top = GetAncestor(owner_->Handle(), GA_ROOT);
        *frame = new BrowserFrame(top);
        *doc = nullptr;
        GetClientRect(owner_->Handle(), pos);
        *clip = *pos;
        info->fMDIApp = FALSE;
        // The top-level window is the frame, not the browser's direct parent; the null accelerator
        // table goes with its count of zero.
        info->hwndFrame = top;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // The browser calls in from its own module: the window's handlers run behind the boundary guard.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                        UINT*) override {
        return GuardExport(HRESULT(E_FAIL), [&] { return Dispatch(id, flags, params, result); });
    }

private:
    HRESULT Dispatch(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) {
        // Reached when a late call arrives after Detach; everything below relies on a live owner.
        if (!owner_) return DISP_E_MEMBERNOTFOUND;
        if (id == DISPID_AMBIENT_USERAGENT) {
            // With no text set the property is reported as missing, so the browser keeps its own
            // default user agent.
            if (!(flags & DISPATCH_PROPERTYGET) || owner_->userAgent_.empty() || !result) return DISP_E_MEMBERNOTFOUND;
            VariantInit(result);
            result->vt = VT_BSTR;
            // The string is allocated for the caller, who frees it along with the VARIANT.
            result->bstrVal = SysAllocString((owner_->userAgent_ + L"\r\n").c_str());
            return S_OK;
        }
        if (id == DISPID_DOCUMENTCOMPLETE && owner_->onDocumentComplete && params && params->cArgs >= 2) {
            // Dispatch arguments arrive in reverse order: the event is declared as (pDisp, URL),
            // so index 0 holds the URL and index 1 the browser object.
            const VARIANT& url = params->rgvarg[0];
            // The URL may come directly or as a reference to another VARIANT; whatever does not
            // end in a non-null string reaches the handler as empty text.
            const VARIANT* v = (url.vt & VT_BYREF) ? url.pvarVal : &url;
            owner_->onDocumentComplete(v && v->vt == VT_BSTR && v->bstrVal ? v->bstrVal : L"");
            return S_OK;
        }
        if (id == DISPID_NEWWINDOW2 && owner_->onNewWindow2 && params && params->cArgs >= 2) {
            // Again reversed: Cancel is the last declared parameter and so comes first.
            VARIANT& cancel = params->rgvarg[0];
            bool c = (cancel.vt == (VT_BYREF | VT_BOOL)) && *cancel.pboolVal;
            owner_->onNewWindow2(c);
            // The handler works on a plain bool, so its decision must be written back through the
            // browser's pointer to take effect. VARIANT_TRUE is -1, not 1, hence the explicit
            // conversion.
            if (cancel.vt == (VT_BYREF | VT_BOOL)) *cancel.pboolVal = c ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

    virtual ~BrowserSite() = default;
    ULONG refs_ = 1;
    TWebBrowser* owner_;
};

// ---------------------------------------------------------------- TWebBrowser

TWebBrowser::TWebBrowser() : site_(new BrowserSite(this)) {}

// For a derived control this is the second ReleaseBrowser; the smart pointers are empty by then,
// so the repeat closes nothing twice. The Release gives up the reference the site was created
// with, and the site lives on if COM still holds another.
TWebBrowser::~TWebBrowser() {
    ReleaseBrowser();
    site_->Release();
}

void TWebBrowser::Fail(std::wstring problem) {
    problem_ = std::move(problem);
    canRender_ = false;
}

// Each step needs the one before: the window must exist before activation, which asks the site for
// it, and the site must be set before the verb runs. The first failure of a required step returns
// through Fail.
void TWebBrowser::Create(ui::Container& parent, const CreateArgs& a) {
    RegisterClass(L"BrevBrowser", reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    CreateContainer(&parent, parent.Handle(), L"BrevBrowser", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                    0, a.bounds, a.align, a.anchors);
    HRESULT hr = CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, oleObject_.ReceiveVoid());
    if (FAILED(hr)) return Fail(HresultText(L"CoCreateInstance(WebBrowser)", hr));
    hr = oleObject_->SetClientSite(site_);
    if (FAILED(hr)) return Fail(HresultText(L"IOleObject::SetClientSite", hr));
    RECT rc;
    GetClientRect(hwnd_, &rc);
    hr = oleObject_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_, 0, hwnd_, &rc);
    if (FAILED(hr)) return Fail(HresultText(L"IOleObject::DoVerb(INPLACEACTIVATE)", hr));
    browser_ = oleObject_.As<IWebBrowser2>(IID_IWebBrowser2);
    if (!browser_) return Fail(L"QueryInterface(IWebBrowser2) failed");
    // Events are optional: if the connection point is not found, the control still renders but the
    // two callbacks stay silent.
    if (auto cpc = browser_.As<IConnectionPointContainer>(IID_IConnectionPointContainer))
        if (SUCCEEDED(cpc->FindConnectionPoint(DIID_DWebBrowserEvents2, events_.Receive())))
            events_->Advise(static_cast<IDispatch*>(site_), &eventsCookie_);
    // The browser object may exist without an HTML engine behind it; then no document loads.
    ole::ComPtr<IUnknown> doc;
    // The document is created only as a probe and released on return. When it fails, browser_
    // stays set, so canRender_, not the pointer, tells whether pages can load.
    hr = CoCreateInstance(kClsidHtmlDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, doc.ReceiveVoid());
    if (FAILED(hr)) return Fail(HresultText(L"CoCreateInstance(HTMLDocument)", hr));
    canRender_ = true;
}

// Events are disconnected first so that closing cannot call back into the owner's handlers. The
// site keeps its owner until Close and SetClientSite(nullptr) are done, since the browser may
// still query it during them; Detach comes last. May be called repeatedly.
void TWebBrowser::ReleaseBrowser() {
    if (events_) {
        if (eventsCookie_) events_->Unadvise(eventsCookie_);
        events_.Reset();
    }
    browser_.Reset();
    if (oleObject_) {
        oleObject_->Close(OLECLOSE_NOSAVE);
        oleObject_->SetClientSite(nullptr);
        oleObject_.Reset();
    }
    site_->Detach();
    canRender_ = false;
}

IOleClientSite* TWebBrowser::ClientSite() const { return static_cast<IOleClientSite*>(site_); }

READYSTATE TWebBrowser::ReadyState() const {
    READYSTATE rs = READYSTATE_UNINITIALIZED;
    if (browser_) browser_->get_ReadyState(&rs);
    return rs;
}

// Polls the ready state every 10 ms or so. The state is tested before the clock, so a timeout of 0
// still makes one check and a page finishing at the limit counts as complete.
bool TWebBrowser::WaitForComplete(DWORD timeoutMs) {
    if (!browser_) return false;
    ULONGLONG until = GetTickCount64() + timeoutMs;
    for (;;) {
        if (ReadyState() == READYSTATE_COMPLETE) return true;
        if (GetTickCount64() >= until) return false;
        Sleep(10);
        // The control loads through window messages on this thread, so without pumping, the state
        // would not advance. Other handlers of the program can therefore run inside this call.
        ui::ProcessMessages();
    }
}

TWebBrowser::NavigateResult TWebBrowser::Navigate(const std::wstring& url, DWORD timeoutMs) {
    // Set before anything can fail, so LocationURL also reports an address that did not load.
    location_ = url;
    if (standIn_.call) {
        standInLoaded_ = true;
        if (standIn_.navigate) standIn_.navigate(url);
        if (onDocumentComplete) onDocumentComplete(url);
        return NavigateResult::Complete;
    }
    if (!canRender_) return NavigateResult::CannotRender;
    BSTR u = SysAllocString(url.c_str());
    VARIANT empty;
    VariantInit(&empty);
    // The empty variants stand for the optional flags, target frame, post data and headers.
    HRESULT hr = browser_->Navigate(u, &empty, &empty, &empty, &empty);
    SysFreeString(u);
    if (FAILED(hr)) {
        Fail(HresultText(L"IWebBrowser2::Navigate", hr));
        return NavigateResult::CannotRender;
    }
    // Running out of time does not stop the load; the page may still complete later and raise its
    // event.
    return WaitForComplete(timeoutMs) ? NavigateResult::Complete : NavigateResult::TimedOut;
}

void TWebBrowser::SetPageStandIn(PageStandIn standIn) {
    standIn_ = std::move(standIn);
    standInLoaded_ = false;
}

bool TWebBrowser::HasDocument() const {
    if (standIn_.call) return standInLoaded_;
    if (!browser_) return false;
    ole::ComPtr<IDispatch> doc;
    // The call can succeed and still yield a null document, hence both tests.
    return SUCCEEDED(browser_->get_Document(doc.Receive())) && doc;
}

ole::Variant TWebBrowser::CallPageFunction(const std::wstring& function, const std::vector<std::wstring>& args) {
    if (standIn_.call) {
        if (!standInLoaded_) throw BrevError(function + L": no document");
        return standIn_.call(function, args);
    }
    ole::ComPtr<IDispatch> disp;
    if (!browser_ || FAILED(browser_->get_Document(disp.Receive())) || !disp) throw BrevError(function + L": no document");
    // Global script functions are members of the page's window object, so the path runs from
    // document to parent window, and the function is invoked there by name.
    ole::ComPtr<IHTMLDocument2> doc = disp.As<IHTMLDocument2>(IID_IHTMLDocument2);
    ole::ComPtr<IHTMLWindow2> window;
    if (!doc || FAILED(doc->get_parentWindow(window.Receive())) || !window) throw BrevError(function + L": no page window");
    ole::ArgList list;
    for (const std::wstring& a : args) list.Add(ole::Variant(a));
    return ole::Dispatch(window.get()).Invoke(function, DISPATCH_METHOD, list);
}

void TWebBrowser::SetUserAgent(std::wstring userAgent) {
    userAgent_ = std::move(userAgent);
    // The text is stored first because the browser answers this notice by asking the site for the
    // property, which reads userAgent_.
    if (auto control = oleObject_.As<IOleControl>(IID_IOleControl)) control->OnAmbientPropertyChange(DISPID_AMBIENT_USERAGENT);
}

void TWebBrowser::Resize() {
    // A size message can arrive while the window is being created, before there is a browser
    // object.
    if (!oleObject_ || !hwnd_) return;
    if (auto ip = oleObject_.As<IOleInPlaceObject>(IID_IOleInPlaceObject)) {
        RECT rc;
        GetClientRect(hwnd_, &rc);
        ip->SetObjectRects(&rc, &rc);
    }
}

// Only keyboard messages are offered to the browser, and only S_OK means it used the key; with
// anything else the message continues on its normal way.
bool TWebBrowser::PreTranslateMessage(MSG& msg) {
    if (!browser_ || msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
    // The browser's own keys (and through it the UI handler's) come first, as in a browser host.
    auto active = browser_.As<IOleInPlaceActiveObject>(IID_IOleInPlaceActiveObject);
    return active && active->TranslateAccelerator(&msg) == S_OK;
}

LRESULT TWebBrowser::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_SIZE) {
        Resize();
        return 0;
    }
    return Container::HandleMessage(msg, wp, lp);
}

// ---------------------------------------------------------------- TRestrictedWebBrowser

// MSHTML's host interface with the restricted answers.
class RestrictedUIHandler : public IDocHostUIHandler {
public:
    explicit RestrictedUIHandler(TRestrictedWebBrowser* owner) : owner_(owner) {}
    // MSHTML may keep this handler longer than the control lives; without an owner, host info
    // fails and the context menu answer falls back to S_FALSE.
    void Detach() { owner_ = nullptr; }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDocHostUIHandler) return Hand(this, out);
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG r = --refs_;
        if (!r) delete this;
        return r;
    }

    STDMETHODIMP ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override {
        // S_OK tells MSHTML that the host has dealt with the menu, so none of its own appears;
        // S_FALSE lets the standard menu open.
        return owner_ && owner_->UseCustomCtxMenu ? S_OK : S_FALSE;
    }
    // Turns the owner's public fields into host flags. They are phrased as permissions while the
    // flags are prohibitions, so each false field adds one: with all of them false, scroll bars,
    // 3-D border and text selection are all off.
    STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override {
        if (!info || !owner_) return E_FAIL;
        info->cbSize = sizeof(DOCHOSTUIINFO);
        info->dwFlags = DOCHOSTUIFLAG_DISABLE_HELP_MENU | DOCHOSTUIFLAG_THEME;
        if (!owner_->ShowScrollBars) info->dwFlags |= DOCHOSTUIFLAG_SCROLL_NO;
        if (!owner_->Show3DBorder) info->dwFlags |= DOCHOSTUIFLAG_NO3DBORDER;
        if (!owner_->AllowTextSelection) info->dwFlags |= DOCHOSTUIFLAG_DIALOG;
        info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
        return S_OK;
    }
    STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                        IOleInPlaceUIWindow*) override {
        // S_OK means that the host shows its own interface, which keeps MSHTML from adding menus
        // and toolbars.
        return S_OK;
    }
    STDMETHODIMP HideUI() override { return S_OK; }
    STDMETHODIMP UpdateUI() override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    // F5 would reload the page.
    STDMETHODIMP TranslateAccelerator(LPMSG msg, const GUID*, DWORD) override {
        // S_OK swallows the key before MSHTML acts on it; S_FALSE passes every other message on.
        return msg && msg->message == WM_KEYDOWN && msg->wParam == VK_F5 ? S_OK : S_FALSE;
    }
    STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD) override {
        if (key) *key = nullptr;
        return E_FAIL;
    }
    STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget** target) override {
        if (target) *target = nullptr;
        return E_FAIL;
    }
    // Page scripts get no window.external.
    STDMETHODIMP GetExternal(IDispatch** external) override {
        if (external) *external = nullptr;
        return E_FAIL;
    }
    STDMETHODIMP TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override {
        if (out) *out = nullptr;
        return E_FAIL;
    }
    STDMETHODIMP FilterDataObject(IDataObject*, IDataObject** out) override {
        if (out) *out = nullptr;
        // S_FALSE with a null object leaves clipboard and drag data as MSHTML made it.
        return S_FALSE;
    }

private:
    virtual ~RestrictedUIHandler() = default;
    ULONG refs_ = 1;
    TRestrictedWebBrowser* owner_;
};

TRestrictedWebBrowser::TRestrictedWebBrowser() : handler_(new RestrictedUIHandler(this)) {}

TRestrictedWebBrowser::~TRestrictedWebBrowser() {
    // The browser goes first, while it can still ask for the handler.
    ReleaseBrowser();
    // The handler is cut off before its reference is dropped, because Release need not delete it
    // while MSHTML still holds one.
    handler_->Detach();
    handler_->Release();
}

// Returned without AddRef; the site adds the reference when it hands the pointer to MSHTML.
IDocHostUIHandler* TRestrictedWebBrowser::UIHandler() { return handler_; }

TWebBrowser::NavigateResult TRestrictedWebBrowser::LoadPage(const std::wstring& url, DWORD timeoutMs) {
    // The blank page is made at once where the control renders; its bound only guards a hang.
    constexpr DWORD kBlankTimeoutMs = 3000;
    // The result is ignored on purpose: if the blank page fails or times out, the real navigation
    // still runs and its result is the one returned. With the default bound the two waits add up
    // to about 3000 + 10000 ms at worst.
    Navigate(kBlankPage, kBlankTimeoutMs);
    return Navigate(url, timeoutMs);
}
