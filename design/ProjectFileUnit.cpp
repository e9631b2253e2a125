/*
 * Opens, saves and remembers project files. A project is edited in a hidden "~$" copy beside it:
 * MakeWorkingCopy creates the copy, OpenWorkingCopy checks it, brings its tables up to date and
 * settles which SolidWorks model it belongs to, and SaveProjectFile writes its bytes back behind a
 * row of backups. WorkingCopyLock holds a read handle, so the content can still be read after
 * another program deletes the copy. The file helpers report failure by throwing BrevError, which
 * OpenWorkingCopy turns into a message and a result. The recent list lives in the registry under
 * HistoryKey.
 */
#include "ProjectFileUnit.h"

#include "BrevError.h"
#include "DLLfunc.h"
#include "Database.h"
#include "DbKey.h"
#include "FileDialogs.h"
#include "FileStructurePage.h"
#include "MessageBox.h"
#include "OleConstUnit.h"
#include "PasswordUnit.h"
#include "ReadOptionUnit.h"
#include "commonfunction.h"

// Lies under HKEY_CURRENT_USER and holds the values History0 to History9, newest first.
std::wstring HistoryKey = L"SOFTWARE\\Brevanto\\History";

namespace {

constexpr wchar_t kModelFilter[] = L"Solidworks文件(*.sldasm,*.sldprt)|*.sldasm;*.sldprt|Solidworks装配体(*.sldasm)|*.sldasm|"
                                   L"Solidworks零件(*.sldprt)|*.sldprt";

// The error code is a parameter so that a caller can save it before other calls overwrite it. The
// system allocates the text, hence LocalFree; a code without a text is shown as its number.
[[noreturn]] void FailWithSystemText(const std::wstring& what, DWORD error) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = what + L"\r\n" + (text ? Trim(text) : std::to_wstring(error));
    if (text) LocalFree(text);
    throw BrevError(message);
}

// The whole file from its start, through an open handle; failures name `path`.
std::string ReadThroughHandle(HANDLE h, const std::wstring& path) {
    LARGE_INTEGER size{}, start{};
    // A held handle may have been read before, so its position is set back to the start each time.
    BOOL ok = GetFileSizeEx(h, &size) && SetFilePointerEx(h, start, nullptr, FILE_BEGIN);
    std::string bytes(ok ? static_cast<size_t>(size.QuadPart) : 0, '\0');
    DWORD got = 0;
    ok = ok && (bytes.empty() || ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr));
    // Fewer bytes than the size promised count as a failure, so a truncated project is never
    // passed on.
    if (!ok || got != bytes.size()) FailWithSystemText(L"无法读取文件：" + path, GetLastError());
    return bytes;
}

// Sharing read, write and delete lets the file be read while a database connection or a
// WorkingCopyLock has it open.
std::string ReadWholeFile(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) FailWithSystemText(L"无法读取文件：" + path, GetLastError());
    try {
        std::string bytes = ReadThroughHandle(h, path);
        CloseHandle(h);
        return bytes;
    } catch (...) {
        CloseHandle(h);
        throw;
    }
}

// Whether a new file can be made in the folder at all (a probe file, removed at once).
bool FolderTakesNewFiles(const std::wstring& folder) {
    // With 0 as its number GetTempFileNameW creates the file itself, which is the actual test and
    // the reason for the deletion after it.
    wchar_t probe[MAX_PATH] = L"";
    if (!GetTempFileNameW(folder.c_str(), L"~$b", 0, probe)) return false;
    DeleteFileW(probe);
    return true;
}

// Writes a new file and flushes it, so a later rename finds it complete on disk. Failures are
// told in terms of `shownFile` (the file the user knows) and of the folder when it takes no files.
void WriteNewFile(const std::wstring& path, const std::string& bytes, DWORD attributes, const std::wstring& shownFile,
                  const std::wstring& folderText) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Saved first, because the probe in FolderTakesNewFiles changes the last error.
        DWORD error = GetLastError();
        if (!FolderTakesNewFiles(ExtractFileDir(path))) throw BrevError(folderText);
        FailWithSystemText(L"无法写入文件：" + shownFile, error);
    }
    DWORD written = 0;
    BOOL ok = bytes.empty() || WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // The steps are chained, so a short write skips the flush and counts as a failure.
    ok = ok && written == bytes.size() && FlushFileBuffers(h);
    // Taken before CloseHandle can change it. The partial file is then removed, so no caller finds
    // a damaged one.
    DWORD error = GetLastError();
    CloseHandle(h);
    if (!ok) {
        DeleteFileForce(path);
        FailWithSystemText(L"无法写入文件：" + shownFile, error);
    }
}

// Without the replace flag the move fails when the target exists, so callers clear the target with
// DeleteOrFail first.
void RenameOrFail(const std::wstring& from, const std::wstring& to) {
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
        FailWithSystemText(L"无法重命名文件：" + from, GetLastError());
}

// A file that does not exist counts as deleted.
void DeleteOrFail(const std::wstring& path) {
    if (FileExists(path) && !DeleteFileForce(path)) FailWithSystemText(L"无法删除文件：" + path, GetLastError());
}

std::wstring FolderWithBackslash(const std::wstring& path) { return IncludeTrailingBackslash(ExtractFileDir(path)); }

} // namespace

// "D:\p\a.bvx" gives "D:\p\~$a.bvx". Being in the same folder, the copy resolves relative model
// paths just as the project does.
std::wstring WorkingCopyPath(const std::wstring& bvxFile) {
    return FolderWithBackslash(bvxFile) + L"~$" + ExtractFileName(bvxFile);
}

// Number 0 has no digit: "a.bvx" gives "a.bvx.bak", and number 2 gives "a.bvx.bak2".
std::wstring BackupPath(const std::wstring& bvxFile, int number) {
    return bvxFile + L".bak" + (number > 0 ? std::to_wstring(number) : std::wstring());
}

// Any earlier handle is closed first. The handle shares everything, so it keeps no other program
// from writing or deleting the copy; it only keeps the content reachable.
bool WorkingCopyLock::Acquire(const std::wstring& workingCopy) {
    Release();
    handle_ = CreateFileW(workingCopy.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return Held();
}

// Reads through the held handle and not by name, so it works while a deletion is pending. The
// shown file serves only for the error text.
std::string WorkingCopyLock::ReadAll(const std::wstring& shownFile) const {
    if (!Held()) throw BrevError(L"无法读取文件：" + shownFile);
    return ReadThroughHandle(handle_, shownFile);
}

// False also when nothing is held or the query fails, so false alone does not prove that the copy
// is still there.
bool WorkingCopyLock::DeletePending() const {
    FILE_STANDARD_INFO info{};
    return Held() && GetFileInformationByHandleEx(handle_, FileStandardInfo, &info, sizeof info) && info.DeletePending;
}

// May be called repeatedly; resetting the handle prevents a second close.
void WorkingCopyLock::Release() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

bool WorkingCopyPresent(const std::wstring& workingCopy) {
    HANDLE h = CreateFileW(workingCopy.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return true;
    }
    // A deletion that waits for the handles on the copy to close refuses every open: access denied.
    const DWORD error = GetLastError();
    // Other errors mean that something is there but could not be opened, and the copy counts as
    // present.
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_ACCESS_DENIED;
}

std::wstring LostWorkingCopyText(const std::wstring& bvxFile) {
    return L"项目“" + bvxFile + L"”的工作副本已被其他程序删除，项目不能再编辑。\n"
           L"可以用“另存为”把窗口中仍保留的项目保存为其他文件，或者关闭项目。";
}

// Tells a copy in use from one left behind by trying to open it exclusively. This program's own
// WorkingCopyLock or connection on the copy would make it InUse as well.
LeftoverCopy ProbeWorkingCopy(const std::wstring& workingCopy) {
    if (GetFileAttributesW(workingCopy.c_str()) == INVALID_FILE_ATTRIBUTES) return LeftoverCopy::None;
    // Sharing nothing fails while any other program holds the copy open.
    HANDLE h = CreateFileW(workingCopy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Only a sharing violation shows another holder; a copy that fails to open for a different
    // reason counts as abandoned.
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION ? LeftoverCopy::InUse : LeftoverCopy::Abandoned;
    CloseHandle(h);
    return LeftoverCopy::Abandoned;
}

bool DeleteFileForce(const std::wstring& path) {
    DWORD attrs = GetFileAttributesW(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return true;
    // DeleteFileW refuses read-only files, so the attributes are cleared before it.
    if (attrs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM))
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // What counts is that the file is gone, even if another program removed it between the two
    // calls.
    return DeleteFileW(path.c_str()) || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

bool IsReadOnlyFile(const std::wstring& path) {
    DWORD attrs = GetFileAttributesW(path.c_str());
    // A missing file is not read-only, so saving under a new name passes this test.
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY);
}

std::wstring ReadOnlyProjectText(const std::wstring& file) {
    return L"项目文件“" + file + L"”是只读文件，不能保存到这个文件。\n可以用“另存为”把项目保存为其他文件。";
}

void MakeWorkingCopy(const std::wstring& bvxFile, const std::wstring& workingCopy) {
    // Read before the old copy is deleted: if the project cannot be read, an existing copy stays
    // untouched.
    std::string bytes = ReadWholeFile(bvxFile);
    DeleteOrFail(workingCopy);
    WriteNewFile(workingCopy, bytes, FILE_ATTRIBUTE_HIDDEN, bvxFile + L" 的工作副本",
                 L"无法打开项目文件“" + bvxFile + L"”：项目所在的文件夹不能写入，无法在其中建立工作副本。\n"
                 L"可以把项目复制到其他文件夹后再打开。");
}

// Works in stages on one connection: integrity check, modification password, format version,
// missing tables, main model. A refusal at the password or version stage skips the stages after
// it, so the copy is not written to.
WorkingCopyOpen OpenWorkingCopy(HWND owner, const std::wstring& workingCopy) {
    WorkingCopyOpen out;
    db::Connection db;
    try {
        db.OpenExisting(workingCopy, DbKeyText());
        // Damage anywhere in the file is found now, not later by whichever page reads that part.
        if (db.QueryText(L"PRAGMA quick_check").value_or(L"") != L"ok") throw BrevError(L"quick_check");
        // Must run before the tables are created below. Any count but 2 means that at least one is
        // missing and that the copy is about to differ from the project file.
        const bool hadTables = db.QueryInt(L"SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND "
                                           L"lower(name) IN ('projsettings', 'serverformula')")
                                   .value_or(0) == 2;

        db::Statement st = db.Prepare(L"SELECT MainFile, RelativePath, WritePassword, Version FROM ProjInfo WHERE Id = 1");
        const bool hasRow = st.Step();
        const std::wstring mainFile = hasRow ? st.Text(0) : L"";
        const std::wstring relativePath = hasRow ? st.Text(1) : L"";
        const std::wstring writePassword = hasRow ? st.Text(2) : L"";
        const int64_t version = hasRow ? st.Int(3) : 0;
        // Ends the query once its values are copied, so that no open statement stands in the way
        // of the later writes and the close.
        st = db::Statement();

        if (hasRow && !writePassword.empty() && !AskProjectPassword(owner, PasswordKind::Modification, workingCopy)) {
            ui::ShowError(owner, L"打开失败！");
            out.result = OpenResult::Refused;
        } else if (version > kDesignFormatVersion) {
            // Nothing is written into a newer project: a recovered copy of one stays as it was.
            ui::ShowWarning(owner, std::wstring(L"需要下载新版 Brevanto 才能编辑该项目中包含的功能，下载地址：") + BREV_DOWNLOAD_PAGE);
            out.result = OpenResult::Failed;
        } else {
            db.Exec(L"CREATE TABLE IF NOT EXISTS main.ProjSettings (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL "
                    L"DEFAULT 0, OptionName TEXT, OptionBool BOOL DEFAULT False, OptionInt INTEGER DEFAULT 0, "
                    L"OptionText TEXT)");
            db.Exec(L"CREATE TABLE IF NOT EXISTS ServerFormula (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL DEFAULT 0, "
                    L"EditName TEXT, FuncName TEXT, Formula TEXT)");
            std::wstring model = ResolveMainModel(workingCopy, mainFile, relativePath);
            // The folder of the stored path and the folder of the model actually used form the
            // pair that RebaseTreePaths takes to move the tree's paths.
            out.oldFolder = ExtractFileDir(mainFile);
            out.newFolder = FolderWithBackslash(model);
            if (!FileExists(model) &&
                ui::ShowMessageBox(owner, L"找不到关联的 SolidWorks 文件，是否立即查找？", L"询问",
                                   MB_OKCANCEL | MB_ICONQUESTION) == IDOK) {
                std::vector<std::wstring> picked =
                    ui::OpenFileDialog(owner, {.filter = kModelFilter, .fileName = ExtractFileName(model)});
                if (!picked.empty()) {
                    model = picked.front();
                    // The dialog's answer is checked too; a name without a file changes neither
                    // the folder nor the database.
                    if (FileExists(model)) {
                        out.newFolder = FolderWithBackslash(model);
                        // Both columns: the relative path wins over MainFile on the next open.
                        std::wstring relative = GetRelativePath(model, ExtractFileDir(workingCopy));
                        db.Execute(L"UPDATE ProjInfo SET MainFile = ?, RelativePath = ? WHERE Id = 1", model,
                                   relative.empty() ? model : relative);
                        out.changed = true;
                    }
                }
            }
            // Tested again, because the user may have declined the search, cancelled the dialog or
            // named a file that does not exist.
            if (!FileExists(model)) {
                ui::ShowWarning(owner, L"找不到SolidWorks文件！      ");
                out.result = OpenResult::Failed;
            } else {
                out.model = model;
                out.result = OpenResult::Opened;
            }
            db.Execute(L"UPDATE ProjInfo SET Version = ? WHERE Id = 1", kDesignFormatVersion);
            // Changed means that the copy now differs from the project file: a new model path,
            // added tables or another version number. Without a row the version does not count, as
            // the UPDATE then touches nothing.
            out.changed = out.changed || !hadTables || (hasRow && version != kDesignFormatVersion);
        }
        db.Close();
    } catch (const BrevError&) {
        // Closed before the message box, so the file is not held open while the user reads it.
        db.Close();
        ui::ShowError(owner, kProjectFileErrorText);
        // Drops whatever was filled in before the failure, so no half-set result reaches the
        // caller.
        out = WorkingCopyOpen{};
    }
    return out;
}

std::wstring ResolveMainModel(const std::wstring& workingCopy, const std::wstring& mainFile,
                              const std::wstring& relativePath) {
    // The relative path wins when there is one, so a project moved together with its model still
    // finds it. Otherwise the stored full path is used.
    return relativePath.empty() ? mainFile : CombinePath(ExtractFileDir(workingCopy), relativePath);
}

// Opens a connection of its own and gives empty text when the project has no row.
std::wstring StoredMainModel(const std::wstring& workingCopy) {
    db::Connection db;
    db.OpenExisting(workingCopy, DbKeyText());
    db::Statement st = db.Prepare(L"SELECT MainFile, RelativePath FROM ProjInfo WHERE Id = 1");
    if (!st.Step()) return {};
    return ResolveMainModel(workingCopy, st.Text(0), st.Text(1));
}

std::vector<std::wstring> RebaseTreePaths(const std::vector<std::wstring>& paths, const std::wstring& oldFolder,
                                          const std::wstring& newFolder) {
    std::vector<std::wstring> out = paths;
    // Starts at 1: the first path is returned as it came. For the others the part below the old
    // folder is kept: with D:\a and E:\b, "D:\a\sub\x.sldprt" becomes "E:\b\sub\x.sldprt".
    for (size_t i = 1; i < out.size(); ++i) out[i] = CombinePath(newFolder, GetRelativePath(out[i], oldFolder));
    return out;
}

int BakFileCountOption() {
    try {
        return static_cast<int>(ReadOptionInt(L"BakFileCount", 5));
    } catch (const BrevError&) {
        // An option that cannot be read must not prevent saving, so the default is used.
        return 5;
    }
}

void SaveProjectFile(const std::wstring& workingCopy, const std::wstring& bvxFile, const std::wstring& target,
                     int bakFileCount) {
    SaveProjectBytes(ReadWholeFile(workingCopy), bvxFile, target, bakFileCount);
}

// An empty target saves over the project itself and rotates the backups. A given target is another
// file, which is replaced without a backup.
void SaveProjectBytes(const std::string& bytes, const std::wstring& bvxFile, const std::wstring& target,
                      int bakFileCount) {
    const std::wstring destination = target.empty() ? bvxFile : target;
    // A protected file is never replaced, and its attribute never cleared.
    if (IsReadOnlyFile(destination)) throw BrevError(ReadOnlyProjectText(destination));
    // The whole new file first, beside its destination: nothing is renamed before it exists.
    const std::wstring fresh = FolderWithBackslash(destination) + L"~$" + ExtractFileName(destination) + L".saving";
    WriteNewFile(fresh, bytes, FILE_ATTRIBUTE_HIDDEN, destination,
                 L"无法保存项目文件“" + destination + L"”：项目所在的文件夹不能写入。\n"
                 L"可以把项目复制到其他文件夹后再打开、保存。");
    try {
        if (target.empty() && FileExists(bvxFile)) {
            // Goes from the highest number down, so each name is vacated before the next file
            // needs it. With a count of 5, .bak4 becomes .bak5 (the old .bak5 is deleted), and so
            // on until .bak1 becomes .bak2; gaps are skipped.
            for (int n = bakFileCount - 1; n >= 1; --n) {
                if (!FileExists(BackupPath(bvxFile, n))) continue;
                DeleteOrFail(BackupPath(bvxFile, n + 1));
                RenameOrFail(BackupPath(bvxFile, n), BackupPath(bvxFile, n + 1));
            }
            // The unnumbered backup moves up last, which frees its name for the current project
            // file. With a count of 5 this leaves .bak and .bak1 to .bak5.
            if (FileExists(BackupPath(bvxFile, 0))) {
                DeleteOrFail(BackupPath(bvxFile, 1));
                RenameOrFail(BackupPath(bvxFile, 0), BackupPath(bvxFile, 1));
            }
            RenameOrFail(bvxFile, BackupPath(bvxFile, 0));
        } else {
            DeleteOrFail(destination);
        }
        // Both names are in one folder, so this is a plain rename and the destination gets the
        // finished file at once.
        if (!MoveFileExW(fresh.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            // Saved before the attempt to restore the project, which would overwrite it.
            DWORD error = GetLastError();
            // The project file must not vanish: the backup that was it goes back in place.
            if (target.empty() && !FileExists(bvxFile)) MoveFileExW(BackupPath(bvxFile, 0).c_str(), bvxFile.c_str(), 0);
            FailWithSystemText(L"无法写入文件：" + destination, error);
        }
    } catch (...) {
        DeleteFileForce(fresh);
        throw;
    }
    // The new file was created hidden and a rename keeps attributes, so the project would
    // otherwise stay hidden.
    SetFileAttributesW(destination.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// "a" becomes "a.bvx", "a.txt" becomes "a.txt.bvx" and "a.BVX" stays. A bare ".bvx" has no name of
// its own and gets the default one in the same folder.
std::wstring NewProjectFileName(const std::wstring& chosen) {
    std::wstring name = chosen;
    if (LowerCase(ExtractFileExt(name)) != L".bvx") name += L".bvx";
    if (GetFileNameNoExt(name).empty()) name = FolderWithBackslash(name) + L"未命名.bvx";
    return name;
}

std::vector<std::wstring> ReadRecentProjects() {
    std::vector<std::wstring> out;
    HKEY key = nullptr;
    // Creates the key when it is missing, so a first run gives an empty list.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, HistoryKey.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return out;
    for (int i = 0; i < 10; ++i) {
        std::wstring name = L"History" + std::to_wstring(i);
        wchar_t value[MAX_PATH * 4] = L"";
        // Leaves room for one more character, since registry strings need not end with a null. The
        // terminator set below therefore always fits in the buffer.
        DWORD size = sizeof(value) - sizeof(wchar_t), type = 0;
        LSTATUS rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
        if (rc == ERROR_FILE_NOT_FOUND) continue; // a missing value reads as empty
        // A value of another type, or one too long for the buffer, ends the reading; the entries
        // found so far are returned.
        if (rc != ERROR_SUCCESS || type != REG_SZ) break;
        value[size / sizeof(wchar_t)] = 0;
        if (value[0]) out.push_back(value);
    }
    RegCloseKey(key);
    return out;
}

void AddRecentProject(const std::wstring& bvxFile) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, HistoryKey.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    // The new project goes first and the others follow in their old order, without its earlier
    // entry and without files that no longer exist.
    std::vector<std::wstring> list{bvxFile};
    for (int i = 0; i < 10; ++i) {
        std::wstring name = L"History" + std::to_wstring(i);
        wchar_t value[MAX_PATH * 4] = L"";
        DWORD size = sizeof(value) - sizeof(wchar_t), type = 0;
        if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
            type != REG_SZ)
            continue;
        value[size / sizeof(wchar_t)] = 0;
        std::wstring entry = value;
        if (entry != bvxFile && FileExists(entry)) list.push_back(entry);
    }
    // Ten old entries and the new one make eleven; the last, which is the oldest, drops out.
    if (list.size() > 10) list.resize(10);
    for (size_t i = 0; i < list.size(); ++i) {
        std::wstring name = L"History" + std::to_wstring(i);
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(list[i].c_str()),
                       static_cast<DWORD>((list[i].size() + 1) * sizeof(wchar_t)));
    }
    // Entries past the new end would come back on the next read.
    for (size_t i = list.size(); i < 10; ++i) RegDeleteValueW(key, (L"History" + std::to_wstring(i)).c_str());
    RegCloseKey(key);
}

void OpenAtSolidWorks(HWND owner, const std::wstring& sldFile) {
    const std::wstring file = EntryFile(sldFile);
    const std::wstring config = EntryConfig(sldFile);
    if (!FileExists(file)) {
        ui::ShowError(owner, L"不存在文件：" + file);
        return;
    }
    ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
    sw.Put(L"Visible", true);
    const std::wstring ext = LowerCase(ExtractFileExt(file));
    // The numbers are SolidWorks document types, 1 for a part and 2 for an assembly. With another
    // extension SolidWorks is shown but nothing is opened.
    int type = ext == L".sldprt" ? 1 : ext == L".sldasm" ? 2 : 0;
    if (type == 0) return;
    // OpenDoc6 writes its error and warning codes into these, so they are passed by reference and
    // must outlive the call.
    ole::Variant errors(0L), warnings(0L);
    sw.Call(L"OpenDoc6", file, type, 0, L"", ole::Ref(errors), ole::Ref(warnings));
    ole::Variant activateErrors(0L);
    sw.Call(L"ActivateDoc2", file, false, ole::Ref(activateErrors));
    ole::Variant doc = sw.Get(L"ActiveDoc");
    // There may be no active document if the opening failed, and an entry without a configuration
    // leaves the one that SolidWorks shows.
    if (!Trim(config).empty() && !IsNilDispatch(doc)) doc.Object().Call(L"ShowConfiguration2", config);
}
