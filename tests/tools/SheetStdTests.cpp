// sheetstd against the SolidWorks stand-in: which set-up calls each sheet gets, the order of
// the run and its counts, missing templates, drawings that do not open or save, the dialog.
#include <gtest/gtest.h>

#include "DrawingSession.h"
#include "MessageBox.h"
#include "Modal.h"
#include "OleConstUnit.h"
#include "ReadOptionUnit.h"
#include "SheetStdConfigUnit.h"
#include "SheetStdUnit.h"
#include "commonfunction.h"

namespace {

using namespace tooltest;
using Items = std::vector<std::wstring>;

// Dumps hold UTF-8 text while the tests build their paths as std::wstring, so each text value read
// from a dump is widened here before it is compared.
std::wstring W(const Json& j) { return Utf8ToWide(j.get<std::string>()); }

// Gives each test a folder with three template files, a standard file and a set of options that
// choose from them. A test changes `options` first and then calls Run, which hands them to the
// window as they are at that moment.
class SheetStd : public DrawingSession {
protected:
    void SetUp() override {
        DrawingSession::SetUp();
        templates = dir.File(L"templates");
        CreateDirectoryW(templates.c_str(), nullptr);
        // One letter of content is enough: the tests tell the templates apart by name and by
        // whether the file exists.
        for (auto f : {L"a3.slddrt", L"a4.slddrt", L"other.slddrt"}) WriteFileBytes(templates + L"\\" + f, "t");
        WriteFileBytes(dir.File(L"gb.sldstd"), "s");
        options.replaceDraw = true;
        options.templateFolder = templates;
        // One entry per paper row, A2 at index 2 and A3 at index 3. Two entries share a4.slddrt,
        // and the last one serves every size that falls into "其他". Size 8 therefore ends with
        // a3.slddrt and size 12 with other.slddrt.
        options.templates = {L"", L"", L"", L"a3.slddrt", L"a4.slddrt", L"a4.slddrt", L"other.slddrt"};
    }
    // The run as "确定" starts it, on a list window holding `drawings`.
    std::vector<ui::DialogRecord> Run(const Items& drawings) {
        // The recorder has to exist before the run starts, because the boxes come up inside
        // ReplceDraw. The records are copied into the return value before the recorder is
        // destroyed.
        ui::ScopedDialogRecorder rec;
        // Drawings are added to whatever the list still holds. A second Run in the same test
        // starts clean only if the first one left nothing listed.
        for (const auto& d : drawings) form.AddToList(d);
        form.ReplceDraw(options);
        return rec.Records();
    }

    std::wstring templates;
    SheetStdOptions options;
    // gtest builds a new fixture for each test, so the list never carries over between tests, only
    // between the runs of one test.
    TSheetStdFrm form;
};

} // namespace

// Sizes 6 to 11 each have a row of their own and keep their number as the code. Anything else,
// here 12, 0 and 5, falls into "其他" and takes code 8, the same as A3.
TEST(SheetStdPaper, EachPaperSizeHasItsRowAndCode) {
    const struct {
        long size;
        const wchar_t* row;
        long code;
    } cases[] = {{6, L"A4横", 6}, {7, L"A4竖", 7}, {8, L"A3", 8},   {9, L"A2", 9},
                 {10, L"A1", 10}, {11, L"A0", 11}, {12, L"其他", 8}, {0, L"其他", 8}, {5, L"其他", 8}};
    for (const auto& c : cases) {
        PaperChoice p = PaperOfSheet(c.size);
        // Both sides are character pointers, so the texts are compared; equal literals need not
        // share an address.
        EXPECT_STREQ(kPaperRows[p.row], c.row) << c.size;
        EXPECT_EQ(p.code, c.code) << c.size;
    }
}

// Only version 0 is expected to use SetupSheet4. Versions 1 and 30 both expect SetupSheet5, which
// takes the same arguments and a closing True. All three passes share one window and one journal.
TEST_F(SheetStd, TheVersionChoosesSetupSheet4OrSetupSheet5AndOtherPaperTakesCode8) {
    options.replaceStandard = true;
    options.standardFile = dir.File(L"gb.sldstd");
    const std::wstring other = templates + L"\\other.slddrt";
    for (long version : {0L, 1L, 30L}) {
        SetOption(L"sldVersion", int64_t{version});
        // Paper size 12 is a user-defined size: the row "其他", the A3 code.
        std::wstring name = L"v" + std::to_wstring(version) + L".slddrw";
        std::wstring drawing = MakeDrawing(name, {12});
        auto boxes = Run({drawing});
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, L"更换完成！      ");
        EXPECT_EQ(boxes[0].caption, L"信息");
        EXPECT_TRUE(swtest::WaitForStubs(0));

        const std::wstring tail = version == 0 ? L")" : L", True)";
        const std::wstring call = version == 0 ? L".SetupSheet4(" : L".SetupSheet5(";
        // Two calls are expected for the one sheet, in this order: the first with an empty
        // template name and the A3 size in metres, 0.42 by 0.297, the second with the path of the
        // template. Items compares element by element, so a swapped, missing or extra SetupSheet
        // call fails.
        EXPECT_EQ(Calls(L"ModelDoc2[" + name + L"].SetupSheet"),
                  (Items{L"ModelDoc2[" + name + L"]" + call + L"\"Sheet1\", 8, 13, 1, 2, 1, \"\", 0.42, 0.297, \"\"" + tail,
                         L"ModelDoc2[" + name + L"]" + call + L"\"Sheet1\", 0, 12, 1, 2, 1, \"" + other +
                             L"\", 0.2794, 0.2159, \"\"" + tail}))
            << version;
        Json saved = swtest::Dump(drawing);
        // Stops the test here if there is no dump to index; the lines below rely on an object.
        ASSERT_TRUE(saved.is_object());
        EXPECT_EQ(W(saved["sheets"][0]["format"]), other);
        EXPECT_EQ(W(saved["draftingStandard"]), options.standardFile);
    }
    // The journal runs on through the loop, so three passes with one drawing each give three
    // openings.
    EXPECT_EQ(Calls(L".OpenDoc6(").size(), 3u);
    EXPECT_EQ(Calls(L"SldWorks.Visible = True").size(), 3u);
}

// Covers the run twice: first ReplaceDrawings called directly with a host that notes each
// callback, then the same work through the window and its list.
TEST_F(SheetStd, ThreeDrawingsRunFromTheLastWithTheCountStillToDo) {
    Items drawings = {MakeDrawing(L"1.slddrw"), MakeDrawing(L"2.slddrw"), MakeDrawing(L"3.slddrw")};
    SheetStdHost host;
    std::wstring seen;
    // `remaining` is the number left after the drawing just done, so three drawings give 2, 1 and
    // 0. The text gathered in `seen` fixes both the order and the counts.
    host.drawingDone = [&](const std::wstring& path, size_t remaining) {
        seen += ExtractFileName(path) + L" " + RemainingText(remaining) + L"\n";
    };
    {
        // The enclosing block releases this reference before the stub check further down; tests
        // that hold one in a wider scope call Reset for the same purpose.
        ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
        SheetStdResult r = ReplaceDrawings(sw, drawings, options, 0, host);
        EXPECT_EQ(r.done.size(), 3u);
    }
    EXPECT_EQ(seen, L"3.slddrw 剩余 2 个文件\n2.slddrw 剩余 1 个文件\n1.slddrw 剩余 0 个文件\n");
    Items opened;
    // Keeps the text from the first bracket on, so that only the arguments are compared. The
    // drawings were listed 1, 2, 3 and must be opened 3, 2, 1.
    for (const auto& l : Calls(L".OpenDoc6(")) opened.push_back(l.substr(l.find(L'(')));
    EXPECT_EQ(opened, (Items{L"(\"" + drawings[2] + L"\", 3, 0, \"\", 0, 0)", L"(\"" + drawings[1] + L"\", 3, 0, \"\", 0, 0)",
                             L"(\"" + drawings[0] + L"\", 3, 0, \"\", 0, 0)"}));
    // Each is rebuilt, saved silently and closed before the next opens.
    auto calls = Calls(L"[3.slddrw]");
    // Guards the index below: with fewer than two calls, size() - 2 would wrap round to a huge
    // unsigned number.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], L"ModelDoc2[3.slddrw].ForceRebuild3(False)");
    EXPECT_EQ(calls.back(), L"ModelDoc2[3.slddrw].Save3(1, 0, 0)");
    EXPECT_TRUE(swtest::WaitForStubs(0));

    // The window: the list empties as the drawings are done.
    Items more = {MakeDrawing(L"4.slddrw"), MakeDrawing(L"5.slddrw"), MakeDrawing(L"6.slddrw")};
    auto boxes = Run(more);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"更换完成！      ");
    // Every drawing opened and saved, so nothing may stay in the list, and the status text must
    // agree with it.
    EXPECT_EQ(form.ListBox1.Count(), 0);
    EXPECT_EQ(form.StatusBar1.PanelText(0), L"剩余 0 个文件");
    EXPECT_FALSE(IsWindowVisible(form.ProgressBar1.Handle()));
    // Both buttons must be usable again once the run is over.
    EXPECT_TRUE(IsWindowEnabled(form.Button1.Handle()));
    EXPECT_TRUE(IsWindowEnabled(form.clearfile.Handle()));
}

TEST_F(SheetStd, AMissingTemplateIsReportedAndTheRunGoesOn) {
    options.templates[2] = L"a2.slddrt"; // A2: not in the folder
    // Size 9 is A2, whose template is missing, and size 8 is A3, whose template exists. Having
    // both in one drawing shows that only the affected sheet is skipped, not the whole drawing.
    std::wstring first = MakeDrawing(L"first.slddrw", {9, 8});
    std::wstring second = MakeDrawing(L"second.slddrw", {6});
    auto boxes = Run({first, second});
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, L"模板文件" + templates + L"\\a2.slddrt不存在，不能进行替换。");
    EXPECT_EQ(boxes[0].caption, L"错误");
    // The mask leaves only the icon bits, so the button flags do not matter. The cast gives both
    // sides the same unsigned type.
    EXPECT_EQ(boxes[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(boxes[1].text, L"更换完成！      ");
    // A skipped sheet does not keep its drawing in the list; only a drawing that fails to open or
    // save stays there.
    EXPECT_EQ(form.ListBox1.Count(), 0);
    EXPECT_TRUE(swtest::WaitForStubs(0));

    Json a = swtest::Dump(first);
    EXPECT_EQ(W(a["sheets"][0]["format"]), L"old.slddrt") << "the A2 sheet keeps its format";
    EXPECT_EQ(W(a["sheets"][1]["format"]), templates + L"\\a3.slddrt");
    EXPECT_EQ(W(swtest::Dump(second)["sheets"][0]["format"]), templates + L"\\a4.slddrt");
}

// A drawing that does not open is left alone with everything else SolidWorks has open; it
// stays listed, marked, and the closing message names it.
TEST_F(SheetStd, ADrawingThatDoesNotOpenTouchesNoOtherDocument) {
    std::wstring other = MakeDrawing(L"Other.slddrw", {8});
    std::wstring good = MakeDrawing(L"Good.slddrw", {8});
    std::wstring broken = dir.File(L"Broken.slddrw");
    WriteFileBytes(broken, "not a drawing");
    options.replaceStandard = true;
    options.standardFile = dir.File(L"gb.sldstd");

    ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
    long e = 0, w = 0;
    // Other.slddrw is opened before the run and held through `open`, so a document that is none of
    // the run's business is there while Broken.slddrw fails.
    ole::Dispatch open = sw.Call(L"OpenDoc6", other, 3, 0, L"", ole::Ref(e), ole::Ref(w)).Object();
    ASSERT_TRUE(open);
    // Opening Other.slddrw is itself in the journal, so only entries from this index on are
    // searched for its name.
    const size_t before = Journal().size();
    // The run starts from the last entry: Good.slddrw is finished first, and Other.slddrw is still
    // open when Broken.slddrw fails to open.
    auto boxes = Run({broken, good});

    auto after = Journal();
    for (size_t i = before; i < after.size(); ++i) EXPECT_EQ(after[i].find(L"Other.slddrw"), std::wstring::npos) << after[i];
    // Asks through the reference taken before the run, which shows that the document is still
    // open. The journal was copied before this call, so the call cannot disturb the search above.
    EXPECT_EQ(open.Call(L"GetPathName").Text(), other);
    Json untouched = swtest::Dump(other);
    EXPECT_EQ(W(untouched["sheets"][0]["format"]), L"old.slddrt");
    EXPECT_EQ(W(untouched["draftingStandard"]), L"");
    EXPECT_EQ(W(swtest::Dump(good)["sheets"][0]["format"]), templates + L"\\a3.slddrt");

    EXPECT_EQ(form.Items(), Items{broken});
    EXPECT_TRUE(form.ListBox1.Selected(0));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"更换完成！      \r\n\r\n以下工程图无法打开，仍留在列表中：\r\n" + broken);
    EXPECT_EQ(boxes[0].caption, L"警告");
    open.Reset();
    sw.Reset();
}

TEST_F(SheetStd, ADrawingThatDoesNotSaveStaysListed) {
    Json refusing = DrawingModel({8});
    refusing["saveFails"] = true;
    std::wstring locked = MakeDrawingFrom(L"Locked.slddrw", refusing);
    std::wstring fine = MakeDrawing(L"Fine.slddrw", {8});
    // Locked.slddrw is last in the list and so is handled first; its failed save must not keep
    // Fine.slddrw from being done.
    auto boxes = Run({fine, locked});
    EXPECT_EQ(form.Items(), Items{locked});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"更换完成！      \r\n\r\n以下工程图保存失败，仍留在列表中：\r\n" + locked);
    EXPECT_EQ(boxes[0].caption, L"警告");
    // Both drawings are closed, the one that failed to save as well.
    EXPECT_EQ(Calls(L"SldWorks.CloseDoc(").size(), 2u);
    EXPECT_TRUE(swtest::WaitForStubs(0));
    EXPECT_EQ(W(swtest::Dump(locked)["sheets"][0]["format"]), L"old.slddrt");
}

// The count in the status bar is what the list holds, at each step of the run and after it: a
// drawing that does not open and one that does not save stay listed and are counted.
namespace {
// A timer callback is a plain function with no argument for user data, so the window and the
// samples are kept in globals. `sampled` must point to a live window for as long as the timer
// runs.
TSheetStdFrm* sampled = nullptr;
Items seen, wrong;
void CALLBACK SampleStatus(HWND, UINT, UINT_PTR, DWORD) {
    std::wstring status = sampled->StatusBar1.PanelText(0);
    // rfind with position 0 tests the beginning only; samples taken while the panel shows some
    // other text are ignored.
    if (status.rfind(L"剩余", 0) != 0) return;
    seen.push_back(status);
    if (status != RemainingText(static_cast<size_t>(sampled->ListBox1.Count()))) wrong.push_back(status);
}
} // namespace

TEST_F(SheetStd, TheRemainingCountIsWhatTheListHolds) {
    std::wstring broken = Path(L"Broken.slddrw");
    WriteFileBytes(broken, "not a drawing");
    Json refusing = DrawingModel({8});
    refusing["saveFails"] = true;
    std::wstring locked = MakeDrawingFrom(L"locked.slddrw", refusing);
    // The run pumps the window's messages after each drawing: the timer reads the status then.
    sampled = &form;
    // With no window given, Windows picks the timer's id and returns it, and KillTimer needs that
    // value. The callback runs on this thread when messages are dispatched, so it never interrupts
    // the run halfway through a statement.
    UINT_PTR timer = SetTimer(nullptr, 0, 1, SampleStatus);
    auto boxes = Run({MakeDrawing(L"a.slddrw"), broken, locked, MakeDrawing(L"z.slddrw")});
    // The timer goes before the pointer is cleared, because the callback uses `sampled` without
    // testing it.
    KillTimer(nullptr, timer);
    sampled = nullptr;
    // Without any sample, an empty `wrong` would prove nothing.
    EXPECT_FALSE(seen.empty());
    EXPECT_TRUE(wrong.empty()) << WideToUtf8(wrong.empty() ? L"" : wrong.front());
    // Two of four drawings fail, so the count ends at 2 rather than 0, and the two keep their
    // order in the list.
    EXPECT_EQ(form.Items(), (Items{broken, locked}));
    EXPECT_EQ(form.StatusBar1.PanelText(0), L"剩余 2 个文件");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"警告");
    EXPECT_TRUE(swtest::WaitForStubs(0));
}

// A failing automation call stops the run: what was done is saved and gone, the rest stays.
TEST_F(SheetStd, AFailingCallStopsTheRunWithItsMessage) {
    Items drawings = {MakeDrawing(L"a.slddrw"), MakeDrawing(L"err.slddrw"), MakeDrawing(L"z.slddrw")};
    ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
    // Arranges for the rebuild of err.slddrw to fail. Going from the last entry, z.slddrw is
    // already saved by then and a.slddrw has not been opened.
    sw.Call(L"FailCall", L"ModelDoc2[err.slddrw].ForceRebuild3");
    auto boxes = Run(drawings);
    ASSERT_EQ(boxes.size(), 1u);
    // Only the beginning is compared; the wording that follows the name of the call is left open.
    EXPECT_EQ(boxes[0].text.rfind(L"发生错误：ForceRebuild3", 0), 0u) << WideToUtf8(boxes[0].text);
    EXPECT_EQ(boxes[0].caption, L"错误");
    EXPECT_EQ(form.Items(), (Items{drawings[0], drawings[1]}));
    // The two openings are z.slddrw and err.slddrw.
    EXPECT_EQ(Calls(L"OpenDoc6").size(), 2u) << "nothing after the failure";
    EXPECT_FALSE(IsWindowVisible(form.ProgressBar1.Handle()));
    EXPECT_TRUE(IsWindowEnabled(form.Button1.Handle()));
    sw.Reset();
    EXPECT_TRUE(swtest::WaitForStubs(0));
    EXPECT_EQ(W(swtest::Dump(drawings[2])["sheets"][0]["format"]), templates + L"\\a3.slddrt");
}

TEST_F(SheetStd, AnEmptyListOpensNoDialog) {
    ui::ScopedDialogRecorder boxes;
    ui::ScopedModalDriver driver;
    form.Button1.Click();
    // The options dialog must not come up at all; the click ends with the message alone.
    EXPECT_TRUE(driver.Records().empty());
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, L"列表中没有文件！      ");
    EXPECT_EQ(boxes.Records()[0].caption, L"信息");
    EXPECT_EQ(boxes.Records()[0].owner, form.Handle());
}

TEST_F(SheetStd, TheDialogRefusesWhatIsMissingStoresTheChoicesAndStartsTheRun) {
    std::wstring sub = templates + L"\\gb";
    CreateDirectoryW(sub.c_str(), nullptr);
    WriteFileBytes(sub + L"\\deep.slddrt", "t");
    std::wstring second = dir.File(L"second");
    CreateDirectoryW(second.c_str(), nullptr);
    // These stored options are what the dialog is expected to show when it opens: A3 names an
    // existing file, A2 one that is not in the folder.
    SetOption(L"LastSheetStdFolder", templates);
    SetOption(L"DrawPaperA3", std::wstring(L"a3.slddrt"));
    SetOption(L"DrawPaperA2", std::wstring(L"gone.slddrt"));
    SetOptionBool(L"ReplaceDraw", true);
    std::wstring drawing = MakeDrawing(L"d.slddrw", {8});
    form.AddToList(drawing);

    ui::ScopedDialogRecorder boxes;
    ui::ScopedModalDriver driver;
    // Queued now but run during the click on Button1 below, while the dialog is open. The cast
    // relies on that button opening a TSheetStdConfigFrm.
    driver.QueueForm([&](ui::Form& f) {
        auto& dlg = static_cast<TSheetStdConfigFrm&>(f);
        EXPECT_EQ(dlg.EditFilePath.Text(), templates);
        EXPECT_TRUE(dlg.UseDrwReplace.Checked());
        EXPECT_EQ(dlg.TemplateValue(3), L"a3.slddrt");
        EXPECT_EQ(dlg.TemplateValue(2), L"") << "a stored template that is no longer there";
        // Names from subfolders are offered too.
        EXPECT_EQ(dlg.TemplateNames(), (Items{L"a3.slddrt", L"a4.slddrt", L"other.slddrt", L"deep.slddrt"}));
        EXPECT_TRUE(IsWindowEnabled(dlg.FileNameVe[0].Handle()));
        EXPECT_FALSE(IsWindowEnabled(dlg.stdFile.Handle()));

        dlg.UseDrwReplace.SetChecked(false);
        EXPECT_FALSE(IsWindowEnabled(dlg.FileNameVe[0].Handle()));
        // With the template replacement switched off and no standard chosen there is nothing to
        // do, so the dialog refuses and stays open for the next steps.
        dlg.btnSaveStandard.Click();
        dlg.UseStdReplace.SetChecked(true);
        dlg.stdFile.SetText(dir.File(L"none.sldstd"));
        dlg.btnSaveStandard.Click();

        // A cancelled folder browser keeps folder and choices; another folder empties them.
        driver.QueueFiles({});
        dlg.btntmpPath.Click();
        EXPECT_EQ(dlg.TemplateValue(3), L"a3.slddrt");
        driver.QueueFiles({second});
        dlg.btntmpPath.Click();
        EXPECT_EQ(dlg.EditFilePath.Text(), second);
        EXPECT_EQ(dlg.TemplateValue(3), L"");
        // Goes back to the first folder. The A3 choice was emptied by the change of folder, so it
        // has to be set again before saving.
        driver.QueueFiles({templates});
        dlg.btntmpPath.Click();
        dlg.SetTemplateValue(3, L"a3.slddrt");
        dlg.UseDrwReplace.SetChecked(true);
        dlg.stdFile.SetText(dir.File(L"gb.sldstd"));
        dlg.btnSaveStandard.Click();
    });
    form.Button1.Click();

    Items texts;
    for (const auto& b : boxes.Records()) texts.push_back(b.text);
    // The dialog's refusals and the closing message of the run land in one recorder, so this list
    // also shows that the run started only after the last refusal.
    EXPECT_EQ(texts, (Items{L"选项不完整！      ", L"制图标准文件不存在！      ", L"请选择图纸格式位置！      ",
                            L"更换完成！      "}));
    EXPECT_EQ(ReadOptionString(L"StandardFile", L""), dir.File(L"gb.sldstd"));
    EXPECT_TRUE(ReadOptionBool(L"ReplaceStandard", false));
    EXPECT_EQ(ReadOptionString(L"DrawPaperA3", L""), L"a3.slddrt");
    // The default "x" tells a stored empty text from a missing option: the vanished A2 template
    // must have been written back as empty.
    EXPECT_EQ(ReadOptionString(L"DrawPaperA2", L"x"), L"");
    EXPECT_EQ(ReadOptionString(L"LastSheetStdFolder", L""), templates);
    EXPECT_EQ(form.ListBox1.Count(), 0);
    EXPECT_TRUE(swtest::WaitForStubs(0));
    Json d = swtest::Dump(drawing);
    EXPECT_EQ(W(d["sheets"][0]["format"]), templates + L"\\a3.slddrt");
    EXPECT_EQ(W(d["draftingStandard"]), dir.File(L"gb.sldstd"));
}
