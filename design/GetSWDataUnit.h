#pragma once
// The SolidWorks reader of the design program: opens the project's main model in SolidWorks,
// walks its component tree and records one AsmFiles row per file and parent in the working
// copy, in one transaction. It runs on a thread of its own with COM; every step that touches
// the window goes through the host, whose callbacks run their work on the window's thread.
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "OleAuto.h"

namespace db {
class Connection;
}
class MainThreadQueue;

// Each callback is called on the reader's thread; the window's side runs it on its own thread.
struct SWDataHost {
    std::function<void(const std::wstring& text, UINT icon)> message; // "信息" or "错误" by icon
    // The options dialog on its general page: the window's main model after its OK, nothing
    // when it was cancelled.
    std::function<std::optional<std::wstring>()> showProjectOptions;
    std::function<void(bool enabled)> setWizardEnabled;           // Page2 with everything on it
    std::function<void()> disableComponentPages;                   // PageControl1
    std::function<void(int max)> progressStart;                    // shown at 0
    std::function<void()> progressStep;
    std::function<void()> progressEnd; // back to 0 and hidden
    std::function<void(const std::wstring& panel0, const std::wstring& panel1)> status;
    std::function<void(const std::wstring& mainFile)> fillTree; // FillFileTree after the commit
    std::function<void()> pageDone;                             // readiness mark, "下一步", ProjectModified
    std::function<void()> ended; // last, after everything else; TreeReaderBusy is cleared there
};

inline constexpr wchar_t kNoProjectToRead[] = L"请先建立Brevanto项目！    ";
inline constexpr wchar_t kModelNotFound[] =
    L"SolidWorks文件找不到或者不存在，请先指定在\"项目选项\"中指定文件,然后重试！";
inline constexpr wchar_t kNotPartOrAssembly[] = L"SolidWorks当前文件不是装配体文件或零件图，请打开装配体或零件图文件！";
inline constexpr wchar_t kNoActiveDocument[] = L"SolidWorks中没有打开的文件，请先打开文件！";
inline constexpr wchar_t kModelNotOpened[] = L"SolidWorks无法打开项目的SolidWorks文件：";
inline constexpr wchar_t kActiveIsNotModel[] = L"SolidWorks当前活动的文件不是项目的SolidWorks文件：";
inline constexpr wchar_t kReadFailed[] = L"获取SolidWorks数据失败，项目保持原来的文件结构。\n";
inline constexpr wchar_t kReadFinishFailed[] = L"已获取SolidWorks数据，项目的文件结构已更新，但随后出错：\n";

class TGetSWDataThread {
public:
    // workingCopy and model are the window's EdtbvxFilePath and EdtSolidWorksFile, read on its
    // thread before the reader starts.
    TGetSWDataThread(std::wstring workingCopy, std::wstring model, SWDataHost host);
    // Waits for a running thread; window work it still asks for is refused.
    ~TGetSWDataThread();
    TGetSWDataThread(const TGetSWDataThread&) = delete;
    TGetSWDataThread& operator=(const TGetSWDataThread&) = delete;

    // Runs Execute on a thread of its own, at once. The host's callbacks go through `queue`
    // (opened on the window's thread), so they run there.
    void Start(MainThreadQueue& queue);
    bool Running() const { return running_; }

    // COM for the calling thread, then RunGuarded.
    void Execute();
    // The wizard off, the read, and in every case the wizard on again and `ended`.
    void RunGuarded();
    // The read itself on the calling thread, which has COM. True when the rows were committed.
    bool ReadSolidWorksTree();
    void ReadComponentChildren(const std::wstring& parentName, const ole::Dispatch& component);
    void ReadPartDocument(const ole::Dispatch& doc);
    void InsertAsmFileRow(const std::wstring& parent, const std::wstring& configName, const std::wstring& filePath,
                          const std::wstring& fullPath, int fileType);
    bool FindAsmFileId(const std::wstring& parent, const std::wstring& filePath, int fileType);

private:
    bool Read(db::Connection& c, const ole::Dispatch& sw, bool& openedHere);
    // What follows the commit (closing the model, the tree, the parameters of unchosen files,
    // the page's mark): each runs even when one before it failed.
    void FinishAfterCommit(db::Connection& c, const ole::Dispatch& sw, const std::wstring& path, bool& openedHere);
    void Message(const std::wstring& text, UINT icon);

    std::wstring workingCopy_, model_;
    SWDataHost host_;
    int64_t version_ = 0;
    db::Connection* db_ = nullptr; // the reader's connection while it writes
    std::thread thread_;
    std::atomic<bool> running_ = false;
};
