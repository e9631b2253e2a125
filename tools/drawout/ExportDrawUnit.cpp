/*
 * Keeps the list window responsive while a worker thread converts the drawings. StartExport copies
 * the list and the choices into a snapshot and creates TExportThread, whose worker drives
 * SolidWorks and passes its window actions to Synchronize. That sends kSynchronize with a pointer
 * to a function; the form's onMessage runs the function while the worker waits. At its end the
 * worker posts kThreadEnded and the form drops thread_, so a non-null thread_ means a run is in
 * progress. Closing sets closing_ and the stop flag first, then waits for the worker while still
 * answering its messages.
 */
#include "ExportDrawUnit.h"

#include <objbase.h>

#include "ExportDrawConfigUnit.h"
#include "MessageBox.h"
#include "OleConstUnit.h"

HWND TExportDrawFrm::HostWnd = nullptr;

namespace {

constexpr UINT kSynchronize = WM_APP + 17; // lParam: the std::function to run
constexpr UINT kThreadEnded = WM_APP + 18;

} // namespace

// ---------------------------------------------------------------- TExportThread

TExportThread::TExportThread(TExportDrawFrm& form, ExportSnapshot snapshot)
    : form_(form), window_(form.Handle()), snapshot_(std::move(snapshot)) {
    form_.ShowProgress(static_cast<int>(snapshot_.drawings.size()));
    // The worker may start before this constructor returns, so the members it reads must be set by
    // now. It does not read thread_, which is assigned only afterwards.
    thread_ = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
    if (!thread_) throw BrevError(L"CreateThread: " + std::to_wstring(GetLastError()));
}

TExportThread::~TExportThread() {
    if (!thread_) return;
    stop_ = true;
    // The worker may be waiting for the window's thread, which is this one: answer it.
    while (MsgWaitForMultipleObjects(1, &thread_, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
        MSG msg;
        // PeekMessageW itself delivers the waiting sent messages to the window procedure. Posted
        // messages stay in the queue, so no user input is handled during the wait.
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    CloseHandle(thread_);
}

bool TExportThread::Finished() const { return WaitForSingleObject(thread_, 0) == WAIT_OBJECT_0; }

DWORD WINAPI TExportThread::ThreadProc(void* self) {
    static_cast<TExportThread*>(self)->ExportDrawings();
    return 0;
}

// SendMessageW returns only after the window's thread has handled the message. That is why a plain
// pointer to fn is enough and why callers may capture their locals by reference; a posted message
// would leave both dangling.
void TExportThread::Synchronize(const std::function<void()>& fn) {
    SendMessageW(window_, kSynchronize, 0, reinterpret_cast<LPARAM>(&fn));
}

void TExportThread::ExportDrawings() {
    Synchronize([this] {
        form_.SetListButtonsEnabled(false);
        form_.ShowProgress(static_cast<int>(snapshot_.drawings.size()));
    });
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::wstring closing;
    bool warning = false;
    try {
        DrawSettings settings = ReadDrawSettings();
        ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
        sw.Put(L"Visible", true);
        ExportHost host;
        host.progress = [this] { Synchronize([this] { form_.StepProgress(); }); };
        // The count is what the list holds: the drawings still to do, those that failed and
        // stay listed, and those added while the run lasts.
        host.drawingDone = [this](const std::wstring& path, size_t) {
            Synchronize([&] {
                form_.RemoveFromList(path);
                form_.SetStatus(RemainingText(static_cast<size_t>(form_.ListBox1.Count())));
            });
        };
        host.drawingFailed = [this](const std::wstring&, size_t) {
            Synchronize([&] { form_.SetStatus(RemainingText(static_cast<size_t>(form_.ListBox1.Count()))); });
        };
        host.warn = [this](const std::wstring& text) { Synchronize([&] { ui::ShowWarning(form_.Handle(), text); }); };
        host.stopped = [this] { return stop_.load(); };
        ExportResult result = ::ExportDrawings(sw, snapshot_, settings, host);
        sw.Reset();
        // Marks the drawings that remain to be dealt with. Those in result.replaced were saved, so
        // they are not marked, although they turn the closing message into a warning.
        Synchronize([&] {
            std::vector<std::wstring> left = result.notOpened;
            left.insert(left.end(), result.failed.begin(), result.failed.end());
            form_.MarkItems(left);
        });
        closing = ExportClosingText(result);
        warning = !result.notOpened.empty() || !result.failed.empty() || !result.replaced.empty();
    } catch (const BrevError& e) {
        closing = L"发生错误：" + e.Text();
    }
    if (!stop_) {
        Synchronize([&] {
            // The error case is recognised by the prefix set in the catch block above, so the two
            // literals must stay identical.
            if (closing.rfind(L"发生错误：", 0) == 0) ui::ShowError(form_.Handle(), closing);
            else if (warning) ui::ShowWarning(form_.Handle(), closing);
            else ui::ShowInfo(form_.Handle(), closing);
        });
    }
    // S_FALSE also counts as success and needs its own CoUninitialize. sw lives inside the try
    // block, so it is gone by now even after an exception; releasing it after this call would be
    // too late.
    if (SUCCEEDED(com)) CoUninitialize();
    Synchronize([this] {
        form_.HideProgress();
        form_.SetListButtonsEnabled(true);
    });
    // Must be posted, not sent: the handler destroys this object and waits for the thread to end,
    // while a sending thread would itself be waiting for the handler to return.
    PostMessageW(window_, kThreadEnded, 0, 0);
}

// ---------------------------------------------------------------- TExportDrawFrm

TExportDrawFrm::TExportDrawFrm()
    : DrawListForm(HostWnd, {.caption = L"Brevanto - 工程图转换",
                             .title = L"工程图批量转换",
                             .note = L"批量转换Soildworks工程图为PDF、DXF，DWG文件",
                             .startCaption = L"开始转换...",
                             .helpTopic = L"/4.BrevTools%20工具/3.工程图批量转换/1.工程图批量转换.htm",
                             .className = L"TExportDrawFrm"}) {
    AcceptPathMessages();
    // The handler set so far is kept and receives the messages that are not one of the two private
    // ones.
    auto paths = onMessage;
    onMessage = [this, paths](UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
        if (msg == kSynchronize) {
            // While the window closes the worker only winds down: nothing more is shown.
            if (!closing_) (*reinterpret_cast<const std::function<void()>*>(lp))();
            result = 0;
            return true;
        }
        if (msg == kThreadEnded) {
            ThreadEnded();
            result = 0;
            return true;
        }
        return paths(msg, wp, lp, result);
    };
    auto close = onClose;
    onClose = [this, close](ui::CloseAction& action) {
        // closing_ has to be set before the reset, because the reset answers kSynchronize messages
        // while it waits. They then return at once without running their function, so the worker
        // is released and can end.
        closing_ = true;
        if (thread_) thread_->Stop();
        thread_.reset();
        close(action);
    };
}

// Covers a form destroyed without a close; after a close thread_ is already empty. Leaving this to
// the member's destructor would skip setting closing_.
TExportDrawFrm::~TExportDrawFrm() {
    closing_ = true;
    if (thread_) thread_->Stop();
    thread_.reset();
}

void TExportDrawFrm::ThreadEnded() {
    // The worker posts this as its last act; waiting for it to end takes no time.
    thread_.reset();
}

void TExportDrawFrm::Button1Click() {
    if (ListBox1.Count() == 0) {
        ui::ShowInfo(Handle(), L"列表中没有文件！      ");
        return;
    }
    // The worker enables the buttons shortly before kThreadEnded arrives, so a click can come
    // while thread_ is still set.
    if (thread_) return;
    if (!config_) config_ = std::make_unique<TExportDrawConfigFrm>(*this);
    config_->ReadConvertOption();
    config_->ShowModal();
}

void TExportDrawFrm::StartExport(const ConvertOptions& o) {
    if (thread_) return;
    ExportSnapshot s;
    s.drawings = Items();
    s.pdf = o.pdf;
    s.dxf = o.dxf;
    s.dwg = o.dwg;
    s.newDir = o.newDir;
    s.folder = o.exportPath;
    SetListButtonsEnabled(false);
    thread_ = std::make_unique<TExportThread>(*this, std::move(s));
}
