// The save action of the file manager's window, from a fetched assembly through the options
// dialog to the documents the stand-in writes and the boxes the window shows.
#include <gtest/gtest.h>

#include <windows.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "BoxByKeys.h"
#include "ConstUnit.h"
#include "FileManagerUnit.h"
#include "FmRenameUnit.h"
#include "FmReplaceUnit.h"
#include "FmSaveUnit.h"
#include "MessageBox.h"
#include "Modal.h"
#include "OleConstUnit.h"
#include "ReadOptionUnit.h"
#include "SwStubSupport.h"
#include "ToolsFixture.h"
#include "commonfunction.h"

using namespace tools_test;
using swtest::Json;

namespace {

// Top holds A and B; A has a drawing.
const char* const kModels[][2] = {
    {"Top.sldasm",
     R"({"type":"assembly","components":[{"name":"A-1","path":"A.sldprt","configuration":"Default"},
                                          {"name":"B-1","path":"B.sldprt","configuration":"Default"}]})"},
    {"A.sldprt", R"({"type":"part","properties":[{"name":"Description","value":"PartA","type":30}]})"},
    {"B.sldprt", R"({"type":"part","properties":[{"name":"Description","value":"PartB","type":30}]})"},
    {"A.slddrw", R"({"type":"drawing","references":["A.sldprt"],"sheets":[{"name":"Sheet1"}]})"},
};

std::string OwnProp(const Json& model, const std::string& name) {
    if (model.contains("properties"))
        for (const auto& p : model["properties"])
            if (p.value("name", "") == name) return p.value("value", "");
    return "<none>";
}

std::vector<std::string> References(const Json& model) {
    std::vector<std::string> refs;
    if (model.contains("references"))
        for (const auto& r : model["references"]) refs.push_back(r.get<std::string>());
    if (model.contains("components"))
        for (const auto& c : model["components"]) refs.push_back(c.value("path", ""));
    return refs;
}

void Pump() {
    for (int i = 0; i < 3; ++i) ui::ProcessMessages();
}

// The models of `models` made in `folder`, drawings referring to their models by full path.
void MakeModels(TempDir& dir, const std::wstring& folder, const char* const (*models)[2], size_t count) {
    std::wstring json = dir.File(L"json");
    CreateDirectoryW(json.c_str(), nullptr);
    for (size_t i = 0; i < count; ++i) {
        Json model = Json::parse(models[i][1]);
        if (model.contains("references"))
            for (auto& r : model["references"]) r = WideToUtf8(folder + L"\\" + Utf8ToWide(r.get<std::string>()));
        std::ofstream(std::filesystem::path(json + L"\\" + Utf8ToWide(models[i][0]) + L".json")) << model.dump();
    }
    ASSERT_EQ(swtest::RunStub({L"make", json, folder}), 0);
}

void WaitForFetch(TFileManagerFrm& f) {
    for (DWORD start = GetTickCount(); f.Fetching() && GetTickCount() - start < 60000; Sleep(2)) ui::ProcessMessages();
    Pump();
}

// The tools program's window over `top` of `folder`, fetched.
struct SavingWindow {
    ole::Dispatch sw;
    std::unique_ptr<TFileManagerFrm> f;
    SavingWindow(const std::wstring& top) {
        sw = GetOrCreateOleObject(L"SldWorks.Application");
        sw.Call(L"CloseAllDocuments", true);
        long e = 0, w = 0;
        EXPECT_TRUE(sw.Call(L"OpenDoc6", top, 2, 0, L"", ole::Ref(e), ole::Ref(w)).Object());
        f = std::make_unique<TFileManagerFrm>();
        f->Show();
        Pump();
        EXPECT_TRUE(f->btngetdata.Execute());
        WaitForFetch(*f);
    }
    ~SavingWindow() {
        sw.Call(L"SlowCalls", 0);
        ui::ScopedDialogRecorder yes(IDYES); // a table the test edited asks before it closes
        f->Close();
        f.reset();
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        sw.Call(L"CloseAllDocuments", true);
    }
    // The save action with the dialog's OK (after `choose` set its controls); the boxes
    // answered with `answer` and recorded.
    std::vector<ui::DialogRecord> Save(std::function<void(TFileManagerConfigFrm&)> choose = {}, int answer = IDOK) {
        ui::ScopedModalDriver modal;
        modal.QueueForm([&](ui::Form& form) {
            auto& d = dynamic_cast<TFileManagerConfigFrm&>(form);
            if (choose) choose(d);
            d.btnSaveOption.Click();
        });
        ui::ScopedDialogRecorder boxes(answer);
        EXPECT_TRUE(f->btnexecute.Execute());
        return boxes.Records();
    }
};

void SetRefetchOption(int value) {
    db::Connection c;
    OpenConfigDb(c);
    SetOptionInt(c, L"GetSldDataAgain", value);
}

} // namespace

TEST(FileManagerSaveAction, TheActionSavesTheFetchedTableWithTheDialogsChoices) {
    ToolsConfig config;
    config.SetProps({{1, L"名称", L"Description"}});
    config.SetOptions(false, 2012, 2);
    TempDir dir;
    std::wstring json = dir.File(L"json"), folder = dir.File(L"models");
    CreateDirectoryW(json.c_str(), nullptr);
    for (const auto& m : kModels) {
        Json model = Json::parse(m[1]);
        if (model.contains("references"))
            for (auto& r : model["references"]) r = WideToUtf8(folder + L"\\" + Utf8ToWide(r.get<std::string>()));
        std::ofstream(std::filesystem::path(json + L"\\" + Utf8ToWide(m[0]) + L".json")) << model.dump();
    }
    ASSERT_EQ(swtest::RunStub({L"make", json, folder}), 0);
    auto file = [&](const wchar_t* name) { return folder + L"\\" + name; };

    ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
    sw.Call(L"CloseAllDocuments", true);
    long e = 0, w = 0;
    ASSERT_TRUE(sw.Call(L"OpenDoc6", file(L"Top.sldasm"), 2, 0, L"", ole::Ref(e), ole::Ref(w)).Object());
    auto f = std::make_unique<TFileManagerFrm>();
    f->Show();
    Pump();
    ASSERT_TRUE(f->btngetdata.Execute());
    for (DWORD start = GetTickCount(); f->Fetching() && GetTickCount() - start < 60000; Sleep(2)) ui::ProcessMessages();
    Pump();
    ASSERT_FALSE(f->Fetching());
    ui::DbGrid& g = f->DBGridEh1;
    const int nameCol = g.FieldIndex(L"filepath"), descCol = g.FieldIndex(L"id_1");
    auto rowOf = [&](const wchar_t* name) {
        for (int r = 0; r < g.RowCount(); ++r)
            if (g.Cell(r, nameCol) == name) return r;
        return -1;
    };
    ASSERT_EQ(g.RowCount(), 3);
    ASSERT_GE(rowOf(L"A"), 0);
    ASSERT_GE(rowOf(L"B"), 0);

    // B goes onto A's file on disk (a clash); A gets a new description and, in a cell editor
    // still open when the action starts, a new name with a colon.
    const int64_t keyA = g.Key(rowOf(L"A")), keyB = g.Key(rowOf(L"B"));
    g.Fields()[descCol].onSetText(keyA, L"Shaft");
    g.Fields()[nameCol].onSetText(keyB, L"A");
    g.Refresh();
    g.SetRow(g.RowOfKey(keyA));
    g.SetCol(nameCol);
    const std::wstring typed = L"A:1";
    g.StartEdit(&typed);
    ASSERT_TRUE(g.Editing());

    ui::ScopedModalDriver modal;
    std::wstring dialogCaption;
    modal.QueueForm([&](ui::Form& form) {
        dialogCaption = form.Text();
        auto& d = dynamic_cast<TFileManagerConfigFrm&>(form);
        d.whereProp.SetItemIndex(3); // the file's own properties
        d.btnSaveOption.Click();
    });
    // Boxes answered in turn: save the files without a clash, the closing warning, no new fetch
    // (B's new name is still unsaved).
    std::vector<ui::DialogRecord> boxes;
    std::vector<std::wstring> offDuringSave;
    const int answers[] = {IDOK, IDOK, IDNO};
    ui::DialogHook previous = ui::SetDialogHook([&](const ui::DialogRecord& r) {
        if (boxes.empty())
            for (ui::Action* a : {&f->btnexecute, &f->btngetdata, &f->btnFind, &f->btnReplace})
                if (!a->Enabled()) offDuringSave.push_back(a->Caption());
        boxes.push_back(r);
        return boxes.size() <= 3 ? answers[boxes.size() - 1] : IDOK;
    });
    bool executed = f->btnexecute.Execute();
    Pump();
    ui::SetDialogHook(previous);
    ASSERT_TRUE(executed);

    EXPECT_EQ(dialogCaption, L"文件管理器选项");
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].caption, L"询问");
    EXPECT_NE(boxes[0].text.find(file(L"B.sldprt") + L" -> " + file(L"A.sldprt")), std::wstring::npos)
        << WideToUtf8(boxes[0].text);
    EXPECT_EQ(boxes[1].caption, L"警告");
    EXPECT_EQ(boxes[1].text, L"保存完毕，以下1个文件不存在、无法打开或与其他文件冲突，没有保存：\r\n" +
                                           file(L"B.sldprt") + L"\r\n");
    EXPECT_EQ(boxes[2].text, kSaveDoneRefetchLosesEdits);
    for (const auto& b : boxes) EXPECT_EQ(b.owner, f->Handle());
    EXPECT_EQ(f->StatusBar1.PanelText(0), L"已完成");
    EXPECT_FALSE(f->ProgressBar1.Visible());
    EXPECT_EQ(offDuringSave.size(), 4u) << "save, fetch, find and replace are off during the save";
    for (ui::Action* a : {&f->btnexecute, &f->btngetdata, &f->btnFind, &f->btnReplace})
        EXPECT_TRUE(a->Enabled()) << WideToUtf8(a->Caption()) << " is on again after it";
    EXPECT_FALSE(g.Editing());
    EXPECT_GE(rowOf(L"A:1"), 0) << "the edit was stored before the dialog showed";

    // A saved under its full-width name with its description, its drawing copied and pointed at
    // it, the assembly saved in place holding it; B and the old files untouched.
    Json a = swtest::Dump(file(L"A：1.sldprt"));
    ASSERT_FALSE(a.is_null());
    EXPECT_EQ(OwnProp(a, "Description"), "Shaft");
    EXPECT_EQ(OwnProp(a, "Powered by"), WideToUtf8(DefaultPoweredByText()));
    EXPECT_EQ(References(swtest::Dump(file(L"A：1.slddrw"))), std::vector<std::string>{WideToUtf8(file(L"A：1.sldprt"))});
    std::vector<std::string> top = References(swtest::Dump(file(L"Top.sldasm")));
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0], WideToUtf8(file(L"A：1.sldprt")));
    Json b = swtest::Dump(file(L"B.sldprt"));
    EXPECT_EQ(OwnProp(b, "Powered by"), "<none>");
    EXPECT_EQ(OwnProp(swtest::Dump(file(L"A.sldprt")), "Description"), "PartA");

    // B's new name went into no file: closing asks.
    {
        ui::ScopedDialogRecorder yes(IDYES);
        f->Close();
        ASSERT_EQ(yes.Records().size(), 1u);
        EXPECT_EQ(yes.Records()[0].text, kUnsavedEditsQuestion);
    }
    f.reset();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    sw.Call(L"CloseAllDocuments", true);
}

// The fetch that may follow a save goes through the fetch action: while a find or replace
// dialog has it switched off, no fetch starts (and nothing is asked); otherwise the fetch runs
// with the grid and the data actions off, as a fetch from the button does.
TEST(FileManagerSaveAction, TheFetchAfterASaveFollowsTheFetchActionsRule) {
    ToolsConfig config;
    config.SetProps({{1, L"名称", L"Description"}});
    config.SetOptions(false, 2012, 2);
    TempDir dir;
    const std::wstring folder = dir.File(L"models");
    MakeModels(dir, folder, kModels, std::size(kModels));
    SavingWindow w(folder + L"\\Top.sldasm");
    TFileManagerFrm& f = *w.f;
    ASSERT_EQ(f.DBGridEh1.RowCount(), 3);

    ASSERT_TRUE(f.btnReplace.Execute());
    TFileManageReplaceDlg* r = FileManageReplaceDlg();
    ASSERT_TRUE(r && IsWindowVisible(r->Handle()));
    ASSERT_FALSE(f.btngetdata.Enabled());
    for (int option : {1, 0}) {
        SCOPED_TRACE(option);
        SetRefetchOption(option);
        std::vector<ui::DialogRecord> boxes = w.Save();
        EXPECT_TRUE(boxes.empty()) << WideToUtf8(boxes.empty() ? L"" : boxes[0].text);
        EXPECT_FALSE(f.Fetching());
        EXPECT_EQ(f.StatusBar1.PanelText(0), kRefetchSkipped);
        EXPECT_FALSE(f.btngetdata.Enabled()) << "still the dialog's";
        EXPECT_TRUE(f.btnexecute.Enabled() && f.btnFind.Enabled() && f.btnReplace.Enabled());
    }
    r->Close();
    Pump();
    ASSERT_TRUE(f.btngetdata.Enabled());

    // Without the dialog the fetch starts, and the grid is off while it runs.
    SetRefetchOption(1);
    w.sw.Call(L"SlowCalls", 100);
    std::vector<ui::DialogRecord> boxes = w.Save();
    EXPECT_TRUE(boxes.empty());
    ASSERT_TRUE(f.Fetching());
    EXPECT_FALSE(f.DBGridEh1.Enabled());
    EXPECT_FALSE(f.btnexecute.Enabled() || f.btngetdata.Enabled() || f.btnReplace.Enabled() || f.btnrename.Enabled());
    {
        ui::ScopedDialogRecorder again(IDOK); // "重新获取数据？"
        WaitForFetch(f);
        ASSERT_EQ(again.Records().size(), 1u);
        EXPECT_EQ(again.Records()[0].text, L"重新获取数据？");
    }
    w.sw.Call(L"SlowCalls", 0);
    EXPECT_FALSE(f.Fetching());
    EXPECT_TRUE(f.DBGridEh1.Enabled());
    EXPECT_TRUE(f.btnexecute.Enabled() && f.btngetdata.Enabled());
}

namespace {

// Top holds Plate in two configurations.
const char* const kTwoConfigs[][2] = {
    {"Top.sldasm",
     R"({"type":"assembly","components":[{"name":"Plate-1","path":"Plate.sldprt","configuration":"Short"},
                                          {"name":"Plate-2","path":"Plate.sldprt","configuration":"Long"}]})"},
    {"Plate.sldprt", R"({"type":"part","activeConfiguration":"Short","configurations":[{"name":"Short"},{"name":"Long"}],
                        "properties":[{"name":"Description","value":"Plate","type":30}]})"},
};

} // namespace

// A rename rule over a property whose configuration rows differ gives one file two names: the
// save lists it in its question and leaves it as it is.
TEST(FileManagerSaveAction, AFileWhoseRowsGotDifferentNamesIsListedInTheClashQuestion) {
    ToolsConfig config;
    config.SetProps({{1, L"名称", L"Description"}});
    config.SetOptions(false, 2012, 2);
    SetRefetchOption(2);
    TempDir dir;
    const std::wstring folder = dir.File(L"models");
    MakeModels(dir, folder, kTwoConfigs, std::size(kTwoConfigs));
    SavingWindow w(folder + L"\\Top.sldasm");
    TFileManagerFrm& f = *w.f;
    ui::DbGrid& g = f.DBGridEh1;
    const int nameCol = g.FieldIndex(L"filepath"), cfgCol = g.FieldIndex(L"ConfigName"), descCol = g.FieldIndex(L"id_1");
    ASSERT_EQ(g.RowCount(), 3);
    // The user gives each configuration its own 名称, then the rule %名称%.
    for (int row = 0; row < g.RowCount(); ++row)
        g.Fields()[descCol].onSetText(g.Key(row), g.Cell(row, nameCol) == L"Plate" ? L"Plate-" + g.Cell(row, cfgCol)
                                                                                  : g.Cell(row, nameCol));
    g.Refresh();
    ASSERT_TRUE(f.btnrename.Execute());
    TFileManageRNFrm* n = FileManageRNFrm();
    ASSERT_NE(n, nullptr);
    n->edtRule.SetText(L"%名称%");
    n->ChKWithDrw.SetChecked(false);
    n->BtnOK.Click();
    Pump();
    const std::wstring plate = folder + L"\\Plate.sldprt";
    const std::vector<std::wstring> before = [&] {
        std::vector<std::wstring> names;
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(folder)))
            names.push_back(e.path().filename().wstring());
        std::sort(names.begin(), names.end());
        return names;
    }();

    std::vector<ui::DialogRecord> boxes = w.Save();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, L"询问");
    EXPECT_EQ(boxes[0].text, std::wstring(kNamesDiffer) + L"\r\n" + plate + L" -> Plate-Short、Plate-Long\r\n\r\n是否保存其他文件？");
    EXPECT_EQ(boxes[1].text, L"保存完毕，以下1个文件不存在、无法打开或与其他文件冲突，没有保存：\r\n" + plate + L"\r\n");
    std::vector<std::wstring> after;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(folder)))
        after.push_back(e.path().filename().wstring());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << "no Plate-Short or Plate-Long";
}

namespace {

// kModels with a B that cannot be saved.
const char* const kModelsBFails[][2] = {
    {kModels[0][0], kModels[0][1]},
    {kModels[1][0], kModels[1][1]},
    {"B.sldprt", R"({"type":"part","saveFails":true,"properties":[{"name":"Description","value":"PartB","type":30}]})"},
    {kModels[3][0], kModels[3][1]},
};

} // namespace

// Closing after a save asks when the save left an edit out of the files: with "不保存属性", for a
// file that is missing, and for one whose save fails; not when everything went in.
TEST(FileManagerSaveAction, ClosingAfterASaveAsksWhenTheSaveLeftAnEditOut) {
    ToolsConfig config;
    config.SetProps({{1, L"名称", L"Description"}});
    config.SetOptions(false, 2012, 2);
    SetRefetchOption(2);
    struct Case {
        const char* what;
        bool noProps, bMissing, bFails, asks;
    };
    for (const Case& c : {Case{"all written", false, false, false, false}, Case{"不保存属性", true, false, false, true},
                          Case{"B missing", false, true, false, true}, Case{"B fails", false, false, true, true}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::wstring folder = dir.File(L"models");
        MakeModels(dir, folder, c.bFails ? kModelsBFails : kModels, std::size(kModels));
        SavingWindow w(folder + L"\\Top.sldasm");
        TFileManagerFrm& f = *w.f;
        ui::DbGrid& g = f.DBGridEh1;
        ASSERT_EQ(g.RowCount(), 3);
        const int nameCol = g.FieldIndex(L"filepath"), descCol = g.FieldIndex(L"id_1");
        // A renamed and B described: two edits, one in each file.
        for (int row = 0; row < g.RowCount(); ++row) {
            if (g.Cell(row, nameCol) == L"A") g.Fields()[nameCol].onSetText(g.Key(row), L"A2");
            if (g.Cell(row, nameCol) == L"B") g.Fields()[descCol].onSetText(g.Key(row), L"Pin");
        }
        g.Refresh();
        ASSERT_TRUE(f.HasUnsavedEdits());
        if (c.bMissing) {
            w.sw.Call(L"CloseAllDocuments", true);
            ASSERT_TRUE(DeleteFileW((folder + L"\\B.sldprt").c_str()));
        }
        w.Save([&](TFileManagerConfigFrm& d) { d.updateprofile.SetChecked(c.noProps); });
        EXPECT_TRUE(FileExists(folder + L"\\A2.sldprt")) << "A went in under its new name";
        EXPECT_EQ(f.HasUnsavedEdits(), c.asks);
        ui::ScopedDialogRecorder no(IDNO);
        f.Close();
        Pump();
        std::vector<std::wstring> asked;
        for (const auto& r : no.Records()) asked.push_back(r.text);
        EXPECT_EQ(asked, c.asks ? std::vector<std::wstring>{kUnsavedEditsQuestion} : std::vector<std::wstring>{});
        EXPECT_EQ(IsWindow(f.Handle()) != FALSE, c.asks) << "否 keeps the window";
    }
}

// With GetSldDataAgain 0, OK on the save's question starts the fetch, which asks nothing more.
TEST(FileManagerSaveAction, OkToTheSavesQuestionFetchesWithoutAskingAgain) {
    ToolsConfig config;
    config.SetProps({{1, L"名称", L"Description"}});
    config.SetOptions(false, 2012, 2);
    SetRefetchOption(0);
    TempDir dir;
    const std::wstring folder = dir.File(L"models");
    MakeModels(dir, folder, kModels, std::size(kModels));
    SavingWindow w(folder + L"\\Top.sldasm");
    TFileManagerFrm& f = *w.f;
    ui::DbGrid& g = f.DBGridEh1;
    const int nameCol = g.FieldIndex(L"filepath"), pathCol = g.FieldIndex(L"FullPath");
    for (int row = 0; row < g.RowCount(); ++row)
        if (g.Cell(row, nameCol) == L"A") g.Fields()[nameCol].onSetText(g.Key(row), L"A2");
    g.Refresh();

    std::vector<ui::DialogRecord> boxes = w.Save();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"执行完毕，建议重新获取一下数据！");
    ui::ScopedDialogRecorder again(IDCANCEL);
    WaitForFetch(f);
    EXPECT_TRUE(again.Records().empty()) << WideToUtf8(again.Records().empty() ? L"" : again.Records()[0].text);
    // The fetch read the saved assembly: A2 is its own file now.
    std::vector<std::wstring> paths;
    for (int row = 0; row < g.RowCount(); ++row) paths.push_back(ExtractFileName(g.Cell(row, pathCol)));
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"A2.sldprt", L"B.sldprt", L"Top.sldasm"}));
    EXPECT_FALSE(f.HasUnsavedEdits());
}

namespace {

// A box as the seam recorded it: "caption|flags|text".
std::wstring BoxLine(const std::wstring& caption, UINT flags, const std::wstring& text) {
    return caption + L"|" + std::to_wstring(flags) + L"|" + text;
}

std::vector<std::wstring> BoxLines(const std::vector<ui::DialogRecord>& boxes) {
    std::vector<std::wstring> lines;
    for (const auto& b : boxes) lines.push_back(BoxLine(b.caption, b.flags, b.text));
    return lines;
}

constexpr UINT kLoseEditsFlags = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
constexpr UINT kOkCancelFlags = MB_OKCANCEL | MB_ICONQUESTION;

int RowOfFile(ui::DbGrid& g, const std::wstring& name) {
    const int nameCol = g.FieldIndex(L"filepath");
    for (int r = 0; r < g.RowCount(); ++r)
        if (g.Cell(r, nameCol) == name) return r;
    return -1;
}

// `text` typed into a cell of the window in front, as a user types it, and taken with Enter.
void TypeIntoCell(TFileManagerFrm& f, int row, const std::wstring& field, const std::wstring& text) {
    ui::DbGrid& g = f.DBGridEh1;
    SetForegroundWindow(f.Handle());
    Pump();
    g.SetRow(row);
    g.SetCol(g.FieldIndex(field));
    ::SetFocus(g.Handle());
    TypeKeys(text, 30, false);
    SendKey(VK_RETURN);
    Settle();
}

// The boxes the fetch that a save started (if any) shows while it runs, answered with `answer`.
std::vector<ui::DialogRecord> WaitForFetchAnswering(TFileManagerFrm& f, int answer) {
    ui::ScopedDialogRecorder boxes(answer);
    WaitForFetch(f);
    return boxes.Records();
}

} // namespace

// A fetch that would replace edits no save wrote asks one question, saying they will be lost,
// whichever way it starts: the save's own question (GetSldDataAgain 0), the fetch the option
// starts (1), 获取SolidWorks数据; 否, the default, keeps them. A save with "不保存属性" says it
// wrote no property. Once the edits are gone, 获取SolidWorks数据 asks "重新获取数据？" again.
TEST(FileManagerSaveAction, AFetchOverEditsASaveLeftOutAsksOnceThatTheyWillBeLost) {
    ToolsConfig config;
    config.SetProps({{1, L"名称", L"Description"}});
    config.SetOptions(false, 2012, 2);
    struct Case {
        const char* what;
        bool noProps, bMissing;
        int option;
    };
    for (const Case& c : {Case{"不保存属性, ask", true, false, 0}, Case{"不保存属性, always fetch", true, false, 1},
                          Case{"不保存属性, never fetch", true, false, 2}, Case{"B missing, ask", false, true, 0},
                          Case{"不保存属性 and B missing, always fetch", true, true, 1}}) {
        SCOPED_TRACE(c.what);
        SetRefetchOption(c.option);
        TempDir dir;
        const std::wstring folder = dir.File(L"models"), b = folder + L"\\B.sldprt";
        MakeModels(dir, folder, kModels, std::size(kModels));
        SavingWindow w(folder + L"\\Top.sldasm");
        TFileManagerFrm& f = *w.f;
        ui::DbGrid& g = f.DBGridEh1;
        const int rowB = RowOfFile(g, L"B");
        ASSERT_GE(rowB, 0);
        const int64_t keyB = g.Key(rowB);
        TypeIntoCell(f, rowB, L"id_1", L"Pin");
        auto pins = [&] {
            return f.SQLite3DB.QueryInt(L"SELECT COUNT(*) FROM AsmFiles WHERE id_1 = 'Pin'").value_or(0);
        };
        ASSERT_EQ(f.SQLite3DB.QueryText(L"SELECT id_1 FROM AsmFiles WHERE id = ?", keyB), L"Pin");
        ASSERT_TRUE(f.HasUnsavedEdits());
        if (c.bMissing) {
            w.sw.Call(L"CloseAllDocuments", true);
            ASSERT_TRUE(DeleteFileW(b.c_str()));
        }

        std::vector<ui::DialogRecord> boxes =
            w.Save([&](TFileManagerConfigFrm& d) { d.updateprofile.SetChecked(c.noProps); }, IDNO);
        for (const auto& r : WaitForFetchAnswering(f, IDNO)) boxes.push_back(r);
        ASSERT_FALSE(boxes.empty());
        // The closing message: the file left out, and that no property was written.
        const ui::DialogRecord closing = boxes.front();
        boxes.erase(boxes.begin());
        if (c.bMissing) {
            EXPECT_EQ(closing.caption, L"警告");
            EXPECT_NE(closing.text.find(b + L"\r\n"), std::wstring::npos) << WideToUtf8(closing.text);
            if (c.noProps) {
                const std::wstring tail = std::wstring(L"\r\n") + kNoPropertyWritten;
                EXPECT_TRUE(closing.text.size() > tail.size() &&
                            closing.text.compare(closing.text.size() - tail.size(), tail.size(), tail) == 0)
                    << WideToUtf8(closing.text);
            }
        } else {
            EXPECT_EQ(BoxLine(closing.caption, closing.flags, closing.text),
                      BoxLine(L"信息", MB_ICONINFORMATION, std::wstring(L"保存完毕，") + kNoPropertyWritten));
        }
        // Then one question that says the edits go, and 否 keeps them.
        std::vector<std::wstring> asked;
        if (c.option == 0) asked = {BoxLine(L"询问", kLoseEditsFlags, kSaveDoneRefetchLosesEdits)};
        if (c.option == 1) asked = {BoxLine(L"询问", kLoseEditsFlags, kRefetchLosesEdits)};
        EXPECT_EQ(BoxLines(boxes), asked);
        EXPECT_FALSE(f.Fetching());
        EXPECT_EQ(g.Cell(g.RowOfKey(keyB), g.FieldIndex(L"id_1")), L"Pin");
        EXPECT_EQ(f.SQLite3DB.QueryText(L"SELECT id_1 FROM AsmFiles WHERE id = ?", keyB), L"Pin");
        EXPECT_TRUE(f.HasUnsavedEdits());
        EXPECT_TRUE(f.btngetdata.Enabled() && f.btnexecute.Enabled() && g.Enabled());
        if (!c.bMissing) {
            EXPECT_EQ(OwnProp(swtest::Dump(b), "Description"), "PartB") << "no property written";
        }

        // 获取SolidWorks数据 asks the same in a real box; Enter takes 否.
        std::wstring text;
        int focused = 0;
        HWND owner = nullptr;
        {
            BoxByKeys enter([&](HWND box) {
                text = BoxText(box);
                focused = GetDlgCtrlID(GetFocus());
                owner = GetWindow(box, GW_OWNER);
                SendKey(VK_RETURN);
            });
            ASSERT_TRUE(f.btngetdata.Execute());
            WaitForFetch(f);
        }
        EXPECT_EQ(text, kRefetchLosesEdits);
        EXPECT_EQ(focused, IDNO) << "否 is the default";
        EXPECT_EQ(owner, f.Handle());
        EXPECT_EQ(f.SQLite3DB.QueryText(L"SELECT id_1 FROM AsmFiles WHERE id = ?", keyB), L"Pin");
        EXPECT_TRUE(f.HasUnsavedEdits());

        // 是 fetches, and the edits are gone; the next fetch asks only "重新获取数据？".
        {
            ui::ScopedDialogRecorder yes(IDYES);
            ASSERT_TRUE(f.btngetdata.Execute());
            WaitForFetch(f);
            EXPECT_EQ(BoxLines(yes.Records()),
                      std::vector<std::wstring>{BoxLine(L"询问", kLoseEditsFlags, kRefetchLosesEdits)});
        }
        EXPECT_EQ(pins(), 0);
        EXPECT_GT(g.RowCount(), 0);
        EXPECT_FALSE(f.HasUnsavedEdits());
        {
            ui::ScopedDialogRecorder cancel(IDCANCEL);
            ASSERT_TRUE(f.btngetdata.Execute());
            WaitForFetch(f);
            EXPECT_EQ(BoxLines(cancel.Records()),
                      std::vector<std::wstring>{BoxLine(L"询问", kOkCancelFlags, kAskRefetch)});
        }
    }
}

// With nothing left unsaved (with "不保存属性" only a new name, which it saves) the fetch asks as
// before: OK on "执行完毕，建议重新获取一下数据！" fetches without another question, the option's
// fetch asks "重新获取数据？" once. The closing message still says no property was written.
TEST(FileManagerSaveAction, WithNothingLeftUnsavedTheFetchAsksAsBefore) {
    ToolsConfig config;
    config.SetProps({{1, L"名称", L"Description"}});
    config.SetOptions(false, 2012, 2);
    for (int option : {0, 1}) {
        SCOPED_TRACE(option);
        SetRefetchOption(option);
        TempDir dir;
        const std::wstring folder = dir.File(L"models");
        MakeModels(dir, folder, kModels, std::size(kModels));
        SavingWindow w(folder + L"\\Top.sldasm");
        TFileManagerFrm& f = *w.f;
        ui::DbGrid& g = f.DBGridEh1;
        const int rowA = RowOfFile(g, L"A");
        ASSERT_GE(rowA, 0);
        TypeIntoCell(f, rowA, L"filepath", L"A2");
        ASSERT_EQ(RowOfFile(g, L"A2"), rowA);

        std::vector<ui::DialogRecord> boxes =
            w.Save([](TFileManagerConfigFrm& d) { d.updateprofile.SetChecked(true); });
        for (const auto& r : WaitForFetchAnswering(f, IDOK)) boxes.push_back(r);
        std::vector<std::wstring> expected = {
            BoxLine(L"信息", MB_ICONINFORMATION, std::wstring(L"保存完毕，") + kNoPropertyWritten),
            option == 0 ? BoxLine(L"询问", kOkCancelFlags, kSaveDoneAskRefetch)
                        : BoxLine(L"询问", kOkCancelFlags, kAskRefetch)};
        EXPECT_EQ(BoxLines(boxes), expected);
        // The fetch read the saved assembly.
        EXPECT_FALSE(f.Fetching());
        const int pathCol = g.FieldIndex(L"FullPath");
        std::vector<std::wstring> paths;
        for (int row = 0; row < g.RowCount(); ++row) paths.push_back(ExtractFileName(g.Cell(row, pathCol)));
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, (std::vector<std::wstring>{L"A2.sldprt", L"B.sldprt", L"Top.sldasm"}));
        EXPECT_FALSE(f.HasUnsavedEdits());
    }
}

// As a user meets it: Machine fetched, "longnote" typed by keys into the 备注 cell of Block's
// Long row, 保存修改 with the dialog's defaults taken by Enter, OK to the save's question. The
// new fetch shows the note on both rows of Block (neither the Short row nor anything else took
// it back), and Long's Material, a link that evaluates to blank text, is still the link.
TEST(FileManagerSaveAction, ANoteTypedIntoOneConfigurationsRowIsSavedAndItsLinkKept) {
    ToolsConfig config;
    config.SetProps({{1, L"代号", L"Code"}, {2, L"材料", L"Material"}, {3, L"备注", L"备注"}});
    config.SetOptions(false, 2012, 2);
    SetRefetchOption(0);
    TempDir dir;
    const std::wstring folder = dir.File(L"machine");
    ASSERT_EQ(swtest::RunStub({L"make", swtest::FixtureModels() + L"\\fetch", folder}), 0);
    SavingWindow w(folder + L"\\Machine.sldasm");
    TFileManagerFrm& f = *w.f;
    ui::DbGrid& g = f.DBGridEh1;
    const int nameCol = g.FieldIndex(L"filepath"), cfgCol = g.FieldIndex(L"ConfigName");
    const int noteCol = g.FieldIndex(L"id_3"), materialCol = g.FieldIndex(L"id_2");
    auto rowOf = [&](const wchar_t* name, const wchar_t* cfg) {
        for (int r = 0; r < g.RowCount(); ++r)
            if (g.Cell(r, nameCol) == name && g.Cell(r, cfgCol) == cfg) return r;
        return -1;
    };
    ASSERT_EQ(g.RowCount(), 9);
    ASSERT_GE(rowOf(L"Block", L"Long"), 0);

    SetForegroundWindow(f.Handle());
    Settle();
    g.SetRow(rowOf(L"Block", L"Long"));
    g.SetCol(noteCol);
    ::SetFocus(g.Handle());
    TypeKeys(L"longnote", 30, false);
    SendKeyChord({VK_RETURN});
    Settle();
    ASSERT_FALSE(g.Editing());
    ASSERT_EQ(g.Cell(rowOf(L"Block", L"Long"), noteCol), L"longnote");

    ui::ScopedModalDriver modal;
    std::wstring dialogCaption;
    modal.QueueForm([&](ui::Form& d) {
        dialogCaption = d.Text();
        SetForegroundWindow(d.Handle());
        Settle();
        SendKeyChord({VK_RETURN}); // 确定, the default button
        for (DWORD start = GetTickCount(); IsWindowVisible(d.Handle()) && GetTickCount() - start < kPatienceMs;)
            Settle(1);
    });
    ui::ScopedDialogRecorder boxes(IDOK);
    ASSERT_TRUE(f.btnexecute.Execute());
    EXPECT_EQ(dialogCaption, L"文件管理器选项");
    std::vector<std::wstring> texts;
    for (const auto& b : boxes.Records()) texts.push_back(b.text);
    EXPECT_EQ(texts, std::vector<std::wstring>{L"执行完毕，建议重新获取一下数据！"});
    EXPECT_FALSE(f.HasUnsavedEdits());

    WaitForFetch(f);
    ASSERT_EQ(g.RowCount(), 9);
    EXPECT_EQ(g.Cell(rowOf(L"Block", L"Long"), noteCol), L"longnote");
    EXPECT_EQ(g.Cell(rowOf(L"Block", L"Short"), noteCol), L"longnote");
    EXPECT_EQ(g.Cell(rowOf(L"Block", L"Long"), materialCol), L"Brass");
    Json block = swtest::Dump(folder + L"\\Block.sldprt");
    EXPECT_EQ(OwnProp(block, "备注"), "longnote");
    std::string longMaterial = "<none>";
    for (const auto& c : block["configurations"])
        if (c.value("name", "") == "Long")
            for (const auto& p : c["properties"])
                if (p.value("name", "") == "Material") longMaterial = p.value("value", "");
    EXPECT_EQ(longMaterial, "\"SW-Material@Block.sldprt\"");
}
