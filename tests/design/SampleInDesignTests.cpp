// The README's sample project in the design program itself (Brevanto.exe): opened and closed
// untouched it asks nothing; saved with Ctrl+S it keeps every chosen file, rule and parameter,
// and its run writes what the run of the sample as made writes; its first rule's formula,
// opened by keys, tests to its value.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ActuatorUnit.h"
#include "DLLfunc.h"
#include "Database.h"
#include "DbKey.h"
#include "MessageBox.h"
#include "SampleRun.h"
#include "SwStubSupport.h"
#include "TestSupport.h"
#include "commonfunction.h"

namespace {

// A table's rows without their id column, NULL told apart from the empty text, sorted.
std::vector<std::wstring> RowsWithoutIds(const std::wstring& bvx, const std::wstring& table, const std::wstring& idColumn) {
    db::Connection c;
    c.Open(bvx, DbKeyText());
    db::Statement st = c.Prepare(L"SELECT * FROM " + table);
    std::vector<std::wstring> rows;
    while (st.Step()) {
        std::wstring row;
        for (int i = 0; i < st.ColumnCount(); ++i) {
            if (_wcsicmp(st.ColumnName(i).c_str(), idColumn.c_str()) == 0) continue;
            row += st.ColumnName(i) + L"=" + (st.IsNull(i) ? L"NULL" : L"'" + st.Text(i) + L"'") + L" ";
        }
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

struct Tables {
    std::vector<std::wstring> chosen, rules, params;
    bool operator==(const Tables&) const = default;
};

Tables Read(const std::wstring& bvx) {
    return {RowsWithoutIds(bvx, L"AssemblyType", L"id"), RowsWithoutIds(bvx, L"OutputData", L"OutputRuleId"),
            RowsWithoutIds(bvx, L"tab_PartParams", L"Id")};
}

bool RunSampleProject(const std::wstring& bvx, const std::wstring& outDir) {
    CreateDirectoryW(outDir.c_str(), nullptr);
    db::Connection c;
    c.Open(bvx, DbKeyText());
    brev::ProjectScriptText script = brev::BuildProjectScript(sample::kPage, bvx);
    RunRequest req;
    req.project = &c;
    req.projectFile = bvx;
    req.outDir = outDir;
    req.program = script.script;
    req.mainFile = script.mainFile;
    req.relativePath = script.relativePath;
    req.scriptHost = BinDir() + L"\\Actuator.exe";
    ui::ScopedDialogRecorder boxes;
    RunHost host;
    return RunProject(req, host);
}

// Brevanto.exe with the project as its argument; its boxes go to the file BREV_DIALOG_LOG
// names, answered with "是" (OK where there is no "是").
struct DesignProgram {
    ChildProcess program;
    HWND main = nullptr;
    explicit DesignProgram(const std::wstring& bvx) : program(L"\"" + BinDir() + L"\\Brevanto.exe\" \"" + bvx + L"\"") {
        // The project is open when the caption names it.
        const std::wstring name = L"-" + ExtractFileName(bvx);
        // A loaded machine starts Wine's programs slowly: up to three minutes.
        for (const ULONGLONG until = GetTickCount64() + 180000; GetTickCount64() < until; Sleep(20)) {
            main = FindWindowW(L"TBrevantoMainFrm", nullptr);
            wchar_t caption[256] = L"";
            if (main) GetWindowTextW(main, caption, 256);
            std::wstring text = caption;
            if (text.size() >= name.size() && text.compare(text.size() - name.size(), name.size(), name) == 0) return;
        }
        main = nullptr;
    }
    // The keys go to the foreground window: on a loaded machine it may take a while to be this one.
    void Front() const {
        SetForegroundWindow(main);
        for (const ULONGLONG until = GetTickCount64() + kPatienceMs; GetForegroundWindow() != main && GetTickCount64() < until;
             Sleep(50))
            SetForegroundWindow(main);
        Sleep(300);
    }
    // The control that has the keyboard focus in the program's window.
    HWND Focus() const {
        GUITHREADINFO info{sizeof info};
        return GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &info) ? info.hwndFocus : nullptr;
    }
    std::wstring FocusClass() const {
        wchar_t cls[64] = L"";
        if (HWND f = Focus()) GetClassNameW(f, cls, 64);
        return cls;
    }
    // Waits with the shared patience until `done` holds.
    template <class F>
    static bool WaitUntil(F done) {
        for (const ULONGLONG until = GetTickCount64() + kPatienceMs; !done(); Sleep(50))
            if (GetTickCount64() > until) return false;
        return true;
    }
    void CtrlS() const {
        Front();
        SendKeyChord({VK_CONTROL, 'S'});
    }
    long Close() {
        PostMessageW(main, WM_CLOSE, 0, 0);
        return program.Wait(90000);
    }
};

} // namespace

TEST(SampleInDesignProgram, UntouchedAsksNothingAndSavedKeepsEveryRowAndItsRun) {
    TempDir dir;
    const std::wstring models = dir.File(L"model"), bvx = dir.File(L"sample.bvx"), boxes = dir.File(L"boxes.txt");
    sample::MakeTestModels(models);
    sample::CreateSampleProject(bvx, models);
    const Tables before = Read(bvx);
    ASSERT_EQ(before.chosen.size(), 4u);
    ASSERT_EQ(before.rules.size(), 17u);
    ASSERT_TRUE(RunSampleProject(bvx, dir.File(L"out-before")));
    const std::string bytes = ReadFileBytes(bvx);
    SetEnvironmentVariableW(L"BREV_START_LOG", dir.File(L"starts.txt").c_str());
    SetEnvironmentVariableW(L"BREV_DIALOG_LOG", boxes.c_str());

    {
        SCOPED_TRACE("opened and closed");
        DesignProgram design(bvx);
        ASSERT_TRUE(design.main) << "the sample did not open";
        EXPECT_EQ(design.Close(), 0);
        EXPECT_EQ(ReadFileBytes(boxes), "") << "no question, no message";
        EXPECT_FALSE(FileExists(bvx + L".bak")) << "nothing saved";
        EXPECT_TRUE(ReadFileBytes(bvx) == bytes);
    }
    {
        SCOPED_TRACE("Ctrl+S, then closed");
        DesignProgram design(bvx);
        ASSERT_TRUE(design.main) << "the sample did not open";
        design.CtrlS();
        for (const ULONGLONG until = GetTickCount64() + 90000; GetTickCount64() < until && !FileExists(bvx + L".bak");)
            Sleep(20);
        ASSERT_TRUE(FileExists(bvx + L".bak")) << "Ctrl+S saved";
        Sleep(500);
        EXPECT_EQ(design.Close(), 0);
        EXPECT_EQ(ReadFileBytes(boxes), "") << "no question after the save";
    }
    SetEnvironmentVariableW(L"BREV_DIALOG_LOG", nullptr);
    SetEnvironmentVariableW(L"BREV_START_LOG", nullptr);
    EXPECT_FALSE(FileExists(dir.File(L"~$sample.bvx"))) << "the working copy went";

    const Tables after = Read(bvx);
    EXPECT_EQ(after.chosen, before.chosen);
    EXPECT_EQ(after.rules, before.rules);
    EXPECT_EQ(after.params, before.params);

    ASSERT_TRUE(RunSampleProject(bvx, dir.File(L"out-after")));
    const std::vector<std::wstring> written = FileNamesIn(dir.File(L"out-before"));
    EXPECT_EQ(written.size(), sample::kOutputs.size() + 1) << "the outputs and output.log";
    EXPECT_EQ(FileNamesIn(dir.File(L"out-after")), written);
    EXPECT_EQ(sample::LogLines(dir.File(L"out-after")), sample::LogLines(dir.File(L"out-before")));
    for (const std::wstring& f : written) {
        if (f == L"output.log") continue;
        EXPECT_EQ(swtest::Dump(dir.File(L"out-after\\" + f)), swtest::Dump(dir.File(L"out-before\\" + f)))
            << WideToUtf8(f);
    }
}

namespace {

// The texts of the window's edit boxes.
std::vector<std::wstring> EditTexts(HWND window) {
    std::vector<std::wstring> texts;
    EnumChildWindows(
        window,
        [](HWND h, LPARAM p) {
            wchar_t cls[32] = L"", text[256] = L"";
            GetClassNameW(h, cls, 32);
            if (_wcsicmp(cls, L"Edit") == 0 && IsWindowVisible(h)) {
                SendMessageW(h, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
                reinterpret_cast<std::vector<std::wstring>*>(p)->push_back(text);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

bool Has(const std::vector<std::wstring>& texts, const wchar_t* text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

} // namespace

// The sample as a user opens it, by keys only: from the tab row on to 编辑公式, into the rule
// grid and with Ctrl+Enter into the first rule's formula editor, whose test shows its value.
TEST(SampleInDesignProgram, TheFirstRulesEditorOpenedByKeysShowsItsValue) {
    TempDir dir;
    const std::wstring models = dir.File(L"model"), bvx = dir.File(L"sample.bvx"), boxes = dir.File(L"boxes.txt");
    sample::MakeTestModels(models);
    sample::CreateSampleProject(bvx, models);
    SetEnvironmentVariableW(L"BREV_START_LOG", dir.File(L"starts.txt").c_str());
    SetEnvironmentVariableW(L"BREV_DIALOG_LOG", boxes.c_str());
    {
        DesignProgram design(bvx);
        ASSERT_TRUE(design.main) << "the sample did not open";
        design.Front();
        ASSERT_TRUE(DesignProgram::WaitUntil([&] { return design.FocusClass() == WC_TABCONTROLW; })) << WideToUtf8(design.FocusClass());
        HWND tabs = design.Focus();
        for (int page = 1; page <= 4; ++page) {
            SendKeyChord({VK_RIGHT});
            ASSERT_TRUE(DesignProgram::WaitUntil([&] { return SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == page; })) << page;
        }
        for (int i = 0; i < 8 && design.FocusClass() != WC_LISTVIEWW; ++i) {
            HWND before = design.Focus();
            SendKeyChord({VK_TAB});
            DesignProgram::WaitUntil([&] { return design.Focus() != before; });
        }
        ASSERT_EQ(design.FocusClass(), WC_LISTVIEWW) << "Tab reaches the rule grid";
        SendKeyChord({VK_CONTROL, VK_RETURN});
        EXPECT_TRUE(DesignProgram::WaitUntil([&] { return Has(EditTexts(design.main), L"Frame250"); }))
            << "the first rule's test shows its value";
        EXPECT_FALSE(Has(EditTexts(design.main), L"Error."));
        EXPECT_EQ(design.Close(), 0);
    }
    SetEnvironmentVariableW(L"BREV_DIALOG_LOG", nullptr);
    SetEnvironmentVariableW(L"BREV_START_LOG", nullptr);
    EXPECT_EQ(ReadFileBytes(boxes), "") << "an editor left as it opened asks nothing";
}
