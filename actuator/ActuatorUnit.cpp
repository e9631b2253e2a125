// The actuator window: the project's input page, the output folder and the run button.
#include "ActuatorUnit.h"

#include <windows.h>
#include <mshtml.h>
#include <shellapi.h>

#include "ConstUnit.h"
#include "DLLfunc.h"
#include "DbKey.h"
#include "DebugUnit.h"
#include "FileDialogs.h"
#include "InputPageBuilder.h"
#include "InputPageEndpoint.h"
#include "MessageBox.h"
#include "PageNumbers.h"
#include "PasswordUnit.h"
#include "PathMessage.h"
#include "RunScriptEngine.h"
#include "ShellStart.h"
#include "commonfunction.h"

#ifndef BREV_HOME_PAGE
// A build may define its own address first. The same macro feeds the link in the window and,
// through host.homePage, the text that BuildInputPage shows for a project that is too new.
#define BREV_HOME_PAGE L"https://www.brevanto.com/"
#endif

std::wstring TempFolder() {
    std::wstring path(MAX_PATH + 1, L'\0');
    for (;;) {
        // On success n leaves out the closing null, so it is smaller than the buffer. With the
        // first buffer of 261 characters, a needed size of 301 comes back as n; the buffer grows
        // to 302 and the call is made again.
        DWORD n = GetTempPathW(static_cast<DWORD>(path.size()), path.data());
        if (n == 0) return {};
        // A longer path than the buffer: n is the size it needs, and nothing was written.
        if (n >= path.size()) {
            path.assign(n + 1, L'\0');
            continue;
        }
        path.resize(n);
        return IncludeTrailingBackslash(path);
    }
}

namespace {

// First client size and first minimum; the setPageSize hook in BuildPage replaces both with the
// project's size. The positions on Panel1 are laid out for this width: Image1 starts at 474 and is
// 76 wide, so it ends at 550 of 554.
constexpr SIZE kClientSize = {554, 412};
// A control script failed on a server thread: the box waits in pageScriptErrors_.
constexpr UINT kShowPageScriptError = WM_APP + 0x100;

// A null module means the running program. The string is built from the returned count, so a
// failed call, which returns 0, gives empty text.
std::wstring ModulePath(HMODULE module) {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    return std::wstring(path, n);
}

// Restores the buttons and the close button when a run ends, however it ends.
class RunGuard {
public:
    // The run pumps window messages, so clicks still arrive while it works. The buttons go off to
    // keep the user from starting a second run or changing the output folder in the middle of this
    // one.
    explicit RunGuard(TActuatorFrm& form, bool& running) : form_(form), running_(running) {
        running_ = true;
        form_.BtnOK.SetEnabled(false);
        form_.BtnBrowser.SetEnabled(false);
    }
    // Also runs while an exception unwinds, so the buttons work again before the catch block in
    // BtnOKClick shows its box.
    ~RunGuard() {
        running_ = false;
        form_.BtnOK.SetEnabled(true);
        form_.BtnBrowser.SetEnabled(true);
    }
    // A copy would clear the flag and enable the buttons at its own end, while the run of the
    // first guard still goes on.
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

private:
    TActuatorFrm& form_;
    bool& running_;
};

} // namespace

void OpenHomePage(HWND owner) {
    if (!shell::ShellStart({.owner = owner, .verb = L"open", .file = BREV_HOME_PAGE}))
        ui::ShowInfo(owner, L"浏览器调用失败！      ");
}

std::wstring TActuatorFrm::FirstCommandLineArgument() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    // argv[0] is the program itself, so the first argument is argv[1]. CommandLineToArgvW gives
    // null when it fails; that and a missing argument both end as empty text. The text is copied
    // here because the block is freed next.
    std::wstring first = argv && argc > 1 ? argv[1] : L"";
    LocalFree(argv);
    return first;
}

TActuatorFrm::TActuatorFrm(ActuatorBuild build, db::Connection* designConnection, std::wstring projectArgument)
    : build_(build), designConnection_(designConnection), projectArgument_(std::move(projectArgument)) {
    const bool standalone = build_ != ActuatorBuild::Debug;
    Create({.clientSize = kClientSize,
            .minClientSize = kClientSize,
            .borderStyle = ui::bsSingle,
            .borderIcons = ui::biSystemMenu | ui::biMinimize,
            .className = L"TActuatorFrm",
            .mainForm = standalone});

    StatusBar1.Create(*this, {.panels = {{.width = 200}, {.width = 50, .ownerDraw = true}}, .sizeGrip = false});
    Panel1.Create(*this, {.bounds = {0, 0, kClientSize.cx, 59}, .bevelOuter = ui::Panel::kBevelNone,
                          .align = ui::Align::Bottom});
    savetopath.Create(Panel1, {.bounds = {8, 24, 290, 21}, .label = L"新项目输出到文件夹：",
                               .anchors = ui::kAnchorLeft | ui::kAnchorTop | ui::kAnchorRight});
    BtnBrowser.Create(Panel1, {.bounds = {304, 22, 75, 25}, .text = L"浏览...",
                               .anchors = ui::kAnchorTop | ui::kAnchorRight});
    BtnOK.Create(Panel1, {.bounds = {385, 22, 75, 25}, .text = L"运行...", .isDefault = true,
                          .anchors = ui::kAnchorTop | ui::kAnchorRight});
    Label1.Create(Panel1, {.bounds = {474, 8, 0, 0}, .text = L"Powerd by", .anchors = ui::kAnchorTop | ui::kAnchorRight});
    Image1.Create(Panel1, {.bounds = {474, 24, 76, 20}, .text = L"Brevanto",
                           .anchors = ui::kAnchorTop | ui::kAnchorRight});
    // The maker's name stands in for the logo: a link to the home page.
    Image1.SetCursor(LoadCursorW(nullptr, IDC_HAND));
    Image1.SetHint(L"访问Brevanto主页");
    Image1.SetFont({.face = L"Tahoma", .points = 10, .bold = true});
    Image1.SetTextColor(RGB(0, 0, 0xCC));
    GroupBox1.Create(*this, {.align = ui::Align::Client});
    WebBrowser1.Create(GroupBox1, {.align = ui::Align::Client});
    // The bounds are only a start: FormCreate moves the bar into the status bar, and
    // StatusBar1DrawPanel gives it its place there.
    ProgressBar1.Create(*this, {.bounds = {0, 0, 35, 16}});
    // Never shown. It carries the assembled program from BtnOKClick to ExecuteRun, which reads the
    // text back from it.
    MemoOutPutCode.Create(*this, {.bounds = {0, 0, 10, 10}});
    MemoOutPutCode.SetVisible(false);
    SetDefaultButton(&BtnOK);

    BtnOK.onClick = [this] { BtnOKClick(); };
    BtnBrowser.onClick = [this] { BtnBrowserClick(); };
    Image1.onClick = [this] { Image1Click(); };
    WebBrowser1.onDocumentComplete = [this](const std::wstring&) { WebBrowser1DocumentComplete(); };
    WebBrowser1.onNewWindow2 = [this](bool& cancel) { WebBrowser1NewWindow2(cancel); };
    StatusBar1.onDrawPanel = [this](int index, const RECT& rect) { StatusBar1DrawPanel(index, rect); };
    onShow = [this] { FormShow(); };
    onCloseQuery = [this] { return FormCloseQuery(); };
    onClose = [this](ui::CloseAction& action) { FormClose(action); };
    // A path message from another program is taken and left alone; the window only comes to the front.
    onMessage = [this](UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
        if (msg == kShowPageScriptError) {
            ShowPageScriptError();
            return true;
        }
        if (msg != WM_COPYDATA || !ReadPathMessage(wp, lp)) return false;
        SetForegroundWindow(Handle());
        result = 1;
        return true;
    };

    scriptHost = ModulePath(nullptr);

#ifdef BREV_TEST_SEAMS
    // Tests and the sample run give the page's values where no HTML engine shows the page.
    if (const wchar_t* values = _wgetenv(L"BREV_PAGE_VALUES")) {
        // Copied at once, because the pointer from _wgetenv can go stale when the environment
        // changes; the lambda then keeps its own text.
        std::wstring json = values;
        readPageValues = [json] { return json; };
    }
#endif

    // Comes last because it works on the controls made above: it navigates the browser and needs
    // the handle of the status bar.
    FormCreate();
}

TActuatorFrm::~TActuatorFrm() {
    // The endpoint's services capture this window, and scriptError uses the mutex and the queue.
    // Those two are declared after IdHTTPServer and so are destroyed before it, which is why the
    // endpoint has to stop here, ahead of the members.
    if (IdHTTPServer) IdHTTPServer->Stop();
}

db::Connection& TActuatorFrm::Project() {
    // A debug window made without a design connection falls back to its own SQLite3DB. Callers ask
    // here each time instead of choosing a connection themselves.
    return build_ == ActuatorBuild::Debug && designConnection_ ? *designConnection_ : SQLite3DB;
}

void TActuatorFrm::SetupBrowser() {
    WebBrowser1.UseCustomCtxMenu = false;
    WebBrowser1.ShowScrollBars = false;
    WebBrowser1.Show3DBorder = true;
    WebBrowser1.AllowTextSelection = false;
    WebBrowser1.Navigate(L"about:blank");
}

void TActuatorFrm::FormCreate() {
    std::wstring caption = L"Brevanto 执行器 " + StripFileExt(ProgramVersion);
    if (build_ == ActuatorBuild::Debug) caption = L"调试模式 - " + caption;
    SetText(caption);
    SetupBrowser();
    ProgressBar1.SetVisible(false);
    // The rectangle that onDrawPanel hands over is in the status bar's coordinates; as a child of
    // that bar the progress bar can take it over without conversion.
    ProgressBar1.SetParentWindow(StatusBar1.Handle());
}

// Fills the services and makes the endpoint first, since the host's startEndpoint works on it,
// then leaves the order of the remaining steps to BuildInputPage. False means the project was
// refused and the closing of the window is already posted.
bool TActuatorFrm::BuildPage() {
    InputPageServices services;
    services.findServerFormula = [this](const std::wstring& id) { return FindServerFormula(Project(), id); };
    services.readConfigInt = [this](const std::wstring& key) { return static_cast<int>(ReadConfigInt(Project(), key)); };
    services.readConfigStr = [this](const std::wstring& key) { return ReadConfigStr(Project(), key); };
    if (build_ == ActuatorBuild::Debug) {
        // The form is tested at each call because FormShow builds the page before it makes the
        // debug window, and FormClose destroys that window again.
        services.debugClear = [this] {
            if (debugForm_) debugForm_->Memo1.Clear();
        };
        services.debugLine = [this](const std::wstring& line) {
            if (debugForm_) debugForm_->Memo1.AddLine(line);
        };
    }
    services.projectFile = ActuatorProjectFile;
    services.scriptHost = scriptHost;
    services.scriptError = [this](const ScriptError& error) { QueuePageScriptError(error); };
    if (build_ == ActuatorBuild::Actupack) {
        services.resourceModule = ModulePath(nullptr);
        services.earlierForm = true;
    }
    // Taken before services is moved into the endpoint, because loadTemplate and resourceBase
    // below still need it. It is set for Actupack only.
    const std::wstring resourceModule = services.resourceModule;
    IdHTTPServer = std::make_unique<InputPageEndpoint>(std::move(services));

    InputPageHost host;
    host.owner = Handle();
    host.project = &Project();
    host.askRunPassword = [this] { return AskProjectPassword(Handle(), PasswordKind::Run, ActuatorProjectFile); };
    host.homePage = BREV_HOME_PAGE;
    host.openHomePage = [this] { OpenHomePage(Handle()); };
    // Posted, not called: BuildInputPage is still running inside FormShow, and the window must not
    // close beneath it.
    host.closeWindow = [this] { PostMessageW(Handle(), WM_CLOSE, 0, 0); };
    host.startEndpoint = [this](bool& listening) {
        int port = IdHTTPServer->Start();
        listening = IdHTTPServer->Listening();
        return port;
    };
    host.reportNoPort = [this](const std::wstring& text) {
        StatusBar1.SetPanelText(0, text);
        if (debugForm_) debugForm_->Memo1.AddLine(text);
    };
    host.setGroupCaption = [this](const std::wstring& caption) { GroupBox1.SetText(caption); };
    host.setPageSize = [this](int width, int height) {
        // The page gives the window's outer size at 96 DPI; the layer sizes client areas in pixels.
        RECT window, client;
        GetWindowRect(Handle(), &window);
        GetClientRect(Handle(), &client);
        // The frame is the outer size less the client size. At 96 DPI a page width of 560 with a
        // frame of 16 gives a client width of 544. That is below the starting minimum of 554, so
        // the minimum changes before the size does.
        SIZE size = {ui::Scale(width) - ((window.right - window.left) - client.right),
                     ui::Scale(height) - ((window.bottom - window.top) - client.bottom)};
        SetMinClientSize(size);
        SetClientSize(size);
    };
    host.loadTemplate = [resourceModule] { return LoadHtmlTemplate(resourceModule, L"UIHtmlEx"); };
    host.resourceBase = ResourceBase(build_ == ActuatorBuild::Actupack ? resourceModule : AppPath + L"breveditor.dll");
    host.navigate = [this](const std::wstring& file) {
        WebBrowser1.SetVisible(true);
        WebBrowser1.Navigate(file, 0);
    };
    host.readyState = [this] { return static_cast<int>(WebBrowser1.ReadyState()); };
    host.processMessages = [] { ui::ProcessMessages(); };
    // Where nothing can render, the ready state may never reach 4. A limit of 0 ends the wait in
    // BuildInputPage before its first round.
    if (!WebBrowser1.CanRender()) host.readyTimeoutMs = 0;
    return BuildInputPage(host);
}

void TActuatorFrm::ShowDebugForm() {
    // Made on first use and then kept, as this method runs at the first show and again at each
    // debug run.
    if (!debugForm_) debugForm_ = std::make_unique<TDebugForm>(Handle());
    RECT r;
    GetWindowRect(Handle(), &r);
    RECT d;
    GetWindowRect(debugForm_->Handle(), &d);
    const int height = d.bottom - d.top;
    // Takes the main window's left edge and width but keeps its own height, and covers the main
    // window's lower edge by half of it. With a bottom of 600 and a height of 200 the top lands at
    // 500.
    SetWindowPos(debugForm_->Handle(), nullptr, r.left, r.bottom - height / 2, r.right - r.left, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    debugForm_->Show();
    BringWindowToTop(debugForm_->Handle());
}

void TActuatorFrm::QueuePageScriptError(const ScriptError& error) {
    {
        // Callable from a server thread: it touches only the queue, under the lock, and posts one
        // message per error. The lock is released before the post, so the window's thread does not
        // have to wait for it.
        std::lock_guard lock(pageScriptErrorsMutex_);
        pageScriptErrors_.push_back(error);
    }
    PostMessageW(Handle(), kShowPageScriptError, 0, 0);
}

void TActuatorFrm::ShowPageScriptError() {
    ScriptError error;
    {
        std::lock_guard lock(pageScriptErrorsMutex_);
        // Takes one error per message and leaves the rest for the messages that follow. The lock
        // ends before the box opens; held longer, it would block the server threads until the user
        // answers.
        if (pageScriptErrors_.empty()) return;
        error = std::move(pageScriptErrors_.front());
        pageScriptErrors_.pop_front();
    }
    // The error has already left the queue here, so a hidden window drops it.
    if (!Visible()) return;
    // A count and not a flag: an open box keeps handling messages, so a second error can open
    // another box on top of the first.
    ++pageScriptBoxes_;
    ShowScriptErrorBox(error, Handle());
    --pageScriptBoxes_;
}

void TActuatorFrm::EndPageScriptErrorBoxes() {
    if (!pageScriptBoxes_) return;
    // The debug window only hides when it closes, and a box of its own would stay up.
    struct Owned {
        static BOOL CALLBACK End(HWND w, LPARAM owner) {
            wchar_t cls[16] = {};
            GetClassNameW(w, cls, 16);
            // #32770 is the system's class for dialog boxes, message boxes included. The owner
            // test spares dialogs that belong to other windows of this thread. EndDialog makes the
            // waiting call return as if OK had been pressed.
            if (GetWindow(w, GW_OWNER) == reinterpret_cast<HWND>(owner) && wcscmp(cls, L"#32770") == 0) EndDialog(w, IDOK);
            // Goes on after a hit, so that boxes lying on top of each other are all ended.
            return TRUE;
        }
    };
    EnumThreadWindows(GetCurrentThreadId(), Owned::End, reinterpret_cast<LPARAM>(Handle()));
}

void TActuatorFrm::FormShow() {
    SetupBrowser();
    if (build_ == ActuatorBuild::Debug) {
        // A missing project file leaves the window open with the blank page, here and in the other
        // two programs below.
        if (!FileExists(ActuatorProjectFile)) return;
        if (!BuildPage()) return;
        ShowDebugForm();
        return;
    }
    // Only Actuator sets the path here. Actupack must have filled ActuatorProjectFile before the
    // window is shown, or the window closes again at once.
    if (build_ == ActuatorBuild::Actuator) ActuatorProjectFile = Trim(projectArgument_);
    if (ActuatorProjectFile.empty()) {
        PostMessageW(Handle(), WM_CLOSE, 0, 0);
        return;
    }
    if (!FileExists(ActuatorProjectFile)) return;
    try {
        // Actupack loads its database driver from the temporary folder, so brevlib.dll has to be
        // there before this point.
        const std::wstring driver = build_ == ActuatorBuild::Actupack
                                        ? TempFolder() + L"brevlib.dll"
                                        : db::kDriver;
        SQLite3DB.OpenExisting(ActuatorProjectFile, DbKeyText(), driver);
        // The result needs no check: when the project is refused, BuildInputPage has already asked
        // for the close. The catch below covers the building of the page as well as the opening of
        // the database.
        BuildPage();
    } catch (const BrevError&) {
        SQLite3DB.Close();
        ui::ShowError(Handle(), L"文件出错，程序无法打开！");
        PostMessageW(Handle(), WM_CLOSE, 0, 0);
    }
}

bool TActuatorFrm::FormCloseQuery() {
    if (!running_) return true;
    // The run answers window messages while it works; the window must outlive it. The run
    // stops at its next step or formula, removes its own copies, and the window closes then.
    if (!stopAsked_ && ui::AskYesNo(Handle(), L"项目正在执行，是否停止执行并关闭？")) stopAsked_ = true;
    // False for either answer. After a yes, RunProject posts WM_CLOSE once the run has ended;
    // running_ is then false and the next query lets the window go. Further attempts to close in
    // the meantime ask nothing, because stopAsked_ is already set.
    return false;
}

void TActuatorFrm::FormClose(ui::CloseAction& action) {
    // The endpoint goes first: its services use the project, the debug window and the error queue,
    // which are dealt with after it.
    if (IdHTTPServer) IdHTTPServer->Stop();
    EndPageScriptErrorBoxes();
    if (build_ == ActuatorBuild::Debug) {
        action = ui::CloseAction::Free;
        debugForm_.reset();
        return;
    }
    if (SQLite3DB.IsOpen()) SQLite3DB.Close();
    // Actupack removes its project file on closing unless it is a .bvx file. The extension is
    // compared in lower case, so .BVX is kept too. The database is closed before this, as the file
    // cannot be expected to go while it is open.
    if (build_ == ActuatorBuild::Actupack && FileExists(ActuatorProjectFile) &&
        LowerCase(ExtractFileExt(ActuatorProjectFile)) != L".bvx")
        DeleteFileW(ActuatorProjectFile.c_str());
}

bool TActuatorFrm::ChooseOutputFolder() {
    std::optional<std::wstring> folder = ui::FolderDialog(Handle(), {.caption = L"输出到...", .newFolderButton = true});
    if (!folder) return false;
    savetopath.SetText(*folder + L"\\");
    return true;
}

void TActuatorFrm::BtnBrowserClick() { ChooseOutputFolder(); }

void TActuatorFrm::Image1Click() { OpenHomePage(Handle()); }

// Refuses each new window the page asks for; navigation inside the control is not affected.
void TActuatorFrm::WebBrowser1NewWindow2(bool& cancel) { cancel = true; }

void TActuatorFrm::WebBrowser1DocumentComplete() {
    IWebBrowser2* browser = WebBrowser1.Browser();
    // This also runs for about:blank. When the browser, the HTML document or its body is missing,
    // the page is simply left unstyled.
    if (!browser) return;
    ole::ComPtr<IDispatch> disp;
    if (FAILED(browser->get_Document(disp.Receive())) || !disp) return;
    ole::ComPtr<IHTMLDocument2> doc = disp.As<IHTMLDocument2>(IID_IHTMLDocument2);
    ole::ComPtr<IHTMLElement> body;
    if (!doc || FAILED(doc->get_body(body.Receive())) || !body) return;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    wchar_t colour[8];
    // A COLORREF keeps red in its lowest byte, while HTML wants red first, so the bytes are put
    // together anew. Red 212, green 208 and blue 200 give #D4D0C8; with the closing null that
    // fills the 8 characters exactly.
    swprintf(colour, 8, L"#%.6X", (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face));
    ole::Dispatch element(body.get());
    try {
        element.Put(L"bgColor", colour);
        element.Get(L"style").Object().Put(L"borderStyle", L"none");
        element.Put(L"scroll", L"no");
    } catch (const BrevError&) {
        // A page without a styled body is shown as it is.
    }
}

void TActuatorFrm::StatusBar1DrawPanel(int index, const RECT& rect) {
    // Nothing is painted: the draw request only tells where the panel lies now, and the progress
    // bar is moved there. At 96 DPI a panel 50 wide leaves a bar of 35.
    if (index != 1) return;
    // Room for the size grip, a 96-DPI length.
    ProgressBar1.SetBounds({rect.left, rect.top, rect.right - rect.left - ui::Scale(15), rect.bottom - rect.top});
}

std::wstring TActuatorFrm::GetJSONVal() {
    // A source that was handed in wins, and the browser is then not touched at all.
    if (readPageValues) return readPageValues();
    IWebBrowser2* browser = WebBrowser1.Browser();
    ole::ComPtr<IDispatch> disp;
    if (!browser || FAILED(browser->get_Document(disp.Receive())) || !disp)
        throw BrevError(L"无法读取输入页面的数据！");
    ole::ComPtr<IHTMLDocument2> doc = disp.As<IHTMLDocument2>(IID_IHTMLDocument2);
    ole::ComPtr<IHTMLWindow2> window;
    if (!doc || FAILED(doc->get_parentWindow(window.Receive())) || !window)
        throw BrevError(L"无法读取输入页面的数据！");
    // Calls the same page function whose result data_filter posts to the endpoint, so a run and a
    // control script see the values in one format.
    return ole::Dispatch(window.get()).Call(L"getJSONVal").Text();
}

void TActuatorFrm::BtnOKClick() {
    if (running_) return;
    StatusBar1.SetPanelText(0, L"");
    // A folder that does not exist is not created here; the user is asked to choose one, and
    // cancelling ends the click without a run.
    if (!DirectoryExists(savetopath.Text()) && !ChooseOutputFolder()) return;
    if (build_ == ActuatorBuild::Debug) ShowDebugForm();
    try {
        const std::wstring values = GetJSONVal();
        // Checked before the program is assembled, so a bad value stops the click while nothing
        // has been run yet, and the box can name the control.
        if (std::optional<PageValue> bad = FirstNonNumber(values)) {
            ui::ShowError(Handle(), L"输入项 " + bad->control + L" 的值“" + bad->value + L"”不是数字，请改正后再运行。");
            return;
        }
        brev::ProjectScriptText script = brev::BuildProjectScript(values, ActuatorProjectFile);
        MemoOutPutCode.SetText(script.script);
        RunProject(script.mainFile, script.relativePath);
    } catch (const BrevError& e) {
        ui::ShowError(Handle(), e.Text());
    }
}

void TActuatorFrm::RunProject(const std::wstring& mainFile, const std::wstring& relativePath) {
    // The answer given during an earlier run must not stop this one.
    stopAsked_ = false;
    {
        // Lives in a block of its own so that running_ is false again before the close is posted
        // below; otherwise FormCloseQuery could refuse it.
        RunGuard guard(*this, running_);
        ExecuteRun(mainFile, relativePath);
    }
    if (stopAsked_) PostMessageW(Handle(), WM_CLOSE, 0, 0);
}

// Collects the window's state into a request and hooks for the free function RunProject. The :: in
// the last call is needed, since the member of the same name would be found otherwise. Fields not
// set here, such as busyRetryMs and scriptLimitMs, keep their defaults.
void TActuatorFrm::ExecuteRun(const std::wstring& mainFile, const std::wstring& relativePath) {
    RunRequest request;
    request.project = &Project();
    request.projectFile = ActuatorProjectFile;
    request.outDir = savetopath.Text();
    request.program = MemoOutPutCode.Text();
    request.mainFile = mainFile;
    request.relativePath = relativePath;
    request.scriptHost = scriptHost;

    RunHost host;
    // Read afresh at each call: FormCloseQuery sets the flag while the run is pumping messages.
    host.stopRequested = [this] { return stopAsked_; };
    host.owner = Handle();
    host.build = build_;
    host.progress = [this](int position, int max, bool visible) {
        // The range is set before the position, because a progress bar holds its position within
        // the range it has at that moment.
        ProgressBar1.SetRange(0, max);
        ProgressBar1.SetPosition(position);
        ProgressBar1.SetVisible(visible);
    };
    host.processMessages = [] { ui::ProcessMessages(); };
    if (build_ == ActuatorBuild::Debug) {
        host.debugLine = [this](const std::wstring& line) {
            if (debugForm_) debugForm_->Memo1.AddLine(line);
        };
        host.debugClear = [this] {
            if (debugForm_) debugForm_->Memo1.Clear();
        };
    }
    host.setStatus = [this](const std::wstring& text) { StatusBar1.SetPanelText(0, text); };
    host.chooseMainFile = [this](const std::wstring& fileName) {
        std::vector<std::wstring> picked = ui::OpenFileDialog(
            Handle(), {.filter = L"Solidworks装配体|*.sldasm|Solidworks零件图|*.sldprt", .fileName = fileName});
        return picked.empty() ? std::wstring() : picked.front();
    };
    ::RunProject(request, host);
}
