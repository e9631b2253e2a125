#include <gtest/gtest.h>

#include "OleConstUnit.h"
#include "SwStubSupport.h"
#include "TestSupport.h"
#include "commonfunction.h"

using namespace swtest;

namespace {

// COM gives the same IUnknown pointer for an object whichever of its interfaces is asked, so equal
// results mean one object. The reference is released before returning, so the pointer serves for
// comparison only, while the caller's dispatch keeps the object alive. The dispatch must not be
// empty, because it is called without a check.
IUnknown* Identity(const ole::Dispatch& d) {
    IUnknown* unk = nullptr;
    d.get()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk));
    if (unk) unk->Release();
    return unk;
}


std::wstring W(const Json& j) { return Utf8ToWide(j.get<std::string>()); }

// The fixture documents in a fresh folder, the journal beside them, and SolidWorks.
class StubSession : public testing::Test {
protected:
    // A failed assertion here skips the test body, but TearDown still runs. The check for
    // Frame.sldasm is needed because MakeFixtures does not report a failed run.
    void SetUp() override {
        ASSERT_TRUE(WaitForStubs(0)) << "a stand-in of an earlier test still runs";
        MakeFixtures(dir.Path());
        ASSERT_TRUE(FileExists(Doc(L"Frame.sldasm")));
        journal = dir.File(L"journal.txt");
        // The variable must be set before the object is requested: a process receives its
        // environment when it starts, and a later change here would not reach it.
        SetEnvironmentVariableW(L"SWSTUB_JOURNAL", journal.c_str());
        sw = GetOrCreateOleObject(L"SldWorks.Application");
    }
    void TearDown() override {
        sw.Reset();
        SetEnvironmentVariableW(L"SWSTUB_JOURNAL", nullptr);
        EXPECT_TRUE(WaitForStubs(0));
    }
    static bool FileExists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }
    std::wstring Doc(const std::wstring& name) const { return dir.File(name); }
    // The type is 1 for a part, 2 for an assembly and 3 for a drawing. A document that cannot be
    // opened gives an empty dispatch, with the reason in errors; the warnings are dropped.
    ole::Dispatch Open(const std::wstring& name, int type, long* errors = nullptr) {
        long e = 0, w = 0;
        ole::Dispatch d = sw.Call(L"OpenDoc6", Doc(name), type, 0, L"", ole::Ref(e), ole::Ref(w)).Object();
        if (errors) *errors = e;
        return d;
    }

    TempDir dir;
    std::wstring journal;
    ole::Dispatch sw;
};

} // namespace

TEST(SolidWorksAccess, WithoutARunningInstanceOneIsStartedAndThenReused) {
    // The count covers all processes named swstub.exe, so the expected 1 below holds only when
    // starting from none.
    ASSERT_TRUE(WaitForStubs(0));
    {
        // Both references live in this inner block, so they are gone before the wait at the end of
        // the test.
        ole::Dispatch first = GetOrCreateOleObject(L"SldWorks.Application");
        ASSERT_TRUE(first);
        EXPECT_EQ(StubProcesses(), 1);
        ole::Dispatch second = GetOrCreateOleObject(L"SldWorks.Application");
        EXPECT_EQ(StubProcesses(), 1);
        EXPECT_EQ(Identity(first), Identity(second));
        // A property set through one reference and read through the other shows that both reach
        // the same state, not just the same process.
        first.Put(L"Visible", true);
        EXPECT_TRUE(second.Get(L"Visible").Bool());
    }
    EXPECT_TRUE(WaitForStubs(0)) << "the stand-in ends when its last client lets go";
}

TEST(SolidWorksAccess, TheRunningInstanceIsReturnedAndNoSecondOneStarts) {
    ASSERT_TRUE(WaitForStubs(0));
    std::wstring exe = StubExe();
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    // Started directly and not by COM, so that its process ID is known and can be compared with
    // the one the application reports.
    ASSERT_TRUE(CreateProcessW(exe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(L"SldWorks.Application", &clsid), S_OK);
    ole::ComPtr<IUnknown> running;
    // A started process needs some time before its object can be found, so the lookup is repeated
    // every 50 ms until it succeeds or the patience runs out.
    for (DWORD waited = 0; waited < kPatienceMs && FAILED(GetActiveObject(clsid, nullptr, running.Receive())); waited += 50)
        Sleep(50);
    ASSERT_TRUE(running) << "the stand-in registers itself as the running object";
    // The probe's reference is dropped, so the one obtained below is the only one this test holds.
    running.Reset();

    {
        ole::Dispatch sw = GetOrCreateOleObject(L"SldWorks.Application");
        EXPECT_EQ(StubProcesses(), 1);
        EXPECT_EQ(sw.Call(L"GetProcessID").Int(), static_cast<long>(pi.dwProcessId));
        // Started by hand it runs on after its clients let go, as SolidWorks does.
        sw.Call(L"ExitApp");
    }
    // The handle from CreateProcessW was kept open for this: it can be waited on even if the
    // process has already ended.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, kPatienceMs), WAIT_OBJECT_0);
    CloseHandle(pi.hProcess);
}

TEST_F(StubSession, ChangesSavedUnderNewNamesRoundTripWithTheirNewReferences) {
    ole::Dispatch frame = Open(L"Frame.sldasm", 2);
    ASSERT_TRUE(frame);
    // This must be the very document that Frame holds as a component, since saving it under a new
    // name is expected to change the paths stored by Frame.
    ole::Dispatch block = Open(L"Block.sldprt", 1);
    ASSERT_TRUE(block);
    // Values come from formulas as text.
    block.Call(L"Parameter", L"D1@Sketch1").Object().Put(L"Value", L"125.5");
    EXPECT_TRUE(block.Call(L"AddCustomInfo3", L"", L"重量", 30, L"2.5kg").Bool());
    ole::Dispatch nothing;
    ClearInterface(nothing);
    frame.Call(L"ClearSelection2", true);
    // Only Bolt-3 is selected, because the append argument is false, so the suppression that
    // follows reaches one instance and leaves Bolt-1 and Bolt-2 as they are.
    EXPECT_TRUE(frame.Get(L"Extension")
                    .Object()
                    .Call(L"SelectByID2", L"Bolt-3@Frame", L"COMPONENT", 0.0, 0.0, 0.0, false, 0, nothing, 0)
                    .Bool());
    EXPECT_TRUE(frame.Call(L"EditSuppress2").Bool());
    // The part is saved before the assembly. Frame takes over the new part name in memory and then
    // writes it to NewFrame.sldasm; in the reverse order that file would still name Block.sldprt.
    EXPECT_EQ(block.Call(L"SaveAs3", Doc(L"NewBlock.sldprt"), 0, 0).Int(), 0);
    EXPECT_EQ(frame.Call(L"SaveAs3", Doc(L"NewFrame.sldasm"), 0, 0).Int(), 0);
    EXPECT_EQ(frame.Call(L"GetPathName").Text(), Doc(L"NewFrame.sldasm"));
    sw.Call(L"CloseAllDocuments", true);

    Json newFrame = Dump(Doc(L"NewFrame.sldasm"));
    ASSERT_TRUE(newFrame.is_object());
    std::wstring components;
    // A component whose dump has no suppression entry counts as 2, the resolved state; the
    // suppressed Bolt-3 shows 0. The lines follow the stored order of the components.
    for (const auto& c : newFrame["components"])
        components += W(c["name"]) + L" " + W(c["path"]) + L" " + std::to_wstring(c.value("suppression", 2)) + L"\n";
    // Instance names follow the renamed file.
    EXPECT_EQ(components, L"NewBlock-1 " + Doc(L"NewBlock.sldprt") + L" 2\n" +
                              L"NewBlock-2 " + Doc(L"NewBlock.sldprt") + L" 2\n" +
                              L"Bolt-1 " + Doc(L"Bolt.sldprt") + L" 2\n" +
                              L"Bolt-2 " + Doc(L"Bolt.sldprt") + L" 2\n" +
                              L"Bolt-3 " + Doc(L"Bolt.sldprt") + L" 0\n" +
                              L"Bracket-1 " + Doc(L"Bracket.sldasm") + L" 2\n");

    Json newBlock = Dump(Doc(L"NewBlock.sldprt"));
    ASSERT_TRUE(newBlock.is_object());
    EXPECT_EQ(newBlock["features"][0]["dimensions"]["D1"].get<double>(), 125.5);
    // A new property goes to the end of the list, so it is looked for at the back, and its name
    // comes last in the text read below.
    EXPECT_EQ(newBlock["properties"].back()["name"], "重量");
    EXPECT_EQ(newBlock["properties"].back()["value"], "2.5kg");
    EXPECT_EQ(GetDocCustomPropNames(Doc(L"NewBlock.sldprt")), L"Description\r\n材料\r\n重量\r\n");

    // The files under the old names stay as they were.
    EXPECT_EQ(Dump(Doc(L"Block.sldprt"))["features"][0]["dimensions"]["D1"].get<double>(), 100.0);
    EXPECT_EQ(W(Dump(Doc(L"Frame.sldasm"))["components"][0]["path"]), Doc(L"Block.sldprt"));

    // The whole journal is compared in call order, so a call added to this test needs its entry
    // here. Arguments are written in a Basic-like form: True, False, Nothing for a nil object, and
    // the plain value for an argument passed by reference. GetPathName is logged under
    // NewFrame.sldasm because the document already has its new name by then.
    std::vector<std::wstring> expected = {
        L"SldWorks.OpenDoc6(\"" + Doc(L"Frame.sldasm") + L"\", 2, 0, \"\", 0, 0)",
        L"SldWorks.OpenDoc6(\"" + Doc(L"Block.sldprt") + L"\", 1, 0, \"\", 0, 0)",
        L"ModelDoc2[Block.sldprt].Parameter(\"D1@Sketch1\")",
        L"Dimension[D1@Sketch1].Value = \"125.5\"",
        L"ModelDoc2[Block.sldprt].AddCustomInfo3(\"\", \"重量\", 30, \"2.5kg\")",
        L"ModelDoc2[Frame.sldasm].ClearSelection2(True)",
        L"ModelDoc2[Frame.sldasm].Extension",
        L"ModelDocExtension[Frame.sldasm].SelectByID2(\"Bolt-3@Frame\", \"COMPONENT\", 0, 0, 0, False, 0, Nothing, 0)",
        L"ModelDoc2[Frame.sldasm].EditSuppress2()",
        L"ModelDoc2[Block.sldprt].SaveAs3(\"" + Doc(L"NewBlock.sldprt") + L"\", 0, 0)",
        L"ModelDoc2[Frame.sldasm].SaveAs3(\"" + Doc(L"NewFrame.sldasm") + L"\", 0, 0)",
        L"ModelDoc2[NewFrame.sldasm].GetPathName()",
        L"SldWorks.CloseAllDocuments(True)",
    };
    // The dumps above ran the same executable with the journal variable still set, yet the list
    // holds only the calls made through COM.
    EXPECT_EQ(JournalLines(journal), expected);
}

TEST_F(StubSession, TheComponentTreeReadsAsTheSuiteWalksIt) {
    ole::Dispatch frame = Open(L"Frame.sldasm", 2);
    ASSERT_TRUE(frame);
    // With false the count goes through all levels: the 6 components directly in Frame plus
    // Plate-1 and Bolt-1 inside Bracket-1 make 8. With true only the 6 at the top are counted.
    EXPECT_EQ(frame.Call(L"GetComponentCount", false).Int(), 8);
    EXPECT_EQ(frame.Call(L"GetComponentCount", true).Int(), 6);

    // A pattern suppresses its instances; a lightweight component has no model until resolved.
    ole::Dispatch ext = frame.Get(L"Extension").Object();
    ole::Dispatch nothing;
    // The pattern is selected, not its bolts. Bolt-2 and Bolt-3 nevertheless appear as suppressed
    // in the tree below, while Bolt-1 does not.
    ext.Call(L"SelectByID2", L"LocalLPattern1", L"COMPPATTERN", 0.0, 0.0, 0.0, false, 0, nothing, 0);
    EXPECT_TRUE(frame.Call(L"EditSuppress2").Bool());
    ext.Call(L"SelectByID2", L"Bolt-1@Frame", L"COMPONENT", 0.0, 0.0, 0.0, false, 0, nothing, 0);
    // This acts on the selected Bolt-1 and gives it configuration M10; the tree below shows the
    // other two bolts in Frame still at M8.
    EXPECT_TRUE(frame.Call(L"CompConfigProperties4", 2, 0, true, true, L"M10", false).Bool());
    frame.Call(L"ClearSelection2", true);

    ole::Dispatch config = frame.Call(L"GetActiveConfiguration").Object();
    ole::Dispatch root = config.Call(L"GetRootComponent").Object();
    std::wstring tree = config.Get(L"Name").Text() + L"\n";
    // The function calls itself for the children, so it needs a named std::function captured by
    // reference. Each component gives one line, indented by two spaces per level and followed by
    // its children, which makes the text depth first.
    std::function<void(const ole::Dispatch&, int)> walk = [&](const ole::Dispatch& c, int depth) {
        for (const auto& v : c.Call(L"GetChildren").Elements()) {
            ole::Dispatch child = v.Object();
            // The state must be set before the model is asked for just below, so that the same
            // visit already finds none. Only the bolt inside Bracket-1 is changed.
            if (child.Call(L"GetSuppression").Int() == 2 && child.Get(L"Name2").Text() == L"Bracket-1/Bolt-1")
                child.Call(L"SetSuppression2", 1); // lightweight
            ole::Variant model = child.Call(L"GetModelDoc2");
            std::wstring line(depth * 2, L' ');
            // The path is cut after the folder and its backslash, so only the file name remains. A
            // path shorter than that would make substr throw.
            line += child.Get(L"Name2").Text() + L" | " + child.Call(L"GetPathName").Text().substr(dir.Path().size() + 1) +
                    L" | " + child.Get(L"ReferencedConfiguration").Text() + L" | " +
                    (child.Call(L"IsSuppressed").Bool() ? L"suppressed" : L"") + L" | " +
                    (IsNilDispatch(model) ? L"no model" : model.Object().Call(L"GetTitle").Text());
            tree += line + L"\n";
            walk(child, depth + 1);
        }
    };
    walk(root, 1);
    EXPECT_EQ(tree, L"Default\n"
                    L"  Block-1 | Block.sldprt | Default |  | Block.sldprt\n"
                    L"  Block-2 | Block.sldprt | Long |  | Block.sldprt\n"
                    L"  Bolt-1 | Bolt.sldprt | M10 |  | Bolt.sldprt\n"
                    L"  Bolt-2 | Bolt.sldprt | M8 | suppressed | no model\n"
                    L"  Bolt-3 | Bolt.sldprt | M8 | suppressed | no model\n"
                    L"  Bracket-1 | Bracket.sldasm | Default |  | Bracket.sldasm\n"
                    L"    Bracket-1/Plate-1 | Plate.sldprt | Default |  | Plate.sldprt\n"
                    L"    Bracket-1/Bolt-1 | Bolt.sldprt | M10 |  | no model\n");

    // A part has no root component; its configurations switch.
    ole::Dispatch block = Open(L"Block.sldprt", 1);
    EXPECT_TRUE(IsNilDispatch(block.Call(L"GetActiveConfiguration").Object().Call(L"GetRootComponent")));
    EXPECT_TRUE(block.Call(L"ShowConfiguration2", L"Long").Bool());
    EXPECT_FALSE(block.Call(L"ShowConfiguration2", L"NoSuchConfig").Bool());
    EXPECT_EQ(block.Call(L"GetActiveConfiguration").Object().Get(L"Name").Text(), L"Long");
    // The last document opened is the active one; activation by file name.
    EXPECT_EQ(sw.Get(L"ActiveDoc").Object().Call(L"GetTitle").Text(), L"Block.sldprt");
    // Starting from -1, a final 0 shows that the call really wrote its result.
    long err = -1;
    EXPECT_TRUE(sw.Call(L"ActivateDoc2", L"Frame.sldasm", false, ole::Ref(err)).Object());
    EXPECT_EQ(err, 0);
    EXPECT_EQ(sw.Get(L"ActiveDoc").Object().Call(L"GetTitle").Text(), L"Frame.sldasm");
    // The document is closed by its full path here; elsewhere the bare file name is used. Closing
    // the active Frame makes Block active again.
    sw.Call(L"CloseDoc", Doc(L"Frame.sldasm"));
    EXPECT_EQ(sw.Get(L"ActiveDoc").Object().Call(L"GetTitle").Text(), L"Block.sldprt");
}

TEST_F(StubSession, FeaturesFoldersAndPropertiesChangeAndSave) {
    ole::Dispatch block = Open(L"Block.sldprt", 1);
    ASSERT_TRUE(block);
    ole::Dispatch ext = block.Get(L"Extension").Object();
    ole::Dispatch nothing;
    ext.Call(L"SelectByID2", L"Holes", L"FTRFOLDER", 0.0, 0.0, 0.0, false, 0, nothing, 0);
    // The append argument is true here, so Fillet1 joins the folder in the selection. The failed
    // selection that follows must leave both selected, because the saved file shows both
    // suppressed.
    ext.Call(L"SelectByID2", L"Fillet1", L"BODYFEATURE", 0.0, 0.0, 0.0, true, 0, nothing, 0);
    EXPECT_FALSE(ext.Call(L"SelectByID2", L"NoSuchFeature", L"BODYFEATURE", 0.0, 0.0, 0.0, true, 0, nothing, 0).Bool());
    EXPECT_TRUE(block.Call(L"EditSuppress2").Bool());
    block.Call(L"ClearSelection2", true);
    EXPECT_FALSE(block.Call(L"EditUnsuppress2").Bool()) << "nothing selected";

    // Configuration properties, the document's own, and the property manager's two values.
    EXPECT_EQ(block.Call(L"GetCustomInfoValue", L"Long", L"Length").Text(), L"160");
    EXPECT_EQ(block.Call(L"GetCustomInfoValue", L"", L"Length").Text(), L"");
    // Adding does not overwrite, so the old value must be deleted first. The second deletion finds
    // nothing, 170 is then accepted, and the attempt with 180 leaves 170 in place.
    EXPECT_TRUE(block.Call(L"DeleteCustomInfo2", L"Long", L"Length").Bool());
    EXPECT_FALSE(block.Call(L"DeleteCustomInfo2", L"Long", L"Length").Bool());
    EXPECT_TRUE(block.Call(L"AddCustomInfo3", L"Long", L"Length", 30, L"170").Bool());
    EXPECT_FALSE(block.Call(L"AddCustomInfo3", L"Long", L"Length", 30, L"180").Bool()) << "exists already";
    EXPECT_FALSE(block.Call(L"AddCustomInfo3", L"NoSuchConfig", L"Length", 30, L"1").Bool());
    block.Put(L"CustomInfo2", L"", L"Description", L"Clamp block");
    EXPECT_EQ(block.Get(L"CustomInfo2", L"", L"Description").Text(), L"Clamp block");
    // Both strings begin with text, so the expected 170 proves that they were written. They still
    // hold 170 at the second call, where a missing property must replace both with empty text.
    std::wstring value = L"x", resolved = L"x";
    block.Get(L"Extension").Object().Get(L"CustomPropertyManager", L"Long").Object().Call(
        L"Get2", L"Length", ole::Ref(value), ole::Ref(resolved));
    EXPECT_EQ(value, L"170");
    EXPECT_EQ(resolved, L"170");
    block.Get(L"Extension").Object().Get(L"CustomPropertyManager", L"").Object().Call(
        L"Get2", L"Missing", ole::Ref(value), ole::Ref(resolved));
    EXPECT_EQ(value + L"|" + resolved, L"|");

    long errors = -1, warnings = -1;
    EXPECT_TRUE(block.Call(L"Save3", 1, ole::Ref(errors), ole::Ref(warnings)).Bool());
    EXPECT_EQ(errors, 0);
    sw.Call(L"CloseDoc", L"Block.sldprt");

    Json saved = Dump(Doc(L"Block.sldprt"));
    std::wstring features;
    // A star marks a suppressed feature. Fillet1 was selected itself, while Sketch2 and
    // Cut-Extrude1 got theirs through the Holes folder.
    for (const auto& f : saved["features"]) features += W(f["name"]) + (f.value("suppressed", false) ? L"*" : L"") + L" ";
    EXPECT_EQ(features, L"Sketch1 Boss-Extrude1 Sketch2* Cut-Extrude1* Fillet1* ");
    EXPECT_TRUE(saved["folders"][0]["suppressed"].get<bool>());
    EXPECT_EQ(saved["properties"][0]["value"], "Clamp block");
    // Long is the second configuration, and the property added again is found at its first place.
    EXPECT_EQ(saved["configurations"][1]["properties"][0]["value"], "170");
}

TEST_F(StubSession, DrawingSheetsStandardsAndExports) {
    TempDir formats;
    std::wstring a3 = formats.File(L"a3.slddrt"), standard = formats.File(L"gb.sldstd");
    // A few bytes are enough for both files: the calls below fail for a path that does not exist
    // and succeed for these.
    WriteFileBytes(a3, "format");
    WriteFileBytes(standard, "standard");

    ole::Dispatch drw = Open(L"Frame.slddrw", 3);
    ASSERT_TRUE(drw);
    EXPECT_EQ(drw.Call(L"GetType").Int(), 3);
    std::wstring names;
    for (const auto& n : drw.Call(L"GetSheetNames").Elements()) names += n.Text() + L";";
    EXPECT_EQ(names, L"Sheet1;Sheet2;");
    EXPECT_TRUE(drw.Call(L"ActivateSheet", L"Sheet2").Bool());
    std::wstring props;
    // Asks for the current sheet, so Sheet2 had to be activated before. The last two values are
    // the width and height in metres, 297 by 210 mm.
    for (const auto& p : drw.Call(L"GetCurrentSheet").Object().Call(L"GetProperties").Elements())
        props += p.Text() + L" ";
    EXPECT_EQ(props, L"6 12 1 1 1 0.297 0.21 ");

    ole::Dispatch ext = drw.Get(L"Extension").Object();
    EXPECT_TRUE(ext.Call(L"LoadDraftingStandard", standard).Bool());
    EXPECT_FALSE(ext.Call(L"LoadDraftingStandard", formats.File(L"missing.sldstd")).Bool());

    long paper = 8;
    std::wstring none, templ = a3, missing = formats.File(L"missing.slddrt");
    // Paper size and sheet format are passed by reference here, while SetupSheet5 gets the paper
    // size by value; both forms must be accepted. The scale is 1 to 2, which the saved file shows
    // as a scale2 of 2.0.
    EXPECT_TRUE(drw.Call(L"SetupSheet4", L"Sheet1", ole::Ref(paper), 13, 1.0, 2.0, true, ole::Ref(none), 0.42, 0.297, L"").Bool());
    long zero = 0;
    // The same sheet is set up twice with arguments that differ only in the format file, so the
    // refusal can come only from the missing file. Currency holds a number as an integer of
    // ten-thousandths: 0.2794 travels as 2794 and is compared without loss at the end.
    EXPECT_FALSE(drw.Call(L"SetupSheet5", L"Sheet2", zero, 12, 1.0, 1.0, true, ole::Ref(missing),
                          ole::Variant::Currency(0.2794), ole::Variant::Currency(0.2159), L"", true)
                     .Bool())
        << "a sheet format that does not exist";
    EXPECT_TRUE(drw.Call(L"SetupSheet5", L"Sheet2", zero, 12, 1.0, 1.0, true, ole::Ref(templ),
                         ole::Variant::Currency(0.2794), ole::Variant::Currency(0.2159), L"", true)
                    .Bool());
    EXPECT_TRUE(drw.Call(L"ForceRebuild3", false).Bool());
    EXPECT_TRUE(drw.Call(L"EditRebuild3").Bool());
    long errors = -1, warnings = -1;
    EXPECT_TRUE(drw.Call(L"Save3", 1, ole::Ref(errors), ole::Ref(warnings)).Bool());

    EXPECT_TRUE(sw.Call(L"SetUserPreferenceIntegerValue", 0, 3).Bool());
    EXPECT_EQ(sw.Call(L"GetUserPreferenceIntegerValue", 0).Int(), 3);
    // The extension of the target selects the export. A PDF or DWG is written beside the drawing,
    // which keeps its own path, unlike saving to another SolidWorks document; an extension such as
    // txt is answered with a nonzero code.
    EXPECT_EQ(drw.Call(L"SaveAs3", Doc(L"Frame.pdf"), 0, 0).Int(), 0);
    EXPECT_EQ(drw.Call(L"SaveAs3", Doc(L"Frame.dwg"), 0, 0).Int(), 0);
    EXPECT_EQ(drw.Call(L"GetPathName").Text(), Doc(L"Frame.slddrw")) << "an export leaves the document where it is";
    EXPECT_NE(drw.Call(L"SaveAs3", Doc(L"Frame.txt"), 0, 0).Int(), 0);
    sw.Call(L"CloseDoc", Doc(L"Frame.slddrw"));

    Json pdf = Json::parse(ReadFileBytes(Doc(L"Frame.pdf")), nullptr, false);
    EXPECT_EQ(pdf["export"], "pdf");
    EXPECT_EQ(W(pdf["source"]), Doc(L"Frame.slddrw"));
    EXPECT_EQ(Json::parse(ReadFileBytes(Doc(L"Frame.dwg")), nullptr, false)["export"], "dwg");

    // The sheets are checked in the saved file: Save3 ran after both setups, so the values must
    // have survived the writing.
    Json saved = Dump(Doc(L"Frame.slddrw"));
    EXPECT_EQ(W(saved["draftingStandard"]), standard);
    const Json& s1 = saved["sheets"][0];
    EXPECT_EQ(s1["templateIn"], 13);
    EXPECT_EQ(s1["format"], "");
    EXPECT_EQ(s1["scale2"], 2.0);
    const Json& s2 = saved["sheets"][1];
    EXPECT_EQ(s2["paperSize"], 0);
    EXPECT_EQ(W(s2["format"]), a3);
    EXPECT_EQ(s2["width"], 0.2794);
    EXPECT_EQ(s2["height"], 0.2159);
}

TEST_F(StubSession, DependenciesAndReplacedReferences) {
    // The answer is a flat list of alternating names and full paths, printed as name=file. The
    // bound i + 1 keeps the second read inside the list, and an empty list gives empty text.
    auto pairs = [&](const ole::Variant& deps) {
        std::wstring text;
        auto items = deps.Elements();
        for (size_t i = 0; i + 1 < items.size(); i += 2)
            text += items[i].Text() + L"=" + items[i + 1].Text().substr(dir.Path().size() + 1) + L" ";
        return text;
    };
    // The first flag decides whether subassemblies are followed. Plate is used only inside
    // Bracket, so it is listed here and absent in the next call. Bolt is used at both levels but
    // listed once.
    EXPECT_EQ(pairs(sw.Call(L"GetDocumentDependencies2", Doc(L"Frame.sldasm"), true, true, false)),
              L"Block.sldprt=Block.sldprt Bolt.sldprt=Bolt.sldprt Bracket.sldasm=Bracket.sldasm "
              L"Plate.sldprt=Plate.sldprt ");
    EXPECT_EQ(pairs(sw.Call(L"GetDocumentDependencies2", Doc(L"Frame.sldasm"), false, true, false)),
              L"Block.sldprt=Block.sldprt Bolt.sldprt=Bolt.sldprt Bracket.sldasm=Bracket.sldasm ");
    EXPECT_EQ(pairs(sw.Call(L"GetDocumentDependencies2", Doc(L"Block.slddrw"), true, true, false)),
              L"Block.sldprt=Block.sldprt ");
    // A missing document gives an empty variant, not an empty list.
    EXPECT_TRUE(sw.Call(L"GetDocumentDependencies2", Doc(L"Missing.sldasm"), true, true, false).IsEmpty());

    // The references are changed in a copy, so the last check can show that the original drawing
    // still names Frame.sldasm.
    CopyFileW(Doc(L"Frame.slddrw").c_str(), Doc(L"NewFrame.slddrw").c_str(), FALSE);
    EXPECT_TRUE(sw.Call(L"ReplaceReferencedDocument", Doc(L"NewFrame.slddrw"), Doc(L"Frame.sldasm"),
                        Doc(L"NewFrame.sldasm"))
                    .Bool());
    EXPECT_FALSE(sw.Call(L"ReplaceReferencedDocument", Doc(L"NewFrame.slddrw"), Doc(L"Frame.sldasm"),
                         Doc(L"Other.sldasm"))
                     .Bool())
        << "it no longer references the old model";
    EXPECT_FALSE(sw.Call(L"ReplaceReferencedDocument", Doc(L"Missing.slddrw"), Doc(L"Frame.sldasm"),
                         Doc(L"NewFrame.sldasm"))
                     .Bool());
    EXPECT_EQ(W(Dump(Doc(L"NewFrame.slddrw"))["references"][0]), Doc(L"NewFrame.sldasm"));
    EXPECT_EQ(W(Dump(Doc(L"Frame.slddrw"))["references"][0]), Doc(L"Frame.sldasm"));
}

// A document stores its references with the full paths it was saved with: a copy in another
// folder still holds the files it was saved with, though files of the same names lie beside
// it. Only a file missing at its stored path is looked for by name in the referencing
// document's own folder; saved elsewhere, the document stores where it found it.
TEST_F(StubSession, StoredFullPathsAndTheSearchForAMissingOne) {
    Json frame = Dump(Doc(L"Frame.sldasm"));
    EXPECT_EQ(W(frame["components"][0]["path"]), Doc(L"Block.sldprt")) << "made from a model naming \"Block.sldprt\"";
    // The components are stored in the order Block-1, Block-2, Bolt-1, Bolt-2, Bolt-3, Bracket-1,
    // so index 0 is Block-1, 2 is Bolt-1 and 5 is Bracket-1.
    EXPECT_EQ(W(frame["components"][5]["path"]), Doc(L"Bracket.sldasm"));
    EXPECT_EQ(W(Dump(Doc(L"Frame.slddrw"))["references"][0]), Doc(L"Frame.sldasm"));

    TempDir copy, elsewhere;
    // Bolt is deliberately not among the copies: it can be found only at its stored path, so its
    // line stays the same in all three rounds.
    for (const wchar_t* name : {L"Frame.sldasm", L"Frame.slddrw", L"Block.sldprt"})
        ASSERT_TRUE(CopyFileW(Doc(name).c_str(), copy.File(name).c_str(), FALSE));
    // Where the copy of Frame finds Block-1 and Bolt-1 (" -": no model), and the copy of its
    // drawing its model, searched for and as stored.
    auto found = [&] {
        // Closing everything first makes each round resolve the references anew from the disk, and
        // not from documents still open after the last round. The assembly opened next stays open
        // when the function returns, which the saving step further down relies on.
        sw.Call(L"CloseAllDocuments", true);
        long e = 0, w = 0;
        ole::Dispatch f = sw.Call(L"OpenDoc6", copy.File(L"Frame.sldasm"), 2, 0, L"", ole::Ref(e), ole::Ref(w)).Object();
        std::vector<std::wstring> where;
        // If the copy does not open, the list stays empty and the comparison at the caller fails.
        if (!f) return where;
        ole::Dispatch root = f.Call(L"GetActiveConfiguration").Object().Call(L"GetRootComponent").Object();
        for (const auto& v : root.Call(L"GetChildren").Elements()) {
            ole::Dispatch c = v.Object();
            std::wstring name = c.Get(L"Name2").Text();
            if (name == L"Block-1" || name == L"Bolt-1")
                where.push_back(name + L" " + c.Call(L"GetPathName").Text() +
                                (IsNilDispatch(c.Call(L"GetModelDoc2")) ? L" -" : L""));
        }
        for (bool search : {true, false}) {
            // The third argument turns the search on or off. One reference gives two entries, the
            // name and the path; any other size is shown as a question mark.
            auto deps = sw.Call(L"GetDocumentDependencies2", copy.File(L"Frame.slddrw"), false, search, false).Elements();
            where.push_back(deps.size() == 2 ? deps[1].Text() : L"?");
        }
        return where;
    };
    using Lines = std::vector<std::wstring>;
    // Files of the same names exist in both folders now, and the stored paths win for Block and
    // for the drawing's model.
    EXPECT_EQ(found(), (Lines{L"Block-1 " + Doc(L"Block.sldprt"), L"Bolt-1 " + Doc(L"Bolt.sldprt"),
                              Doc(L"Frame.sldasm"), Doc(L"Frame.sldasm")}));

    ASSERT_TRUE(DeleteFileW(Doc(L"Block.sldprt").c_str()));
    ASSERT_TRUE(DeleteFileW(Doc(L"Frame.sldasm").c_str()));
    // With the originals deleted, Block is found beside the copied assembly. The drawing's model
    // is found the same way when searching, while without the search the stored path is returned
    // although that file is gone.
    EXPECT_EQ(found(), (Lines{L"Block-1 " + copy.File(L"Block.sldprt"), L"Bolt-1 " + Doc(L"Bolt.sldprt"),
                              copy.File(L"Frame.sldasm"), Doc(L"Frame.sldasm")}));
    // Saved into a third folder, Frame names the files where they were found.
    long e = 0, w = 0;
    // The active document is the copied Frame left open by the last round, with Block already
    // resolved to the copied file.
    ole::Dispatch open = sw.Get(L"ActiveDoc").Object();
    ASSERT_TRUE(open.Call(L"SaveAs4", elsewhere.File(L"Frame.sldasm"), 0, 0, ole::Ref(e), ole::Ref(w)).Bool());
    Json saved = Dump(elsewhere.File(L"Frame.sldasm"));
    EXPECT_EQ(W(saved["components"][0]["path"]), copy.File(L"Block.sldprt"));
    EXPECT_EQ(W(saved["components"][2]["path"]), Doc(L"Bolt.sldprt"));

    // Found nowhere: the stored path, and no model.
    sw.Call(L"CloseAllDocuments", true);
    ASSERT_TRUE(DeleteFileW(copy.File(L"Block.sldprt").c_str()));
    // Block is now gone from both folders, so the component falls back to its stored path and has
    // no model, shown by the trailing dash. The assembly itself still opens.
    EXPECT_EQ(found(), (Lines{L"Block-1 " + Doc(L"Block.sldprt") + L" -", L"Bolt-1 " + Doc(L"Bolt.sldprt"),
                              copy.File(L"Frame.sldasm"), Doc(L"Frame.sldasm")}));
    sw.Call(L"CloseAllDocuments", true);
}

TEST_F(StubSession, BadInputGetsSolidWorksAnswersAndTheStandInGoesOn) {
    WriteFileBytes(Doc(L"Junk.sldprt"), "not a compound file");
    struct Case {
        const wchar_t* file;
        int type;
        long errors;
    } cases[] = {
        {L"Missing.sldprt", 1, 2},    // swFileNotFoundError
        {L"Junk.sldprt", 1, 1},       // swGenericError
        {L"Block.sldprt", 2, 1024},   // swInvalidFileTypeError: not an assembly
    };
    for (const auto& c : cases) {
        // The start value of -1 matches none of the expected codes, so the call must have written
        // the result.
        long errors = -1;
        EXPECT_FALSE(Open(c.file, c.type, &errors)) << c.file;
        EXPECT_EQ(errors, c.errors) << c.file;
    }

    ole::Dispatch block = Open(L"Block.sldprt", 1);
    ASSERT_TRUE(block);
    ole::Dispatch dim = block.Call(L"Parameter", L"D1@Sketch1").Object();
    // Errors begin with the name of the member that was called. Each length below is that name
    // plus a colon and a space: 5 + 2 = 7 for Value, 8 + 2 = 10 for OpenDoc6.
    EXPECT_EQ(ErrorOf([&] { dim.Put(L"Value", L"abc"); }).substr(0, 7), L"Value: ");
    EXPECT_TRUE(IsNilDispatch(block.Call(L"Parameter", L"D9@Sketch1")));
    // A third part of the name selects the document. Another document's name gives nil, and the
    // right one is matched without regard to case, as Block.SLDPRT stands for Block.sldprt.
    EXPECT_TRUE(IsNilDispatch(block.Call(L"Parameter", L"D1@Sketch1@Other.SLDPRT")));
    EXPECT_EQ(block.Call(L"Parameter", L"D1@Sketch1@Block.SLDPRT").Object().Get(L"Value").Double(), 100.0);
    long e = 0, w = 0;
    // The argument for the warnings is left out, and too few arguments must be an error instead of
    // a call with defaults.
    EXPECT_EQ(ErrorOf([&] { sw.Call(L"OpenDoc6", Doc(L"Block.sldprt"), 1, 0, L"", ole::Ref(e)); }).substr(0, 10),
              L"OpenDoc6: ");
    std::wstring typeError =
        ErrorOf([&] { sw.Call(L"OpenDoc6", Doc(L"Block.sldprt"), L"part", 0, L"", ole::Ref(e), ole::Ref(w)); });
    EXPECT_EQ(typeError.substr(0, 10), L"OpenDoc6: ");
    // Arguments are counted from 1 in the message, so the text given as document type is argument
    // 2.
    EXPECT_NE(typeError.find(L"argument 2"), std::wstring::npos) << typeError;
    EXPECT_EQ(ErrorOf([&] { sw.Call(L"NoSuchCall"); }).substr(0, 12), L"NoSuchCall: ");
    EXPECT_EQ(ErrorOf([&] { block.Call(L"GetSheetNames"); }).substr(0, 15), L"GetSheetNames: ") << "a part has no sheets";

    // Still there and still answering.
    EXPECT_EQ(StubProcesses(), 1);
    // The dimension obtained before the errors still works, and the refused text has not changed
    // its value.
    EXPECT_EQ(dim.Get(L"Value").Double(), 100.0);
}

TEST_F(StubSession, AnAddinIsLoadedAndItsMenuItemsAreClicked) {
    // The add-in is registered only as a COM server, as the suite's add-in is.
    HMODULE dll = LoadLibraryW(FixtureAddin().c_str());
    ASSERT_TRUE(dll);
    auto reg = reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(dll, "DllRegisterServer"));
    ASSERT_TRUE(reg);
    ASSERT_EQ(reg(), S_OK);
    FreeLibrary(dll);

    auto items = [&](long docType) {
        std::wstring text;
        for (const auto& v : sw.Call(L"GetMenuItems", docType).Elements()) text += v.Text() + L"\n";
        return text;
    };
    EXPECT_EQ(sw.Call(L"LoadAddIn", FixtureAddin()).Int(), 0);
    EXPECT_EQ(sw.Call(L"LoadAddIn", FixtureAddin()).Int(), 2) << "already loaded";
    EXPECT_EQ(sw.Call(L"LoadAddIn", Doc(L"Block.sldprt")).Int(), -1) << "not an add-in";
    // A line holds the item with its menu, the callback and the hint, separated by bars. The menu
    // itself comes first and has neither of the last two.
    EXPECT_EQ(items(1), L"Fixture||\nRun@Fixture|FixtureItemCall|Runs the fixture\nOff@Fixture|FixtureItemCall|Never enabled\n");
    EXPECT_EQ(items(2), L"");

    EXPECT_TRUE(sw.Call(L"ClickMenuItem", 1, L"Run@Fixture").Bool());
    EXPECT_FALSE(sw.Call(L"ClickMenuItem", 1, L"Off@Fixture").Bool()) << "its enable method says disabled";
    EXPECT_FALSE(sw.Call(L"ClickMenuItem", 2, L"Run@Fixture").Bool()) << "not in assembly windows";
    EXPECT_EQ(sw.Call(L"UnloadAddIn", FixtureAddin()).Int(), 0);
    EXPECT_EQ(items(1), L"") << "disconnecting removed the menu";
    EXPECT_FALSE(sw.Call(L"ClickMenuItem", 1, L"Run@Fixture").Bool());

    auto lines = JournalLines(journal);
    std::vector<std::wstring> addinCalls;
    for (const auto& l : lines)
        if (l.rfind(L"SldWorks.SetAddinCallbackInfo(", 0) == 0 || l.rfind(L"SldWorks.SendMsgToUser2", 0) == 0 ||
            l.rfind(L"SldWorks.RemoveMenu", 0) == 0)
            addinCalls.push_back(l.rfind(L"SldWorks.SetAddinCallbackInfo(", 0) == 0 ? l.substr(0, 30) : l);
    // Of the four clicks, one was accepted, so one message is expected: a refused click must not
    // run the callback. There is also a single connection, though loading was tried three times.
    std::vector<std::wstring> expected = {L"SldWorks.SetAddinCallbackInfo(", L"SldWorks.SendMsgToUser2(\"clicked\", 2, 2)",
                                          L"SldWorks.RemoveMenu(1, \"Fixture\", \"\")"};
    EXPECT_EQ(addinCalls, expected);
}

TEST_F(StubSession, DimensionsAnswerInDocumentUnitsAndSystemValueInMetres) {
    ole::Dispatch block = Open(L"Block.sldprt", 1);
    ASSERT_TRUE(block);
    ole::Dispatch dim = block.Call(L"Parameter", L"D1@Sketch1").Object();
    EXPECT_DOUBLE_EQ(dim.Get(L"Value").Double(), 100.0); // millimetres by default
    EXPECT_DOUBLE_EQ(dim.Get(L"SystemValue").Double(), 0.1);
    // Centimetres (swUnitsLinear 1), then inches (3).
    EXPECT_TRUE(block.Call(L"SetUserPreferenceIntegerValue", 47, 1).Bool());
    // Changing the unit leaves the length alone and changes only how Value reads: 0.1 m is 10 cm.
    EXPECT_DOUBLE_EQ(dim.Get(L"Value").Double(), 10.0);
    dim.Put(L"SystemValue", 0.254);
    // The 0.254 m set just before read as 25.4 in centimetres and as 10 once the unit is inches.
    EXPECT_DOUBLE_EQ(dim.Get(L"Value").Double(), 25.4);
    EXPECT_TRUE(block.Call(L"SetUserPreferenceIntegerValue", 47, 3).Bool());
    EXPECT_DOUBLE_EQ(dim.Get(L"Value").Double(), 10.0);
    dim.Put(L"Value", 2.0);
    // Writing Value converts the other way: 2 inches are 2 * 0.0254 = 0.0508 m.
    EXPECT_DOUBLE_EQ(dim.Get(L"SystemValue").Double(), 0.0508);
    // The preference is the document's own and saved with it.
    EXPECT_EQ(block.Call(L"GetUserPreferenceIntegerValue", 47).Int(), 3);
    long e = 0, w = 0;
    ASSERT_TRUE(block.Call(L"SaveAs4", Doc(L"Inches.sldprt"), 0, 0, ole::Ref(e), ole::Ref(w)).Bool());
    swtest::Json model = swtest::Dump(Doc(L"Inches.sldprt"));
    EXPECT_EQ(model["preferences"].value("47", -1), 3);
    // The file keeps the dimension in millimetres whatever unit the document shows, so 2 inches
    // are stored as 50.8.
    EXPECT_DOUBLE_EQ(model["features"][0]["dimensions"].value("D1", 0.0), 50.8);
}

TEST_F(StubSession, SaveAsRefusesATargetAnotherOpenDocumentHolds) {
    ole::Dispatch block = Open(L"Block.sldprt", 1);
    ole::Dispatch plate = Open(L"Plate.sldprt", 1);
    ASSERT_TRUE(block && plate);
    long e = 0, w = 0;
    EXPECT_FALSE(plate.Call(L"SaveAs4", Doc(L"Block.sldprt"), 0, 0, ole::Ref(e), ole::Ref(w)).Bool());
    // The variable started at 0, so a nonzero value was written by the refused call.
    EXPECT_NE(e, 0);
    // After the refusal Plate must keep its own path, and the dump that follows shows that the
    // file of Block was not overwritten.
    EXPECT_EQ(plate.Call(L"GetPathName").Text(), Doc(L"Plate.sldprt"));
    EXPECT_EQ(swtest::Dump(Doc(L"Block.sldprt"))["features"][0]["dimensions"].value("D1", 0.0), 100.0);
}

// A part saved under a new name is its new file in every open assembly that holds it, the
// user's and those loaded below it, in memory only: each is marked changed until it is saved.
// (What reaches the disk: tests/filemanager/SaveBackTests.cpp.)
TEST_F(StubSession, AssembliesHoldingARenamedPartAreMarkedChangedUntilSaved) {
    ole::Dispatch frame = Open(L"Frame.sldasm", 2);
    ASSERT_TRUE(frame);
    // Opening it gives this test a reference to the document that Frame holds, so its flag can be
    // read as well.
    ole::Dispatch bracket = Open(L"Bracket.sldasm", 2); // loaded with Frame already
    ole::Dispatch bolt = Open(L"Bolt.sldprt", 1);
    ASSERT_TRUE(bracket && bolt);
    // Both flags are read before the renaming, so that the later true can come only from the
    // part's new name.
    EXPECT_FALSE(frame.Call(L"GetSaveFlag").Bool());
    EXPECT_FALSE(bracket.Call(L"GetSaveFlag").Bool());
    long e = 0, w = 0;
    ASSERT_TRUE(bolt.Call(L"SaveAs4", Doc(L"Screw.sldprt"), 0, 0, ole::Ref(e), ole::Ref(w)).Bool());
    // The part has just been written and is unchanged; only the assemblies holding it differ from
    // their files.
    EXPECT_FALSE(bolt.Call(L"GetSaveFlag").Bool());
    EXPECT_TRUE(frame.Call(L"GetSaveFlag").Bool());
    EXPECT_TRUE(bracket.Call(L"GetSaveFlag").Bool());
    // Saving Bracket clears its own flag only. Frame holds the bolt directly as well and stays
    // changed until it is saved itself.
    ASSERT_TRUE(bracket.Call(L"Save3", 1, ole::Ref(e), ole::Ref(w)).Bool());
    EXPECT_FALSE(bracket.Call(L"GetSaveFlag").Bool());
    EXPECT_TRUE(frame.Call(L"GetSaveFlag").Bool()) << "not saved yet";
    // The argument true includes documents with unsaved changes, which Frame still has.
    sw.Call(L"CloseAllDocuments", true);
}
