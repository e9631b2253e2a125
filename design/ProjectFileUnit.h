#pragma once
// A project file's life in the design program, without the window: the hidden working copy
// beside it ("~$" + name) on which everything works, the opening steps on that copy, saving
// it back with rotating backups, new project names, the recent projects in the registry and
// opening a model in SolidWorks. The main window calls these and keeps the state.
#include <windows.h>

#include <string>
#include <vector>

// The format version this program writes; newer projects are refused.
inline constexpr int kDesignFormatVersion = 7;
// Shown when a project cannot be opened, read or resolved.
inline constexpr wchar_t kProjectFileErrorText[] = L"文件出错，程序无法打开！";

std::wstring WorkingCopyPath(const std::wstring& bvxFile);
// number 0: the ".bak" file; n >= 1: ".bak" followed by n.
std::wstring BackupPath(const std::wstring& bvxFile, int number);

// Held while a project is open: a read handle on the working copy that lets everyone else
// read and write it, so a second Brevanto can tell the copy is in use.
class WorkingCopyLock {
public:
    WorkingCopyLock() = default;
    ~WorkingCopyLock() { Release(); }
    WorkingCopyLock(const WorkingCopyLock&) = delete;
    WorkingCopyLock& operator=(const WorkingCopyLock&) = delete;
    bool Acquire(const std::wstring& workingCopy);
    void Release();
    bool Held() const { return handle_ != INVALID_HANDLE_VALUE; }
    // The copy's whole content through the held handle, which still reads it after another
    // program deleted the copy by its name. Throws BrevError naming `shownFile`.
    std::string ReadAll(const std::wstring& shownFile) const;
    // Another program deleted the copy, and the deletion waits for the handles on it to close.
    bool DeletePending() const;

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

enum class LeftoverCopy {
    None,      // no working copy beside the project
    Abandoned, // left by a program that ended without closing the project
    InUse,     // another program has the project open
};
LeftoverCopy ProbeWorkingCopy(const std::wstring& workingCopy);
// Whether the working copy can still be opened by its name: false once another program
// deleted it, also while that deletion waits for the handles on the copy to close.
bool WorkingCopyPresent(const std::wstring& workingCopy);
// Says that the working copy of bvxFile is gone, and what can still be done.
std::wstring LostWorkingCopyText(const std::wstring& bvxFile);

// Copies the project file's bytes to its working copy and hides the copy.
// Throws BrevError with the system's text when either file fails, or saying that the
// project's folder cannot be written when it takes no new file.
void MakeWorkingCopy(const std::wstring& bvxFile, const std::wstring& workingCopy);
// Deletes a file that may be hidden or read-only; true when it is gone.
bool DeleteFileForce(const std::wstring& path);

enum class OpenResult {
    Opened,
    Refused, // wrong modification password
    Failed,  // newer format or main model missing
    Error,   // unreadable or foreign file
};

struct WorkingCopyOpen {
    OpenResult result = OpenResult::Error;
    std::wstring model;     // the main model (Opened)
    std::wstring oldFolder; // folder of MainFile as stored, no trailing backslash
    std::wstring newFolder; // folder of the model found, with a trailing backslash
    bool changed = false;   // the open wrote what the project file lacks (tables, version, model)
};

// The checks of an open on the working copy: missing tables, the modification password, the
// format version, the main model (asked for when missing, then stored). Shows its own
// message boxes and dialogs, owned by `owner`; stamps the current format version. A copy that
// is refused for its password or its newer version is left as it was.
WorkingCopyOpen OpenWorkingCopy(HWND owner, const std::wstring& workingCopy);

// The main model that the project names: its RelativePath taken from the working copy's
// folder when there is one, else its MainFile.
std::wstring ResolveMainModel(const std::wstring& workingCopy, const std::wstring& mainFile,
                              const std::wstring& relativePath);
// The same from ProjInfo row 1 of the working copy. Throws BrevError when it cannot be read.
std::wstring StoredMainModel(const std::wstring& workingCopy);

// Tree entries after the first, stored under oldFolder, re-based onto newFolder.
std::vector<std::wstring> RebaseTreePaths(const std::vector<std::wstring>& paths, const std::wstring& oldFolder,
                                          const std::wstring& newFolder);

// The file exists and carries the read-only attribute.
bool IsReadOnlyFile(const std::wstring& path);
// Why a save onto `file` is refused: it names the file and says that it is read-only.
std::wstring ReadOnlyProjectText(const std::wstring& file);

// Copies the working copy to `target` (Save As: no backup) or, with an empty target, over the
// project file after rotating its backups (bakFileCount older ones kept besides ".bak").
// The new file is written completely beside its destination before anything is renamed, so
// a failed write leaves the project file and its backups as they were. Throws BrevError, whose
// text names the project file (never the temporary one); a read-only destination is refused.
void SaveProjectFile(const std::wstring& workingCopy, const std::wstring& bvxFile, const std::wstring& target,
                     int bakFileCount);
// The same from the working copy's bytes.
void SaveProjectBytes(const std::string& bytes, const std::wstring& bvxFile, const std::wstring& target,
                      int bakFileCount);
// The option BakFileCount (5 when unset or unreadable).
int BakFileCountOption();

// The name a new project is created under: ".bvx" appended unless it has it (any case);
// "未命名.bvx" in the chosen folder when the name has nothing before its extension.
std::wstring NewProjectFileName(const std::wstring& chosen);

// Recent projects, newest first, under HistoryKey of the current user.
extern std::wstring HistoryKey; // "SOFTWARE\\Brevanto\\History"; tests use their own key
std::vector<std::wstring> ReadRecentProjects();
void AddRecentProject(const std::wstring& bvxFile);

// Opens a tree entry (a path, optionally followed by "<configuration>") in SolidWorks and
// shows that configuration; drawings and other files open nothing.
void OpenAtSolidWorks(HWND owner, const std::wstring& sldFile);
