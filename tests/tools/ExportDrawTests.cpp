// drawout against the SolidWorks stand-in: formats and their preferences, the open modes,
// output beside the drawings or flat, failures that keep the old output, the dialog, and the
// window while its thread works.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "DrawOptions.h"
#include "DrawingSession.h"
#include "ExportDrawConfigUnit.h"
#include "ExportDrawUnit.h"
#include "JoinAnswering.h"
#include "MessageBox.h"
#include "Modal.h"
#include "OleConstUnit.h"
#include "ReadOptionUnit.h"
#include "commonfunction.h"

namespace {

using namespace tooltest;
using Items = std::vector<std::wstring>;

std::wstring W(const Json& j) { return Utf8ToWide(j.get<std::string>()); }

// The source a marker file of the stand-in names, or "(none)".
std::wstring ExportSource(const std::wstring& file) {
    // The last argument turns parse errors into a discarded value instead of an exception. Plain
    // text such as "old export" is then no object and gives "(none)", so a comparison fails with a
    // readable value.
    Json j = Json::parse(ReadFileBytes(file), nullptr, false);
    return j.is_object() ? W(j["source"]) : L"(none)";
}

// Waits while handling the messages of this thread, which owns the window under test; a plain
// sleep would stop the window. The condition is looked at before the time, so one that already
// holds returns true at once. The unsigned difference survives the wrap of the tick count: from
// 0xFFFFFFF0 to 0x10 is 32 ms.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 60000) {
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs) return false;
        // Wakes after 20 ms even without a message, as the condition may change without one.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        ui::ProcessMessages();
    }
    return true;
}

class DrawOut : public DrawingSession {
protected:
    void TearDown() override {
        // The reference goes first: the base class then expects all stubs to have ended, and a
        // held one would keep its process alive.
        sw.Reset();
        DrawingSession::TearDown();
    }
    // One SolidWorks for the whole test, as a user's stays open between runs.
    ExportResult Export(const ExportSnapshot& snap, DrawSettings settings = {0, kDrawToDXFVerDefault}) {
        if (!sw) sw = GetOrCreateOleObject(L"SldWorks.Application");
        ExportHost host;
        host.warn = [this](const std::wstring& text) { warnings.push_back(text); };
        return ExportDrawings(sw, snap, settings, host);
    }
    // Gathers over all calls of Export in a test; a test that compares run by run clears it in
    // between.
    Items warnings;
    ole::Dispatch sw;
};

} // namespace

TEST_F(DrawOut, PdfOnlySetsNoPreferenceAndDxfDwgTakeTheStoredVersion) {
    std::wstring a = MakeDrawing(L"a.slddrw"), b = MakeDrawing(L"sub\\b.slddrw");
    ExportResult r = Export({.drawings = {a, b}, .pdf = true});
    // A run goes through the list from its end, so b is done before a. Other tests here rest on
    // this order.
    EXPECT_EQ(r.done, (Items{b, a}));
    EXPECT_EQ(ExportSource(Path(L"a.pdf")), a);
    EXPECT_EQ(ExportSource(Path(L"sub\\b.pdf")), b);
    EXPECT_TRUE(Calls(L"SetUserPreference").empty());
    EXPECT_FALSE(FileExists(Path(L"a.dxf")));

    // Without a stored version the one default; with one, that one. PDF, DXF, DWG in this order.
    SetOption(L"DrawToDXFVer", int64_t{2});
    // Both settings are read before the first round. The stored 2 is already in the database by
    // then, and the first round passes the default past it.
    for (DrawSettings s : {DrawSettings{0, kDrawToDXFVerDefault}, ReadDrawSettings()}) {
        // The journal grows over the whole test; only the lines from this index on belong to this
        // round.
        size_t before = Journal().size();
        Export({.drawings = {a}, .pdf = true, .dxf = true, .dwg = true}, s);
        Items calls;
        auto all = Journal();
        for (size_t i = before; i < all.size(); ++i)
            if (all[i].find(L"SaveAs3") != std::wstring::npos || all[i].find(L"SetUserPreference") != std::wstring::npos)
                calls.push_back(all[i]);
        const std::wstring v = std::to_wstring(s.dxfVersion);
        // Each format is saved under a ~$ name first and then takes its final name, so the journal
        // shows only the temporary ones. The two preferences come once, before DXF, and serve DWG
        // as well.
        EXPECT_EQ(calls, (Items{L"ModelDoc2[a.slddrw].SaveAs3(\"" + Path(L"~$a.pdf") + L"\", 0, 0)",
                                L"SldWorks.SetUserPreferenceIntegerValue(1, 1)",
                                L"SldWorks.SetUserPreferenceIntegerValue(0, " + v + L")",
                                L"ModelDoc2[a.slddrw].SaveAs3(\"" + Path(L"~$a.dxf") + L"\", 0, 0)",
                                L"ModelDoc2[a.slddrw].SaveAs3(\"" + Path(L"~$a.dwg") + L"\", 0, 0)"}));
        for (auto ext : {L"a.pdf", L"a.dxf", L"a.dwg"}) EXPECT_EQ(ExportSource(Path(ext)), a) << ext;
        EXPECT_FALSE(FileExists(Path(L"~$a.dxf")));
    }
    EXPECT_EQ(ReadDrawSettings().dxfVersion, 2);
}

TEST_F(DrawOut, OpenModesWithAFailingRebuild) {
    Json failing = DrawingModel({8});
    failing["rebuildFails"] = true;
    std::wstring bad = MakeDrawingFrom(L"bad.slddrw", failing);
    std::wstring good = MakeDrawing(L"good.slddrw");
    // Each row pairs an open mode with the open option, the warnings and whether the good drawing
    // is saved. For mode 2 both drawings open with option 0 and are rebuilt; bad fails, which
    // gives the one warning and no save, and good gives the one Save3 line.
    const struct {
        int mode;
        long openOption;
        Items warned;
        bool goodSaved;
    } cases[] = {
        {0, 2, {}, false},
        {1, 0, {L"文件重建失败！"}, false},
        {2, 0, {L"文件重建失败，将不保存本次更新！"}, true},
        {7, 2, {}, false}, // not offered by the settings: read-only, which changes nothing
    };
    for (const auto& c : cases) {
        warnings.clear();
        size_t before = Journal().size();
        ExportResult r = Export({.drawings = {bad, good}, .pdf = true}, {c.mode, 0});
        // A failed rebuild does not count as a failed export: bad is still exported and listed as
        // done.
        EXPECT_EQ(r.done, (Items{good, bad})) << c.mode << ": the export goes on";
        EXPECT_EQ(warnings, c.warned) << c.mode;
        auto all = Journal();
        Items opens, rebuilds, saves;
        for (size_t i = before; i < all.size(); ++i) {
            if (all[i].find(L".OpenDoc6(") != std::wstring::npos) opens.push_back(all[i]);
            if (all[i].find(L".EditRebuild3(") != std::wstring::npos) rebuilds.push_back(all[i]);
            if (all[i].find(L".Save3(") != std::wstring::npos) saves.push_back(all[i]);
        }
        ASSERT_EQ(opens.size(), 2u);
        // Looks for the second and third arguments of OpenDoc6 together with the empty fourth:
        // mode 1 needs ", 3, 0, """ in the line.
        EXPECT_NE(opens[0].find(L", 3, " + std::to_wstring(c.openOption) + L", \"\""), std::wstring::npos) << opens[0];
        EXPECT_EQ(rebuilds.size(), c.mode == 1 || c.mode == 2 ? 2u : 0u) << c.mode;
        EXPECT_EQ(saves, c.goodSaved ? Items{L"ModelDoc2[good.slddrw].Save3(1, 0, 0)"} : Items{}) << c.mode;
    }
}

TEST_F(DrawOut, FlatOutputNamesTheFilesALaterDrawingReplaced) {
    std::wstring first = MakeDrawing(L"x\\Plan.slddrw"), second = MakeDrawing(L"y\\Plan.slddrw");
    std::wstring out = Path(L"out");
    CreateDirectoryW(out.c_str(), nullptr);
    // Both drawings aim at the same Plan.pdf and Plan.dxf in one folder. The second is exported
    // first, then the first overwrites its two files, so replaced holds one entry for each format.
    ExportResult r = Export({.drawings = {first, second}, .pdf = true, .dxf = true, .newDir = true, .folder = out});
    EXPECT_EQ(r.done.size(), 2u);
    // The later one in the run, the earlier in the list, wins.
    EXPECT_EQ(ExportSource(out + L"\\Plan.pdf"), first);
    EXPECT_EQ(ExportSource(out + L"\\Plan.dxf"), first);
    EXPECT_EQ(r.replaced, (Items{out + L"\\Plan.pdf", out + L"\\Plan.dxf"}));
    EXPECT_EQ(ExportClosingText(r), L"转换完成！      \r\n\r\n以下输出文件在平铺输出时同名，后转换的工程图（列表中靠前的）替换了先前的：\r\n" +
                                        out + L"\\Plan.pdf\r\n" + out + L"\\Plan.dxf");
    // With newDir set nothing is written beside the drawings.
    EXPECT_FALSE(FileExists(Path(L"x\\Plan.pdf")));
}

TEST_F(DrawOut, AFailedExportKeepsTheOldFileAndTheDrawing) {
    Json refusing = DrawingModel({8});
    refusing["exportFails"] = true;
    std::wstring bad = MakeDrawingFrom(L"bad.slddrw", refusing);
    std::wstring good = MakeDrawing(L"good.slddrw");
    WriteFileBytes(Path(L"bad.pdf"), "old export");
    WriteFileBytes(Path(L"good.pdf"), "old export");
    ExportResult r = Export({.drawings = {bad, good}, .pdf = true});
    EXPECT_EQ(r.done, Items{good});
    EXPECT_EQ(r.failed, Items{bad});
    // The old file is replaced only after a new one was written, so the refused export leaves its
    // content as it was, while good.pdf gets new content.
    EXPECT_EQ(ReadFileBytes(Path(L"bad.pdf")), "old export");
    EXPECT_EQ(ExportSource(Path(L"good.pdf")), good) << "replaced once the new one was written";
    // The temporary file must be gone both after a failure and after a success.
    EXPECT_FALSE(FileExists(Path(L"~$bad.pdf")));
    EXPECT_FALSE(FileExists(Path(L"~$good.pdf")));
    EXPECT_EQ(ExportClosingText(r), L"转换完成！      \r\n\r\n以下工程图保存或转换失败，原有的输出文件未被替换，仍留在列表中：\r\n" + bad);
}

TEST_F(DrawOut, ADrawingThatDoesNotOpenTouchesNoOtherDocument) {
    std::wstring other = MakeDrawing(L"Other.slddrw");
    std::wstring broken = Path(L"Broken.slddrw");
    WriteFileBytes(broken, "not a drawing");
    sw = GetOrCreateOleObject(L"SldWorks.Application");
    long e = 0, w = 0;
    // Leaves another document open and activates its sheet. An export that worked on the active
    // document, instead of the one it had opened itself, would now reach this one.
    ole::Dispatch open = sw.Call(L"OpenDoc6", other, 3, 0, L"", ole::Ref(e), ole::Ref(w)).Object();
    ASSERT_TRUE(open);
    open.Call(L"ActivateSheet", L"Sheet1");
    // Taken after the calls above, which name Other themselves and would fail the search below.
    size_t before = Journal().size();
    // Mode 2 would save whatever it works on.
    ExportResult r = Export({.drawings = {broken}, .pdf = true}, {2, 0});
    EXPECT_EQ(r.notOpened, Items{broken});
    EXPECT_TRUE(r.done.empty());
    auto all = Journal();
    for (size_t i = before; i < all.size(); ++i) EXPECT_EQ(all[i].find(L"Other"), std::wstring::npos) << all[i];
    EXPECT_FALSE(FileExists(Path(L"Other.pdf")));
    EXPECT_FALSE(FileExists(Path(L"Broken.pdf")));
    // Read from the file on disk: the sheet format is still the one the model was made with, so
    // nothing was changed and saved.
    EXPECT_EQ(W(swtest::Dump(other)["sheets"][0]["format"]), L"old.slddrt");
    EXPECT_EQ(ExportClosingText(r), L"转换完成！      \r\n\r\n以下工程图无法打开，仍留在列表中：\r\n" + broken);
    open.Reset();
}

// ---------------------------------------------------------------- the window

class DrawOutWindow : public DrawOut {
protected:
    void TearDown() override {
        // A fixture member would otherwise live until after TearDown, when the base class has
        // already waited for the stubs and dropped the journal. The window goes first, with
        // whatever it still holds.
        form.reset();
        DrawOut::TearDown();
    }
    // Built with the fixture, which comes before SetUp: the form's constructor runs while the
    // configuration database is not yet set to the test's copy.
    std::unique_ptr<TExportDrawFrm> form = std::make_unique<TExportDrawFrm>();
    ui::ScopedDialogRecorder boxes;
};

TEST_F(DrawOutWindow, TheChoicesAreStoredEvenWhenTheDialogRefuses) {
    form->AddToList(MakeDrawing(L"a.slddrw"));
    ui::ScopedModalDriver driver;
    // The function runs in place of the user once Button1 opens its modal dialog. The cast holds
    // only as long as that dialog is a TExportDrawConfigFrm.
    driver.QueueForm([&](ui::Form& f) {
        auto& dlg = static_cast<TExportDrawConfigFrm&>(f);
        EXPECT_TRUE(dlg.rbOldDir.Checked());
        EXPECT_FALSE(IsWindowEnabled(dlg.exportPath.Handle()));
        dlg.btnConvertDraw.Click(); // no format
        dlg.chkpdf.SetChecked(true);
        dlg.chkdwg.SetChecked(true);
        dlg.rbNewDir.SetChecked(true);
        EXPECT_TRUE(IsWindowEnabled(dlg.exportPath.Handle()));
        EXPECT_TRUE(IsWindowEnabled(dlg.btnSelectNewDir.Handle()));
        dlg.exportPath.SetText(Path(L"missing"));
        dlg.btnConvertDraw.Click();
        // An empty answer cancels the folder dialog. That gives the third message and leaves the
        // typed path alone.
        driver.QueueFiles({});
        dlg.btnSelectNewDir.Click();
        EXPECT_EQ(dlg.exportPath.Text(), Path(L"missing"));
    });
    form->Button1.Click();
    Items texts;
    for (const auto& b : boxes.Records()) texts.push_back(b.text + L"|" + b.caption);
    // One text for each refusal, in order: no format chosen, a folder that does not exist, and the
    // cancelled folder choice.
    EXPECT_EQ(texts, (Items{L"请选择要转换的文件！      |信息", L"保存路径错误或者不存在！      |信息", L"请选择输出路径！      |信息"}));
    ConvertOptions stored = ReadConvertOptions();
    EXPECT_TRUE(stored.pdf);
    EXPECT_TRUE(stored.dwg);
    EXPECT_FALSE(stored.dxf);
    EXPECT_TRUE(stored.newDir);
    EXPECT_EQ(stored.exportPath, Path(L"missing"));
    EXPECT_FALSE(form->Exporting());
    EXPECT_TRUE(swtest::WaitForStubs(0));
    // The refused dialog must not have led to an export: no stub runs and no drawing was opened.
    EXPECT_TRUE(Calls(L"OpenDoc6").empty());

    // The next time the dialog shows what was stored.
    driver.QueueForm([&](ui::Form& f) {
        auto& dlg = static_cast<TExportDrawConfigFrm&>(f);
        EXPECT_TRUE(dlg.rbNewDir.Checked());
        EXPECT_FALSE(dlg.rbOldDir.Checked());
        EXPECT_EQ(dlg.exportPath.Text(), Path(L"missing"));
        EXPECT_TRUE(dlg.chkdwg.Checked());
    });
    form->Button1.Click();
}

// Runs by the dialog on the window's thread's snapshot: drawings added meanwhile stay listed.
TEST_F(DrawOutWindow, TheThreadExportsItsSnapshotAndLeavesLaterDrawingsListed) {
    Items drawings = {MakeDrawing(L"1.slddrw"), MakeDrawing(L"2.slddrw"), MakeDrawing(L"3.slddrw")};
    std::wstring late = MakeDrawing(L"late.slddrw");
    for (const auto& d : drawings) form->AddToList(d);
    ui::ScopedModalDriver driver;
    driver.QueueForm([&](ui::Form& f) {
        auto& dlg = static_cast<TExportDrawConfigFrm&>(f);
        dlg.chkpdf.SetChecked(true);
        dlg.rbOldDir.SetChecked(true);
        dlg.btnConvertDraw.Click();
    });
    form->Button1.Click();
    ASSERT_TRUE(form->Exporting());
    EXPECT_FALSE(IsWindowEnabled(form->Button1.Handle()));
    // The run works on the list as it was at the start, so this drawing is neither exported nor
    // taken off the list. That leaves a count of 1 at the end.
    form->AddToList(late);
    ASSERT_TRUE(PumpUntil([&] { return !form->Exporting(); }));
    EXPECT_EQ(form->Items(), Items{late});
    EXPECT_EQ(form->StatusBar1.PanelText(0), L"剩余 1 个文件");
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, L"转换完成！      ");
    EXPECT_EQ(boxes.Records()[0].caption, L"信息");
    EXPECT_EQ(boxes.Records()[0].owner, form->Handle());
    EXPECT_TRUE(IsWindowEnabled(form->Button1.Handle()));
    EXPECT_FALSE(IsWindowVisible(form->ProgressBar1.Handle()));
    for (auto p : {L"1.pdf", L"2.pdf", L"3.pdf"}) EXPECT_TRUE(FileExists(Path(p))) << p;
    EXPECT_FALSE(FileExists(Path(L"late.pdf")));
}

// The count in the status bar is what the list holds, at each step of the run and after it: a
// drawing that does not open and one whose export fails stay listed and are counted.
TEST_F(DrawOutWindow, TheRemainingCountIsWhatTheListHolds) {
    std::wstring broken = Path(L"Broken.slddrw");
    WriteFileBytes(broken, "not a drawing");
    Json refusing = DrawingModel({8});
    refusing["exportFails"] = true;
    std::wstring bad = MakeDrawingFrom(L"bad.slddrw", refusing);
    // The list sorts without regard to case into a, bad, Broken, z, whatever the order of adding.
    // The two that fail therefore stay as bad, then Broken.
    for (const auto& d : {MakeDrawing(L"a.slddrw"), broken, bad, MakeDrawing(L"z.slddrw")}) form->AddToList(d);
    form->StartExport({.pdf = true});
    Items seen, wrong;
    ASSERT_TRUE(PumpUntil([&] {
        std::wstring status = form->StatusBar1.PanelText(0);
        // rfind from position 0 tests for the prefix only. A text is looked at once when it
        // changes, not on each turn of the loop.
        if (status.rfind(L"剩余", 0) == 0 && (seen.empty() || seen.back() != status)) {
            seen.push_back(status);
            // The text and the count are read in one go on the window's own thread, so no message
            // can change one between the two reads.
            if (status != RemainingText(static_cast<size_t>(form->ListBox1.Count()))) wrong.push_back(status);
        }
        return !form->Exporting();
    }));
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(wrong.empty()) << WideToUtf8(wrong.front());
    EXPECT_FALSE(seen.empty());
    EXPECT_EQ(form->Items(), (Items{bad, broken}));
    EXPECT_EQ(form->StatusBar1.PanelText(0), L"剩余 2 个文件");
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].caption, L"警告");
    EXPECT_TRUE(FileExists(Path(L"a.pdf")));
    EXPECT_TRUE(FileExists(Path(L"z.pdf")));
}

// Window messages sent while the thread exports 50 drawings are answered all the while (within
// milliseconds; scripts/bench times them): a window that waited for the thread would hold them.
TEST_F(DrawOutWindow, TheWindowAnswersWhileFiftyDrawingsExport) {
    std::wstring models = Path(L"models"), drawings = Path(L"drawings");
    CreateDirectoryW(models.c_str(), nullptr);
    Items names;
    for (int i = 1; i <= 50; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"D%02d.slddrw", i);
        names.push_back(drawings + L"\\" + name);
        WriteFileBytes(models + L"\\" + name + L".json", DrawingModel({8, 6}).dump());
    }
    // One run of the stub turns the whole folder of models into drawings, instead of one process
    // for each of the fifty.
    ASSERT_EQ(swtest::RunStub({L"make", models, drawings}), 0);
    std::wstring text;
    for (const auto& n : names) text += n + L"\r\n";
    form->AddToList(text);
    form->Show();
    SetOptionBool(L"DC_chkpdf", true);
    SetOptionBool(L"DC_chkdxf", true);

    // Written here and read by the probe thread, hence atomic. The latencies need no lock, as they
    // are read only after the probe has been joined.
    std::atomic<bool> running{true};
    std::vector<DWORD> latencies;
    HWND target = form->Handle();
    DWORD started = GetTickCount();
    form->StartExport(ReadConvertOptions());
    std::thread probe([&] {
        while (running) {
            LARGE_INTEGER f, a, b;
            QueryPerformanceFrequency(&f);
            QueryPerformanceCounter(&a);
            DWORD_PTR r = 0;
            // Returns once the window's thread has handled the message, so the time measured is
            // how long that thread was busy. The limit of 5000 ms lies above the 2000 allowed
            // below, so a window that hangs shows up as a failed check.
            SendMessageTimeoutW(target, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &r);
            QueryPerformanceCounter(&b);
            // Whole milliseconds, rounded down: 25000 ticks at 10000000 a second give 2.
            latencies.push_back(static_cast<DWORD>((b.QuadPart - a.QuadPart) * 1000 / f.QuadPart));
            Sleep(10);
        }
    });
    // Kept and checked only after the join: leaving the test here with the probe still running
    // would destroy a joinable thread, which ends the whole program.
    bool ended = PumpUntil([&] { return !form->Exporting(); }, 300000);
    DWORD elapsed = GetTickCount() - started;
    running = false;
    // Its last message may be on the way: answered, not left to its time-out.
    JoinAnswering(probe);
    ASSERT_TRUE(ended);
    EXPECT_EQ(form->ListBox1.Count(), 0);
    ASSERT_FALSE(latencies.empty());
    DWORD worst = *std::max_element(latencies.begin(), latencies.end());
    double mean = 0;
    for (DWORD l : latencies) mean += l;
    mean /= latencies.size();
    std::printf("[drawout] 50 drawings, PDF and DXF, in %lu ms; %zu messages answered, worst %lu ms, mean %.1f ms\n",
                elapsed, latencies.size(), worst, mean);
    EXPECT_GT(latencies.size(), 10u);
    EXPECT_LT(worst, 2000u);
    EXPECT_TRUE(FileExists(drawings + L"\\D50.dxf"));
}

// A failing automation call ends the run with its message; the drawings not done stay.
TEST_F(DrawOutWindow, AFailingCallEndsTheRunWithItsMessage) {
    Items drawings = {MakeDrawing(L"a.slddrw"), MakeDrawing(L"err.slddrw"), MakeDrawing(L"z.slddrw")};
    for (const auto& d : drawings) form->AddToList(d);
    sw = GetOrCreateOleObject(L"SldWorks.Application");
    // Tells the stub to fail this one call. The reference in sw keeps that process running until
    // TearDown, so the export meets the same one.
    sw.Call(L"FailCall", L"ModelDoc2[err.slddrw].GetPathName");
    form->StartExport({.pdf = true});
    ASSERT_TRUE(PumpUntil([&] { return !form->Exporting(); }));
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text.rfind(L"发生错误：GetPathName", 0), 0u) << WideToUtf8(boxes.Records()[0].text);
    EXPECT_EQ(boxes.Records()[0].caption, L"错误");
    // From the end of the list, z is exported and removed, err fails, and a is never reached. The
    // failed drawing and the untouched one both stay.
    EXPECT_EQ(form->Items(), (Items{drawings[0], drawings[1]}));
    EXPECT_TRUE(FileExists(Path(L"z.pdf")));
    EXPECT_FALSE(FileExists(Path(L"a.pdf")));
    EXPECT_TRUE(IsWindowEnabled(form->Button1.Handle()));
}

TEST_F(DrawOutWindow, ClosingTheWindowStopsTheThreadBeforeItGoes) {
    for (int i = 0; i < 8; ++i) form->AddToList(MakeDrawing(L"c" + std::to_wstring(i) + L".slddrw"));
    form->StartExport({.pdf = true});
    // Waits until at least one drawing has left the list, so that the close falls in the middle of
    // a run.
    ASSERT_TRUE(PumpUntil([&] { return form->ListBox1.Count() < 8 || !form->Exporting(); }));
    ASSERT_TRUE(form->Exporting()) << (boxes.Records().empty() ? "ended" : WideToUtf8(boxes.Records()[0].text));
    // Sent, not posted: it returns after the window has handled the close, so the thread must
    // already have ended when Exporting is asked.
    SendMessageW(form->Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(form->Handle()));
    EXPECT_FALSE(form->Exporting());
    size_t opened = Calls(L".OpenDoc6(").size();
    // Time for a thread that still ran to open another drawing, which would add a line to the
    // journal.
    Sleep(300);
    EXPECT_EQ(Calls(L".OpenDoc6(").size(), opened) << "nothing more after the window went";
    // Fewer than eight were opened, so the run was cut short and had not simply finished.
    EXPECT_LT(opened, 8u);
    EXPECT_TRUE(boxes.Records().empty());
}
