/*
 * Builds what the design tests run on: a small project database in a temporary folder, and the
 * program's windows working on their own copy of the configuration and their own registry key.
 * Workspace first points the program's globals at these, then creates the data module, the main
 * window and the dialogs; its destructor takes them down in reverse. The globals belong to the
 * whole process, so two Workspaces must not live at once.
 */
#include "DesignTestSupport.h"

#include "Caption.h"
#include "ConstUnit.h"
#include "DLLfunc.h"
#include "Database.h"
#include "DbKey.h"
#include "ReadOptionUnit.h"
#include "commonfunction.h"

namespace designtest {

Project::Project(const std::wstring& fileName, const std::wstring& projName) {
    CreateDirectoryW(dir.File(L"model").c_str(), nullptr);
    model = dir.File(L"model\\top.SLDASM");
    WriteFileBytes(model, "model");
    path = dir.File(fileName);
    brev::CreateProjectDb(path, projName, model);
}

std::wstring Project::Copy() const { return WorkingCopyPath(path); }

std::wstring Project::Column(const wchar_t* column) const {
    db::Connection c;
    c.Open(path, DbKeyText());
    // The fallback text makes a missing row show up by name in a failed comparison.
    return c.QueryText(std::wstring(L"SELECT ") + column + L" FROM ProjInfo WHERE id = 1").value_or(L"(no row)");
}

Workspace::Workspace(int editorShowType) {
    ProgramVersion = L"1.5.0.1";
    ConfigDbPassword = DbKeyText();
    configCopy = configDir.File(L"brevanto.cfg");
    CopyFileW((BinDir() + L"\\brevanto.cfg").c_str(), configCopy.c_str(), FALSE);
    ConfigDbPath = configCopy;
    {
        db::Connection c;
        c.Open(configCopy, DbKeyText());
        SetOptionInt(c, L"FckEdtorShowType", editorShowType);
    }
    // The process id keeps test programs running side by side off each other's history; the delete
    // clears what an earlier process with the same id left.
    HistoryKey = L"SOFTWARE\\BrevantoTests\\History" + std::to_wstring(GetCurrentProcessId());
    RegDeleteTreeW(HKEY_CURRENT_USER, HistoryKey.c_str());
    ProjectModified = false;
    TreeReaderBusy = false;
    data = std::make_unique<Tdbconnfrm>();
    dbconnfrm = data.get();
    main = std::make_unique<TBrevantoMainFrm>(false);
    mainBuilt = std::chrono::steady_clock::now();
    options = std::make_unique<TProjectOptionFrm>(main->Handle());
    ProjectOptionFrm = options.get();
    events = std::make_unique<TEditEventsFrm>(main->Handle());
    EditEventsFrm = events.get();
}

Workspace::~Workspace() {
    // Whatever a test left open goes without questions.
    if (main->ProjectOpen()) {
        // Closed before the delete, since Windows refuses to delete a file that is held open
        // without delete sharing.
        data->CloseConnection();
        DeleteFileForce(main->EdtbvxFilePath.Text());
    }
    // Each global is cleared before its object goes, so it never points at a destroyed window.
    EditEventsFrm = nullptr;
    events.reset();
    ProjectOptionFrm = nullptr;
    options.reset();
    main.reset();
    dbconnfrm = nullptr;
    data.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, HistoryKey.c_str());
}

void Workspace::SetBakFileCount(int n) {
    db::Connection c;
    c.Open(configCopy, DbKeyText());
    SetOptionInt(c, L"BakFileCount", n);
}

// Goes down one menu level per caption. An empty path or an unmatched caption gives 0, but a path
// ending on a submenu gives 0xFFFF, because GetMenuItemID returns -1 there.
WORD MenuCommand(HMENU menu, const std::vector<std::wstring>& path) {
    for (size_t level = 0; level < path.size(); ++level) {
        int found = -1;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            wchar_t buf[256] = {};
            GetMenuStringW(menu, i, buf, 256, MF_BYPOSITION);
            std::wstring text = buf;
            // Drops the shortcut after the tab; without a tab, find returns npos and the whole
            // text stays.
            text = text.substr(0, text.find(L'\t'));
            if (text == ui::ShownCaption(path[level])) {
                found = i;
                break;
            }
        }
        if (found < 0) return 0;
        if (level + 1 == path.size()) return static_cast<WORD>(GetMenuItemID(menu, found));
        menu = GetSubMenu(menu, found);
    }
    return 0;
}

std::string Bytes(const std::wstring& path) { return ReadFileBytes(path); }

std::wstring Utf8(const std::string& s) { return Utf8ToWide(s); }

} // namespace designtest
