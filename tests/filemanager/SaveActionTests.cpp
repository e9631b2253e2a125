// The save action of the file manager's window, from a fetched assembly through the options
// dialog to the documents the stand-in writes and the boxes the window shows.
#include <gtest/gtest.h>

#include <windows.h>
#include <filesystem>
#include <fstream>

#include "ConstUnit.h"
#include "FileManagerUnit.h"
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
    // Boxes answered in turn: save the files without a clash, the closing warning, no new fetch.
    std::vector<ui::DialogRecord> boxes;
    std::vector<std::wstring> offDuringSave;
    const int answers[] = {IDOK, IDOK, IDCANCEL};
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
    EXPECT_EQ(boxes[2].text, L"执行完毕，建议重新获取一下数据！");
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

    f->Close();
    f.reset();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    sw.Call(L"CloseAllDocuments", true);
}
