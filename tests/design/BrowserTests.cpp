/*
 * Tests the browser control and its restricted variant at the COM level. Most tests get an
 * interface from the control's client site and call it as the HTML engine would, so they need no
 * rendered page. The navigation test accepts both an engine that renders and one that cannot, and
 * checks mainly that the waits keep to their bounds.
 */
#include <gtest/gtest.h>

#include <mshtmdid.h>

#include "Form.h"
#include "RBrowser.h"
#include "TestSupport.h"

namespace {

// A visible form filled by one restricted browser. The form's window is created first because the
// control takes it as its parent.
struct BrowserForm : ui::Form {
    TRestrictedWebBrowser WebBrowser1;
    BrowserForm() {
        Create({.caption = L"浏览器", .clientSize = {400, 300}});
        WebBrowser1.Create(*this, {.align = ui::Align::Client});
        Show();
    }
};

// The result code is left aside on purpose: a site without the interface leaves the pointer empty,
// and callers test for that.
ole::ComPtr<IDocHostUIHandler> HandlerOf(TWebBrowser& b) {
    ole::ComPtr<IDocHostUIHandler> h;
    b.ClientSite()->QueryInterface(IID_IDocHostUIHandler, h.ReceiveVoid());
    return h;
}

} // namespace

// Here Wine has no HTML engine: the control says so and navigation returns at once.
TEST(RestrictedBrowser, NavigationReturnsWithinItsBoundAndReportsWhetherItRenders) {
    BrowserForm f;
    ULONGLONG start = GetTickCount64();
    auto r = f.WebBrowser1.Navigate(L"about:blank", 3000);
    ULONGLONG took = GetTickCount64() - start;
    EXPECT_LT(took, 3000u + kSlackMs);
    if (f.WebBrowser1.CanRender()) {
        EXPECT_EQ(r, TWebBrowser::NavigateResult::Complete);
    } else {
        EXPECT_EQ(r, TWebBrowser::NavigateResult::CannotRender);
        EXPECT_FALSE(f.WebBrowser1.Problem().empty());
    }
    // A load that never completes (Wine's browser without an engine stays "loading"): the wait
    // gives up at its bound.
    BSTR url = SysAllocString(L"about:blank");
    // An empty variant stands for each optional argument of the COM method: flags, target frame,
    // post data and headers.
    VARIANT none;
    VariantInit(&none);
    ASSERT_TRUE(f.WebBrowser1.Browser());
    // This calls the COM object directly, past the control's own bounded Navigate, so that
    // WaitForComplete is tested alone.
    f.WebBrowser1.Browser()->Navigate(url, &none, &none, &none, &none);
    SysFreeString(url);
    start = GetTickCount64();
    bool complete = f.WebBrowser1.WaitForComplete(700);
    took = GetTickCount64() - start;
    EXPECT_EQ(complete, f.WebBrowser1.CanRender());
    if (!complete) {
        // Giving up early would be wrong too, so the time is bounded from both sides.
        EXPECT_GE(took, 700u);
        EXPECT_LT(took, 700u + kSlackMs);
    }
}

TEST(RestrictedBrowser, HostInfoFollowsTheFourProperties) {
    BrowserForm f;
    auto h = HandlerOf(f.WebBrowser1);
    ASSERT_TRUE(h);
    struct Case {
        bool scrollBars, border3d, selection;
        // 0x40002 is set in every row, and each property that is true removes one bit: scroll bars
        // 8, the border 4, text selection 1. So {true, false, false} leaves 0x40002 | 4 | 1.
        DWORD flags;
    } cases[] = {
        {false, false, false, 0x40002 | 8 | 4 | 1},
        {true, false, false, 0x40002 | 4 | 1},
        {false, true, false, 0x40002 | 8 | 1},
        {false, false, true, 0x40002 | 8 | 4},
        {true, true, true, 0x40002}, // the actuator's page: scroll bars off, border on, selection off
        {false, true, false, 0x40002 | 8 | 1},
    };
    // One handler serves all rows and the properties change between calls, so the flags must be
    // worked out anew on each call. The last row repeats an earlier one after all three were true.
    for (const auto& c : cases) {
        f.WebBrowser1.ShowScrollBars = c.scrollBars;
        f.WebBrowser1.Show3DBorder = c.border3d;
        f.WebBrowser1.AllowTextSelection = c.selection;
        DOCHOSTUIINFO info{};
        // A value planted to show that the handler writes this field itself.
        info.dwDoubleClick = 99;
        ASSERT_EQ(h->GetHostInfo(&info), S_OK);
        EXPECT_EQ(info.dwFlags, c.flags);
        EXPECT_EQ(info.cbSize, sizeof(DOCHOSTUIINFO));
        EXPECT_EQ(info.dwDoubleClick, DWORD(DOCHOSTUIDBLCLK_DEFAULT));
    }
    EXPECT_EQ(h->GetHostInfo(nullptr), E_FAIL);
}

TEST(RestrictedBrowser, HandlerAnswersAsABrowserWithoutBrowserFeatures) {
    BrowserForm f;
    auto h = HandlerOf(f.WebBrowser1);
    ASSERT_TRUE(h);
    POINT pt{};
    EXPECT_EQ(h->ShowContextMenu(0, &pt, nullptr, nullptr), S_FALSE); // the browser's own menu
    f.WebBrowser1.UseCustomCtxMenu = true;
    EXPECT_EQ(h->ShowContextMenu(0, &pt, nullptr, nullptr), S_OK); // none

    // S_OK tells the browser that the key is dealt with, S_FALSE lets it act. Only pressing F5 is
    // held back, so a reload by key does not happen, while its release and ordinary editing keys
    // pass.
    MSG f5{nullptr, WM_KEYDOWN, VK_F5, 0};
    MSG f5up{nullptr, WM_KEYUP, VK_F5, 0};
    MSG keyA{nullptr, WM_KEYDOWN, 'A', 0};
    MSG del{nullptr, WM_KEYDOWN, VK_DELETE, 0};
    EXPECT_EQ(h->TranslateAccelerator(&f5, nullptr, 0), S_OK);
    EXPECT_EQ(h->TranslateAccelerator(&f5up, nullptr, 0), S_FALSE);
    EXPECT_EQ(h->TranslateAccelerator(&keyA, nullptr, 0), S_FALSE);
    EXPECT_EQ(h->TranslateAccelerator(&del, nullptr, 0), S_FALSE);

    // Each out pointer below starts as the invalid address 1. The handler must set it to null even
    // when it fails or declines, or a caller could use or release a stray pointer.
    IDispatch* external = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(h->GetExternal(&external), E_FAIL);
    EXPECT_EQ(external, nullptr);
    LPOLESTR key = reinterpret_cast<LPOLESTR>(1);
    EXPECT_EQ(h->GetOptionKeyPath(&key, 0), E_FAIL);
    EXPECT_EQ(key, nullptr);
    IDropTarget* drop = reinterpret_cast<IDropTarget*>(1);
    EXPECT_EQ(h->GetDropTarget(nullptr, &drop), E_FAIL);
    EXPECT_EQ(drop, nullptr);
    LPWSTR url = reinterpret_cast<LPWSTR>(1);
    EXPECT_EQ(h->TranslateUrl(0, nullptr, &url), E_FAIL);
    EXPECT_EQ(url, nullptr);
    IDataObject* data = reinterpret_cast<IDataObject*>(1);
    EXPECT_EQ(h->FilterDataObject(nullptr, &data), S_FALSE);
    EXPECT_EQ(data, nullptr);
    // These notifications need no work, but each must still answer S_OK.
    for (HRESULT hr : {h->ShowUI(0, nullptr, nullptr, nullptr, nullptr), h->HideUI(), h->UpdateUI(),
                       h->EnableModeless(TRUE), h->OnDocWindowActivate(TRUE), h->OnFrameWindowActivate(TRUE),
                       h->ResizeBorder(nullptr, nullptr, TRUE)})
        EXPECT_EQ(hr, S_OK);
}

TEST(RestrictedBrowser, PlainControlHasNoHandlerAndAnswersTheUserAgent) {
    ui::Form f;
    f.Create({.caption = L"浏览器", .clientSize = {300, 200}});
    TWebBrowser plain;
    plain.Create(f, {.align = ui::Align::Client});
    EXPECT_FALSE(HandlerOf(plain));

    // The engine asks its host for ambient properties through the site's IDispatch, and the user
    // agent is one of them.
    ole::ComPtr<IDispatch> ambient;
    ASSERT_EQ(plain.ClientSite()->QueryInterface(IID_IDispatch, ambient.ReceiveVoid()), S_OK);
    auto userAgent = [&](VARIANT& v) {
        DISPPARAMS none{};
        // VariantInit does not free anything, so a string received has to be cleared by the caller
        // before the variant is used again.
        VariantInit(&v);
        return ambient->Invoke(DISPID_AMBIENT_USERAGENT, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr);
    };
    VARIANT v;
    EXPECT_EQ(userAgent(v), DISP_E_MEMBERNOTFOUND); // the browser's own
    plain.SetUserAgent(L"Brevanto/1.5");
    ASSERT_EQ(userAgent(v), S_OK);
    ASSERT_EQ(v.vt, VT_BSTR);
    // The line end is added by the control: the text was set without it.
    EXPECT_STREQ(v.bstrVal, L"Brevanto/1.5\r\n");
    VariantClear(&v);
}
