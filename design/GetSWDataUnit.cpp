/*
 * Reads the component tree of a SolidWorks model into the asmfiles table of the project's working
 * copy, on a thread of its own. Start wraps the host's callbacks so that they run on the queue's
 * thread, then Execute sets up COM and RunGuarded calls ReadSolidWorksTree. Read opens and checks
 * the model, replaces the rows in one transaction and hands over to FinishAfterCommit. The insert
 * and lookup helpers use db_, which is set only while Read's connection is in use.
 */
#include "GetSWDataUnit.h"

#include "BrevError.h"
#include "Database.h"
#include "DbKey.h"
#include "MainThreadQueue.h"
#include "OleConstUnit.h"
#include "ReadOptionUnit.h"
#include "commonfunction.h"

namespace {

// OpenDoc6's warning for a document that was open before the call (swFileLoadWarning_AlreadyOpen).
constexpr long kAlreadyOpenWarning = 128;

// Both paths are made absolute and compared without regard to case; one that cannot be expanded is
// compared as it stands.
bool SamePath(const std::wstring& a, const std::wstring& b) {
    auto full = [](const std::wstring& p) {
        wchar_t buf[MAX_PATH * 2];
        DWORD n = GetFullPathNameW(p.c_str(), MAX_PATH * 2, buf, nullptr);
        return n > 0 && n < MAX_PATH * 2 ? std::wstring(buf, n) : p;
    };
    return _wcsicmp(full(a).c_str(), full(b).c_str()) == 0;
}

// A callback that runs its work on the queue's thread; nothing when there is no callback.
template <class... A>
std::function<void(A...)> Through(MainThreadQueue& queue, std::function<void(A...)> fn) {
    // An unset callback stays unset, so the tests before each call still work after wrapping.
    if (!fn) return {};
    // The work refers to the arguments on this stack frame, so it relies on queue.Run returning
    // only after the work is done. The queue itself must outlive the thread.
    return [&queue, fn](A... args) { queue.Run([&] { fn(args...); }); };
}

} // namespace

TGetSWDataThread::TGetSWDataThread(std::wstring workingCopy, std::wstring model, SWDataHost host)
    : workingCopy_(std::move(workingCopy)), model_(std::move(model)), host_(std::move(host)) {}

TGetSWDataThread::~TGetSWDataThread() {
    // A std::thread destroyed while still joinable would end the program.
    if (thread_.joinable()) thread_.join();
}

void TGetSWDataThread::Start(MainThreadQueue& queue) {
    // Start may be called only once: a second call would wrap the callbacks again, and assigning
    // to a joinable thread_ ends the program.
    SWDataHost& h = host_;
    h.message = Through(queue, h.message);
    if (auto options = h.showProjectOptions)
        h.showProjectOptions = [&queue, options] {
            std::optional<std::wstring> model;
            queue.Run([&] { model = options(); });
            return model;
        };
    h.setWizardEnabled = Through(queue, h.setWizardEnabled);
    h.disableComponentPages = Through(queue, h.disableComponentPages);
    h.progressEnd = Through(queue, h.progressEnd);
    h.status = Through(queue, h.status);
    h.fillTree = Through(queue, h.fillTree);
    h.pageDone = Through(queue, h.pageDone);
    h.ended = Through(queue, h.ended);
    h.progressStart = Through(queue, h.progressStart);
    h.progressStep = Through(queue, h.progressStep);
    // Set before the thread exists; set afterwards, it could overwrite the false of a read that
    // ended quickly.
    running_ = true;
    thread_ = std::thread([this] {
        Execute();
        running_ = false;
    });
}

void TGetSWDataThread::Execute() {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    RunGuarded();
    // Only a successful CoInitializeEx may be balanced. The COM objects of the read are locals of
    // the calls within RunGuarded and are gone by now.
    if (SUCCEEDED(hr)) CoUninitialize();
}

void TGetSWDataThread::RunGuarded() {
    // A window that went away meanwhile refuses the callbacks: the read simply ends.
    try {
        if (host_.setWizardEnabled) host_.setWizardEnabled(false);
        ReadSolidWorksTree();
    } catch (...) {
    }
    try {
        // In a try block of its own, so that the wizard is enabled again after a failed read and
        // `ended` still runs if this call throws.
        if (host_.setWizardEnabled) host_.setWizardEnabled(true);
    } catch (...) {
    }
    try {
        if (host_.ended) host_.ended();
    } catch (...) {
    }
}

void TGetSWDataThread::Message(const std::wstring& text, UINT icon) {
    if (host_.message) host_.message(text, icon);
}

bool TGetSWDataThread::ReadSolidWorksTree() {
    if (workingCopy_.empty() || !FileExists(workingCopy_)) {
        Message(kNoProjectToRead, MB_ICONINFORMATION);
        return false;
    }
    try {
        // An option that cannot be read counts as version 0, for which ReadComponentChildren calls
        // GetModelDoc instead of GetModelDoc2.
        version_ = ReadOptionInt(L"sldVersion", 0);
    } catch (const BrevError&) {
        version_ = 0;
    }
    if (host_.disableComponentPages) host_.disableComponentPages();

    bool committed = false;
    bool openedHere = false;
    ole::Dispatch sw;
    db::Connection c;
    try {
        sw = GetOrCreateOleObject(L"SldWorks.Application");
        sw.Put(L"Visible", true);
        committed = Read(c, sw, openedHere);
    } catch (const BrevError& e) {
        Message(kReadFailed + e.Text(), MB_ICONERROR);
    } catch (const std::exception& e) {
        Message(kReadFailed + Utf8ToWide(e.what()), MB_ICONERROR);
    }
    // db_ points to the local connection and must not outlive it.
    db_ = nullptr;
    c.Close();
    // A model the user had open stays open, with whatever changes it holds.
    if (openedHere && sw) {
        try {
            sw.Call(L"CloseDoc", model_);
        } catch (const BrevError&) {
        }
    }
    sw.Reset();
    try {
        // After a committed read this is the second call of progressEnd, and after a refused model
        // it comes without a progressStart; the callback has to bear both.
        if (host_.progressEnd) host_.progressEnd();
        if (host_.status) host_.status(L"", L"");
    } catch (...) {
    }
    return committed;
}

bool TGetSWDataThread::Read(db::Connection& c, const ole::Dispatch& sw, bool& openedHere) {
    // Until the options name a model that exists, or the user cancels them.
    while (!FileExists(model_)) {
        Message(kModelNotFound, MB_ICONINFORMATION);
        std::optional<std::wstring> model = host_.showProjectOptions ? host_.showProjectOptions() : std::nullopt;
        if (!model) return false;
        model_ = *model;
    }
    const std::wstring ext = LowerCase(ExtractFileExt(model_));
    const bool assembly = ext == L".sldasm";
    if (!assembly && ext != L".sldprt") {
        Message(kNotPartOrAssembly, MB_ICONINFORMATION);
        return false;
    }

    long errors = 0, warnings = 0;
    ole::Dispatch opened =
        sw.Call(L"OpenDoc6", model_, assembly ? 2 : 1, 0, L"", ole::Ref(errors), ole::Ref(warnings)).Object();
    // Only a model that really opened is read: otherwise whatever else is active would be recorded.
    if (!opened) {
        Message(kModelNotOpened + model_, MB_ICONINFORMATION);
        return false;
    }
    // Set as soon as the model is open, so that the caller closes it whatever fails later.
    // Warnings of 0 give true; 128, alone or with other bits, gives false.
    openedHere = (warnings & kAlreadyOpenWarning) == 0;
    long activateErrors = 0;
    sw.Call(L"ActivateDoc2", model_, false, ole::Ref(activateErrors));
    ole::Dispatch doc = sw.Get(L"ActiveDoc").Object();
    if (!doc) {
        Message(kNoActiveDocument, MB_ICONINFORMATION);
        return false;
    }
    const std::wstring path = doc.Call(L"GetPathName").Text();
    // The error value of ActivateDoc2 is not examined; this comparison decides whether the active
    // document is the wanted one, before the database is touched.
    if (!SamePath(path, model_)) {
        Message(kActiveIsNotModel + model_, MB_ICONINFORMATION);
        return false;
    }

    c.OpenExisting(workingCopy_, DbKeyText());
    db_ = &c;
    ole::Dispatch config = doc.Call(L"GetActiveConfiguration").Object();
    ole::Dispatch root;
    // A part takes two steps, one just below and one in ReadPartDocument.
    int max = 2;
    if (assembly) {
        root = config.Call(L"GetRootComponent").Object();
        max = doc.Call(L"GetComponentCount", false).Int();
    }
    if (host_.progressStart) host_.progressStart(max);
    if (host_.progressStep) host_.progressStep();

    {
        db::Transaction t(c);
        c.Execute(L"UPDATE ProjInfo SET mainfile = ? WHERE id = 1", path);
        // The old rows must go before the tree is walked, because FindAsmFileId would take them
        // for components already read.
        c.Exec(L"DELETE FROM asmfiles");
        if (host_.status) host_.status(L"正在获取数据...", L"");
        // The root gets its own file name as parent, by which ReadComponentChildren knows the top
        // row.
        if (assembly)
            ReadComponentChildren(ExtractFileName(path), root);
        else
            ReadPartDocument(doc);
        t.Commit();
    }
    FinishAfterCommit(c, sw, path, openedHere);
    return true;
}

void TGetSWDataThread::FinishAfterCommit(db::Connection& c, const ole::Dispatch& sw, const std::wstring& path,
                                         bool& openedHere) {
    // The new rows are the project's now: whatever fails from here on, the tree, the page's mark
    // and the modified flag still follow them, and the message says so.
    std::wstring failure;
    // Runs one follow-up action and keeps the text of the first failure only, so the later actions
    // still take place.
    auto step = [&failure](const std::function<void()>& fn) {
        try {
            fn();
        } catch (const BrevError& e) {
            if (failure.empty()) failure = e.Text();
        } catch (const std::exception& e) {
            if (failure.empty()) failure = Utf8ToWide(e.what());
        }
    };
    step([&] {
        if (host_.progressEnd) host_.progressEnd();
    });
    if (openedHere) {
        // Cleared before the call, so that ReadSolidWorksTree does not close the model again even
        // if this attempt fails.
        openedHere = false;
        step([&] { sw.Call(L"CloseDoc", model_); });
    }
    step([&] {
        if (host_.fillTree) host_.fillTree(path);
    });
    // Parameters of files that are no longer chosen for output go.
    step([&] { c.Exec(L"DELETE FROM tab_PartParams WHERE ComponentName NOT IN (SELECT AssemblyType FROM AssemblyType)"); });
    step([&] {
        if (host_.pageDone) host_.pageDone();
    });
    if (!failure.empty()) Message(kReadFinishFailed + failure, MB_ICONERROR);
}

void TGetSWDataThread::ReadComponentChildren(const std::wstring& parentName, const ole::Dispatch& component) {
    if (component.Call(L"IsSuppressed").Bool()) component.Call(L"SetSuppression", 2);
    ole::Dispatch model = component.Call(version_ <= 0 ? L"GetModelDoc" : L"GetModelDoc2").Object();
    // A component without a model gets no row, and its children are not visited.
    if (!model) return;
    const std::wstring fullPath = model.Call(L"GetPathName").Text();
    const std::wstring active = model.Call(L"GetActiveConfiguration").Object().Get(L"Name").Text();
    const std::wstring referenced = component.Get(L"ReferencedConfiguration").Text();
    // The children are read after this switch, so they are asked for with the referenced
    // configuration shown; a blank name leaves the model as it is.
    if (referenced != active && !Trim(referenced).empty()) model.Call(L"ShowConfiguration2", referenced);
    const std::wstring fileName = ExtractFileName(fullPath);
    if (LowerCase(ExtractFileExt(fileName)) == L".sldprt") {
        InsertAsmFileRow(parentName, referenced, fileName, fullPath, 1);
        if (host_.progressStep) host_.progressStep();
        return;
    }
    // Top.sldasm read as the root is stored with itself as parent, its active configuration and
    // type 2. A Sub.sldasm below it gets parent Top.sldasm, the configuration its component refers
    // to and type 0.
    const bool top = parentName == fileName;
    InsertAsmFileRow(parentName, top ? active : referenced, fileName, fullPath, top ? 2 : 0);
    for (const ole::Variant& v : component.Call(L"GetChildren").Elements()) {
        ole::Dispatch child = v.Object();
        if (!child) continue;
        const std::wstring childPath = child.Call(L"GetPathName").Text();
        const int childType = LowerCase(ExtractFileExt(childPath)) == L".sldprt" ? 1 : 0;
        // A file is recorded once under each parent file: of four Bolt.sldprt in Top.sldasm the
        // first is inserted and the other three find its row, so the first one's configuration is
        // kept. The same bolt in Sub.sldasm has another parent and gets its own row. childType
        // must match the type that the recursive call inserts, or repeats would not be found.
        if (!FindAsmFileId(fileName, ExtractFileName(childPath), childType)) {
            if (child.Call(L"GetSuppression").Int() == 1) child.Call(L"SetSuppression2", 2);
            ReadComponentChildren(fileName, child);
        }
        if (host_.progressStep) host_.progressStep();
    }
}

void TGetSWDataThread::ReadPartDocument(const ole::Dispatch& doc) {
    const std::wstring fullPath = doc.Call(L"GetPathName").Text();
    const std::wstring configName = doc.Call(L"GetActiveConfiguration").Object().Get(L"Name").Text();
    const std::wstring fileName = ExtractFileName(fullPath);
    // A lone part is its own parent, as the root of an assembly is, but keeps type 1.
    InsertAsmFileRow(fileName, configName, fileName, fullPath, 1);
    if (host_.progressStep) host_.progressStep();
}

void TGetSWDataThread::InsertAsmFileRow(const std::wstring& parent, const std::wstring& configName,
                                        const std::wstring& filePath, const std::wstring& fullPath, int fileType) {
    // Needs db_ and runs inside Read's transaction. The callers pass the bare file name as
    // filePath, the form that FindAsmFileId looks for.
    db_->Execute(L"INSERT INTO asmfiles (parent, configname, filepath, FullPath, filecount, fileType) "
                 L"VALUES (?, ?, ?, ?, 1, ?)",
                 parent, configName, filePath, fullPath, fileType);
}

bool TGetSWDataThread::FindAsmFileId(const std::wstring& parent, const std::wstring& filePath, int fileType) {
    // Runs on the same connection as the inserts, so it also sees rows that are not committed yet.
    return db_->QueryInt(L"SELECT id FROM asmfiles WHERE filepath = ? AND parent = ? AND fileType = ?", filePath,
                         parent, fileType)
        .has_value();
}
